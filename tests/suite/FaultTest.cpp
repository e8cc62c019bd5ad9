// Fault tests of the installed suite, each on a device of its own at a tenth of
// the real periods (NARREL_PERIOD_SCALE=0.1): the service killed with SIGKILL
// while it speaks, while it writes a WAV file (rendered by worker processes;
// there also stopped with SIGTERM), while it reads a job file's document and
// while it archives a document; a service stopped (SIGSTOP) or stuck, and its
// render workers stopped during a conversion; the monitor killed; the registry held locked by another process; the disk
// full while a WAV file is written. After each, no document is lost, no final WAV file is half-written, no worker
// process outlives the service, killed work is done again, the monitor brings the service back (and the Today item the
// monitor) and the suite goes on reading.
#include "SuiteDevice.h"

#include "E2E.h"
#include "HostProcesses.h"
#include "Process.h"
#include "Registry.h"
#include "SettingsStore.h"
#include "Skip.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double kScale = 0.1;
// Four stale watch cycles and a restart, with room for a slow start under the sanitizers.
constexpr auto kServiceBack = 60s;

// The number of render workers of a conversion (the registry value the service passes on).
void SetWavWorkers(uint32_t workers)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(u"SOFTWARE\\Korvex-GMBH\\Narrel", &key), platform::ERROR_SUCCESS);
    ASSERT_EQ(platform::RegSetValueEx(key, u"ValWavWorkers", platform::REG_DWORD,
                  reinterpret_cast<const uint8_t *>(&workers), sizeof workers),
        platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
}

std::string LongText(int sentences)
{
    std::string text;
    for (int i = 0; i < sentences; ++i)
        text += "Dies ist der Satz Nummer " + std::to_string(i + 1) + " eines langen Textes. ";
    return text;
}

// Every test here needs the sound server of the test command.
[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsSoundServer);

class SuiteFaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        suite = std::make_unique<suite::CInstalledSuite>(kScale);
        ASSERT_TRUE(suite->Ready()) << suite->Failure();
    }
    void TearDown() override { suite.reset(); }

    bool InFolder(const std::string &folder, const std::string &name) const
    {
        return fs::exists(suite->Host(folder + "/" + name));
    }

    // The suite goes on reading: a short document dropped now is read and archived.
    void ExpectReadingGoesOn(const std::string &name)
    {
        e2e::CRecorder recorder;
        suite->Drop(name, "Und es geht weiter.\r\n");
        std::string upper = name;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(e2e::WaitFor([&] { return InFolder("KVPollingOut", upper); }, 60s)) << suite->Log();
        EXPECT_GT(e2e::SoundSeconds(recorder.Stop()), 0.5);
        // The copy is in place before the document leaves the input folder.
        EXPECT_TRUE(e2e::WaitFor([&] { return !InFolder("KVPollingIn", name); }, 10s));
    }

    // Only complete WAV files under final names in NarrelData.
    void ExpectNoHalfWrittenWav()
    {
        for (const std::string &name : suite->Names("NarrelData")) {
            if (name.rfind("$~$", 0) == 0 || name.size() < 4 || (name.substr(name.size() - 4) != ".WAV"))
                continue;
            EXPECT_TRUE(suite::ValidWav(suite->Host("NarrelData/" + name), 0.1)) << name;
        }
    }

    std::unique_ptr<suite::CInstalledSuite> suite;
};

TEST_F(SuiteFaultTest, ServiceKilledWhileSpeakingComesBackAndReadsTheDocumentAgain)
{
    const std::string text = LongText(4);
    e2e::CRecorder speaking;
    suite->Drop("roman.txt", text);
    ASSERT_TRUE(suite::WaitForBusyFlag(1, 30s));
    ASSERT_TRUE(speaking.WaitForSound(0.5, 30s)) << suite->Log();
    const int first = suite->ServicePid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);

    // Not archived yet, so still in the input folder.
    EXPECT_TRUE(InFolder("KVPollingIn", "roman.txt"));
    ASSERT_GT(suite->WaitForService(kServiceBack, first), 0) << suite->Log();
    ASSERT_TRUE(e2e::WaitFor([&] { return InFolder("KVPollingOut", "ROMAN.TXT"); }, 120s)) << suite->Log();
    EXPECT_EQ(suite->Device().ReadHostFile(std::string(suite::Home) + "KVPollingOut/ROMAN.TXT"), text);
    // The copy is in place before the document leaves the input folder.
    EXPECT_TRUE(e2e::WaitFor([&] { return !InFolder("KVPollingIn", "roman.txt"); }, 10s));
    ExpectReadingGoesOn("weiter.txt");
}

