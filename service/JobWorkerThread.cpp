// The job worker (see JobWorkerThread.h): SpeakJob and its steps.
#include "JobWorkerThread.h"

#include "ConversionSpace.h"
#include "DocumentEncoding.h"
#include "DocumentLanguage.h"
#include "GrowingReading.h"
#include "MessageHelpers.h"
#include "OutputWatch.h"
#include "ReadingControls.h"
#include "ReadingPosition.h"
#include "ReadingProgress.h"
#include "SelectionKey.h"
#include "ServicePeriods.h"
#include "ServiceTexts.h"
#include "TextPreparation.h"

#include "CodePage.h"
#include "Files.h"
#include "GrowingDocument.h"
#include "Log.h"
#include "Process.h"
#include "Registry.h"

#include <QLoggingCategory>

#include <algorithm>
#include <vector>

Q_LOGGING_CATEGORY(lcJobWorker, "narrel.service.job")

namespace {

std::string ToAnsi(const platform::WString &text)
{
    return platform::UnicodeToAnsi(text);
}

// The pause added after each sentence for listeners who need more time:
// ValSentencePause (REG_DWORD, milliseconds, 0..2000) of the product key.
uint32_t SentencePauseSetting()
{
    uint32_t ms = 0;
    platform::RegQueryDword(settings::ProductKey, u"ValSentencePause", ms);
    return std::min<uint32_t>(ms, 2000);
}

// The English name of a language number (1..5), for the user's log.
std::string LanguageName(uint32_t languageNumber)
{
    static const char *const names[] = { "German", "English", "French", "Spanish", "Italian" };
    if (languageNumber >= 1 && languageNumber <= 5)
        return names[languageNumber - 1];
    return "language " + std::to_string(languageNumber);
}

// Hears from the engine where each sentence of the document begins and each
// word heard (on the synthesising thread) and passes them to the position
// record, the reading window and the controls, none of which waits. The
// position of a sentence the user jumped to is written at once.
struct ReadingListener
{
    CServiceState &state;
    CReadingProgress &progress;
    uint32_t base; // offset in the prepared text of what was handed to the engine
    bool recorded; // the position is kept
    // A scan whose later pages are still being recognised (GrowingDocument.h):
    // the recognition's progress is shown with the reading's.
    platform::WString growingDocument {};
    ReadingProgressView shown {}; // what the window shows now

