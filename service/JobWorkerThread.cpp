// The job worker (see JobWorkerThread.h): SpeakJob and its steps.
#include "JobWorkerThread.h"

#include "ConversionSpace.h"
#include "MessageHelpers.h"
#include "OutputWatch.h"
#include "ReadingPosition.h"
#include "ReadingProgress.h"
#include "ServicePeriods.h"
#include "ServiceTexts.h"

#include "CodePage.h"
#include "Files.h"
#include "Log.h"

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
    // The reading ran to its end: every sentence is spoken.
    void Done()
    {
        if (state.dialogs)
            state.dialogs->ShowProgress(progress.Done());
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
    auto recorded = LoadPosition(document->path);
    if (!recorded || !(recorded->document == *document))
        return std::nullopt;
    return recorded;
}

// One job as the worker processes it, from its selection to its end. The
// steps are called in the order of SpeakJob; each leaves what the later ones
// need in the members.
class CJob
{
public:
    explicit CJob(CServiceState &state)
        : m_state(state)
        , m_queue(*state.queue)
        , m_api(state.jobApi)
        , m_progress(state.workerProgress)
    { }

    void TakeNextJob();
    bool UserWantsItRead();
    void Read();
    void CloseEngine();
    void Finish();

private:
    bool Converts() const { return m_job.type == JobTypeConvert; }
    bool ReadsWithoutAsking() const { return settings::speak::readWithoutAsking.Get(m_record.ValSpeak) == 1; }
    void ShowCancelButton();
    bool StartEngine(const std::string &voice);
    bool OpenChannel();
    void SpeakText();
    int32_t Synthesize(const char *text);
    void ReportStall();
    void KeepFinishedWav(int32_t result);

    // Dialogs waiting for the user, the worker's sleeps and reading a document
    // are work that takes its time; speech is progress only while its output
    // moves (Synthesize); anything else the worker does is quick, and a worker
    // stuck there has stopped.
    template <class Work> auto Waiting(Work &&work)
    {
        CProgressWait wait(m_progress);
        return work();
    }

    CServiceState &m_state;
    CJobQueue &m_queue;
    const TTS_API m_api;
    CProgress &m_progress;

    JobRecord m_job;
    SettingsRecord m_record; // as last loaded: at the job's start, or by the ask dialog
    std::optional<DocumentIdentity> m_document; // a document read aloud, as it is now
    platform::WString m_documentName; // its name, as the Cancel window shows it
    std::optional<ReadingPosition> m_interrupted; // where its earlier reading was cut short
    std::optional<std::string> m_text;
    platform::WString m_tempWav, m_finalWav;
    TTS_ENGINE m_engine = 0;
    TTS_CHANNEL m_channel = 0;
    bool m_opened = false; // the channel is open and the reading was not cancelled
    bool m_outputFailed = false; // the sound output failed before the text was spoken
    bool m_wavKept = false; // a conversion's WAV file took its final name
    bool m_stalled = false; // a synthesis made no output for periods::NoOutputFault and was aborted
};

// The settings, then the next job, and for a document read aloud whether its
// reading was cut short before.
void CJob::TakeNextJob()
{
    m_progress.SetActive(true);
    m_state.settings.Load();
    m_queue.SelectNextJob();
    m_queue.CopyCurrentJob(m_job);
    m_progress.Step();
    HoldForTests();
    m_record = m_state.settings.Copy();

    platform::WString documentPath;
    if (!Converts() && m_state.positions && m_queue.JobFileName(documentPath, false)) {
        m_document = IdentifyDocument(documentPath);
        m_queue.JobFileName(m_documentName, true);
    }
    m_interrupted = InterruptedReading(m_document);
}

// Whether the document is to be read, and the Cancel button up if so. A
// document whose reading was cut short (a kill, a crash, the sound output)
// goes on in its language without asking again: the user answered already. A
// job that only converts shows nothing and cannot be cancelled. Any other
// asks the user, unless reading without asking.
bool CJob::UserWantsItRead()
{
    if (m_interrupted) {
        m_queue.SetCurrentLanguage(m_interrupted->language & JobLanguageNumberMask);
        ShowCancelButton();
        return true;
    }
    if (Converts())
        return true;
    if (!ReadsWithoutAsking() && Waiting([&] { return m_state.dialogs->AskToRead(); }) == CJobDialogs::AnswerDoNotRead)
        return false;
    ShowCancelButton();
    return true;
}

