// The text input page's decisions without a window: what a change hands
// over, the stored language of a menu command, the button label, the font
// size, the name of a stored text and the store's hand-over text.
#include "TextInputRules.h"

#include <gtest/gtest.h>

using namespace textinput;

namespace {

struct ChangeCase
{
    int mode;
    const char *typed;
    std::optional<std::string> expected;
};

TEST(TextInputLogic, ChangeHandsOverByMode)
{
    const ChangeCase cases[] = {
        { SentenceBySentence, "Hallo Welt.", "Hallo Welt." }, { SentenceBySentence, " Wie geht es?", " Wie geht es?" },
        { SentenceBySentence, "Halt!", "Halt!" }, { SentenceBySentence, "Also:", "Also:" },
        { SentenceBySentence, "Hallo#", "Hallo " },
        { SentenceBySentence, "a#b#", "a#b " }, // only the final "#" becomes a blank
        { SentenceBySentence, "Hallo", std::nullopt }, { SentenceBySentence, "Hallo ", std::nullopt },
        { SentenceBySentence, "Hallo,", std::nullopt }, { WordByWord, "Hallo ", "Hallo " },
        { WordByWord, "gut,", "gut," }, { WordByWord, ",", "," }, { WordByWord, " ja ", " ja " },
        { WordByWord, " ", std::nullopt }, { WordByWord, "   ", std::nullopt }, { WordByWord, "Hallo", std::nullopt },
        { WordByWord, "Hallo.", std::nullopt }, { BlockWise, "Hallo.", std::nullopt },
        { BlockWise, "Hallo ", std::nullopt }, { 7, "Hallo.", "Hallo." }, // any other mode is sentence by sentence
    };
    for (const ChangeCase &c : cases)
        EXPECT_EQ(TextOnChange(c.mode, c.typed), c.expected) << "mode " << c.mode << " '" << c.typed << "'";
}

TEST(TextInputLogic, LanguageCommandsStoreNumberAndListPosition)
{
    const std::pair<int, uint32_t> cases[]
        = { { CmdGerman, 1 }, { CmdEnglish, 66 }, { CmdFrench, 131 }, { CmdSpanish, 196 }, { CmdItalian, 261 } };
    for (auto [command, usedLang] : cases)
        EXPECT_EQ(UsedLangOfCommand(command, 999), usedLang) << command;
    EXPECT_EQ(UsedLangOfCommand(1216, 1105), 1105u);
    EXPECT_EQ(UsedLangOfCommand(1219, 17), 17u);

    EXPECT_TRUE(IsLanguageCommand(1211));
    EXPECT_TRUE(IsLanguageCommand(1219));
    EXPECT_FALSE(IsLanguageCommand(1220));
    EXPECT_FALSE(IsLanguageCommand(1210));
    EXPECT_TRUE(IsModeCommand(1221));
    EXPECT_TRUE(IsModeCommand(1229));
    EXPECT_FALSE(IsModeCommand(1220));
    EXPECT_FALSE(IsModeCommand(1231));
}

TEST(TextInputLogic, ButtonLabelInBothDialogLanguages)
{
    struct
    {
        int language, mode;
        uint32_t dialog;
        const char *label;
    } cases[] = {
        { 1, 2, 0, "de/s" },
        { 1, 2, 1, "ge/Sent" },
        { 2, 2, 0, "en/s" },
        { 2, 2, 1, "en/Sent" },
        { 3, 3, 0, "fr/b" },
        { 3, 1, 0, "fr/w" },
        { 4, 1, 2, "sp/Word" },
        { 5, 3, 1, "it/Block" },
        { 9, 2, 0, "it/s" },
        { 17, 7, 3, "it/Block" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ButtonLabel(c.language, c.mode, c.dialog), c.label);
}

TEST(TextInputLogic, FontPoints)
{
    const std::pair<int32_t, int> cases[]
        = { { 10, 10 }, { 12, 12 }, { 14, 14 }, { 0, 8 }, { 9, 8 }, { 8, 8 }, { 16, 8 }, { -12, 8 } };
    for (auto [fontSize, points] : cases)
        EXPECT_EQ(FontPoints(fontSize), points) << fontSize;
}

TEST(TextInputLogic, StoreNameKeepsOnlyAsciiLettersAndDigits)
{
    const platform::WString stamp = u"20070315094502";
    EXPECT_EQ(StoreName(u"Hallo Welt! Wie geht es dir?", stamp), u"Hallo_Welt__Wie_20070315094502");
    EXPECT_EQ(StoreName(u"Grüße aus Köln, Straße", stamp), u"Gr__e_aus_K_ln__20070315094502");
    EXPECT_EQ(StoreName(u"Hi", stamp), u"Hi_20070315094502");
    EXPECT_EQ(StoreName(u"€ 5 中文\r\nx", stamp), u"__5_____x_20070315094502");
    EXPECT_EQ(StoreName(u"", stamp), u"_20070315094502");
}

TEST(TextInputLogic, StoreHandOverText)
{
    const std::string wav = "\\My Documents\\99_Narrel\\Hallo_20070315094502.WAV";
    EXPECT_EQ(StoreHandOver(wav, "Hallo.", 0),
        " <genfile file=\"" + wav
            + "\"> Hallo. </genfile> <break time=\"1s\"/>  Der vorgelesene Text wurde "
              "gespeichert.");
    EXPECT_EQ(StoreHandOver(wav, "Hallo.", 1),
        " <genfile file=\"" + wav + "\"> Hallo. </genfile> <break time=\"1s\"/>  The read text was saved.");
    const std::string other = StoreHandOver(wav, "x", 2);
    EXPECT_EQ(other.substr(other.size() - 26), "  The read text was saved.");
}

TEST(TextInputRules, LastWordOfTheTextHandedOver)
{
    const struct
    {
        const char *text;
        const char *word;
    } cases[] = {
        { "Sie sagte: Quillon!", "Quillon" },
        { "Hallo ", "Hallo" },
        { "eine E-Mail.", "E-Mail" },
        { "M\xFCller,", "M\xFCller" }, // ANSI umlaut
        { "(Dr. Meier)", "Meier" },
        { "z.B", "z.B" },
        { " ... ", "" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(LastWord(c.text), c.word) << c.text;
}

} // namespace
