// Bounds of a conversion into a WAV file. Before the engine starts, the
// conversion's estimated size (engine/WavLayout.h) must fit the free space of
// its folder with a margin, or it is refused; a conversion that fails on a
// disk that filled meanwhile, and one ended by the stop command or the stop
// key, leave no file and are logged, and the user is told of the disk. The
// messages do not hold up the next jobs: a conversion runs unattended.
#pragma once

#include "ServiceState.h"

#include "WideText.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What is kept free beside the estimate: a twentieth of it, and at least this.
inline constexpr uint64_t kConversionMarginBytes = 16ull << 20;
// Below this much free space a failed conversion is taken for a full disk.
inline constexpr uint64_t kDiskFullBytes = 1ull << 20;

// The engine's estimate of the WAV file of a text of this many bytes with the
// voice of a voice folder at the speed of ValSpeak; nothing when the engine
// cannot tell (a voice that cannot be read, which the engine's start reports).
std::optional<uint64_t> EstimatedConversionBytes(const std::string &voice, uint64_t textBytes, uint32_t valSpeak);
// The estimate with its margin: what must be free for the conversion to start.
std::optional<uint64_t> NeededConversionBytes(const std::string &voice, uint64_t textBytes, uint32_t valSpeak);

// Free bytes of the file system of a device path; the platform's by default.
using FreeSpaceFunction = std::function<std::optional<uint64_t>(platform::WStringView devicePath)>;
// Shows a two-language message; the service's message box by default, on a
// thread of its own so the worker goes on.
using NoticeFunction = std::function<void(uint32_t language, platform::WStringView de, platform::WStringView en)>;

// The format of converted files: ValWavFormat of the product key (0 WAV, 1
// MP3, 2 Ogg Vorbis, 3 Opus, 4 FLAC, 5 M4B, as TTS_SetFileFormat numbers them); 0
// when missing. Other numbers are returned as they are and refused.
uint32_t ConversionFormat();
// ValSubtitles of the product key: 1 writes WebVTT and LRC files of the text
// in time beside each converted file; off when missing or 0.
bool ConversionSubtitles();
// The converted file's ending for the format (u".WAV", u".MP3", u".OGG", u".OPUS", u".FLAC", u".M4B").
platform::WString ConversionExtension(uint32_t format);
// The format's name in messages ("WAV", "MP3", "Ogg Vorbis", "Opus", "FLAC", "M4B").
platform::WString ConversionFormatName(uint32_t format);
// The engine's estimate for a WAV file scaled down to the format's size,
// still generously (MP3, Ogg Vorbis and M4B a fifth, Opus a tenth; FLAC as WAV).
uint64_t ScaledForFormat(uint64_t wavBytes, uint32_t format);
// True when the engine writes the format; false: logged and the user told,
// before anything is synthesised.
bool ConversionFormatWritable(uint32_t format, uint32_t valSpeak, NoticeFunction notice = {});

// Chapters of a conversion: where each heading (8-bit, as HtmlHeadings gives
// them) begins in the prepared text, looked for from a little before where it
// is expected (hint) and in order; a heading that the text does not hold (any
// more) is left out, and so is one with the title of the chapter before it.
// Offsets with UTF-8 titles, as TTS_SetChapters takes them.
std::vector<std::pair<uint32_t, std::string>> ChaptersInText(
    const std::vector<std::pair<std::string, size_t>> &headings, std::string_view preparedText);

// One conversion from its check to its end, on the job worker's thread. While
// it lives, StopConversion ends it.
class CConversion
{
public:
    CConversion(CServiceState &state, platform::WString finalWav, uint32_t valSpeak, FreeSpaceFunction freeSpace = {},
        NoticeFunction notice = {}, uint32_t format = 0);
    ~CConversion();
    CConversion(const CConversion &) = delete;
    CConversion &operator=(const CConversion &) = delete;

    // True when a text of this many bytes, spoken with the voice of a voice
    // folder, fits the free space of the WAV file's folder. False: refused,
    // logged and the user told. A free space or a size that cannot be told
    // lets the conversion start.
    bool Fits(const std::string &voice, uint64_t textBytes);
    // The conversion is over: kept is true when the WAV file took its name.
    // A stopped one and one that failed on a full disk are logged, the latter
    // also told the user.
    void End(bool kept);

private:
    CServiceState &m_state;
    platform::WString m_finalWav;
    uint32_t m_valSpeak;
    uint32_t m_format;
    FreeSpaceFunction m_freeSpace;
    NoticeFunction m_notice;
};

// Ends the running conversion as the Cancel button ends a reading: the
// synthesis is aborted (abortSynthesis: TTS_Abort of the job's channel) and no
// file is kept. False when no conversion runs. Any thread.
bool StopConversion(CServiceState &state, const std::function<void()> &abortSynthesis);