// The Cancel button on top, shown a moment before the engine starts.
void CJob::ShowCancelButton()
{
    Waiting([&] { m_state.dialogs->ShowOnTop(); });
    Waiting([&] { m_state.sleep(periods::CancelShownBeforeSpeech); });
}

// The document's text through the engine: spoken aloud, or written into the
// WAV file. A document that cannot be read touches no engine.
void CJob::Read()
{
    // The job again: the ask dialog may have changed its language.
    m_queue.CopyCurrentJob(m_job);
    m_record = m_state.settings.Copy();
    const std::string voice
        = VoicePath(m_state.voiceRoot, m_job.language, settings::speak::maleVoice.Get(m_record.ValSpeak));
    m_text = Waiting([&] { return m_queue.ReadCurrentText(); });
    if (!m_text)
        return;
    if (Converts()) {
        m_finalWav = platform::WString(JobField(m_job.folder)) + platform::WString(JobField(m_job.baseName)) + u".WAV";
        // "$~$<name>.WAV.<random>": hidden from every listing until complete,
        // and not a name anyone could plant a link under beforehand.
        m_tempWav = platform::TemporaryPathFor(m_finalWav);
    }
    // A conversion that does not fit the free space is not begun; a running one can be stopped.
    std::optional<CConversion> conversion;
    if (Converts()) {
        conversion.emplace(m_state, m_finalWav, m_record.ValSpeak);
        if (!Waiting([&] { return conversion->Fits(voice, m_text->size()); }))
            return;
    }

    if (StartEngine(voice) && OpenChannel())
        SpeakText();
    CloseEngine();
    if (Converts() && !m_opened)
        platform::DeleteFile(m_tempWav); // a channel may have created it before failing
    if (conversion)
        conversion->End(m_wavKept);
}

// The engine with the job's voice, unless the user cancelled meanwhile. One
// that cannot start is reported, unless the user cancelled meanwhile.
bool CJob::StartEngine(const std::string &voice)
{
    if (!m_state.readingActive)
        return false;
    if (TTS_StartupEngine(m_api, voice.c_str(), &m_engine) != 0) {
        if (m_state.readingActive) {
            Waiting([&] {
                m_state.dialogs->CancelReading();
                ShowMessage(settings::speak::dialogLanguage.Get(m_record.ValSpeak), texts::VoiceMissingDe,
                    texts::VoiceMissingEn, texts::Caption);
            });
        }
        return false;
    }
    m_state.jobEngine = m_engine;
    return m_state.readingActive;
}

// The channel: the device's audio, or the temporary WAV file.
bool CJob::OpenChannel()
{
    const std::string output = Converts() ? ToAnsi(m_tempWav) : std::string();
    const int32_t result = TTS_NewFileChannel(m_api, &m_engine, output.c_str(), 0, &m_channel);
    m_outputFailed = !Converts() && result == TTS_ERR_OUTPUT;
    if (result == 0)
        m_state.jobChannel = m_channel;
    m_opened = result == 0 && m_state.readingActive;
    return m_opened;
}

// The speech settings, a blank, then the text from where an interrupted
// reading stopped. While a document is spoken, its position is recorded and
// its progress shown below the Cancel button.
void CJob::SpeakText()
{
    ApplySpeechSettings(m_api, m_channel, m_record.ValSpeak);
    Synthesize(" ");
    uint32_t start = 0;
    if (m_interrupted && m_interrupted->offset < m_text->size())
        start = m_interrupted->offset;
    CReadingProgress progress(
        m_documentName, *m_text, settings::speak::speedHalf.Get(m_record.ValSpeak) * 2, CReadingProgress::Clock::now());
    ReadingListener listener { m_state, progress, start };
    const bool recorded = m_document && !Converts();
    if (recorded) {
        m_state.positions->Begin(*m_document, m_job.language, start);
        listener.At(start);
        TTS_SetProgressCallback(m_api, m_channel, &ReadingListener::OnPiece, &listener);
    }

    // A Cancel that came between the checks above and the synthesis must not
    // be lost: the abort only reaches a running synthesis.
    int32_t result = -1;
    if (m_state.readingActive && !m_stalled)
        result = Synthesize(m_text->c_str() + start);
    if (!Converts() && result == TTS_ERR_OUTPUT && m_state.readingActive)
        m_outputFailed = true;
    if (m_stalled) {
        // Spoken or converted, the document is done again, where it stopped.
        m_outputFailed = true;
        ReportStall();
    }

    if (recorded) {
        TTS_SetProgressCallback(m_api, m_channel, nullptr, nullptr);
        if (result == 0 && m_state.readingActive)
            listener.Done();
        // Only a reading that the sound output cut short goes on later; one
        // read to its end or cancelled by the user is done with.
        m_state.positions->End(m_outputFailed);
    }
    if (Converts())
        KeepFinishedWav(result);
}

