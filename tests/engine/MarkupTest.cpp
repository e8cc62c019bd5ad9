// The engine's markup parser, sentence pieces, voice data files, settings
// mapping and the turns at the synthesiser: logic without sound.
#include "Markup.h"
#include "TurnScheduler.h"
#include "VoiceData.h"
#include "WavLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using engine::MarkupItem;
using Kind = engine::MarkupItem::Kind;

namespace {

// Items written compactly: T:text, P:path, G:path (begin), E (end), B:ms.
std::string Describe(const std::vector<MarkupItem> &items)
{
    std::string out;
    for (const auto &item : items) {
        if (!out.empty())
            out += '|';
        switch (item.kind) {
        case Kind::Text:
            out += "T:" + item.text;
            break;
        case Kind::Play:
            out += "P:" + item.text;
            break;
        case Kind::GenfileBegin:
            out += "G:" + item.text;
            break;
        case Kind::GenfileEnd:
            out += "E";
            break;
        case Kind::Break:
            out += "B:" + std::to_string(item.breakMs);
            break;
        }
    }
    return out;
}

struct MarkupCase
{
    const char *input;
    const char *expected;
};

class MarkupParse : public ::testing::TestWithParam<MarkupCase>
{
};

TEST_P(MarkupParse, GivesItems)
{
    // The input is printed on failure because the case index alone does not tell which markup went
    // wrong.
    EXPECT_EQ(Describe(engine::ParseMarkup(GetParam().input)), GetParam().expected) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkupParse,
    ::testing::Values(MarkupCase { "Hallo Welt.", "T:Hallo Welt." }, MarkupCase { "", "" },
        // Own-voice markup as the text input page writes it, several in a row.
        MarkupCase { "<play file=\"\\W\\Son.wav\"></play><play file=\"\\W\\ne.wav\"></play> Welt.",
            "P:\\W\\Son.wav|P:\\W\\ne.wav|T: Welt." },
        // The store button's hand-over text.
        MarkupCase {
            " <genfile file=\"\\My Documents\\99_Narrel\\a.WAV\"> Hallo Welt! </genfile> <break time=\"1s\"/>  Der "
            "vorgelesene Text wurde gespeichert.",
            "T: |G:\\My Documents\\99_Narrel\\a.WAV|T: Hallo Welt! |E|T: |B:1000|T:  Der vorgelesene Text wurde "
            "gespeichert." },
        MarkupCase { "a<break time=\"250ms\"/>b<break time=\"1.5s\"/>c", "T:a|B:250|T:b|B:1500|T:c" },
        MarkupCase { "<break time=\"20s\"/><break time=\"99999999999ms\"/>", "B:10000|B:10000" },
        MarkupCase { "<BREAK TIME='2s' />x", "B:2000|T:x" },
        // Not ours, or not well-formed: spoken as text.
        MarkupCase { "<voice name=\"x\">Hallo</voice> <audio src=\"y\"/>",
            "T:<voice name=\"x\">Hallo</voice> <audio src=\"y\"/>" },
        MarkupCase { "x < 5 and y > 3", "T:x < 5 and y > 3" },
        MarkupCase { "<break time=\"soon\"/>", "T:<break time=\"soon\"/>" },
        MarkupCase { "<playfile=\"a.wav\">", "T:<playfile=\"a.wav\">" },
        // A tag cut off at the end of the text is dropped.
        MarkupCase { "Hallo <play file=\"\\W\\Hal", "T:Hallo " }, MarkupCase { "Hallo <genf", "T:Hallo " },
        MarkupCase { "Hallo </genfile", "T:Hallo " }, MarkupCase { "Hallo <", "T:Hallo " },
        MarkupCase { "Hallo <b", "T:Hallo " }, MarkupCase { "Hallo <x", "T:Hallo <x" },
        // Genfile: unclosed, stray end, nested, not a WAV file.
        MarkupCase { "<genfile file=\"\\a.wav\">Hallo", "G:\\a.wav|T:Hallo|E" },
        MarkupCase { "a</genfile>b</play>c", "T:abc" },
        MarkupCase {
            "<genfile file=\"\\a.wav\">x<genfile file=\"\\b.wav\">y</genfile>z</genfile>w", "G:\\a.wav|T:xyz|E|T:w" },
        MarkupCase { "<genfile file=\"\\a.txt\">Hallo</genfile> Welt", "T:Hallo Welt" },
        MarkupCase { "<genfile file=\"\\a.Mp3\">Hallo</genfile>", "G:\\a.Mp3|T:Hallo|E" },
        MarkupCase { "<play file=\"\"></play>x", "T:x" }));

TEST(SplitPieces, CutsAtSentencesEmptyLinesAndLength)
{
    // A line end inside a paragraph is read on as a blank; an empty line
    // (also with blanks or a CR on it) and a sentence end close a piece.
    auto pieces = engine::SplitPieces("Erster Satz. Zweiter Satz! Dritter?\nVierter mit\r\numbrochener Zeile\r\n \r\n"
                                      "Absatz ohne Punkt\n\nLetzter");
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(pieces[0], "Erster Satz.");
    EXPECT_EQ(pieces[1], " Zweiter Satz!");
    EXPECT_EQ(pieces[2], " Dritter?");
    EXPECT_EQ(pieces[3], "\nVierter mit\r\numbrochener Zeile\r\n \r\n");
    EXPECT_EQ(pieces[4], "Absatz ohne Punkt\n\n");
    EXPECT_EQ(pieces[5], "Letzter");

    EXPECT_EQ(engine::SplitPieces("Die Zahl 3.14 bleibt.").size(), 1u);
    EXPECT_EQ(engine::SplitPieces("eine\nhart\numbrochene\nZeile").size(), 1u);
    EXPECT_TRUE(engine::SplitPieces("   \n  ").empty());
    EXPECT_TRUE(engine::SplitPieces("\r\n\r\n\r\n").empty());

    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += i % 7 == 6 ? "wort\n" : "wort ";
    std::string joined;
    for (auto piece : engine::SplitPieces(longText, 100)) {
        EXPECT_LE(piece.size(), 100u);
        joined += piece;
    }
    EXPECT_EQ(joined, longText); // nothing lost
}

TEST(VoiceData, ParsesTheFileFormat)
{
    auto v = engine::ParseVoiceData("# German\r\nvoice = de\r\nVariant=f3\nrate = 160\npitch=55\nother = 1\n");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->SelectName(), "de+f3");
    EXPECT_EQ(v->rate, 160);
    EXPECT_EQ(v->pitch, 55);