TEST_F(SuiteFaultTest, ConversionEndedHalfWayIsFinishedAfterTheRestartAndLeavesNothing)
{
    // Two workers take some seconds for this text, on any machine.
    ASSERT_NO_FATAL_FAILURE(SetWavWorkers(2));
    const std::string text = LongText(1000);
    suite->PutDocument("buch.txt", text);
    suite->WriteConversionJobFile("20261218130000.tdf", { "BUCH" });
    const fs::path exe = fs::canonical(suite->Host("Narrel_Service"));

    // Ends the service with a signal while it writes the WAV file, which it
    // does under temporary names ("$~$BUCH.WAV." and a random suffix, and the
    // engine's own temporary beside it); adds those names to parts.
    std::vector<fs::path> parts;
    auto endDuringConversion = [&](int signal) -> int {
        std::vector<fs::path> current;
        EXPECT_TRUE(e2e::WaitFor(
            [&] {
                current.clear();
                for (const std::string &name : suite->Names("NarrelData")) {
                    const fs::path path = suite->Host("NarrelData/" + name);
                    if (name.rfind("$~$", 0) == 0 && name.find("BUCH.WAV.") != std::string::npos
                        && std::find(parts.begin(), parts.end(), path) == parts.end())
                        current.push_back(path);
                }
                std::error_code ec;
                return std::any_of(
                    current.begin(), current.end(), [&](const fs::path &p) { return fs::file_size(p, ec) > 4096; });
            },
            60s, 5ms))
            << suite->Log();
        parts.insert(parts.end(), current.begin(), current.end());
        const int pid = suite->ServicePid();
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return pid;
        // The service, its render server, the conversion's rendering process and its workers.
        EXPECT_TRUE(e2e::WaitFor([&] { return e2e::ProcessesOf(exe).size() >= 3u; }, 10s, 1ms))
            << e2e::ProcessesOf(exe).size() << " processes of the service during the conversion";
        EXPECT_EQ(::kill(pid, signal), 0);
        EXPECT_TRUE(e2e::WaitFor([&] { return e2e::ProcessEnded(pid); }, 10s, 1ms));
        // Every worker ends with the service, within 100 ms.
        EXPECT_TRUE(e2e::WaitFor([&] { return e2e::ProcessesOf(exe).empty(); }, 100ms, 1ms))
            << e2e::ProcessesOf(exe).size() << " processes of the service outlived it (signal " << signal << ")";
        return pid;
    };

    const int first = endDuringConversion(SIGKILL);
    ASSERT_GT(first, 0);
    EXPECT_EQ(suite->Device().ReadHostFile(std::string(suite::Home) + "NarrelData/buch.txt"), text);
    EXPECT_FALSE(fs::exists(suite->Host("NarrelData/BUCH.WAV")));
    ExpectNoHalfWrittenWav();
    // The next service converts the document again; stopped the ordinary way meanwhile.
    const int second = suite->WaitForService(kServiceBack, first);
    ASSERT_GT(second, 0) << suite->Log();
    ASSERT_EQ(endDuringConversion(SIGTERM), second);
    EXPECT_FALSE(fs::exists(suite->Host("NarrelData/BUCH.WAV")));
    ASSERT_GT(suite->WaitForService(kServiceBack, second), 0) << suite->Log();
    ExpectReadingGoesOn("weiter.txt");
    ExpectNoHalfWrittenWav();
    // The next services removed the ended ones' temporary files.
    for (const fs::path &part : parts)
        EXPECT_FALSE(fs::exists(part)) << part;
    // The job file was deleted when read; its record in the journal brings the conversion back, once.
    ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(suite->Host("NarrelData/BUCH.WAV")); }, 180s)) << suite->Log();
    double seconds = 0;
    EXPECT_TRUE(suite::ValidWav(suite->Host("NarrelData/BUCH.WAV"), 10.0, &seconds)) << seconds;
    ASSERT_TRUE(suite::WaitForBusyFlag(0, 30s));
    EXPECT_EQ(suite->InFlightFiles(), std::vector<std::string>());
    EXPECT_EQ(fs::file_size(suite->Host("NarrelJobs.DAT")), 0u);
    EXPECT_EQ(suite->Device().ReadHostFile(std::string(suite::Home) + "NarrelData/buch.txt"), text);
}

