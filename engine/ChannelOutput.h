// Where the audio of one synthesis on a channel goes: its primary output (the
// device's audio or the channel's WAV file) or, inside genfile markup, the
// genfile that takes the enclosed part instead. Samples are scaled by the
// channel's gain and written in pieces of at most kBufferMs, each told to the
// channel's output callback and the diagnostic observer. Used by the
// synthesising thread only.
#pragma once

#include "AudioOutput.h"
#include "Channel.h"
#include "WavWriter.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace engine {

// How long audio written to the device's audio takes to be heard: the sound
// server's buffer the library asks for (PULSE_LATENCY_MSEC, see ttsengine.h).
constexpr int kPlayoutLagMs = 60;

class CChannelOutput
{
public:
    explicit CChannelOutput(Channel &channel);

    void SetPrimary(CAudioOutput &primary) { m_primary = m_target = &primary; }
    // Percent applied to every sample (0: silence).
    void SetGain(int gain) { m_gain = gain; }

    // Writes samples to the current target; false when the synthesis should
    // stop (aborted, or the primary output failed). A failing genfile is
    // dropped and the text goes on.
    bool Write(const int16_t *samples, size_t count);
    // Writes samples through CTimeStretch and the like.
    std::function<bool(const int16_t *, size_t)> Sink()
    {
        return [this](const int16_t *s, size_t n) { return Write(s, n); };
    }

    // The synthesis ends: aborted, or its primary output failed.
    bool Aborted() const { return m_channel.aborted.load() || m_failed; }
    bool Failed() const { return m_failed; }
    // The audio cannot be complete (a rendering worker died).
    void SetFailed() { m_failed = true; }

    bool ToDevice() const { return m_target->IsDevice(); }
    // Drops what the target has queued but not played (its words are not heard).
    void Flush()
    {
        m_target->Flush();
        m_words.clear();
    }
    // A word of the synthesised text begins with the next sample written to
    // the device's audio: the channel's word callback is told when that
    // sample is heard.
    void MarkWord(uint32_t offset, uint32_t length);
    // Everything written has been heard (after a drain): the words still
    // waiting are told now.
    void AllHeard();
    // A paused channel is waiting by the user's choice: the output callback is told 0.
    void StillThere()
    {
        if (TTS_OutputCallback callback = m_channel.output.load())
            callback(m_channel.outputContext.load(), 0);
    }
    // Before the turn goes to another channel, this channel's audio has played,
    // so the two never sound mixed.
    void EndOfPiece();

    // Genfile markup: from here the audio goes into a new WAV file at the
    // device path, until EndGenfile; the text is spoken where that file
    // cannot be created.
    void BeginGenfile(const std::string &devicePath);
    // Only a complete recording takes the file's name.
    void EndGenfile();

    // To be called while the channel waits for the turn (CTurn): tells the
    // output callback when the holder's output moved since the last look.
    const std::function<void()> &WhileWaiting() const { return m_whileWaiting; }

private:
    void OutputMoved(size_t samples);
    void TellWords(uint64_t heardUpTo);
    void OthersMoved();

    Channel &m_channel;
    size_t m_chunk;
    uint64_t m_othersSeen; // the synthesiser's SamplesOut as this output last saw it
    CAudioOutput *m_primary = nullptr;
    CAudioOutput *m_target = nullptr;
    bool m_failed = false; // the primary output failed
    int m_gain = 100;
    std::unique_ptr<CFileWriter> m_genfile;
    std::filesystem::path m_genfilePath;
    bool m_genfileFailed = false;
    const std::function<void()> m_whileWaiting;
    struct Word
    {
        uint64_t sample; // of the device's audio written by this output
        uint32_t offset, length;
    };
    std::deque<Word> m_words;
    uint64_t m_deviceSamples = 0;
    const uint64_t m_lagSamples;
};

} // namespace engine