    auto plain = engine::ParseVoiceData("voice=en");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->SelectName(), "en");
    EXPECT_EQ(plain->rate, 175);

    for (const char *bad : { "", "# nothing\n", "variant = f3\n", "voice = de\nrate = fast\n",
             "voice = de\nrate = 9000\n", "voice = de;rm\n", "voice de\n" })
        EXPECT_FALSE(engine::ParseVoiceData(bad)) << bad;
}

TEST(VoiceData, ShippedFilesAreValid)
{
    const char *source = std::getenv("NARREL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::filesystem::path folder = std::filesystem::path(source) / "resources" / "voices";
    const char *names[] = { "GER_W", "GER_M", "ENG_W", "FRA_W", "SPA_W", "ITA_W", "NED_W", "POR_W", "SWE_W", "RUS_W",
        "POL_W", "CHI_W", "GERENG_W", "FRAENG_W", "SPAENG_W", "ITAENG_W" };
    for (const char *name : names) {
        std::ifstream file(folder / (std::string(name) + ".vdf"));
        std::stringstream content;
        content << file.rdbuf();
        EXPECT_TRUE(file && engine::ParseVoiceData(content.str())) << name;
    }
}

TEST(Settings, MapProportionallyOverTheWholeSpeedRange)
{
    engine::VoiceData voice;
    voice.rate = 160;
    voice.pitch = 50;
    struct
    {
        int speed, pitch, volume;
        int rate, synthPitch, synthVolume;
        double stretch;
    } cases[] = {
        { 100, 100, 100, 160, 50, 100, 1.0 }, // the voice's own values
        { 200, 200, 50, 320, 100, 50, 1.0 },
        // No upper limit: the synthesiser speeds up beyond its table itself.
        { 500, 100, 100, 800, 50, 100, 1.0 }, { 900, 900, 300, 800, 100, 100, 1.0 }, // settings clamped
        // At the synthesiser's floor and below it: synthesised at the floor, stretched.
        { 50, 50, 0, 80, 25, 0, 1.0 }, { 40, 100, 100, 80, 50, 100, 0.8 }, { 20, 10, -5, 80, 25, 0, 0.4 },
        { 10, 100, 100, 80, 50, 100, 0.4 }, // speed clamped to 20
    };
    for (const auto &c : cases) {
        const auto p = engine::MapSettings(voice, c.speed, c.pitch, c.volume);
        EXPECT_EQ(p.rate, c.rate) << c.speed;
        EXPECT_EQ(p.pitch, c.synthPitch) << c.pitch;
        EXPECT_EQ(p.gain, c.synthVolume) << c.volume;
        EXPECT_DOUBLE_EQ(p.stretch, c.stretch) << c.speed;
    }
    // The speech's own rate, which the stretch makes, is proportional all the way.
    for (int speed = 20; speed <= 500; speed += 10) {
        const auto p = engine::MapSettings(voice, speed, 100, 100);
        EXPECT_NEAR(p.rate * p.stretch, 160.0 * speed / 100, 0.5) << speed;
    }
}

TEST(TurnScheduler, UrgentWaiterGoesFirst)
{
    engine::CTurnScheduler turns;
    std::atomic<bool> never { false };
    ASSERT_TRUE(turns.Acquire(false, never));
    std::vector<int> order;
    std::mutex orderMutex;
    auto waiter = [&](int id, bool urgent) {
        engine::CTurn turn(turns, urgent, never);
        std::lock_guard lock(orderMutex);
        order.push_back(id);
    };
    std::thread first(waiter, 1, false);
    while (turns.Waiting() < 1)
        std::this_thread::yield();
    std::thread second(waiter, 2, false);
    while (turns.Waiting() < 2)
        std::this_thread::yield();
    std::thread urgent(waiter, 3, true);
    while (turns.Waiting() < 3)
        std::this_thread::yield();
    turns.Release();
    first.join();
    second.join();
    urgent.join();
    EXPECT_EQ(order, (std::vector<int> { 3, 1, 2 }));
}

TEST(TurnScheduler, CancelLeavesTheQueue)
{
    engine::CTurnScheduler turns;
    std::atomic<bool> never { false };
    std::atomic<bool> cancel { false };
    ASSERT_TRUE(turns.Acquire(false, never));
    bool got = true;
    std::thread waiter([&] { got = turns.Acquire(false, cancel); });
    while (turns.Waiting() < 1)
        std::this_thread::yield();
    cancel = true;
    turns.Wake();
    waiter.join();
    EXPECT_FALSE(got);
    EXPECT_EQ(turns.Waiting(), 0u);
    turns.Release();
    EXPECT_TRUE(turns.Acquire(false, never));
}

} // namespace

