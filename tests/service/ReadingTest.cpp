// The reading positions and the reading's progress: the record's text, an
// entry per document, what the record file refuses, the keeper's writes (at
// once, then at most once per interval, the latest winning), sentence starts
// and the time-left texts.
#include "ReadingPosition.h"
#include "ReadingProgress.h"

#include "TempDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

ReadingPosition Sample(const char16_t *path = u"\\Narrel\\KVPollingIn\\BÜCHER.TXT", uint32_t offset = 567)
{
    return ReadingPosition { DocumentIdentity { path, 1234, 1702900000123456789 }, offset, 0x41 };
}

std::vector<uint32_t> Offsets(const std::vector<ReadingPosition> &positions)
{
    std::vector<uint32_t> offsets;
    for (const ReadingPosition &p : positions)
        offsets.push_back(p.offset);
    return offsets;
}

TEST(ReadingPositionTest, RecordSurvivesItsTextAndBrokenRecordsAreRefused)
{
    const std::vector<ReadingPosition> three
        = { Sample(u"\\A.TXT", 1), Sample(u"\\Narrel\\KVPollingIn\\BÜCHER.TXT", 2), Sample(u"\\C.TXT", 3) };
    const std::string text = FormatPositions(three);
    auto back = ParsePositions(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    EXPECT_EQ((*back)[1].document, three[1].document);
    EXPECT_EQ(Offsets(*back), (std::vector<uint32_t> { 1, 2, 3 }));
    EXPECT_EQ((*back)[2].language, 0x41u);
    ASSERT_TRUE(ParsePositions(FormatPositions({})));
    EXPECT_TRUE(ParsePositions(FormatPositions({}))->empty());

    // The one-entry record of the earlier format is read as a list of one.
    const std::string v1 = "NarrelPosition 1\npath=\\Narrel\\KVPollingIn\\BERICHT.TXT\nsize=12\nmodified=99\n"
                           "offset=7\nlanguage=2\n";
    auto old = ParsePositions(v1);
    ASSERT_TRUE(old);
    ASSERT_EQ(old->size(), 1u);
    EXPECT_EQ((*old)[0].document.path, u"\\Narrel\\KVPollingIn\\BERICHT.TXT");
    EXPECT_EQ((*old)[0].offset, 7u);

    // Entries of the format before the pause was kept are read as not paused;
    // a paused one keeps its pause.
    std::vector<ReadingPosition> paused = three;
    paused[1].paused = true;
    auto again = ParsePositions(FormatPositions(paused));
    ASSERT_TRUE(again);
    EXPECT_TRUE((*again)[1].paused);
    EXPECT_FALSE((*again)[0].paused);
    const std::string v2 = "NarrelPosition 2\nentries=1\npath=\\A.TXT\nsize=1\nmodified=2\noffset=3\nlanguage=1\n";
    auto fromV2 = ParsePositions(v2);
    ASSERT_TRUE(fromV2);
    EXPECT_EQ((*fromV2)[0].offset, 3u);
    EXPECT_FALSE((*fromV2)[0].paused);
    std::string badPause = FormatPositions(paused);
    badPause.replace(badPause.find("paused=1"), 8, "paused=2");
    EXPECT_FALSE(ParsePositions(badPause));

    std::string badNumber = text;
    badNumber.replace(badNumber.find("offset=2"), 8, "offset=x");
    std::string wrongCount = text;
    wrongCount.replace(wrongCount.find("entries=3"), 9, "entries=2");
    std::vector<ReadingPosition> many(MaxPositions + 1, Sample());
    const std::string broken[] = {
        "", text.substr(0, text.size() - 1), // cut off before its last line end
        text.substr(0, text.size() / 2), "NarrelPosition 4" + text.substr(text.find('\n')),
        "NarrelPosition 1" + text.substr(text.find('\n')), v1 + "extra=1\n", text + "extra=1\n", badNumber, wrongCount,
        FormatPositions(many), // more entries than are ever kept
    };
    for (const std::string &b : broken)
        EXPECT_FALSE(ParsePositions(b)) << b;
}

TEST(ReadingPositionTest, EachDocumentKeepsItsOwnEntryNewestFirstAndBounded)
{
    CTempDevice device;
    device.WriteHostFile("Korvex-GMBH/Quillon/.keep", "");
    EXPECT_FALSE(LoadPosition());
    EXPECT_FALSE(LoadPosition(u"\\A.TXT"));

    // Two readings cut short, then a third read in between and ended by the user.
    ASSERT_TRUE(SavePosition(Sample(u"\\Narrel\\KVPollingIn\\A.TXT", 10)));
    ASSERT_TRUE(SavePosition(Sample(u"\\Narrel\\NarrelData\\B.TXT", 20)));
    ASSERT_TRUE(SavePosition(Sample(u"\\Narrel\\KVPollingIn\\C.TXT", 30)));
    DropPosition(u"\\NARREL\\kvpollingin\\c.txt"); // the path without regard to case
    EXPECT_EQ(Offsets(LoadPositions()), (std::vector<uint32_t> { 20, 10 }));
    ASSERT_TRUE(LoadPosition(u"\\Narrel\\KVPollingIn\\A.TXT"));
    EXPECT_EQ(LoadPosition(u"\\Narrel\\KVPollingIn\\A.TXT")->offset, 10u);
    EXPECT_FALSE(LoadPosition(u"\\Narrel\\KVPollingIn\\C.TXT"));

    // A new position of a document replaces its entry and puts it first.
    ASSERT_TRUE(SavePosition(Sample(u"\\narrel\\kvpollingin\\a.txt", 11)));
    EXPECT_EQ(Offsets(LoadPositions()), (std::vector<uint32_t> { 11, 20 }));
    EXPECT_EQ(LoadPosition()->offset, 11u);

    // Only the most recent readings are kept.
    for (uint32_t i = 0; i < MaxPositions; ++i) {
        const std::u16string path = u"\\Narrel\\KVPollingIn\\D" + platform::FromUtf8(std::to_string(i)) + u".TXT";
        ASSERT_TRUE(SavePosition(Sample(path.c_str(), 100 + i)));
    }
    const auto kept = LoadPositions();
    ASSERT_EQ(kept.size(), MaxPositions);
    EXPECT_EQ(kept.front().offset, 100 + MaxPositions - 1);
    EXPECT_EQ(kept.back().offset, 100u);
    EXPECT_FALSE(LoadPosition(u"\\Narrel\\KVPollingIn\\A.TXT"));

    // The last entry takes the file with it.
    for (const ReadingPosition &p : kept)
        DropPosition(p.document.path);
    EXPECT_TRUE(LoadPositions().empty());
    EXPECT_FALSE(fs::exists(device.Host("Korvex-GMBH/Quillon/NarrelPosition.dat")));

    // A file of the earlier format goes on being read and is rewritten in the new one.
    device.WriteHostFile("Korvex-GMBH/Quillon/NarrelPosition.dat",
        "NarrelPosition 1\npath=\\E.TXT\nsize=1\nmodified=2\noffset=3\nlanguage=1\n");
    ASSERT_TRUE(LoadPosition(u"\\E.TXT"));
    ASSERT_TRUE(SavePosition(Sample(u"\\F.TXT", 4)));
    EXPECT_EQ(Offsets(LoadPositions()), (std::vector<uint32_t> { 4, 3 }));
    EXPECT_EQ(device.ReadHostFile("Korvex-GMBH/Quillon/NarrelPosition.dat").rfind("NarrelPosition 3\n", 0), 0u);

    device.WriteHostFile("Korvex-GMBH/Quillon/NarrelPosition.dat", "garbage\n");
    EXPECT_FALSE(LoadPosition());
}

TEST(ReadingPositionTest, RecordIsPrivateAndNothingPlantedUnderItsNameIsFollowedOrWaitedFor)
{
    CTempDevice device;
    device.WriteHostFile("Korvex-GMBH/Quillon/.keep", "");
    const fs::path record = device.Host("Korvex-GMBH/Quillon/NarrelPosition.dat");
    ASSERT_TRUE(SavePosition(Sample()));
    EXPECT_EQ(fs::status(record).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    for (const fs::directory_entry &entry : fs::directory_iterator(record.parent_path()))
        EXPECT_TRUE(entry.path().filename() == ".keep" || entry.path() == record) << entry.path(); // no temporary left

    // A link to a file outside the device root: never read, and replaced
    // rather than written through.
    const fs::path outside = device.Root().parent_path() / (device.Root().filename().string() + "-outside.dat");
    {
        std::ofstream(outside) << FormatPositions({ Sample(u"\\OUTSIDE.TXT", 1) });
    }
    const std::string before = FormatPositions({ Sample(u"\\OUTSIDE.TXT", 1) });
    fs::remove(record);
    fs::create_symlink(outside, record);
    EXPECT_FALSE(LoadPosition(u"\\OUTSIDE.TXT"));
    ASSERT_TRUE(SavePosition(Sample(u"\\A.TXT", 5)));
    EXPECT_FALSE(fs::is_symlink(record));
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    fs::remove(outside);

    // A FIFO: ignored at once. Should a load wait for a writer, the test opens
    // one itself so that it fails instead of hanging.
    fs::remove(record);
    ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [] { return LoadPosition(); });
    if (load.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "loading the record waits on a FIFO";
        const int writer = ::open(record.c_str(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
    }
    EXPECT_FALSE(load.get());
    DropPosition(u"\\A.TXT"); // nothing of ours to drop: the FIFO stays
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(record)));
    ASSERT_TRUE(SavePosition(Sample(u"\\A.TXT", 6)));
    EXPECT_EQ(LoadPosition(u"\\A.TXT")->offset, 6u);
}

TEST(ReadingPositionTest, StartUpDropsTheEntriesOfDocumentsThatAreGone)
{
    CTempDevice device;
    device.WriteHostFile("Korvex-GMBH/Quillon/.keep", "");
    device.WriteHostFile("Narrel/doc.txt", "abc");
    auto identity = IdentifyDocument(u"\\Narrel\\DOC.TXT");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->size, 3u);
    EXPECT_FALSE(IdentifyDocument(u"\\Narrel\\missing.txt"));
    EXPECT_FALSE(IdentifyDocument(u"\\Narrel"));

    ASSERT_TRUE(SavePosition(ReadingPosition { *identity, 1, 1 }));
    ASSERT_TRUE(SavePosition(Sample(u"\\Narrel\\missing.txt", 2)));
    DropPositionsOfMissingDocuments();
    EXPECT_EQ(Offsets(LoadPositions()), (std::vector<uint32_t> { 1 }));
}

