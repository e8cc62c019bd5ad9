// The compressed formats a WAV channel can write (MP3, Ogg Vorbis, Opus,
// FLAC), encoded in independent sections and joined into one stream.
//
// A long conversion is cut into sections of some tens of seconds at quiet
// points (EncodedWriter.h). Each section is encoded on its own, by a fresh
// encoder, so the sections are encoded side by side on every core and the
// result depends on the audio alone, never on the number of threads. The
// encoded sections are then joined as the format allows:
//   MP3     frames follow each other; one Xing header in front counts them all
//   FLAC    frames renumbered (header CRC-8 and frame CRC-16 made anew), one
//           STREAMINFO with the totals and a Vorbis comment block in front
//   Vorbis  packets re-paged into one logical Ogg stream with granule positions
//   Opus    counted on from section to section, one set of headers in front
//   M4B     AAC in MP4 (libavcodec, libavformat): the sections keep their PCM
//           and the joined audio is encoded in one pass at the end, since AAC
//           frames overlap and independently encoded sections click where
//           they meet; chapters as MP4 chapters, title and artist as tags
// The codecs' own libraries do the encoding (libmp3lame, libvorbisenc, libopus,
// libFLAC; libsamplerate takes the speech to Opus's 24 kHz): joining needs
// their frames and packets, which a whole-file writer does not hand out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The numbers are those of the registry value and of TTS_SetFileFormat.
enum class FileFormat : uint32_t { Wav = 0, Mp3 = 1, Vorbis = 2, Opus = 3, Flac = 4, M4b = 5 };
constexpr uint32_t kFileFormatCount = 6;

std::optional<FileFormat> FileFormatFromNumber(uint32_t number);
// "WAV", "MP3", "Ogg Vorbis", "Opus", "FLAC", "M4B".
const char *FileFormatName(FileFormat format);
// The file name ending, upper case as the suite names its files: ".WAV", ".MP3", ".OGG", ".OPUS", ".FLAC",
// ".M4B".
const char *FileFormatExtension(FileFormat format);
// The format named on a command line ("wav", "mp3", "ogg" or "vorbis", "opus", "flac", "m4b";
// any case).
std::optional<FileFormat> FileFormatFromName(std::string_view name);
// The format whose ending a file name has (any case: "Brief.mp3", "BRIEF.OGG"); none for another ending.
std::optional<FileFormat> FileFormatOfName(std::string_view fileName);
// Whether the installed libraries encode this format at sampleRate: an encoder
// is set up with the suite's settings and one quiet section is encoded.
bool FileFormatWritable(FileFormat format, int sampleRate);

// Samples a section starts at: a multiple of this from the stream's start, so
// that FLAC's fixed-size blocks run on across sections.
constexpr size_t kSectionAlign = 4096;

// One section encoded on its own.
struct EncodedSection
{
    bool ok = false;
    std::vector<std::string> packets; // MP3 and FLAC: frames; Vorbis and Opus: audio packets; M4B: PCM
    std::vector<uint32_t> durations; // per packet: Vorbis its block size, else its samples (Opus at 48 kHz)
    uint64_t samples = 0; // input samples at the engine's rate
    uint64_t streamSamples = 0; // Opus: the section's audio, encoder delay included, at 48 kHz
};

// Encodes samples (16-bit mono at sampleRate) with a fresh encoder.
EncodedSection EncodeSection(FileFormat format, const int16_t *samples, size_t count, int sampleRate);

struct Chapter
{
    uint64_t startMs = 0;
    std::string title; // UTF-8
};

// What the joined stream is tagged with (UTF-8). MP3's tags are written
// afterwards into the file (TagLib), the others go into the stream's headers.
struct StreamTags
{
    std::string title;
    std::string artist;
    std::vector<Chapter> chapters;
};

// Receives the joined stream's bytes in order; false stops the joining.
using ByteSink = std::function<bool(const char *data, size_t size)>;
// Hands out up to `size` bytes of what was spooled, in order: how many (0 at
// the end), nothing on a read error.
using ByteSource = std::function<std::optional<size_t>(char *buffer, size_t size)>;
// Writes bytes over what a sink was given before, `offset` counted from its
// first byte (the M4B muxer fills in a box's size); false on a failed write.
using ByteOverwrite = std::function<bool(uint64_t offset, const char *data, size_t size)>;

// Joins the sections of one stream as they come, in order, so that a long
// book never waits in memory. Each section's part of the stream (frames, pages,
// or for M4B its PCM) goes at once to the spool, a file the caller keeps; what
// stands in front of it (the headers with the totals, tags and chapters) is
// known only at the end. Finish then writes the whole stream: the headers,
// then the spool read back, made to follow them (Ogg pages renumbered; M4B
// encoded in one pass). One thread at a time; false on a failed section or a
// refused write.
class CStreamJoiner
{
public:
    static std::unique_ptr<CStreamJoiner> Create(FileFormat format, int sampleRate, ByteSink spool);
    virtual ~CStreamJoiner() = default;
    virtual bool Add(EncodedSection section) = 0;
    virtual bool Finish(
        const StreamTags &tags, const ByteSource &spooled, const ByteSink &out, const ByteOverwrite &overwrite)
        = 0;
    // Samples of the sections added so far.
    uint64_t Samples() const { return m_samples; }

protected:
    explicit CStreamJoiner(ByteSink spool)
        : m_spool(std::move(spool))
    { }
    // Bytes for the spool, gathered so that a section goes out in one write.
    bool Spool(const char *data, size_t size);
    bool FlushSpool();
    // Copies the rest of the spool to out unchanged.
    static bool CopySpool(const ByteSource &spooled, const ByteSink &out);
    uint64_t m_samples = 0;

private:
    ByteSink m_spool;
    std::string m_buffer;
    bool m_failed = false;
};

// Joins whole sections in memory, in order, into one stream of the format; false when a section failed
// or the sink refused bytes.
bool JoinSections(FileFormat format, const std::vector<EncodedSection> &sections, int sampleRate,
    const StreamTags &tags, const ByteSink &sink);

// "00:01:02.345", as Ogg chapter comments write a time.
std::string ChapterTime(uint64_t ms);

} // namespace engine
