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
    CmdCorrectWord = 1232, // a new pronunciation entry for the last spoken word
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

// The hand-over of a store: the body rendered into the WAV file, a one-second
// pause and the spoken confirmation.
std::string StoreHandOver(std::string_view wavPath, std::string_view body, uint32_t dialogLanguage);

} // namespace textinput