// The keeper with a store that remembers its writes and a clock of the test.
struct KeeperProbe
{
    std::mutex mutex;
    std::condition_variable wrote;
    std::vector<uint32_t> written;
    size_t stamped = 0; // writes after which the keeper has read the clock
    std::vector<std::u16string> dropped;
    std::atomic<int64_t> nanoseconds { 1'000'000'000 };

    CPositionKeeper::Store Store()
    {
        return [this](const ReadingPosition &p) {
            {
                std::lock_guard lock(mutex);
                written.push_back(p.offset);
            }
            wrote.notify_all();
            return true;
        };
    }
    CPositionKeeper::Drop Drop()
    {
        return [this](platform::WStringView path) {
            std::lock_guard lock(mutex);
            dropped.emplace_back(path);
        };
    }
    CPositionKeeper::Clock Clock()
    {
        return [this] {
            const auto now = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds.load()));
            {
                std::lock_guard lock(mutex);
                stamped = written.size();
            }
            wrote.notify_all();
            return now;
        };
    }
    void Advance(std::chrono::milliseconds by) { nanoseconds += std::chrono::nanoseconds(by).count(); }
    std::vector<uint32_t> Written()
    {
        std::lock_guard lock(mutex);
        return written;
    }
    // Waits, with a deadline, until n positions are written and the keeper
    // has taken the time of the last one, so that the test's clock moves on
    // only from there.
    bool WaitForWrites(size_t n)
    {
        std::unique_lock lock(mutex);
        return wrote.wait_for(lock, 20s, [&] { return written.size() >= n && stamped >= n; });
    }
};

