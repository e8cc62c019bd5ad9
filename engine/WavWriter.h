// WAV files as a channel's output and as a genfile (libsndfile, 16-bit PCM
// mono: a plain WAV file that every simple reader opens, or RF64 where the
// audio may pass the 4 GB a plain file can hold), and reading them back.
#pragma once

#include "AudioOutput.h"
#include "WavLayout.h"

#include <filesystem>
#include <memory>
#include <vector>

struct sf_private_tag;
struct SF_INFO;

namespace platform {
class CReplacingFile;
} // namespace platform

namespace engine {

// A file a WAV channel writes: its audio goes under a temporary name and takes
// the final name only when Close succeeds.
class CFileWriter : public CAudioOutput
{
public:
    // Completes the file and renames it over its final name; false when a
    // write, the close or the rename failed.
    virtual bool Close() = 0;
    // Drops the file; the final name keeps what it held.
    virtual void Discard() = 0;
    // Samples written so far.
    virtual uint64_t Frames() const = 0;
};

class CWavWriter final : public CFileWriter
{
public:
    // Starts the file under a temporary name beside `path` (the platform's safe
    // create: exclusive, never through a link); nothing when it cannot be created.
    static std::unique_ptr<CWavWriter> Create(
        const std::filesystem::path &path, int sampleRate, WavLayout layout = WavLayout::Plain);
    ~CWavWriter() override; // a file neither closed nor discarded is discarded
    // False once a write failed, or for a plain file once its audio would pass
    // what the format can hold: the file then keeps what it had and stays valid.
    bool Write(const int16_t *samples, size_t count) override;
    // Completes the file and renames it over `path` (a link there is replaced);
    // false when a write, the close or the rename failed (a file that could be
    // closed keeps what was written; one that could not is dropped).
    bool Close() override;
    // Drops the file; `path` keeps what it held.
    void Discard() override;
    uint64_t Frames() const override { return m_frames; }

private:
    CWavWriter(sf_private_tag *file, WavLayout layout, std::unique_ptr<platform::CReplacingFile> target);
    bool FlushPending();
    sf_private_tag *m_file;
    WavLayout m_layout;
    uint64_t m_frames = 0;
    std::unique_ptr<platform::CReplacingFile> m_target;
    bool m_failed = false;
    // Samples are collected and written in large blocks: a file gets its audio
    // in pieces of 20 ms, and a system call for each would cost more than the synthesis.
    std::vector<int16_t> m_pending;
};

// Opens a regular WAV file of the device for reading (never a FIFO or a device).
sf_private_tag *OpenForReading(const std::filesystem::path &path, ::SF_INFO &info);
// Number of frames of a WAV file; 0 when it is missing, empty or unreadable.
int64_t WavFrames(const std::filesystem::path &path);
// Appends all frames of a 16-bit mono source file to a writer.
bool CopyWavInto(const std::filesystem::path &source, CWavWriter &writer);

} // namespace engine
