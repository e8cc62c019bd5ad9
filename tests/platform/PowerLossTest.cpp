// Records written through CReplacingFile and WriteWholeFile with
// Durability::Synced, by writer processes killed with SIGKILL at random points:
// after every kill the record's name holds exactly the last record the writer
// finished or the one it was writing, whole, never a torn or empty file, and
// what a killed writer leaves (temporary files) neither breaks the next
// writer nor survives RemoveTemporaries.
//
// SIGKILL stops a writer between any two of its system calls, so this shows
// that a write is atomic to every reader at every point. It cannot show what a
// power loss does to data the kernel has not written yet: that needs the fsync
// calls, and FilesTest checks that a synced commit makes them in the right
// order (the file before its rename, the folder after it).
#include "Files.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr int KillPoints = 1000;
constexpr char16_t RecordPath[] = u"\\Records\\position.dat";

// The record of a sequence number: its own bytes, of a length that changes
// with it (from a few bytes to some 100 KB, several writes of CReplacingFile),
// so any mix of two records or a cut one differs from every whole record.
std::string Record(uint64_t sequence)
{
    std::mt19937_64 bytes(sequence);
    const size_t length = sequence % 7 == 0 ? 3 : static_cast<size_t>(bytes() % (100 * 1024));
    std::string record = "record " + std::to_string(sequence) + "\n";
    for (size_t i = 0; i < length; ++i)
        record += static_cast<char>('a' + bytes() % 26);
    return record + "\nend " + std::to_string(sequence) + "\n";
}

// The sequence number of a whole record, or -1 for anything else.
int64_t SequenceOf(const std::string &bytes)
{
    if (!bytes.starts_with("record "))
        return -1;
    const uint64_t sequence = std::strtoull(bytes.c_str() + 7, nullptr, 10);
    return bytes == Record(sequence) ? static_cast<int64_t>(sequence) : -1;
}

// The writer: records from `first` on, in a loop until it is killed; odd ones
// through CReplacingFile in pieces, even ones through WriteWholeFile. After each
// commit it reports the record's number on `report`.
[[noreturn]] void Writer(uint64_t first, int ready, int report)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const char go = 1;
    (void)!::write(ready, &go, 1);
    for (uint64_t sequence = first;; ++sequence) {
        const std::string record = Record(sequence);
        bool ok;
        if (sequence % 2) {
            CReplacingFile file;
            ok = file.Create(RecordPath, 0600, false);
            for (size_t at = 0; ok && at < record.size(); at += 16 * 1024)
                ok = file.Write(record.data() + at, std::min<size_t>(16 * 1024, record.size() - at));
            ok = ok && file.Commit(Durability::Synced);
        } else {
            ok = WriteWholeFile(RecordPath, record, Durability::Synced);
        }
        if (!ok)
            ::_exit(3); // seen by the test as a writer that ended on its own
        (void)!::write(report, &sequence, sizeof sequence);
    }
}

// The temporary files in the records' folder.
int Temporaries(const fs::path &folder)
{
    int count = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        count += IsTemporaryName(FromUtf8(entry.path().filename().string())) ? 1 : 0;
    return count;
}

} // namespace

TEST(PowerLoss, AKilledWriterLeavesTheOldOrTheNewRecordWhole)
{
    CTempDevice device;
    fs::create_directories(device.Host("Records"));
    const fs::path folder = device.Host("Records");
    ASSERT_TRUE(WriteWholeFile(RecordPath, Record(0), Durability::Synced));

    // Kill points are spread over about three writes, however fast the disk
    // syncs: most fall inside a write, some between two or before the first.
    const auto started = std::chrono::steady_clock::now();
    for (uint64_t sequence = 1; sequence <= 5; ++sequence)
        ASSERT_TRUE(WriteWholeFile(RecordPath, Record(sequence), Durability::Synced));
    const auto write
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started) / 5;
    const long longest = std::clamp<long>(3 * write.count(), 500, 20000);
    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<long> delay(0, longest); // microseconds
    uint64_t current = 5;
    int inFlight = 0, leftovers = 0;
    for (int kill = 0; kill < KillPoints; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill) + " after record " + std::to_string(current));
        int ready[2], report[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(report), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            ::close(report[0]);
            Writer(current + 1, ready[1], report[1]);
        }
        ::close(ready[1]);
        ::close(report[1]);
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own, status " << status;

        uint64_t finished = current, sequence = 0;
        while (::read(report[0], &sequence, sizeof sequence) == sizeof sequence)
            finished = sequence;
        ::close(report[0]);

        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(RecordPath, bytes)) << "the record is gone";
        const int64_t found = SequenceOf(bytes);
        ASSERT_GE(found, 0) << "a torn record of " << bytes.size() << " bytes";
        // The last finished record, or the next one when the kill came after its
        // rename but before the writer could report it.
        ASSERT_TRUE(found == int64_t(finished) || found == int64_t(finished + 1))
            << "record " << found << " after record " << finished << " was finished";
        inFlight += found == int64_t(finished + 1) ? 1 : 0;
        current = static_cast<uint64_t>(found);

        // What a killed writer leaves stays for a while (the next writer works
        // beside it) and then goes, as a restarted program removes it.
        leftovers += Temporaries(folder);
        if (kill % 10 == 9) {
            RemoveTemporaries(u"\\Records", u"position.dat");
            ASSERT_EQ(Temporaries(folder), 0);
        }
    }
    RemoveTemporaries(u"\\Records");
    ASSERT_TRUE(WriteWholeFile(RecordPath, Record(current + 1), Durability::Synced));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(RecordPath, bytes));
    EXPECT_EQ(SequenceOf(bytes), int64_t(current + 1));
    EXPECT_EQ(Temporaries(folder), 0);
    std::printf("%d kills up to %ld us into a writer: %llu records written, %d renamed but not yet reported, %d "
                "temporary files left by kills\n",
        KillPoints, longest, static_cast<unsigned long long>(current), inFlight, leftovers);
}
