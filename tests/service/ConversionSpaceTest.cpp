// The bounds of a conversion: its estimate, the free-space check, the report
// of its end and the stop.
#include "ConversionSpace.h"

#include "Log.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The voice folder of a conversion (the fake engine estimates for any folder).
const std::string Voice = "\\Narrel\\GER_W\\";

struct Notice
{
    uint32_t language;
    std::u16string de, en;
};

class ConversionSpaceTest : public ::testing::Test
{
protected:
    CConversion Make(std::optional<uint64_t> &free, uint32_t valSpeak = 0x0A323232)
    {
        return CConversion(
            state, u"\\Narrel\\NarrelData\\BUCH.WAV", valSpeak,
            [&free](platform::WStringView folder) {
                EXPECT_EQ(folder, u"\\Narrel\\NarrelData\\");
                return free;
            },
            [this](uint32_t language, platform::WStringView de, platform::WStringView en) {
                notices.push_back({ language, std::u16string(de), std::u16string(en) });
            });
    }
    std::string Log() const
    {
        try {
            return device.ReadHostFile(platform::DeviceLogName);
        } catch (...) {
            return {};
        }
    }

    CTempDevice device;
    CServiceState state;
    std::vector<Notice> notices;
};

TEST(ConversionEstimate, CoversRealTextsAndFollowsTheSpeed)
{
    // 50 MB of text is about 120 GB of audio at speed 100.
    const uint64_t fifty = 50ull << 20;
    EXPECT_GT(*EstimatedConversionBytes(Voice, fifty, 0x0A323232), 120ull << 30);
    EXPECT_LT(*EstimatedConversionBytes(Voice, fifty, 0x0A323232), 240ull << 30);
    uint32_t slow = 0x0A323232, fast = 0x0A323232;
    settings::speak::speedHalf.Set(slow, 10); // speed 20
    settings::speak::speedHalf.Set(fast, 250); // speed 500
    EXPECT_GT(*EstimatedConversionBytes(Voice, fifty, slow), 4 * *EstimatedConversionBytes(Voice, fifty, 0x0A323232));
    EXPECT_LT(*EstimatedConversionBytes(Voice, fifty, fast), *EstimatedConversionBytes(Voice, fifty, 0x0A323232) / 4);
    // The margin: at least 16 MB, a twentieth of a large estimate.
    EXPECT_GE(*NeededConversionBytes(Voice, 10, 0x0A323232), kConversionMarginBytes);
    EXPECT_GE(*NeededConversionBytes(Voice, fifty, 0x0A323232),
        *EstimatedConversionBytes(Voice, fifty, 0x0A323232) / 20 * 21);
}

TEST_F(ConversionSpaceTest, StartsOnlyWhenTheEstimateFitsTheFreeSpace)
{
    const uint64_t text = 1 << 20;
    const uint64_t needed = *NeededConversionBytes(Voice, text, 0x0A323232);
    struct Case
    {
        const char *what;
        std::optional<uint64_t> free;
        bool fits;
    };
    for (const Case &c : {
             Case { "plenty", needed * 10, true },
             Case { "just enough", needed, true },
             Case { "cannot be told", std::nullopt, true },
             Case { "nothing free", 0, false },
             Case { "one byte short", needed - 1, false },
         }) {
        SCOPED_TRACE(c.what);
        notices.clear();
        std::optional<uint64_t> free = c.free;
        CConversion conversion = Make(free);
        EXPECT_EQ(conversion.Fits(Voice, text), c.fits);
        EXPECT_EQ(notices.size(), c.fits ? 0u : 1u);
    }
    // The last refusal is logged and told in both languages, naming the file.
    EXPECT_NE(Log().find("conversion into \\x5CNarrel\\x5CNarrelData\\x5CBUCH.WAV refused"), std::string::npos)
        << Log();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].language, 0u);
    EXPECT_NE(notices[0].de.find(u"BUCH.WAV"), std::u16string::npos);
    EXPECT_NE(notices[0].en.find(u"not enough free space"), std::u16string::npos);
}

