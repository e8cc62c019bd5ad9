// A WAV channel's file in a compressed format (Encoders.h): the audio is cut
// into sections at quiet points, each section is encoded on a thread of its
// own while the synthesis goes on, and Close joins the sections into one
// stream under the temporary name, tags it and renames it over the final name.
//
// Sections. A section is at least kMinSectionSeconds and at most
// kMaxSectionSeconds long and ends at a multiple of kSectionAlign samples
// (counted from the file's start) around which kQuietMs of audio on both
// sides are quiet, that is between two sentences. Where the voice does not
// pause for so long, the section ends at its longest. The cut points depend
// on the samples alone, so the file is the same for any number of threads.
//
// Memory does not grow with the book: each encoded section is joined on to
// the stream as soon as the sections before it are, and goes to a spool file
// (a second temporary file beside the target; for M4B the section's PCM,
// encoded at Close). At most two sections per thread are on their way (waiting
// as PCM, being encoded, or encoded and waiting for an earlier one); Write
// blocks while that many are. Close writes the stream's headers, which carry
// the totals and the chapters, into the target and copies the spool behind
// them; the disk holds the audio twice for that while.
#pragma once

#include "Encoders.h"
#include "WavWriter.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

constexpr int kMinSectionSeconds = 15;
constexpr int kMaxSectionSeconds = 45;
constexpr int kQuietMs = 60;
constexpr int kQuietLevel = 256; // of 32767: below the quietest speech

struct SectionLimits
{
    size_t minSamples;
    size_t maxSamples;
};

class CEncodedWriter final : public CFileWriter
{
public:
    // Starts the file under a temporary name beside `path`; nothing when it
    // cannot be created or the format is WAV. threads: encoders at a time (at least 1).
    static std::unique_ptr<CEncodedWriter> Create(const std::filesystem::path &path, FileFormat format, int sampleRate,
        size_t threads, std::optional<SectionLimits> limits = std::nullopt);
    ~CEncodedWriter() override; // a file neither closed nor discarded is discarded

    bool Write(const int16_t *samples, size_t count) override;
    // The tags and chapters the file gets at Close.
    void SetTags(StreamTags tags) { m_tags = std::move(tags); }
    // Samples written so far.
    uint64_t Frames() const override { return m_frames; }
    bool Close() override;
    void Discard() override;

private:
    struct Job
    {
        size_t index;
        std::vector<int16_t> samples;
    };
    CEncodedWriter(FileFormat format, int sampleRate, size_t threads, SectionLimits limits,
        std::unique_ptr<platform::CReplacingFile> target, std::unique_ptr<platform::CReplacingFile> spool);
    void CutSections(bool end);
    bool Submit(std::vector<int16_t> samples);
    void RunEncoder();
    void SpoolReadySections(std::unique_lock<std::mutex> &lock);
    bool WriteStream();
    void StopEncoders();
    std::string Id3Tag() const;

    const FileFormat m_format;
    const int m_sampleRate;
    const SectionLimits m_limits;
    const size_t m_quietSamples;
    std::unique_ptr<platform::CReplacingFile> m_target;
    std::unique_ptr<platform::CReplacingFile> m_spool;
    std::unique_ptr<CStreamJoiner> m_joiner; // used by one thread at a time: the one that holds m_spooling
    StreamTags m_tags;
    uint64_t m_frames = 0;
    std::vector<int16_t> m_pending; // audio of the section being collected
    size_t m_candidate; // next cut point in m_pending to look at
    size_t m_sectionCount = 0;
    bool m_failed = false;
    bool m_open = true;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::map<size_t, EncodedSection> m_encoded; // encoded, waiting for an earlier section
    size_t m_joined = 0; // sections handed to the joiner
    bool m_spooling = false;
    bool m_stopping = false;
    bool m_encodeFailed = false;
    const size_t m_maxWaiting;
    std::vector<std::thread> m_threads;
};

} // namespace engine
