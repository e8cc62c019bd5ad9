// CReadingControls: steering the document being read aloud, from every place
// a user would look for it: the reading window's buttons and keys, the global
// keys, the narrel-control command (a broadcast heard by the service's
// listener) and the desktop's media controls (MediaPlayer.h). Each command
// reaches the engine's channel of the reading (TTS_Control, TTS_SetSpeed); a
// conversion into a WAV file and a service without a reading ignore them.
//
// "where" is answered aloud on the urgent path ("Satz 12 von 140, Absatz 3"),
// so the reading keeps its place, in the words and the voice of the dialog
// language (the document's voice where that voice is missing): an English
// answer is never spoken by a German voice. A speed change lasts for this reading;
// "keep-speed" stores the reading's speed in the settings as the speech page
// does.
//
// The job worker calls Begin and End around a reading, and Progress with each
// sentence begun; the controls tell their listener (the window, the media
// player) of every change. All operations may be called from any thread.
#pragma once

#include "ReadingCommand.h"
#include "ReadingProgress.h"
#include "ttsengine.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Steps of a speed change, and the engine's range.
inline constexpr uint32_t SpeedStep = 10;
inline constexpr uint32_t MinSpeed = 20;
inline constexpr uint32_t MaxSpeed = 500;

// "Satz 12 von 140, Absatz 3" / "sentence 12 of 140, paragraph 3".
std::string WhereText(const ReadingProgressView &view, bool english);

struct ReadingState
{
    bool reading = false; // a document is read aloud
    bool paused = false;
    uint32_t speed = 0;
    ReadingProgressView progress;
};

class CReadingControls
{
public:
    // Speaks a text (UTF-8) at once on the urgent path with the first of these
    // voice folders (ANSI device paths) that the engine can start.
    using Speak = std::function<void(const std::vector<std::string> &voices, const std::string &text)>;
    // Stores a speed as the speech page does.
    using StoreSpeed = std::function<void(uint32_t speed)>;
    // The voice folder of the dialog language (english: English, else German).
    using DialogVoice = std::function<std::string(bool english)>;
    // Without dialogVoice, "where" is spoken by the document's voice.
    CReadingControls(Speak speak, StoreSpeed store, DialogVoice dialogVoice = {});
    ~CReadingControls();
    CReadingControls(const CReadingControls &) = delete;
    CReadingControls &operator=(const CReadingControls &) = delete;

    // The job worker: a document is read aloud on this channel; paused: it
    // begins paused. pausedChanged is told when the user pauses or resumes.
    void Begin(TTS_API api, TTS_CHANNEL channel, std::string voice, uint32_t speed, bool english, bool paused = false,
        std::function<void(bool paused)> pausedChanged = {});
    void Progress(const ReadingProgressView &view);
    // True once after each jump, and for every sentence begun while a move of
    // several jumps is under way: that sentence's position is written at once.
    bool TakeJumped();
    void End();

    // False when no document is being read aloud.
    bool Command(ReadingCommand command);
    // Moves the reading to the start of this sentence (1 for the first; taken
    // into the document's range) by the engine's jumps, as Next and Previous
    // move it, so the position record follows; paused, it stays paused.
    // Returns the sentence moved to, 0 when no document is being read aloud.
    int MoveTo(int sentence);
    // Moves by whole sentences from the one being read (or the one a move
    // still under way goes to): on for a positive count, back for a negative
    // one. Returns the sentence moved to, 0 when nothing is read.
    int MoveBy(int sentences);
    ReadingState State() const;
    // Told of every change (on the thread that made it); it must return quickly.
    void SetListener(std::function<void(const ReadingState &)> listener);

private:
    void Changed();
    void SpeakerLoop();
    int MoveToLocked(int sentence);

    Speak m_speak;
    StoreSpeed m_store;
    DialogVoice m_dialogVoice;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    TTS_API m_api = 0;
    TTS_CHANNEL m_channel = 0;
    std::string m_voice;
    std::function<void(bool)> m_pausedChanged;
    bool m_english = false;
    bool m_jumped = false;
    // A move of several jumps under way: the sentence it goes to, 0 for none.
    // Every sentence begun until that one is reached counts as jumped to.
    int m_moveTarget = 0;
    bool m_moveBack = false; // made from the top
    ReadingState m_state;
    std::function<void(const ReadingState &)> m_listener;
    std::deque<std::pair<std::vector<std::string>, std::string>> m_toSpeak;
    bool m_stopping = false;
    std::thread m_speaker;
};

// Speaks on an urgent channel of an engine of its own, started with the first
// of the voices that starts (the service's Speak).
void SpeakUrgently(const std::vector<std::string> &voices, const std::string &text);
