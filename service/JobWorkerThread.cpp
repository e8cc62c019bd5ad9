#include "JobWorkerThread.h"

#include "MessageHelpers.h"
#include "ReadingPosition.h"
#include "ReadingProgress.h"
#include "ServicePeriods.h"
#include "ServiceTexts.h"

#include "CodePage.h"
#include "Files.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <future>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcJobWorker, "narrel.service.job")

namespace {

std::string ToAnsi(const platform::WString &text)
{
    return platform::UnicodeToAnsi(text);
}

// A test hook: when NARREL_TEST_HOLD_WORKER names a host file that exists, the
// worker removes it and stops for good once it has taken its job, as a worker
// caught in a deadlock would (the next service then works normally).
void HoldForTests()
{
    const char *hold = std::getenv("NARREL_TEST_HOLD_WORKER");
    if (!hold || !*hold || ::unlink(hold) != 0)
        return;
    qCWarning(lcJobWorker) << "held by NARREL_TEST_HOLD_WORKER";
    std::promise<void>().get_future().wait();
}

// Hears from the engine where each sentence of the document begins (on the
// synthesising thread) and passes it to the position record and the Cancel
// window's progress, neither of which waits.
struct ReadingListener
{
    CServiceState &state;
    CReadingProgress &progress;
    uint32_t base; // offset in the prepared text of what was handed to the engine

    void At(uint32_t offset)
    {
        if (state.positions)
            state.positions->Sentence(offset);
        if (state.dialogs)
            state.dialogs->ShowProgress(progress.At(offset, CReadingProgress::Clock::now()));
    }
    static void OnPiece(void *context, uint32_t offset)
    {
        auto *self = static_cast<ReadingListener *>(context);
        self->At(self->base + offset);
    }
};

// The recorded position of this document when its reading was cut short and
// it has not changed since; nothing otherwise.
std::optional<ReadingPosition> InterruptedReading(const std::optional<DocumentIdentity> &document)
{
    if (!document)
        return std::nullopt;
    auto recorded = LoadPosition();
    if (!recorded || !(recorded->document == *document))
        return std::nullopt;
    return recorded;
}

} // namespace

uint32_t CJobWorkerThread::Run(ThreadStartRecord *)
{
    SpeakJob();
    return 0;
}