TEST(PositionKeeperTest, WritesAtOnceThenAtMostOncePerIntervalWithTheLatestWinning)
{
    KeeperProbe probe;
    // The interval is of the test's clock; the keeper looks at it again at
    // least every 50 ms of real time.
    CPositionKeeper keeper(50ms, probe.Store(), probe.Drop(), probe.Clock());
    keeper.Begin(Sample().document, 1, 0);
    ASSERT_TRUE(probe.WaitForWrites(1));
    EXPECT_EQ(probe.Written(), std::vector<uint32_t> { 0 }); // the first position at once
    for (uint32_t offset : { 10u, 20u, 30u })
        keeper.Sentence(offset); // within the interval: only the latest counts
    probe.Advance(50ms);
    ASSERT_TRUE(probe.WaitForWrites(2));
    EXPECT_EQ(probe.Written(), (std::vector<uint32_t> { 0, 30 }));

    keeper.Sentence(40);
    keeper.End(true); // cut short: the latest position is written before End returns
    EXPECT_EQ(probe.Written().back(), 40u);
    EXPECT_TRUE(probe.dropped.empty());
    probe.Advance(50ms);
    keeper.Sentence(50); // after the end: ignored

    // The next reading's first position comes at once, and nothing of the last one after it.
    keeper.Begin(Sample(u"\\B.TXT").document, 1, 7);
    ASSERT_TRUE(probe.WaitForWrites(4));
    EXPECT_EQ(probe.Written(), (std::vector<uint32_t> { 0, 30, 40, 7 }));
}