TEST_F(SuiteFaultTest, ReadingOfAJobFileKilledHalfWayIsDoneAfterTheRestart)
{
    const std::string text = LongText(4);
    e2e::CRecorder speaking;
    suite->PutDocument("brief.txt", text);
    suite->WriteJobFile("20261218131000.tdf", 3, { "BRIEF" }); // read aloud
    ASSERT_TRUE(suite::WaitForBusyFlag(1, 30s));
    ASSERT_TRUE(speaking.WaitForSound(0.5, 30s)) << suite->Log();
    const int first = suite->ServicePid();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    EXPECT_FALSE(fs::exists(suite->Host("20261218131000.tdf")));

    e2e::CRecorder recorder;
    ASSERT_GT(suite->WaitForService(kServiceBack, first), 0) << suite->Log();
    // Done once: nothing waits in the journal any more, so a later restart reads nothing again.
    ASSERT_TRUE(e2e::WaitFor([&] { return fs::file_size(suite->Host("NarrelJobs.DAT")) == 0; }, 120s)) << suite->Log();
    EXPECT_GT(e2e::SoundSeconds(recorder.Stop()), 3.0);
    EXPECT_EQ(suite->Device().ReadHostFile(std::string(suite::Home) + "NarrelData/brief.txt"), text);
}

TEST_F(SuiteFaultTest, ServiceKilledWhileArchivingKeepsTheDocument)
{
    // A short text followed by many zero bytes: spoken at once, copied for a while.
    std::string bytes = "Kurz.\r\n";
    bytes.push_back('\0');
    bytes.append(size_t(400) << 20, '\0');
    suite->Drop("gross.txt", bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    // The archive copy is written under a temporary name and renamed when complete.
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            for (const std::string &name : suite->Names("KVPollingOut"))
                if (name.rfind(suite::kTemporaryPrefix, 0) == 0)
                    return true;
            return false;
        },
        120s, 2ms))
        << suite->Log();
    const int first = suite->ServicePid();
    ASSERT_EQ(::kill(first, SIGKILL), 0);

    EXPECT_TRUE(InFolder("KVPollingIn", "gross.txt"));
    EXPECT_FALSE(InFolder("KVPollingOut", "GROSS.TXT")); // no half-written copy under the final name
    ASSERT_GT(suite->WaitForService(kServiceBack, first), 0) << suite->Log();
    ASSERT_TRUE(e2e::WaitFor([&] { return InFolder("KVPollingOut", "GROSS.TXT"); }, 120s)) << suite->Log();
    EXPECT_EQ(fs::file_size(suite->Host("KVPollingOut/GROSS.TXT")), 8 + (size_t(400) << 20));
    // The copy is in place before the document leaves the input folder.
    EXPECT_TRUE(e2e::WaitFor([&] { return !InFolder("KVPollingIn", "gross.txt"); }, 10s));
    ExpectReadingGoesOn("weiter.txt");
    for (const std::string &name : suite->InFlightFiles())
        std::printf("left by the killed service: %s\n", name.c_str());
}

TEST_F(SuiteFaultTest, MonitorKilledComesBackThroughTheTodayItemAndWatchesTheServiceAgain)
{
    const int service = suite->ServicePid();
    const int monitor = suite->MonitorPid();
    ASSERT_GT(monitor, 0);
    ASSERT_EQ(::kill(monitor, SIGKILL), 0);
    // The service reads on meanwhile.
    ExpectReadingGoesOn("ohne.txt");
    // The Today item starts a monitor again when it finds the process gone.
    int again = -1;
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            again = suite->MonitorPid();
            return again > 0 && again != monitor;
        },
        30s))
        << suite->Log();
    // It finds the service's heartbeat going and starts no second service.
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>((5000 + 6 * 16993) * kScale)));
    EXPECT_EQ(suite->Pids(u"Narrel_Service.exe").size(), 1u);
    EXPECT_EQ(suite->ServicePid(), service);
    // Killed now, the service comes back through the new monitor.
    ASSERT_EQ(::kill(service, SIGKILL), 0);
    ASSERT_GT(suite->WaitForService(kServiceBack, service), 0) << suite->Log();
    EXPECT_EQ(suite->MonitorPid(), again);
    ExpectReadingGoesOn("wieder.txt");
}