TEST(WavLayout, PlainUnlessTheEstimateCouldPass4Gb)
{
    // A plain file holds a little under 2^31 frames of 16-bit mono.
    const uint64_t most = engine::kPlainWavMaxDataBytes / 2;
    EXPECT_EQ(engine::ChooseWavLayout(most), engine::WavLayout::Plain);
    EXPECT_EQ(engine::ChooseWavLayout(most + 1), engine::WavLayout::Rf64);
    EXPECT_FALSE(engine::PlainWavHolds(2'147'483'647));

    // The GPL (35 kB) took 1928 s at 175 words a minute; the estimate stays
    // above what real texts take and below one and a half times that.
    const uint64_t gpl = engine::EstimateSpeechFrames(35149, 175, 22050);
    EXPECT_GT(gpl, uint64_t(1928) * 22050);
    EXPECT_LT(gpl, uint64_t(1928) * 22050 * 3 / 2);
    // Slower speech takes longer.
    EXPECT_GT(engine::EstimateSpeechFrames(35149, 35, 22050), gpl * 4);

    // Texts by the audio they really take (1.2 GB for 500 kB at 175 words a minute).
    struct Case
    {
        uint64_t bytes;
        int wordsPerMinute;
        engine::WavLayout layout;
    };
    for (const Case &c : {
             Case { 500'000, 175, engine::WavLayout::Plain }, // a book: about 8 hours, 1.2 GB
             Case { 875'000, 175, engine::WavLayout::Plain }, // 2.1 GB: half of what a plain file holds
             Case { 1'300'000, 175, engine::WavLayout::Plain }, // 3.1 GB
             Case { 1'700'000, 175, engine::WavLayout::Rf64 }, // 4.1 GB
             Case { 500'000, 35, engine::WavLayout::Rf64 }, // the book at speed 20
             Case { 2'000'000, 175, engine::WavLayout::Rf64 }, // about 30 hours
             Case { 0, 175, engine::WavLayout::Plain },
         })
        EXPECT_EQ(engine::ChooseWavLayout(engine::EstimateSpeechFrames(c.bytes, c.wordsPerMinute, 22050)), c.layout)
            << c.bytes << " bytes at " << c.wordsPerMinute;
}