TEST(PositionKeeperTest, APositionTheUserJumpedToIsWrittenAtOnce)
{
    KeeperProbe probe;
    CPositionKeeper keeper(1h, probe.Store(), probe.Drop(), probe.Clock());
    keeper.Begin(Sample().document, 1, 0);
    ASSERT_TRUE(probe.WaitForWrites(1));
    keeper.Sentence(10); // waits for the interval
    keeper.Sentence(20, true);
    ASSERT_TRUE(probe.WaitForWrites(2));
    EXPECT_EQ(probe.Written(), (std::vector<uint32_t> { 0, 20 }));
    keeper.Paused(true); // the pause too, at once
    ASSERT_TRUE(probe.WaitForWrites(3));
    keeper.Sentence(30); // the interval again
    keeper.End(false);
    EXPECT_EQ(probe.Written().size(), 3u);
}

TEST(PositionKeeperTest, EndedReadingDropsOnlyItsOwnEntry)
{
    KeeperProbe probe;
    CPositionKeeper keeper(1h, probe.Store(), probe.Drop(), probe.Clock());
    keeper.Begin(Sample(u"\\Narrel\\KVPollingIn\\EINS.TXT").document, 1, 0);
    ASSERT_TRUE(probe.WaitForWrites(1));
    keeper.Sentence(10);
    keeper.End(false);
    EXPECT_EQ(probe.dropped, std::vector<std::u16string> { u"\\Narrel\\KVPollingIn\\EINS.TXT" });
    EXPECT_EQ(probe.Written(), std::vector<uint32_t> { 0 }); // the pending position is not written
    keeper.End(false); // no reading: nothing to drop
    EXPECT_EQ(probe.dropped.size(), 1u);
}

TEST(ReadingProgressTest, TimeLeftText)
{
    struct Case
    {
        int seconds;
        const char *german;
        const char *english;
    } cases[] = {
        { -1, "", "" },
        { 0, "noch weniger als 1 min", "less than 1 min left" },
        { 59, "noch weniger als 1 min", "less than 1 min left" },
        { 60, "noch etwa 1 min", "about 1 min left" },
        { 170, "noch etwa 3 min", "about 3 min left" },
        { 3600, "noch etwa 60 min", "about 60 min left" },
        { 5400, "noch etwa 90 min", "about 90 min left" },
        { 5460, "noch etwa 1 h 31 min", "about 1 h 31 min left" },
        { 8100, "noch etwa 2 h 15 min", "about 2 h 15 min left" },
        { 65570 * 60, "noch etwa 1092 h 50 min", "about 1092 h 50 min left" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TimeLeftText(c.seconds, false), c.german) << c.seconds;
        EXPECT_EQ(TimeLeftText(c.seconds, true), c.english) << c.seconds;
    }
}

