// CWavPlayback: one WAV file played through an audio output, for the media
// player stand-in. The file is read with libsndfile (any format and rate it
// reads: WAV, MP3, Ogg Vorbis, Opus, FLAC), else decoded with libavformat
// (M4B, see MediaDecoder.h); several channels are mixed down to the mono
// output of the speech engine, at the file's own rate.
//
// Open and Play run on one thread; Stop, Position and Frames may be called from
// any thread while Play runs.
#pragma once

#include "AudioDevice.h"
#include "WideText.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

class CWavPlayback
{
public:
    enum class OpenResult { Ok, Missing, Unreadable };

    CWavPlayback();
    ~CWavPlayback();
    CWavPlayback(const CWavPlayback &) = delete;
    CWavPlayback &operator=(const CWavPlayback &) = delete;

    // Opens a file by device path ("\...\NarrelData\FIRST.WAV"), without regard to case.
    OpenResult Open(platform::WStringView devicePath);
    // Opens a host file (tests).
    OpenResult OpenHost(const std::filesystem::path &hostPath);

    int SampleRate() const { return m_rate; }
    int64_t Frames() const { return m_frames; }
    // Frames handed to the output so far.
    int64_t Position() const { return m_position.load(); }

    // Plays from the start to the end, or until Stop; then waits until the
    // output has played what it got (after Stop: drops it). False when a write failed.
    bool Play(platform::CSampleSink &output);
    void Stop() { m_stop.store(true); }
    bool Stopped() const { return m_stop.load(); }

private:
    OpenResult OpenDecoded(const std::filesystem::path &hostPath);

    struct File;
    std::unique_ptr<File> m_file;
    int m_rate = 0;
    int m_channels = 0;
    int64_t m_frames = 0;
    std::atomic<int64_t> m_position { 0 };
    std::atomic<bool> m_stop { false };
};

// The device path given to the player: its one argument with a pair of
// enclosing double quotes removed.
platform::WString PlayerPathOfArgument(platform::WStringView argument);
