// The selection's hand-over: cut at its limit on a paragraph, sentence or word
// end, nothing selected and text outside the code page told apart, and a
// selection placed as the never-archived document with a byte-order mark.
#include "SelectionHandOver.h"

#include "SettingsStore.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(Selection, CutAtItsLimitOnTheLastEndBeforeIt)
{
    const struct
    {
        const char *what;
        QString text;
        size_t limit;
        QString kept;
        bool cut;
    } cases[] = {
        { "fits", QStringLiteral("Ein Satz."), 9, QStringLiteral("Ein Satz."), false },
        { "paragraph end", QStringLiteral("Erster Absatz hier.\n\nZweiter Absatz"), 22,
            QStringLiteral("Erster Absatz hier."), true },
        { "sentence end", QStringLiteral("Eins zwei drei. Vier fünf"), 18, QStringLiteral("Eins zwei drei."), true },
        // An end far before the limit is not taken: at most a quarter is given up for it.
        { "word end rather than a far paragraph end", QStringLiteral("Kurz.\n\nDann ein langer Absatz ohne Ende"), 30,
            QStringLiteral("Kurz.\n\nDann ein langer Absatz"), true },
        { "word end", QStringLiteral("eins zwei drei vier"), 17, QStringLiteral("eins zwei drei"), true },
        // Counted in UTF-8: "ü" takes two bytes, and no character is split.
        { "multi-byte letters", QStringLiteral("üüüüü"), 5, QStringLiteral("üü"), true },
        { "no pair split", QString::fromUtf8("ab\U0001F600"), 5, QStringLiteral("ab"), true },
    };
    for (const auto &c : cases) {
        bool cut = false;
        EXPECT_EQ(selection::CutToLimit(c.text, c.limit, cut), c.kept) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
    }
}

class SelectionHandOverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_device.Host("Narrel/KVPollingIn"));
        SettingsRecord r;
        const std::u16string root = u"\\Narrel\\";
        std::copy(root.begin(), root.end(), r.StrLangPath);
        ASSERT_EQ(SaveDataRoot(r), 0);
    }
    bool Placed() const { return std::filesystem::exists(m_device.Host("Narrel/KVPollingIn/$~$ReadAloud.TXT")); }
    CTempDevice m_device;
};

TEST_F(SelectionHandOverTest, OnlyReadableTextIsPlaced)
{
    using Kind = selection::Outcome::Kind;
    EXPECT_EQ(selection::HandOverSelection(QString()).kind, Kind::Empty);
    EXPECT_EQ(selection::HandOverSelection(QStringLiteral(" \n\t ")).kind, Kind::Empty);
    const selection::Outcome cyrillic = selection::HandOverSelection(QStringLiteral("Привет, как дела у тебя?"));
    EXPECT_EQ(cyrillic.kind, Kind::Refused);
    EXPECT_NE(cyrillic.message.find("code page"), std::string::npos);
    EXPECT_FALSE(Placed());

    const selection::Outcome placed = selection::HandOverSelection(QStringLiteral("Grüße aus Köln."));
    EXPECT_EQ(placed.kind, Kind::Placed);
    EXPECT_FALSE(placed.cut);
    EXPECT_EQ(m_device.ReadHostFile("Narrel/KVPollingIn/$~$ReadAloud.TXT"), "\xEF\xBB\xBFGrüße aus Köln.");
}

TEST_F(SelectionHandOverTest, FiftyMegabytesAreCutToOne)
{
    QString text;
    const QString sentence = QStringLiteral("Das ist ein Satz eines sehr langen Textes. ");
    while (text.size() < 50 * 1024 * 1024)
        text += sentence;
    const selection::Outcome outcome = selection::HandOverSelection(text);
    EXPECT_EQ(outcome.kind, selection::Outcome::Kind::Placed);
    EXPECT_TRUE(outcome.cut);
    const std::string placed = m_device.ReadHostFile("Narrel/KVPollingIn/$~$ReadAloud.TXT");
    EXPECT_LE(placed.size(), selection::kMaxSelectionBytes + 3);
    EXPECT_GT(placed.size(), selection::kMaxSelectionBytes * 3 / 4);
    EXPECT_EQ(placed.substr(placed.size() - 7), "Textes.") << "cut at a sentence end";
}

TEST_F(SelectionHandOverTest, WithoutTheSuiteNothingIsPlaced)
{
    SettingsRecord r;
    ASSERT_EQ(SaveDataRoot(r), 0); // no data root
    const selection::Outcome outcome = selection::HandOverSelection(QStringLiteral("Hallo."));
    EXPECT_EQ(outcome.kind, selection::Outcome::Kind::Failed);
    EXPECT_NE(outcome.message.find("not installed"), std::string::npos);
}

} // namespace
