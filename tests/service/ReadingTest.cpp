// The reading's position record and its progress: the record's text, the
// keeper's writes (at once, then at most once per interval, the latest
// winning), sentence starts and the time-left texts.
#include "ReadingPosition.h"
#include "ReadingProgress.h"

#include "TempDevice.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

ReadingPosition Sample()
{
    return ReadingPosition { DocumentIdentity { u"\\Narrel\\KVPollingIn\\BÜCHER.TXT", 1234, 1702900000123456789 }, 567,
        0x41 };
}

TEST(ReadingPositionTest, RecordSurvivesItsTextAndBrokenRecordsAreRefused)
{
    const std::string text = FormatPosition(Sample());
    auto back = ParsePosition(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->document, Sample().document);
    EXPECT_EQ(back->offset, 567u);
    EXPECT_EQ(back->language, 0x41u);

    const std::string broken[] = {
        "",
        text.substr(0, text.size() - 1), // cut off before its last line end
        text.substr(0, text.size() / 2),
        "NarrelPosition 2" + text.substr(text.find('\n')),
        text + "extra=1\n",
    };
    for (const std::string &b : broken)
        EXPECT_FALSE(ParsePosition(b)) << b;
    std::string badNumber = text;
    badNumber.replace(badNumber.find("offset=567"), 10, "offset=5x7");
    EXPECT_FALSE(ParsePosition(badNumber));
}

TEST(ReadingPositionTest, SavedRecordIsLoadedAndDropped)
{
    CTempDevice device;
    device.WriteHostFile("Korvex-GMBH/Quillon/.keep", "");
    EXPECT_FALSE(LoadPosition());
    ASSERT_TRUE(SavePosition(Sample()));
    ASSERT_TRUE(LoadPosition());
    EXPECT_EQ(LoadPosition()->offset, 567u);
    DropPosition();
    EXPECT_FALSE(LoadPosition());
    // A record that is not ours is ignored.
    device.WriteHostFile("Korvex-GMBH/Quillon/NarrelPosition.dat", "garbage\n");
    EXPECT_FALSE(LoadPosition());

    device.WriteHostFile("Narrel/doc.txt", "abc");
    auto identity = IdentifyDocument(u"\\Narrel\\DOC.TXT");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->size, 3u);
    EXPECT_FALSE(IdentifyDocument(u"\\Narrel\\missing.txt"));
    EXPECT_FALSE(IdentifyDocument(u"\\Narrel"));
}

// The keeper with a store that remembers its writes.
struct KeeperProbe
{
    std::mutex mutex;
    std::vector<uint32_t> written;
    int dropped = 0;
    CPositionKeeper::Store Store()
    {
        return [this](const ReadingPosition &p) {
            std::lock_guard lock(mutex);
            written.push_back(p.offset);
            return true;
        };
    }
    CPositionKeeper::Drop Drop()
    {
        return [this] {
            std::lock_guard lock(mutex);
            ++dropped;
        };
    }
    std::vector<uint32_t> Written()
    {
        std::lock_guard lock(mutex);
        return written;
    }
};

TEST(PositionKeeperTest, WritesAtOnceThenAtMostOncePerIntervalWithTheLatestWinning)
{
    KeeperProbe probe;
    CPositionKeeper keeper(300ms, probe.Store(), probe.Drop());
    keeper.Begin(Sample().document, 1, 0);
    for (int i = 0; i < 200 && probe.Written().empty(); ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(probe.Written(), std::vector<uint32_t> { 0 }); // the first position at once
    for (uint32_t offset : { 10u, 20u, 30u })
        keeper.Sentence(offset); // within the interval: only the latest counts
    for (int i = 0; i < 400 && probe.Written().size() < 2; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(probe.Written(), (std::vector<uint32_t> { 0, 30 }));

    keeper.Sentence(40);
    keeper.End(true); // cut short: the latest position is written before End returns
    EXPECT_EQ(probe.Written().back(), 40u);
    EXPECT_EQ(probe.dropped, 0);
    keeper.Sentence(50); // after the end: ignored
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(probe.Written().back(), 40u);
}

TEST(PositionKeeperTest, EndedReadingIsDroppedAndNothingIsWrittenAfterwards)
{
    KeeperProbe probe;
    CPositionKeeper keeper(1s, probe.Store(), probe.Drop());
    keeper.Begin(Sample().document, 1, 0);
    keeper.Sentence(10);
    keeper.End(false);
    EXPECT_EQ(probe.dropped, 1);
    const size_t writes = probe.Written().size();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(probe.Written().size(), writes); // no pending position comes after the drop
}

TEST(ReadingProgressTest, SentenceStartsAndTimeLeft)
{
    const std::string text = "Erster Satz. Zweiter Satz!\nDritter: Teil\nder Zeile\n \n  Letzter 3.5 Satz";
    EXPECT_EQ(SentenceStarts(text), (std::vector<uint32_t> { 0, 13, 27, 36, 55 }));
    EXPECT_TRUE(SentenceStarts(" \n ").empty());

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