    void AddPages(ReadingProgressView &view) const
    {
        view.pagesRecognised = view.pages = 0;
        if (growingDocument.empty())
            return;
        if (const auto pages = growing::Pages(growingDocument)) {
            view.pagesRecognised = pages->done;
            view.pages = pages->total;
        }
    }
    void At(uint32_t offset)
    {
        const bool jumped = state.controls && state.controls->TakeJumped();
        if (jumped)
            progress.Remeasure(state.controls->State().speed);
        if (recorded && state.positions)
            state.positions->Sentence(offset, jumped);
        ReadingProgressView view = progress.At(offset, CReadingProgress::Clock::now());
        AddPages(view);
        shown = view;
        if (state.dialogs)
            state.dialogs->ShowProgress(view);
        if (state.controls)
            state.controls->Progress(view);
    }
    // While the reading waits for the next page: the recognition's progress anew.
    void PagesChanged()
    {
        if (shown.name.empty() || growingDocument.empty())
            return;
        const ReadingProgressView before = shown;
        AddPages(shown);
        if (state.dialogs && (shown.pagesRecognised != before.pagesRecognised || shown.pages != before.pages))
            state.dialogs->ShowProgress(shown);
    }
    static void OnWord(void *context, uint32_t offset, uint32_t length)
    {
        auto *self = static_cast<ReadingListener *>(context);
        if (self->state.dialogs)
            self->state.dialogs->ShowWord(self->base + offset, length);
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

// What the steps of a job hand on to each other. Each step takes what it needs
// and returns what the next one needs, so their order is the compiler's to check.

// The job as taken: its record, the settings of its start, and for a document
// read aloud, where its earlier reading was cut short.
struct TakenJob
{
    JobRecord job;
    SettingsRecord record;
    std::optional<DocumentIdentity> document; // a document read aloud, as it is now
    platform::WString documentName; // its name, as the Cancel window shows it
    bool detects = false; // the language of the document is found by itself (doclang::DetectionOn)
    std::optional<std::string> text; // the prepared text, when it was read to find its language
    std::optional<uint32_t> detected; // the language number found for the whole text
    bool selection = false; // the selection of another program (narrel-read-selection)
    // Later pages of the document were still coming when the job was taken:
    // its text is read again at the end even if the writer is done by then.
    bool growing = false;
    std::optional<ReadingPosition> interrupted;
    bool Converts() const { return job.type == JobTypeConvert; }
};

// The job again when its reading begins (the ask dialog may have changed its
// language and the settings), with the text and, for a conversion, its files.
struct ReadingJob
{
    JobRecord job;
    SettingsRecord record;
    std::string voice; // the voice folder
    std::string text;
    platform::WString tempWav, finalWav;
    uint32_t format = 0; // of a conversion: ConversionFormat()
    std::vector<doclang::LanguageRun> runs; // the text's runs of one language, in order
    bool Converts() const { return job.type == JobTypeConvert; }
};

// The engine's channel of a reading.
struct OpenedChannel
{
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    bool opened = false; // open, and the reading was not cancelled
    bool outputFailed = false; // the sound output failed before the text was spoken
};

// How a reading ended, for the job's end.
struct ReadingOutcome
{
    bool outputFailed = false; // the sound output failed: the document stays
    bool stalled = false; // a synthesis made no output for periods::NoOutputFault and was aborted
    int32_t result = -1; // of the document's synthesis; -1 when it did not run
};

// The steps of one job, in the order of SpeakJob, with the worker's fixed
// context (the service's state, the queue, the engine's API and the worker's
// progress) and nothing that changes from one step to the next.
class CJobSteps
{
public:
    explicit CJobSteps(CServiceState &state)
        : m_state(state)
        , m_queue(*state.queue)
        , m_api(state.jobApi)
        , m_progress(state.workerProgress)
    { }

    TakenJob TakeNextJob();
    bool UserWantsItRead(TakenJob &taken);
    ReadingOutcome Read(const TakenJob &taken);
    void CloseEngine(TTS_CHANNEL channel);
    void Finish(const TakenJob &taken, const ReadingOutcome &outcome);

private:
    void ShowCancelButton(const TakenJob &taken);
    std::optional<TTS_ENGINE> StartEngine(const std::string &voice, const SettingsRecord &record);
    OpenedChannel OpenChannel(TTS_ENGINE engine, const ReadingJob &reading);
    void SetHtmlChapters(TTS_CHANNEL channel, const ReadingJob &reading);
    void DetectLanguage(TakenJob &taken);
    std::vector<doclang::LanguageRun> LanguageRuns(const TakenJob &taken, const ReadingJob &reading) const;
    void SetVoiceRuns(TTS_CHANNEL channel, const ReadingJob &reading, size_t from);
    ReadingOutcome SpeakText(const TakenJob &taken, const ReadingJob &reading, const OpenedChannel &channel);
    int32_t Synthesize(TTS_CHANNEL channel, const char *text, bool &stalled);
    int32_t ReadOnWhileGrowing(const ReadingJob &reading, const OpenedChannel &channel, ReadingListener &listener,
        bool wasGrowing, bool &stalled);
    void ReportStall(bool converts);
    bool KeepFinishedWav(const ReadingJob &reading, int32_t result);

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
};

// The settings, then the next job, and for a document read aloud whether its
// reading was cut short before.
TakenJob CJobSteps::TakeNextJob()
{
    TakenJob taken;
    m_progress.SetActive(true);
    m_state.settings.Load();
    m_queue.SelectNextJob();
    m_queue.CopyCurrentJob(taken.job);
    m_progress.Step();
    taken.record = m_state.settings.Copy();

    platform::WString documentPath;
    if (!taken.Converts() && m_state.positions && m_queue.JobFileName(documentPath, false)) {
        taken.document = IdentifyDocument(documentPath);
        m_queue.JobFileName(taken.documentName, true);
    }
    taken.interrupted = InterruptedReading(taken.document);
    if (platform::WString path; m_queue.JobFileName(path, false))
        taken.growing = growing::Wanted(path);
    taken.detects = doclang::DetectionOn();
    platform::WString name;
    taken.selection = m_queue.JobFileName(name, true) && platform::EqualsFolded(name, SelectionDocumentName);
    return taken;
}

// With detection on, the document's text is read before it is asked about,
// and a language found becomes the job's language: the ask dialog marks it,
// and it is read in it without asking. Unknown keeps the job's language (the
// last one chosen).
void CJobSteps::DetectLanguage(TakenJob &taken)
{
    if (!taken.detects)
        return;
    taken.text = Waiting([&] { return m_queue.ReadCurrentText(); });
    if (!taken.text)
        return;
    taken.detected = doclang::IdentifyDocument(*taken.text);
    if (taken.detected) {
        qCDebug(lcJobWorker) << "document language found:" << *taken.detected;
        m_queue.SetCurrentLanguage(*taken.detected);
    }
}

// Whether the document is to be read, and the Cancel button up if so. A
// document whose reading was cut short (a kill, a crash, the sound output)
// goes on in its language without asking again: the user answered already. A
// job that only converts shows nothing and cannot be cancelled. Any other
// asks the user, unless reading without asking.
bool CJobSteps::UserWantsItRead(TakenJob &taken)
{
    if (taken.interrupted) {
        m_queue.SetCurrentLanguage(taken.interrupted->language & JobLanguageNumberMask);
        ShowCancelButton(taken);
        return true;
    }
    DetectLanguage(taken);
    if (taken.Converts())
        return true;
    const bool readsWithoutAsking = settings::speak::readWithoutAsking.Get(taken.record.ValSpeak) == 1;
    if (!readsWithoutAsking && Waiting([&] {
            return m_state.dialogs->AskToRead(taken.detected.value_or(0));
        }) == CJobDialogs::AnswerDoNotRead)
        return false;
    ShowCancelButton(taken);
    return true;
}

// The Cancel button on top, shown a moment before the engine starts; a
// selection handed over by its key is read at once (the key stops it too).
void CJobSteps::ShowCancelButton(const TakenJob &taken)
{
    Waiting([&] { m_state.dialogs->ShowOnTop(); });
    if (!taken.selection)
        Waiting([&] { m_state.sleep(periods::CancelShownBeforeSpeech); });
}

// The document's text through the engine: spoken aloud, or written into the
// WAV file. A document that cannot be read touches no engine.
ReadingOutcome CJobSteps::Read(const TakenJob &taken)
{
    ReadingJob reading;
    // The job again: the ask dialog may have changed its language.
    m_queue.CopyCurrentJob(reading.job);
    reading.record = m_state.settings.Copy();
    const std::string voice
        = VoicePath(m_state.voiceRoot, reading.job.language, settings::speak::maleVoice.Get(reading.record.ValSpeak));
    reading.voice = voice;
    std::optional<std::string> text = taken.text;
    if (!text)
        text = Waiting([&] { return m_queue.ReadCurrentText(); });
    if (!text)
        return {};
    reading.text = std::move(*text);
    reading.runs = LanguageRuns(taken, reading);
    if (reading.Converts()) {
        // A format the engine cannot write is refused before anything is begun.
        // The job's own format (narrel-open --format), else the registry's. Read
        // from the job as taken: a language found since rewrote its language word.
        reading.format = JobConversionFormat(taken.job.language, ConversionFormat());
        if (reading.format != 0 && !ConversionFormatWritable(reading.format, reading.record.ValSpeak))
            return {};
        reading.finalWav = platform::WString(JobField(reading.job.folder))
            + platform::WString(JobField(reading.job.baseName)) + ConversionExtension(reading.format);
        // "$~$<name>.WAV.<random>" (.MP3 and so on): hidden from every listing until complete,
        // and not a name anyone could plant a link under beforehand.
        reading.tempWav = platform::TemporaryPathFor(reading.finalWav);
    }
    // A conversion that does not fit the free space is not begun; a running one can be stopped.
    std::optional<CConversion> conversion;
    if (reading.Converts()) {
        conversion.emplace(
            m_state, reading.finalWav, reading.record.ValSpeak, FreeSpaceFunction(), NoticeFunction(), reading.format);
        if (!Waiting([&] { return conversion->Fits(voice, reading.text.size()); }))
            return {};
    }

    ReadingOutcome outcome;
    OpenedChannel channel;
    bool wavKept = false;
    if (const std::optional<TTS_ENGINE> engine = StartEngine(voice, reading.record)) {
        channel = OpenChannel(*engine, reading);
        outcome.outputFailed = channel.outputFailed;
        if (channel.opened) {
            outcome = SpeakText(taken, reading, channel);
            outcome.outputFailed = outcome.outputFailed || channel.outputFailed;
            if (reading.Converts())
                wavKept = KeepFinishedWav(reading, outcome.result);
        }
    }
    CloseEngine(channel.channel);
    if (reading.Converts() && !channel.opened)
        platform::DeleteFile(reading.tempWav); // a channel may have created it before failing
    if (conversion)
        conversion->End(wavKept);
    return outcome;
}

// The engine with the job's voice, unless the user cancelled meanwhile. One
// that cannot start is reported, unless the user cancelled meanwhile.
std::optional<TTS_ENGINE> CJobSteps::StartEngine(const std::string &voice, const SettingsRecord &record)
{
    if (!m_state.readingActive)
        return std::nullopt;
    TTS_ENGINE engine = 0;
    if (TTS_StartupEngine(m_api, voice.c_str(), &engine) != 0) {
        if (m_state.readingActive) {
            Waiting([&] {
                m_state.dialogs->CancelReading();
                ShowMessage(settings::speak::dialogLanguage.Get(record.ValSpeak), texts::VoiceMissingDe,
                    texts::VoiceMissingEn, texts::Caption);
            });
        }
        return std::nullopt;
    }
    m_state.jobEngine = engine;
    if (!m_state.readingActive)
        return std::nullopt;
    return engine;
}

// The channel: the device's audio, or the temporary WAV file.
OpenedChannel CJobSteps::OpenChannel(TTS_ENGINE engine, const ReadingJob &reading)
{
    OpenedChannel opened;
    opened.engine = engine;
    const std::string output = reading.Converts() ? ToAnsi(reading.tempWav) : std::string();
    const int32_t result = TTS_NewFileChannel(m_api, &opened.engine, output.c_str(), 0, &opened.channel);
    opened.outputFailed = !reading.Converts() && result == TTS_ERR_OUTPUT;
    if (result == 0 && reading.Converts() && reading.format != 0) {
        TTS_SetFileFormat(m_api, opened.channel, reading.format);
        SetHtmlChapters(opened.channel, reading);
    }
    if (result == 0 && reading.Converts() && ConversionSubtitles()) {
        // Beside the converted file, under the document's name.
        const platform::WString base
            = platform::WString(JobField(reading.job.folder)) + platform::WString(JobField(reading.job.baseName));
        TTS_SetSubtitles(m_api, opened.channel, ToAnsi(base + u".VTT").c_str(), ToAnsi(base + u".LRC").c_str());
    }
    if (result == 0)
        m_state.jobChannel = opened.channel;
    opened.opened = result == 0 && m_state.readingActive;
    return opened;
}

// An HTML page's headings h1 to h3 become the compressed file's chapters.
// The title tag is the page's title, else the document's name.
void CJobSteps::SetHtmlChapters(TTS_CHANNEL channel, const ReadingJob &reading)
{
    const std::string name = platform::ToUtf8(JobField(reading.job.baseName));
    const platform::WString extension = platform::FoldCase(platform::WString(JobField(reading.job.extension)));
    std::string page;
    const platform::WString path = platform::WString(JobField(reading.job.folder))
        + platform::WString(JobField(reading.job.baseName)) + u"." + platform::WString(JobField(reading.job.extension));
    if ((extension != u"HTM" && extension != u"HTML") || !platform::ReadWholeFile(path, page)) {
        TTS_SetFileTags(m_api, channel, name.c_str(), "Narrel");
        return;
    }
    ConvertDocumentToAnsi(JobField(reading.job.extension), page);
    const std::string title = HtmlTitle(page);
    TTS_SetFileTags(m_api, channel,
        title.empty() ? name.c_str() : platform::ToUtf8(platform::AnsiToUnicode(title)).c_str(), "Narrel");
    std::vector<std::pair<std::string, size_t>> headings;
    for (HtmlHeading &heading : HtmlHeadings(page))
        headings.emplace_back(std::move(heading.title), heading.preparedAt);
    const auto chapters = ChaptersInText(headings, reading.text);
    if (chapters.empty())
        return;
    std::vector<uint32_t> offsets;
    std::vector<const char *> titles;
    for (const auto &chapter : chapters) {
        offsets.push_back(chapter.first);
        titles.push_back(chapter.second.c_str());
    }
    TTS_SetChapters(m_api, channel, static_cast<uint32_t>(chapters.size()), offsets.data(), titles.data());
}

// The runs of a document whose paragraphs are in different languages, each
// to be read (or converted) in its own; one run of the job's language for any
// other: detection off, or a language the user chose other than the one
// found, which is kept for the whole text.
std::vector<doclang::LanguageRun> CJobSteps::LanguageRuns(const TakenJob &taken, const ReadingJob &reading) const
{
    const uint32_t language = reading.job.language & JobLanguageNumberMask;
    const bool chosenOther = taken.detected && *taken.detected != language;
    if (!taken.detects || chosenOther)
        return { { 0, reading.text.size(), language } };
    return doclang::SplitByLanguage(reading.text, language);
}

// The voice of each language run of the text handed to the engine from byte
// `from` on, for its next synthesis; nothing to do for a text in one language.
// A voice that cannot start leaves its run in the job's voice, and the user's
// log says so once.
void CJobSteps::SetVoiceRuns(TTS_CHANNEL channel, const ReadingJob &reading, size_t from)
{
    const uint32_t jobLanguage = reading.job.language & JobLanguageNumberMask;
    std::vector<uint32_t> offsets;
    std::vector<std::string> voices;
    std::vector<uint32_t> languages;
    bool mixed = false;
    for (const doclang::LanguageRun &run : reading.runs) {
        if (run.begin + run.length <= from)
            continue;
        offsets.push_back(static_cast<uint32_t>(std::max(run.begin, from) - from));
        voices.push_back(
            VoicePath(m_state.voiceRoot, run.languageNumber, settings::speak::maleVoice.Get(reading.record.ValSpeak)));
        languages.push_back(run.languageNumber);
        mixed = mixed || run.languageNumber != jobLanguage;
    }
    if (!mixed)
        return;
    std::vector<const char *> folders;
    for (const std::string &voice : voices)
        folders.push_back(voice.c_str());
    std::vector<int32_t> results(voices.size(), TTS_OK);
    qCDebug(lcJobWorker) << "paragraphs in" << voices.size() << "runs of their languages";
    if (TTS_SetVoiceRuns(
            m_api, channel, static_cast<uint32_t>(voices.size()), offsets.data(), folders.data(), results.data())
        == TTS_OK)
        return;
    for (size_t i = 0; i < voices.size(); ++i) {
        if (results[i] == TTS_OK)
            continue;
        const std::string voice = platform::AnsiToUtf8(voices[i]);
        const std::string what = voice + ": the voice cannot start; the document's paragraphs in "
            + LanguageName(languages[i]) + " are read in its " + LanguageName(jobLanguage) + " voice";
        qCWarning(lcJobWorker) << what.c_str();
        platform::LogEventOnce("voice-run:" + voice, what);
    }
}

// The speech settings, a blank, then the text from where an interrupted
// reading stopped, in one synthesis, each run of one language in its voice.
// While a document is spoken, its position is recorded and its progress shown
// below the Cancel button.
ReadingOutcome CJobSteps::SpeakText(const TakenJob &taken, const ReadingJob &reading, const OpenedChannel &channel)
{
    ReadingOutcome outcome;
    ApplySpeechSettings(m_api, channel.channel, reading.record.ValSpeak);
    Synthesize(channel.channel, " ", outcome.stalled);
    uint32_t start = 0;
    if (taken.interrupted && taken.interrupted->offset < reading.text.size())
        start = taken.interrupted->offset;
    const uint32_t speed = settings::speak::speedHalf.Get(reading.record.ValSpeak) * 2;
    CReadingProgress progress(taken.documentName, reading.text, speed, CReadingProgress::Clock::now());
    const bool recorded = taken.document && !reading.Converts();
    ReadingListener listener { m_state, progress, start, recorded };
    if (platform::WString document; m_queue.JobFileName(document, false) && growing::Wanted(document))
        listener.growingDocument = std::move(document);
    // A document read aloud can be steered while it is read.
    const bool steered = !reading.Converts() && m_state.controls;
    // A reading the user had paused when it was cut short goes on paused.
    const bool paused = recorded && taken.interrupted && taken.interrupted->paused;
    if (steered) {
        TTS_SetSentencePause(m_api, channel.channel, SentencePauseSetting());
        std::function<void(bool)> recordPause;
        if (recorded)
            recordPause = [this](bool p) { m_state.positions->Paused(p); };
        m_state.controls->Begin(m_api, channel.channel, reading.voice, speed,
            settings::speak::dialogLanguage.Get(reading.record.ValSpeak) == 1, paused, std::move(recordPause));
        TTS_SetWordCallback(m_api, channel.channel, &ReadingListener::OnWord, &listener);
    }
    if (recorded)
        m_state.positions->Begin(*taken.document, reading.job.language, start, paused);
    if (recorded || steered) {
        listener.At(start);
        TTS_SetProgressCallback(m_api, channel.channel, &ReadingListener::OnPiece, &listener);
    }

    // One synthesis of the whole text, each language run in its voice, so the
    // steering and the word callback serve it all. A Cancel that came between
    // the checks above and the synthesis must not be lost: the abort only
    // reaches a running synthesis.
    if (m_state.readingActive && !outcome.stalled) {
        SetVoiceRuns(channel.channel, reading, start);
        listener.base = start;
        if (start == 0) {
            outcome.result = Synthesize(channel.channel, reading.text.c_str(), outcome.stalled);
        } else {
            const std::string rest = reading.text.substr(start);
            outcome.result = Synthesize(channel.channel, rest.c_str(), outcome.stalled);
        }
    }
    if (outcome.result == 0 && !outcome.stalled)
        outcome.result = ReadOnWhileGrowing(reading, channel, listener, taken.growing, outcome.stalled);
    if (!reading.Converts() && outcome.result == TTS_ERR_OUTPUT && m_state.readingActive)
        outcome.outputFailed = true;
    if (outcome.stalled) {
        // Spoken or converted, the document is done again, where it stopped.
        outcome.outputFailed = true;
        ReportStall(reading.Converts());
    }

    if (recorded || steered) {
        TTS_SetProgressCallback(m_api, channel.channel, nullptr, nullptr);
        if (outcome.result == 0 && m_state.readingActive)
            listener.Done();
    }
    if (steered) {
        TTS_SetWordCallback(m_api, channel.channel, nullptr, nullptr);
        m_state.controls->End();
    }
    // Only a reading that the sound output cut short goes on later; one read
    // to its end or cancelled by the user is done with.
    if (recorded)
        m_state.positions->End(outcome.outputFailed);
    return outcome;
}

// A scan whose later pages are still being recognised: what they add to the
// document is spoken (or converted) after what was read, as it arrives.
// A document whose later pages were still coming when its job was taken is
// read again at the end, even when its writer has finished since (and its
// marker is gone): the pages written meanwhile are read too.
int32_t CJobSteps::ReadOnWhileGrowing(
    const ReadingJob &reading, const OpenedChannel &channel, ReadingListener &listener, bool wasGrowing, bool &stalled)
{
    platform::WString document;
    if (!m_queue.JobFileName(document, false) || !(wasGrowing || growing::Wanted(document)))
        return 0;
    std::string text = reading.text;
    GrowingReadingPorts ports;
    ports.readText = [&] { return Waiting([&] { return m_queue.ReadCurrentText(); }); };
    ports.speak = [&](const char *piece) { return Synthesize(channel.channel, piece, stalled); };
    ports.pieceAt = [&](uint32_t offset) { listener.base = offset; };
    ports.active = [&] { return m_state.readingActive && !stalled; };
    ports.pause = [&] {
        listener.PagesChanged();
        Waiting([&] { m_state.sleep(GrowingDocumentLook); });
    };
    return ::ReadOnWhileGrowing(document, text, ports);
}

// One synthesis on the job's channel. Its output steps the worker's progress,
// so the heartbeat goes on only while audio reaches the sound output or the
// file; one whose output stands still for periods::NoOutputFault has stalled
// in the engine and is aborted from the watch's thread (stalled is set then).
int32_t CJobSteps::Synthesize(TTS_CHANNEL channel, const char *text, bool &stalled)
{
    bool watchStalled = false; // set on the watcher's thread, read after it ended
    int32_t result = 0;
    {
        COutputWatch watch(m_progress, m_state.steadyClock, platform::Scaled(periods::NoOutputFault),
            platform::Scaled(periods::OutputWatchCheck), [&] {
                watchStalled = true;
                TTS_Abort(m_api, channel);
            });
        TTS_SetOutputCallback(m_api, channel, &COutputWatch::OnOutput, &watch);
        result = TTS_SynthesizeString(m_api, channel, text);
        TTS_SetOutputCallback(m_api, channel, nullptr, nullptr);
    }
    stalled = stalled || watchStalled;
    return result;
}

// A stalled engine: logged for the user, and not trusted again by this
// process (see CServiceState::engineStalled).
void CJobSteps::ReportStall(bool converts)
{
    m_state.engineStalled = true;
    platform::WString name;
    m_queue.JobFileName(name, true);
    const auto limit = platform::Scaled(periods::NoOutputFault).count();
    const std::string period = limit % 1000 == 0 ? std::to_string(limit / 1000) + " s" : std::to_string(limit) + " ms";
    const std::string document = platform::ToUtf8(name);
    std::string what;
    if (converts)
        what = "no audio written for " + period + " (render worker stopped); " + document
            + " stays to be converted again";
    else
        what = "no speech output for " + period + " (sound server or render worker stopped); " + document
            + " stays to be read again";
    qCWarning(lcJobWorker) << what.c_str();
    platform::LogEvent(what);
}

// Only a complete file gets the final name; an existing WAV file of that name
// is replaced. Nothing half-written stays. True when the file was kept.
bool CJobSteps::KeepFinishedWav(const ReadingJob &reading, int32_t result)
{
    const bool kept = result == 0 && platform::ReplaceFile(reading.tempWav, reading.finalWav);
    if (!kept) {
        qCDebug(lcJobWorker) << "conversion failed, result" << result;
        platform::DeleteFile(reading.tempWav);
    }
    return kept;
}

// The channel closed and the engine shut down, also when neither was opened
// in this job (a declined document, a failed start).
void CJobSteps::CloseEngine(TTS_CHANNEL channel)
{
    TTS_CloseChannel(m_api, &channel);
    m_state.jobChannel = 0;
    TTS_ShutdownEngine(m_api);
    m_state.jobEngine = 0;
}

// The end of every job: the Cancel button hidden, the busy flag cleared, the
// job finished, and jobRunning cleared last. The position of a document that
// is now done with (declined, no voice, read, cancelled) goes with it; one
// that the sound output cut short keeps it, and the user is told.
void CJobSteps::Finish(const TakenJob &taken, const ReadingOutcome &outcome)
{
    if (taken.interrupted && !outcome.outputFailed)
        DropPosition(taken.interrupted->document.path);
    // A document still being recognised that is done with (read, declined,
    // cancelled) needs no more pages: its writer stops.
    if (platform::WString document; !outcome.outputFailed && m_queue.JobFileName(document, false))
        growing::End(document);
    if (m_state.readingActive)
        Waiting([&] { m_state.dialogs->CancelReading(); });
    if (outcome.outputFailed) {
        if (!outcome.stalled)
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
    m_queue.FinishCurrentJob(outcome.outputFailed ? CJobQueue::JobEnd::OutputFailed : CJobQueue::JobEnd::Done);
    m_progress.SetActive(false);
    m_state.EndJob();
}

} // namespace

uint32_t CJobWorkerThread::Run(ThreadStartRecord *)
{
    platform::NameCurrentThread(kThreadName);
    SpeakJob();
    return 0;
}

void CJobWorkerThread::SpeakJob()
{
    CJobSteps steps(m_state);
    TakenJob taken = steps.TakeNextJob();
    ReadingOutcome outcome;
    if (steps.UserWantsItRead(taken))
        outcome = steps.Read(taken);
    else
        steps.CloseEngine(0); // declined: nothing was opened, and all is closed as after any job
    steps.Finish(taken, outcome);
}
