// The text input page's decisions that need no window: the speak modes and
// menu commands, what a change of the typed text hands over to the speech
// service, the language word a menu command stores, the labels, the font size,
// and the name and hand-over text of a stored text. Widget-free.
#pragma once

#include "WideText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textinput {

enum SpeakMode : int { WordByWord = 1, SentenceBySentence = 2, BlockWise = 3 };

// Menu commands.
enum Command : int {
    CmdGerman = 1211,
    CmdEnglish = 1212,
    CmdFrench = 1213,
    CmdSpanish = 1214,
    CmdItalian = 1215,
    CmdLanguageEnd = 1220, // language commands are 1211 up to, not including, this one
    CmdWordByWord = 1221,
    CmdSentence = 1222,
    CmdBlock = 1223,
    CmdModeEnd = 1230, // mode commands lie between CmdLanguageEnd and this one
    CmdSound = 1231,
    CmdDetectLanguage = 1232, // switches the language found in typed text on and off
    CmdPrediction = 1233, // word prediction on or off
    CmdForgetLearnt = 1234, // forget the words learnt from the user's texts
    CmdCorrectWord = 1235, // a new pronunciation entry for the last spoken word
};

inline constexpr const char *ConfigFile = "\\Korvex-GMBH\\Quillon\\QuillonCE_PPC_config.ini";
inline constexpr char16_t ReadFile[] = u"\\read.txt";
inline constexpr char16_t StoreFolder[] = u"\\My Documents\\99_Narrel";
inline constexpr const char *TestPhrase = "1, 2, 3";
inline constexpr const char *DefaultPhraseProgram = "\\test.exe";
inline constexpr size_t PhrasePathBufferSize = 1024;
// Characters of the edit text that go into a stored text's name.
inline constexpr size_t NameCharacters = 15;

// The last word of a text handed over, without the punctuation around it
// ("Sie sagte: Quillon!" -> "Quillon"); empty when it has none.
std::string LastWord(std::string_view text);

bool IsLanguageCommand(int command);
bool IsModeCommand(int command);

// What a change of the edit hands over, given the new text t (not empty):
// nothing in block mode; in word mode t when it ends in a blank or "," and is
// not all blanks; in sentence mode t when it ends in ". ? ! :", or t with its
// final "#" as a blank.
std::optional<std::string> TextOnChange(int speakMode, std::string t);

// ValUsedLang a language command stores: 1, 66, 131, 196, 261 for 1211..1215
// (number in bits 0-5, list position number - 1 above); the loaded value for
// the other language commands.
uint32_t UsedLangOfCommand(int command, uint32_t loaded);

// The label of button 1041: "%s/%s" of the language and mode abbreviations in
// the German (dialogLanguage 0) or English (any other) dialog.
std::string ButtonLabel(int languageNumber, int speakMode, uint32_t dialogLanguage);

// Point size of the edit's font for the stored FontSize: 10, 12, 14, else 8.
int FontPoints(int32_t fontSize);

// NAME of a stored text: the first 15 characters of the text, "_" and the
// timestamp, with every character that is not an ASCII letter or digit in the
// device's code page replaced by "_".
platform::WString StoreName(platform::WStringView text, platform::WStringView timestamp);

// The hand-over of a store: the body rendered into the audio file, a one-second
// pause and the spoken confirmation.
std::string StoreHandOver(std::string_view wavPath, std::string_view body, uint32_t dialogLanguage);

// The rectangle of the suggestion row in dialog units, between the input
// field and the page's keys.
inline constexpr int SuggestionRow[4] = { 0, 46, 132, 17 };

// How many suggestions of the given widths (most likely first) fit a row of
// width available with gap between buttons: as many as fit whole, at least
// one where there is any.
size_t SuggestionsThatFit(const std::vector<int> &widths, int available, int gap);

// The name of suggestion button index (0-based) for assistive technology, in
// the German (german) or English dialog: "Vorschlag 1: Hallo, Alt+1",
// "Suggestion 1: hello, Alt+1". UTF-8.
std::string SuggestionName(int index, const std::string &word, bool german);

} // namespace textinput