void ResetAlive()
{
    SettingsRecord record {};
    record.ValAlive = 0;
    SaveAlive(record);
}

// A stopped service and one whose worker is stuck keep their single-instance
// lock, and every service the monitor starts would end at once: the monitor
// ends the frozen one and starts a new one within six watch cycles.
TEST_F(SuiteFaultTest, FrozenServiceIsReplacedAndTheDocumentReadAgain)
{
    constexpr auto kSixCycles = std::chrono::milliseconds(static_cast<int>(6 * 16993 * kScale));
    struct Case
    {
        const char *how;
        bool stop; // SIGSTOP; otherwise the worker alone is stopped, as in a deadlock
    };
    for (const Case c : { Case { "stopped", true }, Case { "deadlocked worker", false } }) {
        SCOPED_TRACE(c.how);
        // Up and beating: it holds its lock (one stopped before that would hold nothing).
        ASSERT_TRUE(e2e::WaitFor(
            [&] {
                SettingsRecord record {};
                return suite->ServicePid() > 0 && LoadAlive(record) == 0 && record.ValAlive != 0;
            },
            60s))
            << suite->Log();
        const int first = suite->ServicePid();
        ASSERT_GT(first, 0);
        const std::string name = std::string(c.stop ? "halt" : "fest") + ".txt";
        if (c.stop) {
            ASSERT_EQ(::kill(first, SIGSTOP), 0);
            suite->Drop(name, "Nach dem Anhalten.\r\n");
        } else {
            suite->Drop(name, LongText(6));
            ASSERT_TRUE(suite->StopWorkerWhileItReads(first, name, 60s)) << suite->Log();
        }
        const auto frozenAt = std::chrono::steady_clock::now();
        const int second = suite->WaitForService(kServiceBack, first);
        ResetAlive();
        ASSERT_GT(second, 0) << suite->Log();
        const auto replacedAfter = std::chrono::steady_clock::now() - frozenAt;
        EXPECT_LT(replacedAfter, kSixCycles + 3s) << suite->Log(); // grace and a slow start under the sanitizers
        // Gone from the device's processes; its exit may still be under way.
        EXPECT_TRUE(e2e::WaitFor([&] { return !platform::ProcessAlive(first); }, 10s));
        std::string upper = name;
        for (char &ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(e2e::WaitFor([&] { return InFolder("KVPollingOut", upper); }, 60s)) << suite->Log();
    }
    ExpectReadingGoesOn("weiter.txt");
}

// The render workers of a conversion stopped (SIGSTOP): the service aborts the
// conversion that makes no more audio, logs it, keeps the job, and beats no
// more; the monitor replaces it, none of its processes stays, and the next
// service converts the document.
TEST_F(SuiteFaultTest, StoppedRenderWorkersAreReplacedWithTheServiceAndTheDocumentConvertedAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(SetWavWorkers(2));
    // Long enough that the conversion is still rendering when its workers are
    // looked for, however fast the machine.
    const std::string text = LongText(2000);
    suite->PutDocument("buch.txt", text);
    suite->WriteConversionJobFile("20261218132000.tdf", { "BUCH" });
    const fs::path exe = fs::canonical(suite->Host("Narrel_Service"));
    int first = 0;
    // Everything below the render server: the conversion's rendering process and
    // its workers, stopped as soon as the conversion has written audio.
    std::vector<int> stopped;
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            std::error_code ec;
            bool writing = false;
            for (const std::string &name : suite->Names("NarrelData"))
                if (name.rfind("$~$", 0) == 0 && name.find("BUCH.WAV.") != std::string::npos
                    && fs::file_size(suite->Host("NarrelData/" + name), ec) > 4096)
                    writing = true;
            first = suite->ServicePid();
            if (!writing || first <= 0)
                return false;
            for (int pid : e2e::ProcessesOf(exe)) {
                const int parent = e2e::ParentOf(pid);
                if (pid != first && parent != first && parent > 0 && ::kill(pid, SIGSTOP) == 0)
                    stopped.push_back(pid);
            }
            return !stopped.empty();
        },
        60s, 5ms))
        << suite->Log();
    ASSERT_FALSE(stopped.empty()) << "no render worker found during the conversion";

    ASSERT_GT(suite->WaitForService(kServiceBack, first), 0) << suite->Log();
    const std::string log = suite->Device().ReadHostFile("today.log");
    EXPECT_NE(log.find("no audio written for 3 s (render worker stopped); BUCH.TXT stays to be converted again"),
        std::string::npos)
        << log;
    for (int pid : stopped)
        EXPECT_TRUE(e2e::WaitFor([&] { return e2e::ProcessEnded(pid); }, 10s))
            << "stopped process " << pid << " outlived its service";
    ExpectNoHalfWrittenWav();

    // The job stayed in the journal: the next service converts the document.
    ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(suite->Host("NarrelData/BUCH.WAV")); }, 180s)) << suite->Log();
    double seconds = 0;
    EXPECT_TRUE(suite::ValidWav(suite->Host("NarrelData/BUCH.WAV"), 10.0, &seconds)) << seconds;
    EXPECT_EQ(suite->Device().ReadHostFile(std::string(suite::Home) + "NarrelData/buch.txt"), text);
}

