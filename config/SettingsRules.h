// The settings of the configuration pages as pure functions on the stored words:
// the fields of ValSpeak, the range rules of the speech page's edits and the
// rules of the general page. The pages only bind controls and call these.
#pragma once

#include "SettingsStore.h"
#include "WideText.h"

#include <cstdint>

namespace config {

using settings::BitField;

// ValUsedLang's list position, used only to preselect the language list.
constexpr uint32_t LanguageListPosition(uint32_t usedLang)
{
    return settings::usedLang::languageListPosition.Get(usedLang);
}

// The value stored when a speech-page input is out of range (half of 100).
constexpr uint32_t kReplacementHalf = 50;

enum class SpeechSetting { Speed, Pitch, Volume };

struct SpeechRange
{
    BitField field;
    uint32_t low;
    uint32_t high;
};
SpeechRange RangeOf(SpeechSetting setting);

// An edit's text as a decimal integer: optional sign, then digits up to the
// first other character; the empty text and text without digits give 0.
// At most maxChars characters are looked at (0: all).
int32_t TextToInt(platform::WStringView text, size_t maxChars = 0);

// The half value stored for a number typed into a speech edit: n / 2 inside the
// range, otherwise 50. Negative numbers count as too large.
uint32_t StoredHalf(SpeechSetting setting, int32_t number);
// ValSpeak after the text of a speech edit changed (the first 3 characters count).
uint32_t ApplySpeechText(uint32_t valSpeak, SpeechSetting setting, platform::WStringView text);
// The number shown for a stored word: the field times 2.
uint32_t ShownValue(uint32_t valSpeak, SpeechSetting setting);

// The wait time stored for the text of the general page's edit: 0 (and empty) is 3.
uint32_t WaitStartOfText(platform::WStringView text);
// The wait times the general page offers by its arrow keys (typing is limited
// to two digits).
constexpr uint32_t kWaitStartLow = 1;
constexpr uint32_t kWaitStartHigh = 99;

// Entries of the font size list, as the template fills it.
constexpr int kFontSizes[] = { 8, 10, 12, 14 };
// List index of a stored font size, -1 for a size that is not offered.
int FontSizeIndex(int32_t fontSize);
// The font size of a list entry's text (" 8" gives 8).
int32_t FontSizeOfEntry(platform::WStringView entry);
// The size the font list shows for a stored size that is not offered (a
// fresh installation stores none): the one the text input page uses for it,
// 8 points.
int32_t FontSizeShownInstead(int32_t fontSize);

} // namespace config
