// JobRecord: one job of the service's queue and one record of a job file.
//
// On disk (and between the configuration program and the service) a record is
// exactly 800 bytes, little-endian, whatever the host:
//   0   4   job type (u32)
//   4   4   language word in the layout of ValUsedLang (u32); bits 28-31 of
//           a conversion job are its format field (see below)
//   8   520 folder of the document, 260 UTF-16 code units, zero-terminated
//   528 256 base name, 128 UTF-16 code units, zero-terminated
//   784 16  extension without the dot, 8 UTF-16 code units, zero-terminated
// The bytes after a terminator are unspecified; the parser never reads them and
// the serialiser writes zeros there. The record in memory is a plain structure;
// it is never written or read by casting it to bytes.
#pragma once

#include "WideText.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

constexpr size_t JobRecordSize = 800;

constexpr uint32_t JobTypePollFolder = 2; // document found in a poll folder
constexpr uint32_t JobTypeRead = 3; // read aloud, from a job file
constexpr uint32_t JobTypeConvert = 4; // convert into a WAV file, from a job file

// Field capacities in code units, the terminator included.
constexpr size_t JobFolderUnits = 260;
constexpr size_t JobBaseNameUnits = 128;
constexpr size_t JobExtensionUnits = 8;

// languageNumber of the language word (bits 0-5).
constexpr uint32_t JobLanguageNumberMask = 0x3F;

// The format field of a conversion job, bits 28-31 of its language word, which
// the service's language never uses (it masks the word with 0x3F, and the list
// position of ValUsedLang in bits 6 and up stays far below bit 28):
//   0      the format ValWavFormat names when the job is converted (so every
//          job written before the field existed converts as it did)
//   1..6   format 0..5 of ValWavFormat: 1 WAV, 2 MP3, 3 Ogg Vorbis, 4 Opus,
//          5 FLAC, 6 M4B
// A job of any other type carries 0 there.
constexpr uint32_t JobFormatShift = 28;
constexpr uint32_t JobFormatMask = 0xFu << JobFormatShift;
// Formats as ValWavFormat numbers them: 0 WAV .. 5 M4B.
constexpr uint32_t ConversionFormats = 6;
// The ending of an audio file of each format, as the suite names its files.
inline constexpr const char16_t *ConversionEndings[ConversionFormats]
    = { u".WAV", u".MP3", u".OGG", u".OPUS", u".FLAC", u".M4B" };

// The format a conversion job is written in: its format field's, else
// `storedFormat` (ValWavFormat as read now). A field naming no format counts as
// none.
uint32_t JobConversionFormat(uint32_t languageWord, uint32_t storedFormat);
// The language word with its format field set to `format` (0..5), or cleared
// for none; the language bits are kept.
uint32_t WithJobConversionFormat(uint32_t languageWord, std::optional<uint32_t> format);

struct JobRecord
{
    uint32_t type = 0;
    uint32_t language = 0;
    // Each text field always holds a terminator inside the field.
    char16_t folder[JobFolderUnits] = {};
    char16_t baseName[JobBaseNameUnits] = {};
    char16_t extension[JobExtensionUnits] = {};
};

using JobRecordBytes = std::array<uint8_t, JobRecordSize>;

// Writes the 800-byte form of a record.
JobRecordBytes SerializeJobRecord(const JobRecord &record);

// Reads one 800-byte block. False, leaving `record` cleared, when a text field
// has no terminator inside its field; the type is not checked here.
bool ParseJobRecord(const uint8_t *bytes, JobRecord &record);

// Stores a text in a field of `units` code units. False, leaving the field as the
// empty text, when the text with its terminator does not fit.
bool SetJobField(char16_t *field, size_t units, platform::WStringView text);
template <size_t N> bool SetJobField(char16_t (&field)[N], platform::WStringView text)
{
    return SetJobField(field, N, text);
}

// The text of a field, up to its terminator.
template <size_t N> platform::WStringView JobField(const char16_t (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n] != 0)
        ++n;
    return platform::WStringView(field, n);
}

// A file name as a job record holds it: the extension is what follows the
// last dot, the base name all before it ("apa.de.html": "apa.de" and "html").
// None for a name without a dot or with nothing before it (".txt").
struct DocumentNameParts
{
    platform::WStringView base;
    platform::WStringView extension;
};
std::optional<DocumentNameParts> SplitDocumentName(platform::WStringView name);