TEST_F(ConversionSpaceTest, EndReportsAFullDiskAndAStopButNotAKeptFile)
{
    struct Case
    {
        const char *what;
        bool kept;
        bool stop;
        uint64_t free;
        const char *logged; // nullptr: no line
        bool told;
    };
    for (const Case &c : {
             Case { "kept", true, false, 0, nullptr, false },
             Case { "failed on a full disk", false, false, 4096, "failed: the disk is full", true },
             Case { "failed with room left", false, false, 1ull << 30, nullptr, false },
             Case { "stopped", false, true, 1ull << 30, "stopped on request; nothing was kept", false },
         }) {
        SCOPED_TRACE(c.what);
        notices.clear();
        device.WriteHostFile(platform::DeviceLogName, "");
        std::optional<uint64_t> free = c.free;
        int aborts = 0;
        {
            CConversion conversion = Make(free);
            if (c.stop) {
                state.readingActive = true;
                EXPECT_TRUE(StopConversion(state, [&] { ++aborts; }));
                EXPECT_FALSE(state.readingActive);
                EXPECT_EQ(aborts, 1);
            }
            conversion.End(c.kept);
        }
        if (c.logged)
            EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        else
            EXPECT_EQ(Log(), "");
        EXPECT_EQ(notices.size(), c.told ? 1u : 0u);
    }
    // Without a conversion the stop is left to the Cancel button.
    int aborts = 0;
    state.readingActive = true;
    EXPECT_FALSE(StopConversion(state, [&] { ++aborts; }));
    EXPECT_EQ(aborts, 0);
    EXPECT_TRUE(state.readingActive);
}

} // namespace

TEST_F(ConversionSpaceTest, FormatsNameTheFileAndScaleTheEstimate)
{
    struct Case
    {
        uint32_t format;
        std::u16string extension;
        uint64_t divisor;
    };
    for (const Case &c : { Case { 0, u".WAV", 1 }, Case { 1, u".MP3", 5 }, Case { 2, u".OGG", 5 },
             Case { 3, u".OPUS", 10 }, Case { 4, u".FLAC", 1 }, Case { 5, u".M4B", 5 } }) {
        EXPECT_EQ(ConversionExtension(c.format), c.extension);
        EXPECT_EQ(ScaledForFormat(1000000, c.format), 1000000 / c.divisor) << c.format;
    }
    // An MP3 conversion fits where its WAV file would not.
    const uint64_t text = 200000;
    const uint64_t wav = *EstimatedConversionBytes(Voice, text, 0x0A323232);
    std::optional<uint64_t> free = wav / 3;
    CConversion mp3(
        state, u"\\Narrel\\NarrelData\\BUCH.MP3", 0x0A323232, [&free](platform::WStringView) { return free; },
        [this](uint32_t language, platform::WStringView de, platform::WStringView en) {
            notices.push_back({ language, std::u16string(de), std::u16string(en) });
        },
        1);
    EXPECT_TRUE(mp3.Fits(Voice, text));
    free = wav / 8;
    EXPECT_FALSE(mp3.Fits(Voice, text));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].en.find(u"MP3 file BUCH.MP3"), std::u16string::npos);
}

TEST_F(ConversionSpaceTest, AFormatTheEngineCannotWriteIsRefusedWithItsName)
{
    const auto notice = [this](uint32_t language, platform::WStringView de, platform::WStringView en) {
        notices.push_back({ language, std::u16string(de), std::u16string(en) });
    };
    EXPECT_TRUE(ConversionFormatWritable(3, 0x0A323232, notice));
    EXPECT_FALSE(ConversionFormatWritable(9, 0x0A323232, notice)); // no such format
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].de.find(u"Nr. 9"), std::u16string::npos);
    EXPECT_NE(Log().find("conversion refused"), std::string::npos);
}

// Headings become chapters where the text holds them, in order, and a title
// repeated at once (a book's title page, then its first part) is one chapter
// from where it first stands.
TEST(ConversionChapters, HeadingsAreFoundInOrderAndARepeatedTitleIsOneChapter)
{
    const std::string text = "Buch\n\nBuch\n\nBuch\n\nErstes Kapitel\n\nText.\n\nZweites Kapitel\n\nMehr.\n";
    const std::vector<std::pair<std::string, size_t>> headings
        = { { "Buch", 0 }, { "Buch", 6 }, { "Buch", 12 }, { "Erstes Kapitel", 18 }, { "Zweites Kapitel", 41 } };
    const auto chapters = ChaptersInText(headings, text);
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0], std::make_pair(0u, std::string("Buch")));
    EXPECT_EQ(chapters[1], std::make_pair(18u, std::string("Erstes Kapitel")));
    EXPECT_EQ(chapters[2], std::make_pair(static_cast<uint32_t>(text.find("Zweites")), std::string("Zweites Kapitel")));
}
