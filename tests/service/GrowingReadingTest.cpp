// Reading on from a document that still grows: each page added while its
// writer lives is spoken after the text before it, the last page written just
// before the writer ends is not missed, a Cancel ends the waiting, and a
// writer that died leaves no reading waiting for it.
#include "GrowingReading.h"
#include "GrowingDocument.h"

#include "TempDevice.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char16_t Document[] = u"\\SCAN.TXT";

// A writer and a reader in one: `pages` is what the document holds after each
// look (pause); the writer ends after `writerEndsAfter` looks.
struct Scenario
{
    std::vector<std::string> texts; // the document at each read
    size_t read = 0;
    std::vector<std::string> spoken;
    std::vector<uint32_t> offsets;
    int pauses = 0;
    int writerEndsAfter = 1000;
    int cancelAfter = 1000;
    int32_t speakResult = 0;

    GrowingReadingPorts Ports()
    {
        GrowingReadingPorts ports;
        ports.readText = [this]() -> std::optional<std::string> { return texts[std::min(read++, texts.size() - 1)]; };
        ports.speak = [this](const char *piece) {
            spoken.emplace_back(piece);
            return speakResult;
        };
        ports.pieceAt = [this](uint32_t offset) { offsets.push_back(offset); };
        ports.active = [this] { return pauses < cancelAfter; };
        ports.pause = [this] {
            if (++pauses == writerEndsAfter)
                growing::End(Document);
        };
        return ports;
    }
};

TEST(GrowingReadingTest, PagesAddedWhileTheWriterLivesAreSpokenInTurn)
{
    CTempDevice device;
    ASSERT_TRUE(growing::Begin(Document));
    ASSERT_TRUE(growing::StillGrowing(Document));
    Scenario s;
    // Read again: nothing new yet, then page 2, nothing, page 3 (written as the writer ends).
    s.texts = { "Page one. ", "Page one. Page two. ", "Page one. Page two. ", "Page one. Page two. Page three. " };
    s.writerEndsAfter = 2;
    std::string text = "Page one. ";
    EXPECT_EQ(ReadOnWhileGrowing(Document, text, s.Ports()), 0);
    EXPECT_EQ(s.spoken, (std::vector<std::string> { "Page two. ", "Page three. " }));
    EXPECT_EQ(s.offsets, (std::vector<uint32_t> { 10, 20 }));
    EXPECT_EQ(text, "Page one. Page two. Page three. ");
    EXPECT_FALSE(growing::Wanted(Document));
}

TEST(GrowingReadingTest, EndsWithoutWaitingWhenCancelledOrTheWriterIsGone)
{
    struct Case
    {
        const char *name;
        bool writerDied;
        int cancelAfter;
        std::vector<std::string> spoken;
    };
    const Case cases[] = {
        // Cancelled while waiting for page 2: nothing more is spoken.
        { "cancelled", false, 1, {} },
        // A writer that died (killed, crashed) still left page 2: it is read, then the reading ends.
        { "writer gone", true, 1000, { "Page two. " } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTempDevice device;
        ASSERT_TRUE(growing::Begin(Document));
        if (c.writerDied) {
            const pid_t child = ::fork();
            if (child == 0)
                ::_exit(0);
            ::waitpid(child, nullptr, 0);
            device.WriteHostFile("$~$SCAN.TXT.GROWING", std::to_string(child) + "\n");
        }
        Scenario s;
        s.texts = c.writerDied ? std::vector<std::string> { "Page one. Page two. ", "Page one. Page two. " }
                               : std::vector<std::string> { "Page one. " };
        s.cancelAfter = c.cancelAfter;
        std::string text = "Page one. ";
        EXPECT_EQ(ReadOnWhileGrowing(Document, text, s.Ports()), 0);
        EXPECT_EQ(s.spoken, c.spoken);
        EXPECT_LE(s.pauses, 1);
    }
}

TEST(GrowingReadingTest, TextPreparedOtherwiseGoesOnWhereItDiffersAndAFailedSynthesisEnds)
{
    CTempDevice device;
    ASSERT_TRUE(growing::Begin(Document));
    Scenario s;
    // The last sentence of page one ran into page two once page two was there.
    s.texts = { "Page one ends here and page two goes on. " };
    s.speakResult = -5;
    std::string text = "Page one ends here. ";
    EXPECT_EQ(ReadOnWhileGrowing(Document, text, s.Ports()), -5);
    EXPECT_EQ(s.offsets, (std::vector<uint32_t> { 18 }));
    EXPECT_EQ(s.spoken, (std::vector<std::string> { " and page two goes on. " }));
}

} // namespace

TEST(GrowingReadingTest, TheMarkerTellsThePagesRecognisedAndARemovedOneStaysRemoved)
{
    CTempDevice device;
    ASSERT_TRUE(growing::Begin(Document));
    EXPECT_FALSE(growing::Pages(Document)); // nothing counted before the first page is placed
    ASSERT_TRUE(growing::SetPages(Document, 3, 12));
    EXPECT_TRUE(growing::StillGrowing(Document)); // the writer's process id is kept
    const auto pages = growing::Pages(Document);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->done, 3);
    EXPECT_EQ(pages->total, 12);
    // The reader removed the marker: the writer's next count does not bring it back.
    growing::End(Document);
    EXPECT_FALSE(growing::SetPages(Document, 4, 12));
    EXPECT_FALSE(growing::Wanted(Document));
    EXPECT_FALSE(growing::Pages(Document));
}
