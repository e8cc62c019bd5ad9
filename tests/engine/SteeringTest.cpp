// Where the jumps of a steered reading lead (sentence and paragraph, the
// first-second rule for "previous"), and how a spoken text is cut into the
// steps of its reading: logic without sound.
#include "Markup.h"
#include "PieceSpeaker.h"
#include "Synthesis.h"
#include "ttsengine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using engine::Jump;

namespace {

// Three paragraphs: s0 s1 | s2 (a heading) | s3 s4, then a pause markup and s5.
const std::string kText = "Eins eins. Zwei zwei.\n\nDrei\n\nVier vier. F\xFCnf f\xFCnf.<break time=\"200ms\"/>Sechs.";

struct JumpCase
{
    const char *name;
    size_t at;
    Jump jump;
    size_t heardMs;
    size_t expected;
};

TEST(SteeringTest, StepsAreThePiecesWithTheirOffsetsAndParagraphs)
{
    const std::vector<engine::MarkupItem> items = engine::ParseMarkup(kText);
    const std::vector<engine::ReadingStep> steps = engine::ReadingSteps(items);
    ASSERT_EQ(steps.size(), 7u); // six pieces and the pause
    const std::vector<std::string> starts { "Eins", "Zwei", "Drei", "Vier", "F\xFCnf", "", "Sechs" };
    const std::vector<bool> paragraphs { true, false, true, true, false, false, false };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].IsText(), i != 5);
        if (!steps[i].IsText())
            continue;
        // The offset is that of the piece in the whole text, markup included.
        EXPECT_EQ(kText.substr(steps[i].offset + steps[i].piece.find_first_not_of(' '), starts[i].size()), starts[i]);
        EXPECT_EQ(steps[i].paragraph, paragraphs[i]);
    }
}

TEST(SteeringTest, JumpsLeadToTheSentenceOrParagraphAsked)
{
    const std::vector<engine::MarkupItem> items = engine::ParseMarkup(kText);
    const std::vector<engine::ReadingStep> steps = engine::ReadingSteps(items);
    const size_t end = steps.size();
    const JumpCase cases[] = {
        { "next sentence", 0, Jump::Next, 0, 1 },
        { "next sentence across the pause markup", 4, Jump::Next, 0, 6 },
        { "next after the last is the end", 6, Jump::Next, 0, end },
        { "previous late in a sentence: its start", 3, Jump::Previous, 1500, 3 },
        { "previous in its first second: the one before", 3, Jump::Previous, 400, 2 },
        { "previous at the first sentence stays there", 0, Jump::Previous, 0, 0 },
        { "previous from the pause markup: the sentence before it", 5, Jump::Previous, 0, 4 },
        { "next paragraph from inside one", 0, Jump::NextParagraph, 0, 2 },
        { "next paragraph from a heading", 2, Jump::NextParagraph, 0, 3 },
        { "next paragraph from the last: the end", 4, Jump::NextParagraph, 0, end },
        { "previous paragraph inside one: its start", 4, Jump::PreviousParagraph, 0, 3 },
        { "previous paragraph at its start, late: its start", 3, Jump::PreviousParagraph, 2000, 3 },
        { "previous paragraph at its start, early: the one before", 3, Jump::PreviousParagraph, 100, 2 },
        { "previous paragraph in the first: its start", 1, Jump::PreviousParagraph, 0, 0 },
        { "restart", 6, Jump::Restart, 0, 0 },
    };
    for (const JumpCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine::JumpTarget(steps, c.at, c.jump, c.heardMs), c.expected);
    }
}

// A text cut where other voices begin reads as the same steps, with the same
// offsets and paragraphs, each step in the voice of where it begins; a voice
// that begins inside a sentence cuts it there.
TEST(SteeringTest, VoiceStartsCutTheTextAndKeepTheSteps)
{
    const std::vector<engine::MarkupItem> whole = engine::ParseMarkup(kText);
    const std::vector<engine::ReadingStep> plain = engine::ReadingSteps(whole);
    std::vector<engine::MarkupItem> items = whole;
    const size_t third = kText.find("Drei"), fourth = kText.find("Vier");
    // The second voice from the heading on, the first again from "Vier", the
    // same first voice once more inside that paragraph (no cut).
    engine::SplitAtVoices(items, { { third, 1 }, { fourth, 0 }, { kText.find("F\xFCnf"), 0 } });
    const std::vector<engine::ReadingStep> steps = engine::ReadingSteps(items);
    ASSERT_EQ(steps.size(), plain.size());
    const std::vector<size_t> voices { 0, 0, 1, 0, 0, 0, 0 };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(steps[i].IsText(), plain[i].IsText());
        if (!steps[i].IsText())
            continue;
        EXPECT_EQ(steps[i].offset, plain[i].offset);
        EXPECT_EQ(steps[i].piece, plain[i].piece);
        EXPECT_EQ(steps[i].paragraph, plain[i].paragraph);
        EXPECT_EQ(steps[i].endsParagraph, plain[i].endsParagraph);
        EXPECT_EQ(steps[i].item->voice, voices[i]);
    }

    std::vector<engine::MarkupItem> cut = engine::ParseMarkup("Eins eins. Zwei zwei.");
    engine::SplitAtVoices(cut, { { 5, 2 } });
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].text, "Eins ");
    EXPECT_EQ(cut[1].text, "eins. Zwei zwei.");
    EXPECT_EQ(cut[1].offset, 5u);
    EXPECT_EQ(cut[1].voice, 2u);
}

