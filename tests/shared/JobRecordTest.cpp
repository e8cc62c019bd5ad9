// The 800-byte byte form of JobRecord.
#include "JobRecord.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

JobRecord Sample()
{
    JobRecord r;
    r.type = JobTypeConvert;
    r.language = 0x01020345;
    EXPECT_TRUE(SetJobField(r.folder, u"\\Data\\NarrelData\\"));
    EXPECT_TRUE(SetJobField(r.baseName, u"B\u00c4R"));
    EXPECT_TRUE(SetJobField(r.extension, u"HTML"));
    return r;
}

std::u16string Utf16At(const JobRecordBytes &bytes, size_t offset)
{
    std::u16string text;
    for (size_t i = offset; bytes[i] | bytes[i + 1]; i += 2)
        text += char16_t(bytes[i] | bytes[i + 1] << 8);
    return text;
}

TEST(JobRecord, SerializesTheFixedLittleEndianLayout)
{
    const JobRecordBytes bytes = SerializeJobRecord(Sample());
    ASSERT_EQ(bytes.size(), 800u);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)),
        (std::vector<uint8_t> { 4, 0, 0, 0, 0x45, 0x03, 0x02, 0x01 }));
    EXPECT_EQ(Utf16At(bytes, 8), u"\\Data\\NarrelData\\");
    EXPECT_EQ(Utf16At(bytes, 528), u"B\u00c4R");
    EXPECT_EQ(bytes[530], 0xC4);
    EXPECT_EQ(bytes[531], 0x00);
    EXPECT_EQ(Utf16At(bytes, 784), u"HTML");
    // Nothing of the host's memory leaks after a terminator.
    for (size_t i = 8 + 2 * 17; i < 528; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

TEST(JobRecord, ParsesWhatItSerializes)
{
    JobRecord parsed;
    ASSERT_TRUE(ParseJobRecord(SerializeJobRecord(Sample()).data(), parsed));
    EXPECT_EQ(parsed.type, JobTypeConvert);
    EXPECT_EQ(parsed.language, 0x01020345u);
    EXPECT_EQ(JobField(parsed.folder), u"\\Data\\NarrelData\\");
    EXPECT_EQ(JobField(parsed.baseName), u"B\u00c4R");
    EXPECT_EQ(JobField(parsed.extension), u"HTML");
}

TEST(JobRecord, IgnoresBytesAfterATerminator)
{
    JobRecordBytes bytes = SerializeJobRecord(Sample());
    for (size_t i = 528 + 2 * 4; i < 784; ++i)
        bytes[i] = 0x41;
    JobRecord parsed;
    ASSERT_TRUE(ParseJobRecord(bytes.data(), parsed));
    EXPECT_EQ(JobField(parsed.baseName), u"B\u00c4R");
}

TEST(JobRecord, RefusesATextFieldWithoutTerminator)
{
    struct Case
    {
        const char *field;
        size_t offset;
        size_t bytes;
    };
    for (const Case &c : { Case { "folder", 8, 520 }, Case { "base name", 528, 256 }, Case { "extension", 784, 16 } }) {
        JobRecordBytes bytes = SerializeJobRecord(Sample());
        for (size_t i = c.offset; i < c.offset + c.bytes; i += 2)
            bytes[i] = 'X';
        JobRecord parsed;
        parsed.type = 77;
        EXPECT_FALSE(ParseJobRecord(bytes.data(), parsed)) << c.field;
        EXPECT_EQ(parsed.type, 0u) << c.field;
        EXPECT_EQ(JobField(parsed.folder), u"") << c.field;
    }
}

TEST(JobRecord, FieldsTakeTextsUpToTheirCapacityLessTheTerminator)
{
    struct Case
    {
        size_t units;
        size_t length;
        bool fits;
    };
    for (const Case &c : { Case { JobFolderUnits, 259, true }, Case { JobFolderUnits, 260, false },
             Case { JobBaseNameUnits, 127, true }, Case { JobBaseNameUnits, 128, false },
             Case { JobExtensionUnits, 7, true }, Case { JobExtensionUnits, 8, false } }) {
        std::vector<char16_t> field(c.units, u'?');
        const std::u16string text(c.length, u'N');
        EXPECT_EQ(SetJobField(field.data(), c.units, text), c.fits) << c.units << " " << c.length;
        const std::u16string stored(field.data());
        EXPECT_EQ(stored, c.fits ? text : u"") << c.units << " " << c.length;
    }
}

// The format field rides in the language word's high bits: the language and
// the list position stay as they are, and a word without it (every job file of
// before) converts in the stored format.
TEST(JobRecord, FormatFieldOfAConversionJob)
{
    const uint32_t english = 2 | (1u << 6);
    struct Case
    {
        uint32_t word;
        uint32_t stored;
        uint32_t format;
    };
    for (const Case &c : { Case { english, 0, 0 }, Case { english, 3, 3 },
             Case { WithJobConversionFormat(english, 0u), 1, 0 }, // WAV chosen, MP3 stored
             Case { WithJobConversionFormat(english, 5u), 0, 5 }, Case { WithJobConversionFormat(english, 1u), 4, 1 },
             Case { english | (7u << JobFormatShift), 2, 2 }, // no such format: the stored one
             Case { english | (15u << JobFormatShift), 0, 0 } }) {
        EXPECT_EQ(JobConversionFormat(c.word, c.stored), c.format) << std::hex << c.word;
        EXPECT_EQ(c.word & ~JobFormatMask, english);
        EXPECT_EQ(settings::usedLang::languageNumber.Get(c.word), 2u);
    }
    EXPECT_EQ(WithJobConversionFormat(english, 4u), english | (5u << JobFormatShift));
    EXPECT_EQ(WithJobConversionFormat(WithJobConversionFormat(english, 4u), std::nullopt), english);
    EXPECT_EQ(WithJobConversionFormat(english, 6u), english) << "no such format: no field";

    // Through the byte form unchanged.
    JobRecord record;
    record.type = JobTypeConvert;
    record.language = WithJobConversionFormat(english, 2u);
    ASSERT_TRUE(SetJobField(record.baseName, u"BUCH"));
    JobRecord back;
    ASSERT_TRUE(ParseJobRecord(SerializeJobRecord(record).data(), back));
    EXPECT_EQ(JobConversionFormat(back.language, 0), 2u);
}

} // namespace
