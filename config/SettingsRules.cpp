// Range rules of the settings pages.
#include "SettingsRules.h"

#include "TextInputRules.h"

#include <iterator>

namespace config {

namespace {

// Turns edit texts into the numbers kept in the settings record and back. A speech text passes
// through TextToInt, the range check of StoredHalf and the bit field given by RangeOf; ShownValue
// reverses the last step by doubling. The functions keep no state, so a caller must store the
// returned word itself.
constexpr size_t kSpeechEditChars = 3;
constexpr uint32_t kDefaultWaitStart = 3;

} // namespace

SpeechRange RangeOf(SpeechSetting setting)
{
    switch (setting) {
    case SpeechSetting::Speed:
        return { settings::speak::speedHalf, 20, 500 };
    case SpeechSetting::Pitch:
        return { settings::speak::pitchHalf, 50, 200 };
    case SpeechSetting::Volume:
        break;
    }
    return { settings::speak::volumeHalf, 0, 100 };
}

int32_t TextToInt(platform::WStringView text, size_t maxChars)
{
    if (maxChars != 0 && text.size() > maxChars)
        text = text.substr(0, maxChars);
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // The clamp runs after each digit, so the next multiplication by ten fits easily into 64
        // bits. "-2147483648" is clamped before the sign is applied and gives -2147483647.
        if (value > INT32_MAX)
            value = INT32_MAX; // long pasted digits saturate instead of overflowing
    }
    return static_cast<int32_t>(negative ? -value : value);
}

uint32_t StoredHalf(SpeechSetting setting, int32_t number)
{
    const SpeechRange range = RangeOf(setting);
    const uint32_t n = static_cast<uint32_t>(number); // negative numbers become too large
    // Halving drops the odd unit: speed 101 is stored as 50 and shown as 100. Speed 19 is below
    // 20, so it also becomes 50.
    if (n >= range.low && n <= range.high)
        return n / 2;
    return kReplacementHalf;
}

uint32_t ApplySpeechText(uint32_t valSpeak, SpeechSetting setting, platform::WStringView text)
{
    const uint32_t half = StoredHalf(setting, TextToInt(text, kSpeechEditChars));
    // valSpeak is this function's own copy; the other bits pass through unchanged.
    RangeOf(setting).field.Set(valSpeak, half);
    return valSpeak;
}

uint32_t ShownValue(uint32_t valSpeak, SpeechSetting setting)
{
    return RangeOf(setting).field.Get(valSpeak) * 2;
}

uint32_t WaitStartOfText(platform::WStringView text)
{
    const uint32_t n = static_cast<uint32_t>(TextToInt(text));
    return n == 0 ? kDefaultWaitStart : n;
}

int FontSizeIndex(int32_t fontSize)
{
    for (int i = 0; i < static_cast<int>(std::size(kFontSizes)); ++i) {
        if (kFontSizes[i] == fontSize)
            return i;
    }
    return -1;
}

int32_t FontSizeOfEntry(platform::WStringView entry)
{
    return TextToInt(entry);
}

int32_t FontSizeShownInstead(int32_t fontSize)
{
    return textinput::FontPoints(fontSize);
}

} // namespace config
