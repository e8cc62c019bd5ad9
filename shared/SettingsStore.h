// The settings store: free functions that move values between the product key
// in the device registry and a SettingsRecord in memory. Every operation opens
// its key, does its work, closes the key and returns 0 on success or 1 on
// failure; none shows a message. A failed load never stores a value it could
// not read: LoadSettings and LoadSpeechWord read their values in order, the
// first one that fails ends the load, and the fields read before it keep their
// new values; the others keep the last good ones.
//
// A value that is there but cannot be read (a 4-byte value of another length,
// a data root without its terminator) and a needed value that is missing from
// an existing key are written to the device's log once per value, with what
// was found, until the value reads well again. A missing key (a device not yet
// installed) is no such fault.
//
// The functions keep no state and may be called from any thread. The record is
// a plain structure: a process that shares one copy between threads guards it
// itself.
#pragma once

#include <cstdint>
#include <string>

// Key paths (under HKEY_LOCAL_MACHINE) and value names.
namespace settings {

inline constexpr char16_t ProductKey[] = u"SOFTWARE\\Korvex-GMBH\\Narrel";
// ValDoSpeak lives in a key of its own.
inline constexpr char16_t BusyKey[] = u"SOFTWARE\\Korvex-GMBH\\NarrelBusy";

inline constexpr char16_t ValSpeakName[] = u"ValSpeak";
inline constexpr char16_t ValUsedLangName[] = u"ValUsedLang";
inline constexpr char16_t ValWaitStartName[] = u"ValWaitStart";
inline constexpr char16_t FontSizeName[] = u"FontSize";
inline constexpr char16_t ValAliveName[] = u"ValAlive";
inline constexpr char16_t GuiValAliveName[] = u"GuiValAlive";
inline constexpr char16_t ValRdStateName[] = u"ValRdState";
inline constexpr char16_t ValDoSpeakName[] = u"ValDoSpeak";
inline constexpr char16_t OwnVoiceName[] = u"OwnVoice";
inline constexpr char16_t StrLangPathName[] = u"StrLangPath";

// Characters of StrLangPath, terminator included.
inline constexpr int DataRootLength = 256;
// FontSize when the value is missing.
inline constexpr int32_t MissingFontSize = 8;

// The installer's defaults.
inline constexpr uint32_t DefaultValSpeak = 0x0A323232;
inline constexpr uint32_t DefaultValUsedLang = 1;
inline constexpr uint32_t DefaultValWaitStart = 50;

// One field of a packed settings word. Get returns the field's value; Set
// changes only the field's bits (a value wider than the field is cut to it).
struct BitField
{
    unsigned shift;
    unsigned width;

    constexpr uint32_t Mask() const { return (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift; }
    constexpr uint32_t Get(uint32_t word) const { return (word & Mask()) >> shift; }
    constexpr void Set(uint32_t &word, uint32_t value) const { word = (word & ~Mask()) | ((value << shift) & Mask()); }
};

// Fields of ValSpeak. Bit 15 and bits 27-31 belong to no field and are kept by Set.
namespace speak {
inline constexpr BitField speedHalf { 0, 8 };
inline constexpr BitField pitchHalf { 8, 7 };
inline constexpr BitField volumeHalf { 16, 6 };
inline constexpr BitField dialogLanguage { 22, 2 };
inline constexpr BitField maleVoice { 24, 1 };
inline constexpr BitField readingOn { 25, 1 };
inline constexpr BitField readWithoutAsking { 26, 1 };
} // namespace speak

// Fields of ValUsedLang.
namespace usedLang {
inline constexpr BitField languageNumber { 0, 6 };
inline constexpr BitField languageListPosition { 6, 26 };
} // namespace usedLang

} // namespace settings

// One per process, cleared to zeros at its start; a load overwrites only the
// fields it reads.
struct SettingsRecord
{
    uint32_t ValSpeak = 0;
    uint32_t ValAlive = 0;
    uint32_t ValUsedLang = 0;
    uint32_t ValDoSpeak = 0;
    uint32_t ValRdState = 0;
    uint32_t ValWaitStart = 0;
    int32_t FontSize = 0;
    char16_t StrLangPath[settings::DataRootLength] = {};
};

// Why a load failed: which value, and what was found in its place.
struct SettingsProblem
{
    enum class Kind { None, KeyMissing, ValueMissing, WrongLength, NoTerminator, Unreadable };
    Kind kind = Kind::None;
    std::u16string name; // the value's name; empty for the key
    uint32_t bytes = 0; // WrongLength: the bytes found
    uint32_t expected = 0; // WrongLength: the bytes a value of its kind has
};
// "ValSpeak has 3 bytes, not 4", "ValWaitStart is missing" (English), or in German
// ("ValSpeak hat 3 Bytes statt 4", "ValWaitStart fehlt"); empty for Kind::None.
std::u16string DescribeSettingsProblem(const SettingsProblem &problem, bool english = true);

// ValSpeak, ValUsedLang, ValWaitStart, FontSize. A missing FontSize stores 8
// and is no failure. problem, when given, says why a load failed.
int LoadSettings(SettingsRecord &record, SettingsProblem *problem = nullptr);
// ValSpeak and ValUsedLang.
int LoadSpeechWord(SettingsRecord &record);
// Writes ValSpeak, ValUsedLang, ValWaitStart and FontSize in this order,
// creating the key when missing; the first failure stops the writes.
int SaveSettings(SettingsRecord record);

int LoadAlive(SettingsRecord &record);
int SaveAlive(SettingsRecord record);
int LoadGuiAlive(uint32_t &value);
int LoadReadState(SettingsRecord &record);
int SaveReadState(SettingsRecord record);
// ValDoSpeak, in settings::BusyKey.
int LoadBusyFlag(SettingsRecord &record);
int SaveBusyFlag(SettingsRecord record);

// StrLangPath: at most 255 characters; a longer stored value fails and the
// record keeps its previous path. SaveDataRoot fails on a record whose path has
// no terminator.
int LoadDataRoot(SettingsRecord &record, SettingsProblem *problem = nullptr);
int SaveDataRoot(SettingsRecord record);

// OwnVoice: one byte, "1" on, anything else off.
int LoadOwnVoice(bool &flag);
int SaveOwnVoice(bool flag);