TEST_F(SuiteFaultTest, TodayScreenKilledComesBackThroughTheMonitor)
{
    // Its log names documents: for the device's user only.
    struct stat log
    {
    };
    ASSERT_EQ(::stat((suite->Device().Root() / "today.log").c_str(), &log), 0);
    EXPECT_EQ(log.st_mode & 0777, 0600u);
    const std::vector<int> today = suite->Pids(u"narrel-today");
    ASSERT_EQ(today.size(), 1u);
    ASSERT_EQ(::kill(today[0], SIGKILL), 0);
    // Two watch cycles gone, then started again; it finds the monitor running and adds none.
    int again = -1;
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            const std::vector<int> now = suite->Pids(u"narrel-today");
            again = now.size() == 1 ? now[0] : -1;
            return again > 0 && again != today[0];
        },
        60s))
        << suite->Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(3 * 16993 * kScale)));
    EXPECT_EQ(suite->Pids(u"Narrel_Monitor.exe").size(), 1u);
    EXPECT_EQ(suite->Pids(u"Narrel_Service.exe").size(), 1u);
    ExpectReadingGoesOn("heute.txt");
}

TEST_F(SuiteFaultTest, RegistryHeldLockedForTenSecondsDelaysButLosesNothing)
{
    const int service = suite->ServicePid();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((suite->Device().Root() / "registry.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000); // the suite may be writing right now
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    suite->Drop("gesperrt.txt", "Das Register war gesperrt.\r\n");
    std::this_thread::sleep_for(10s);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    EXPECT_TRUE(e2e::WaitFor([&] { return InFolder("KVPollingOut", "GESPERRT.TXT"); }, 60s)) << suite->Log();
    // The copy is in place before the document leaves the input folder.
    EXPECT_TRUE(e2e::WaitFor([&] { return !InFolder("KVPollingIn", "gesperrt.txt"); }, 10s));
    ExpectReadingGoesOn("danach.txt");
    // Whether or not the monitor restarted it meanwhile, one service reads on.
    EXPECT_EQ(suite->Pids(u"Narrel_Service.exe").size(), 1u);
    std::printf("service %s the lock\n", suite->ServicePid() == service ? "ran through" : "was restarted during");
}

TEST_F(SuiteFaultTest, DiskFullWhileWritingAWavFileLeavesNoFileAndTheSuiteReadsOn)
{
    // NarrelData on a small file system of the test's own, where the machine allows it.
    const fs::path data = suite->Host("NarrelData");
    const fs::path keep = suite->Host("NarrelData.keep");
    fs::rename(data, keep);
    fs::create_directories(data);
    if (::mount("narrel-full", data.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") != 0) {
        fs::remove(data);
        fs::rename(keep, data);
        NARREL_SKIP() << "cannot mount a small file system here (the test needs root or CAP_SYS_ADMIN): "
                      << std::strerror(errno);
    }
    struct Unmount
    {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount { data };

    const std::string text = LongText(60); // far more than 256 KiB of audio
    std::ofstream(data / "voll.txt", std::ios::binary) << text;
    suite->WriteConversionJobFile("20261218140000.tdf", { "VOLL" });
    ASSERT_TRUE(e2e::WaitFor([&] { return !fs::exists(suite->Host("20261218140000.tdf")); }, 60s));
    // The conversion fails on the full disk and leaves neither the final nor the in-flight file.
    suite::WaitForBusyFlag(1, 10s); // the job began (it may also be over already)
    EXPECT_TRUE(e2e::WaitFor([&] { return suite::WaitForBusyFlag(0, 1s) && suite->InFlightFiles().empty(); }, 60s))
        << suite->Log();
    EXPECT_FALSE(fs::exists(data / "VOLL.WAV"));
    ExpectNoHalfWrittenWav();
    EXPECT_EQ(suite->Device().ReadHostFile(std::string(suite::Home) + "NarrelData/voll.txt"), text);
    ExpectReadingGoesOn("platz.txt");
}

// Fills the file system of a path until nothing more fits; the filler file stays open.
struct CFiller
{
    int fd = -1;
    explicit CFiller(const fs::path &path)
        : fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    { }
    ~CFiller()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void Fill() const
    {
        static const std::string chunk(1 << 20, 'x');
        for (size_t size = chunk.size(); size >= 512; size /= 2)
            while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) { }
        ::fsync(fd);
    }
    void Free(off_t bytes) const { ::ftruncate(fd, std::max<off_t>(0, ::lseek(fd, 0, SEEK_END) - bytes)); }
};

// A device folder that is full while the service is idle: its heartbeat can no
// longer be saved in the registry, yet the monitor keeps it, and the document
// waiting in the input folder is not read over and over.
TEST(SuiteDiskFullTest, ServiceOnAFullDeviceStaysAndReadsTheWaitingDocumentAtMostOnce)
{
    suite::CInstalledSuite suite(kScale, 100, uint64_t(384) << 20);
    if (!suite.Ready() && suite.Failure().starts_with("cannot mount"))
        GTEST_SKIP() << suite.Failure();
    ASSERT_TRUE(suite.Ready()) << suite.Failure();
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            SettingsRecord record {};
            return LoadAlive(record) == 0 && record.ValAlive != 0;
        },
        60s))
        << suite.Log();
    const int service = suite.ServicePid();
    ASSERT_GT(service, 0);
    const size_t logBefore = suite.Log().size();

    // Full, but for the one page the document takes.
    e2e::CRecorder recorder;
    CFiller filler(suite.Device().Root() / "filler");
    ASSERT_GE(filler.fd, 0);
    filler.Fill();
    filler.Free(16 << 10);
    suite.Drop("voll.txt", "Eins, zwei, drei, vier, fünf, sechs, sieben, acht.\r\n");
    filler.Fill();

    // A first reading, if the service gets that far, and then at least five watch cycles.
    double once = 0;
    if (recorder.WaitForSound(0.3, 20s)) {
        EXPECT_TRUE(recorder.WaitForSilence(1.0, 30s));
        once = e2e::SoundSeconds(recorder.Samples());
    }
    const auto cycles = std::chrono::milliseconds(static_cast<int>(6 * 16993 * kScale));
    const auto until = std::chrono::steady_clock::now() + cycles;
    bool sameService = true;
    while (std::chrono::steady_clock::now() < until && sameService) {
        sameService = suite.Pids(u"Narrel_Service.exe") == std::vector<int> { service };
        std::this_thread::sleep_for(100ms);
    }
    const double total = e2e::SoundSeconds(recorder.Stop());
    const std::string log = suite.Log();
    EXPECT_TRUE(sameService) << "the service was replaced on the full device\n" << log;
    EXPECT_EQ(log.find("stood still", logBefore), std::string::npos) << log;
    // Read at most once: a second reading would add as much sound again.
    EXPECT_LT(total, once + 0.5) << "sound " << total << " s, one reading " << once << " s\n" << log;
    // The log says why nothing goes on as usual.
    std::string after = log.substr(std::min(logBefore, log.size()));
    for (char &c : after)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(after.find("full"), std::string::npos) << log;
}

} // namespace