// One synthesis on the job's channel. Its output steps the worker's progress,
// so the heartbeat goes on only while audio reaches the sound output or the
// file; one whose output stands still for periods::NoOutputFault has stalled
// in the engine and is aborted from the watch's thread.
int32_t CJob::Synthesize(const char *text)
{
    bool stalled = false; // set on the watcher's thread, read after it ended
    int32_t result = 0;
    {
        COutputWatch watch(m_progress, m_state.steadyClock, platform::Scaled(periods::NoOutputFault),
            platform::Scaled(periods::OutputWatchCheck), [&] {
                stalled = true;
                TTS_Abort(m_api, m_channel);
            });
        TTS_SetOutputCallback(m_api, m_channel, &COutputWatch::OnOutput, &watch);
        result = TTS_SynthesizeString(m_api, m_channel, text);
        TTS_SetOutputCallback(m_api, m_channel, nullptr, nullptr);
    }
    m_stalled = m_stalled || stalled;
    return result;
}

// A stalled engine: logged for the user, and not trusted again by this
// process (see CServiceState::engineStalled).
void CJob::ReportStall()
{
    m_state.engineStalled = true;
    platform::WString name;
    m_queue.JobFileName(name, true);
    const auto limit = platform::Scaled(periods::NoOutputFault).count();
    const std::string period = limit % 1000 == 0 ? std::to_string(limit / 1000) + " s" : std::to_string(limit) + " ms";
    const std::string document = platform::ToUtf8(name);
    std::string what;
    if (Converts())
        what = "no audio written for " + period + " (render worker stopped); " + document
            + " stays to be converted again";
    else
        what = "no speech output for " + period + " (sound server or render worker stopped); " + document
            + " stays to be read again";
    qCWarning(lcJobWorker) << what.c_str();
    platform::LogEvent(what);
}

// Only a complete file gets the final name; an existing WAV file of that name
// is replaced. Nothing half-written stays.
void CJob::KeepFinishedWav(int32_t result)
{
    m_wavKept = result == 0 && platform::ReplaceFile(m_tempWav, m_finalWav);
    if (!m_wavKept) {
        qCDebug(lcJobWorker) << "conversion failed, result" << result;
        platform::DeleteFile(m_tempWav);
    }
}

// The channel closed and the engine shut down, also when neither was opened
// in this job (a declined document, a failed start).
void CJob::CloseEngine()
{
    TTS_CloseChannel(m_api, &m_channel);
    m_state.jobChannel = 0;
    TTS_ShutdownEngine(m_api);
    m_state.jobEngine = 0;
}

// The end of every job: the Cancel button hidden, the busy flag cleared, the
// job finished, and jobRunning cleared last. The position of a document that
// is now done with (declined, no voice, read, cancelled) goes with it; one
// that the sound output cut short keeps it, and the user is told.
void CJob::Finish()
{
    if (m_interrupted && !m_outputFailed)
        DropPosition(m_interrupted->document.path);
    if (m_state.readingActive)
        Waiting([&] { m_state.dialogs->CancelReading(); });
    if (m_outputFailed) {
        if (!m_stalled)
            qCWarning(lcJobWorker) << "the sound output failed during a document; it stays to be read again";
        Waiting([&] {
            ShowMessage(settings::speak::dialogLanguage.Get(m_state.settings.Copy().ValSpeak), texts::OutputFailedDe,
                texts::OutputFailedEn, texts::Caption);
        });
    }
    m_state.settings.With([](SettingsRecord &r) {
        r.ValDoSpeak = 0;
        return SaveBusyFlag(r);
    });
    m_text.reset();
    m_queue.FinishCurrentJob(m_outputFailed ? CJobQueue::JobEnd::OutputFailed : CJobQueue::JobEnd::Done);
    m_progress.SetActive(false);
    m_state.jobRunning = false;
}

} // namespace

uint32_t CJobWorkerThread::Run(ThreadStartRecord *)
{
    SpeakJob();
    return 0;
}

void CJobWorkerThread::SpeakJob()
{
    CJob job(m_state);
    job.TakeNextJob();
    if (job.UserWantsItRead())
        job.Read();
    else
        job.CloseEngine(); // declined: nothing was opened, and all is closed as after any job
    job.Finish();
}