void CJobWorkerThread::SpeakJob()
{
    CServiceState &s = m_state;
    CJobQueue &queue = *s.queue;
    TTS_API api = s.jobApi;
    CProgress &progress = s.workerProgress;
    progress.SetActive(true);
    // Dialogs waiting for the user, speech and reading a document are work that
    // takes its time; anything else the worker does is quick, and a worker
    // stuck there has stopped.
    const auto waiting = [&progress](auto &&work) {
        CProgressWait wait(progress);
        return work();
    };

    // The settings, then the next job.
    s.settings.Load();
    queue.SelectNextJob();
    JobRecord job;
    queue.CopyCurrentJob(job);
    progress.Step();
    HoldForTests();

    std::optional<std::string> text;
    bool cancelled = false; // the user declined the document
    uint32_t valSpeak = s.settings.Copy().ValSpeak;

    // A document whose reading was cut short (a kill, a crash, the sound
    // output) goes on where it stopped, without asking again: the user
    // answered already. A changed document is asked about as usual.
    std::optional<DocumentIdentity> document;
    platform::WString documentPath, documentName;
    if (job.type != JobTypeConvert && s.positions && queue.JobFileName(documentPath, false)) {
        document = IdentifyDocument(documentPath);
        queue.JobFileName(documentName, true);
    }
    const std::optional<ReadingPosition> interrupted = InterruptedReading(document);
    bool keepPosition = false;

    // Which dialogs: none for an interrupted document, which goes on; else the
    // ask dialog unless reading without asking, the Cancel button unless the
    // job only converts.
    if (interrupted) {
        queue.SetCurrentLanguage(interrupted->language & 0x3F);
        s.dialogs->ShowOnTop();
        s.sleep(periods::CancelShownBeforeSpeech);
    } else if (settings::speak::readWithoutAsking.Get(valSpeak) == 1) {
        if (job.type != JobTypeConvert) {
            waiting([&] { s.dialogs->ShowOnTop(); });
            waiting([&] { s.sleep(periods::CancelShownBeforeSpeech); });
        }
    } else if (job.type != JobTypeConvert) {
        if (waiting([&] { return s.dialogs->AskToRead(); }) == CJobDialogs::AnswerDoNotRead) {
            cancelled = true;
        } else {
            waiting([&] { s.dialogs->ShowOnTop(); });
            waiting([&] { s.sleep(periods::CancelShownBeforeSpeech); });
        }
    }

    bool outputFailed = false; // the sound output failed before the text was spoken
    if (!cancelled) {
        // The job again: the ask dialog may have changed its language.
        queue.CopyCurrentJob(job);
        SettingsRecord record = s.settings.Copy();
        // The voice of the job's language, and the document's text.
        std::string voice = VoicePath(s.voiceRoot, job.language, settings::speak::maleVoice.Get(record.ValSpeak));
        text = waiting([&] { return queue.ReadCurrentText(); });
        if (text) {
            platform::WString folder(JobField(job.folder));
            platform::WString base(JobField(job.baseName));
            platform::WString finalWav = folder + base + u".WAV";
            // "$~$<name>.WAV.<random>": hidden from every listing until complete,
            // and not a name anyone could plant a link under beforehand.
            platform::WString tempWav = platform::TemporaryPathFor(finalWav);
            bool convert = job.type == JobTypeConvert;

            // The engine, unless the user cancelled meanwhile.
            TTS_ENGINE engine = 0;
            TTS_CHANNEL channel = 0;
            bool started = false;
            if (s.readingActive) {
                if (waiting([&] { return TTS_StartupEngine(api, voice.c_str(), &engine); }) != 0) {
                    if (s.readingActive) {
                        waiting([&] {
                            s.dialogs->CancelReading();
                            ShowMessage(settings::speak::dialogLanguage.Get(record.ValSpeak), texts::VoiceMissingDe,
                                texts::VoiceMissingEn, texts::Caption);
                        });
                    }
                } else {
                    s.jobEngine = engine;
                    started = s.readingActive;
                }
            }
            // The channel: the device's audio, or the temporary WAV file.
            bool opened = false;
            if (started) {
                std::string output = convert ? ToAnsi(tempWav) : std::string();
                const int32_t result
                    = waiting([&] { return TTS_NewFileChannel(api, &engine, output.c_str(), 0, &channel); });
                opened = result == 0;
                outputFailed = !convert && result == TTS_ERR_OUTPUT;
                if (opened)
                    s.jobChannel = channel;
                opened = opened && s.readingActive;
            }
            // Speak the text, or write it into the WAV file.
            if (opened) {
                ApplySpeechSettings(api, channel, record.ValSpeak);
                waiting([&] { return TTS_SynthesizeString(api, channel, " "); });
                int32_t result = -1;
                uint32_t start = 0;
                if (interrupted && interrupted->offset < text->size())
                    start = interrupted->offset;
                CReadingProgress progress(documentName, *text, settings::speak::speedHalf.Get(record.ValSpeak) * 2,
                    CReadingProgress::Clock::now());
                ReadingListener listener { s, progress, start };
                const bool recorded = document && !convert;
                if (recorded) {
                    s.positions->Begin(*document, job.language, start);
                    listener.At(start);
                    TTS_SetProgressCallback(api, channel, &ReadingListener::OnPiece, &listener);
                }
                // A Cancel that came between the checks above and the synthesis
                // must not be lost: the abort only reaches a running synthesis.
                if (s.readingActive)
                    result = waiting([&] { return TTS_SynthesizeString(api, channel, text->c_str() + start); });
                if (!convert && result == TTS_ERR_OUTPUT && s.readingActive)
                    outputFailed = true;
                if (recorded) {
                    TTS_SetProgressCallback(api, channel, nullptr, nullptr);
                    // Only a reading that the sound output cut short goes on later;
                    // one read to its end or cancelled by the user is done with.
                    keepPosition = outputFailed;
                    s.positions->End(keepPosition);
                }
                if (convert) {
                    // Only a complete file gets the final name; an existing WAV
                    // file of that name is replaced. Nothing half-written stays.
                    if (result != 0 || !platform::ReplaceFile(tempWav, finalWav)) {
                        qCDebug(lcJobWorker) << "conversion failed, result" << result;
                        platform::DeleteFile(tempWav);
                    }
                }
            }
            // Close the channel and shut the engine down, also when nothing was opened.
            waiting([&] {
                TTS_CloseChannel(api, &channel);
                s.jobChannel = 0;
                TTS_ShutdownEngine(api);
                s.jobEngine = 0;
            });
            if (convert && !opened)
                platform::DeleteFile(tempWav); // a channel may have created it before failing
        }
    }
    if (cancelled) {
        // Declined: nothing was opened; close and shut down all the same.
        TTS_CHANNEL channel = s.jobChannel;
        TTS_CloseChannel(api, &channel);
        TTS_ShutdownEngine(api);
    }

    // The end of every job. The position of a document that is now done
    // with (declined, no voice, read) goes with it; one that stays for the
    // sound output keeps it.
    if (interrupted && !keepPosition && !outputFailed)
        DropPosition();
    if (s.readingActive)
        waiting([&] { s.dialogs->CancelReading(); });
    if (outputFailed) {
        qCWarning(lcJobWorker) << "the sound output failed during a document; it stays to be read again";
        waiting([&] {
            ShowMessage(settings::speak::dialogLanguage.Get(s.settings.Copy().ValSpeak), texts::OutputFailedDe,
                texts::OutputFailedEn, texts::Caption);
        });
    }
    s.settings.With([](SettingsRecord &r) {
        r.ValDoSpeak = 0;
        return SaveBusyFlag(r);
    });
    text.reset();
    queue.FinishCurrentJob(outputFailed ? CJobQueue::JobEnd::OutputFailed : CJobQueue::JobEnd::Done);
    progress.SetActive(false);
    s.jobRunning = false;
}