TEST(SteeringTest, AParagraphEndsAtAnEmptyLineOnly)
{
    EXPECT_TRUE(engine::EndsParagraph("Satz.\n\n"));
    EXPECT_TRUE(engine::EndsParagraph("Titel\n \t\n  "));
    EXPECT_FALSE(engine::EndsParagraph("Satz.\n"));
    EXPECT_FALSE(engine::EndsParagraph("Satz. "));
    EXPECT_FALSE(engine::EndsParagraph("Zeile\n\nweiter")); // inside, not at the end
}

// TTS_SentenceStarts: the steps of a reading as a caller counts them, where
// their first words begin. Offsets are of the first character that is not
// blank; markup is no step.
TEST(SteeringTest, SentenceStartsAreTheTextStepsOfTheReading)
{
    std::string longSentence;
    while (longSentence.size() < 420)
        longSentence += "wort "; // a blank at each fifth byte: the cut after 400 bytes falls at 400
    longSentence += "Ende.";
    struct Case
    {
        const char *name;
        std::string text;
        std::vector<std::string> starts; // each step's first words
        std::vector<uint8_t> paragraphs;
    } cases[] = {
        { "clauses end at ';' and ':'", "Eins; zwei: drei. Vier!  F\xFCnf? sechs",
            { "Eins", "zwei", "drei", "Vier", "F\xFCnf", "sechs" }, { 1, 0, 0, 0, 0, 0 } },
        { "a sentence of 420 bytes is cut at a blank after 400", longSentence, { "wort", "wort wort wort wort Ende." },
            { 1, 0 } },
        { "markup is no step, and the text after it is",
            "Eins.<break time=\"200ms\"/>Zwei <play file=\"a.wav\"></play>drei. Vier.",
            { "Eins", "Zwei", "drei", "Vier" }, { 1, 0, 0, 0 } },
        { "recording first: the text after it begins the first paragraph", "<play file=\"a.wav\"></play>  Eins. Zwei.",
            { "Eins", "Zwei" }, { 1, 0 } },
        { "a hard-wrapped paragraph flows as one, an empty line ends it",
            "Eine Zeile\numgebrochen und\r\nweiter.\r\n\r\n  Neuer Absatz.\n \nLetzter", { "Eine", "Neuer", "Letzter" },
            { 1, 1, 1 } },
        { "empty", "", {}, {} },
        { "blank", " \n\n \t", {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t count = 99;
        ASSERT_EQ(TTS_SentenceStarts(c.text.c_str(), nullptr, nullptr, 0, &count), TTS_OK);
        ASSERT_EQ(count, c.starts.size());
        std::vector<uint32_t> offsets(count);
        std::vector<uint8_t> paragraphs(count);
        ASSERT_EQ(TTS_SentenceStarts(c.text.c_str(), offsets.data(), paragraphs.data(), count, &count), TTS_OK);
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(c.text.substr(offsets[i], c.starts[i].size()), c.starts[i]) << i;
        EXPECT_EQ(paragraphs, c.paragraphs);
        // The same as the reading's own steps.
        std::vector<uint32_t> stepOffsets;
        const std::vector<engine::MarkupItem> items = engine::ParseMarkup(c.text);
        for (const engine::ReadingStep &step : engine::ReadingSteps(items))
            if (step.IsText())
                stepOffsets.push_back(static_cast<uint32_t>(step.offset + step.piece.find_first_not_of(" \t\r\n")));
        EXPECT_EQ(offsets, stepOffsets);
    }
    EXPECT_EQ(longSentence.substr(400, 4), "wort");
}

TEST(SteeringTest, SentenceStartsTellTheWholeCountWhenTheCapacityIsSmaller)
{
    const char *text = "Eins. Zwei.\n\nDrei.";
    uint32_t offsets[3] = { 77, 77, 77 };
    uint8_t paragraphs[3] = { 7, 7, 7 };
    uint32_t count = 0;
    ASSERT_EQ(TTS_SentenceStarts(text, offsets, paragraphs, 2, &count), TTS_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], 6u);
    EXPECT_EQ(offsets[2], 77u); // beyond the capacity: untouched
    EXPECT_EQ(paragraphs[0], 1);
    EXPECT_EQ(paragraphs[1], 0);
    EXPECT_EQ(paragraphs[2], 7);
    ASSERT_EQ(TTS_SentenceStarts(text, offsets, nullptr, 3, &count), TTS_OK);
    EXPECT_EQ(offsets[2], 13u);
    EXPECT_EQ(TTS_SentenceStarts(nullptr, offsets, paragraphs, 3, &count), TTS_ERR_ARGUMENT);
    EXPECT_EQ(TTS_SentenceStarts(text, offsets, paragraphs, 3, nullptr), TTS_ERR_ARGUMENT);
}

} // namespace