TEST(ReadingProgressTest, EstimateFollowsThePaceOfTheReading)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "Ein Satz mit Worten. "; // 21 bytes each
    const auto t0 = CReadingProgress::Clock::time_point {} + 1h;
    CReadingProgress progress(u"LANG.TXT", text, 100, t0);
    ReadingProgressView first = progress.At(0, t0);
    EXPECT_EQ(first.name, u"LANG.TXT");
    EXPECT_EQ(first.sentence, 1);
    EXPECT_EQ(first.sentences, 100);
    EXPECT_EQ(first.secondsLeft, 150); // 2100 characters at 14 per second

    // Ten sentences in 10 s: 21 characters a second, 90 sentences left.
    ReadingProgressView later = progress.At(210, t0 + 10s);
    EXPECT_EQ(later.sentence, 11);
    EXPECT_EQ(later.secondsLeft, 90);
    EXPECT_EQ(progress.At(static_cast<uint32_t>(text.size()), t0 + 100s).secondsLeft, 0);
}

TEST(ReadingProgressTest, AJumpBackIsMeasuredAnewAndTheViewNamesSentenceAndParagraph)
{
    const std::string text = "Eins. Zwei.\n\nDrei ist hier. Vier.";
    const auto t0 = CReadingProgress::Clock::time_point {} + 1h;
    CReadingProgress progress(u"A.TXT", text, 100, t0);
    progress.At(0, t0);
    progress.At(28, t0 + 10s);
    // Back to the top: without measuring anew the pace would be negative.
    progress.Remeasure(100);
    ReadingProgressView view = progress.At(0, t0 + 20s);
    EXPECT_EQ(view.secondsLeft, static_cast<int>(std::lround(text.size() / 14.0)));
    view = progress.At(13, t0 + 21s);
    EXPECT_EQ(view.sentence, 3);
    EXPECT_EQ(view.paragraph, 2);
    EXPECT_EQ(view.sentenceOffset, 13u);
    EXPECT_EQ(view.sentenceText, "Drei ist hier.");
}

// Sentences shorter than the first guess at their count: all are counted.
TEST(ReadingProgressTest, ManyShortSentencesAreAllCounted)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "A. "; // 600 bytes, 200 sentences
    const auto t0 = CReadingProgress::Clock::time_point {} + 1h;
    CReadingProgress progress(u"KURZ.TXT", text, 100, t0);
    const ReadingProgressView view = progress.At(3 * 150, t0);
    EXPECT_EQ(view.sentences, 200);
    EXPECT_EQ(view.sentence, 151);
    EXPECT_EQ(view.sentenceText, "A.");
}

TEST(ReadingProgressTest, SentencesFinishedAreAllOnlyWhenTheReadingIsDone)
{
    const std::string text = "Eins. Zwei. Drei."; // sentences at 0, 6 and 12
    const auto t0 = CReadingProgress::Clock::time_point {} + 1h;
    CReadingProgress progress(u"KURZ.TXT", text, 100, t0);
    struct Case
    {
        uint32_t offset; // where the engine says a piece begins
        int sentence;
        int finished;
    } cases[] = {
        { 0, 1, 0 },
        { 3, 1, 0 }, // a piece inside the first sentence
        { 6, 2, 1 },
        { 12, 3, 2 }, // the last sentence is being spoken
        { 15, 3, 2 },
        { static_cast<uint32_t>(text.size()), 3, 2 },
    };
    for (const Case &c : cases) {
        const ReadingProgressView view = progress.At(c.offset, t0 + 1s);
        EXPECT_EQ(view.sentence, c.sentence) << c.offset;
        EXPECT_EQ(view.finished, c.finished) << c.offset;
        EXPECT_EQ(view.sentences, 3);
    }
    const ReadingProgressView done = progress.Done();
    EXPECT_EQ(done.name, u"KURZ.TXT");
    EXPECT_EQ(done.finished, 3);
    EXPECT_EQ(done.sentence, 3);
    EXPECT_EQ(done.secondsLeft, 0);

    CReadingProgress blank(u"LEER.TXT", " \n ", 100, t0);
    EXPECT_EQ(blank.At(0, t0).finished, 0);
    EXPECT_EQ(blank.Done().finished, 0);
}

} // namespace
