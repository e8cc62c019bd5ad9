// The service's process-wide state, created once at start-up and kept until the
// process ends: the one settings record (guarded: every thread loads into it and
// saves from it), the job flags, the job worker's engine handles, voiceRoot and
// the job queue.
#pragma once

#include "JobQueue.h"
#include "Progress.h"
#include "ReadingProgress.h"
#include "SettingsStore.h"
#include "SharedSettings.h"
#include "ttsengine.h"

#include "Periods.h"
#include "WakeEvent.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

class CPositionKeeper;
class CReadingControls;

// What the job worker shows: the ask dialog and the wait dialog's two calls.
// The service implements it with its windows; tests with a script.
class CJobDialogs
{
public:
    virtual ~CJobDialogs() = default;
    // The ask dialog's answers.
    static constexpr int AnswerRead = 1;
    static constexpr int AnswerDoNotRead = 2;
    // Runs the ask dialog for the current job: AnswerRead or AnswerDoNotRead.
    // markedLanguage: the language number found in the document, whose
    // button is marked as the document's; 0 marks the last one chosen.
    virtual int AskToRead(uint32_t markedLanguage) = 0;
    virtual void ShowOnTop() = 0;
    // The reading's progress below the Cancel button; any thread, returns at once.
    virtual void ShowProgress(const ReadingProgressView &) { }
    // The word being heard: its offset and length in the prepared text; on
    // the synthesising thread, returns at once.
    virtual void ShowWord(uint32_t /*offset*/, uint32_t /*length*/) { }
    // Aborts the job's channel, hides the wait dialog and clears readingActive.
    virtual void CancelReading() = 0;
};

struct CServiceState
{
    CSharedSettings settings;
    std::string voiceRoot; // StrLangPath in the ANSI code page, ending with a backslash
    std::atomic<bool> jobRunning { false };
    std::atomic<bool> readingActive { false };

    // The job worker's engine handles; Cancel aborts jobChannel.
    TTS_API jobApi = 0;
    std::atomic<TTS_ENGINE> jobEngine { 0 };
    std::atomic<TTS_CHANNEL> jobChannel { 0 };

    CJobQueue *queue = nullptr;
    CJobDialogs *dialogs = nullptr;
    CPositionKeeper *positions = nullptr; // none: readings are not recorded
    CReadingControls *controls = nullptr; // none: a reading cannot be steered
    platform::SleepFunction sleep = platform::SleepScaled;
    // The job worker's clock for its watch over the engine's output.
    std::function<std::chrono::steady_clock::time_point()> steadyClock
        = [] { return std::chrono::steady_clock::now(); };

    // What the heartbeat watches: start-up (until the pickup loop runs), the
    // pickup loop, and the job worker while a job runs.
    CProgress startupProgress;
    CProgress pickupProgress;
    CProgress workerProgress;
    // Set for good once a synthesis made no output for periods::NoOutputFault
    // (a stopped sound server, a render worker that hangs). The job failed and
    // its document stays; an engine in that state is not trusted again in this
    // process, so the heartbeat stops and the monitor replaces the service,
    // whose next run reads the document again.
    std::atomic<bool> engineStalled { false };
    bool AllMoving()
    {
        // Each is looked at every time, so each remembers the same last look.
        const bool startup = startupProgress.MovedSinceLastLook();
        const bool pickup = pickupProgress.MovedSinceLastLook();
        const bool worker = workerProgress.MovedSinceLastLook();
        return startup && pickup && worker && !engineStalled;
    }

    // Set by the broadcasts of other programs: the settings were saved or a
    // document was handed over to be taken up at once (wakes the pickup loop;
    // saved settings also the clipboard reader), a text was handed over on the
    // clipboard channel (wakes the clipboard reader).
    platform::CWakeEvent settingsChanged;
    platform::CWakeEvent clipboardChanged;
    // A document handed over to be taken up at once (DocumentHandedOverMessage,
    // sent by narrel-read-selection and the scan hand-over) ends every wait of
    // the pickup loop: the searches' pauses (through settingsChanged) and the
    // wait while a job runs. One that arrives during a job is remembered until
    // the loop's next search, and the end of that job wakes the loop again.
    // Documents dropped by hand keep the loop's periods.
    platform::CWakeEvent handedOver;
    std::atomic<bool> handOverWaiting { false };
    void HandOver()
    {
        handOverWaiting = true;
        settingsChanged.Set();
        handedOver.Set();
    }
    // The job's last step: jobRunning cleared, and the pickup loop woken when a
    // document was handed over meanwhile.
    void EndJob()
    {
        jobRunning = false;
        if (handOverWaiting)
            handedOver.Set();
    }
    // A wait that the event may end early; without it (tests) a plain sleep.
    std::function<void(int milliseconds, platform::CWakeEvent &)> wait;
    void Pause(int milliseconds, platform::CWakeEvent &event)
    {
        if (wait)
            wait(milliseconds, event);
        else
            sleep(milliseconds);
    }
};

// The voice folder of a language word (masked with 0x3F): voiceRoot followed by
// GER_W\ (GER_M\ with the male voice), ENG_W\, FRA_W\, SPA_W\, ITA_W\; any other
// number GER_W\.
std::string VoicePath(const std::string &voiceRoot, uint32_t languageWord, bool maleVoice);

// The speech settings of ValSpeak as the engine takes them, and the number of
// WAV workers when the registry sets it (ValWavWorkers).
void ApplySpeechSettings(TTS_API api, TTS_CHANNEL channel, uint32_t valSpeak);
