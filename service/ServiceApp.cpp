#include "ServiceApp.h"

#include "AskDialog.h"

#include "ConversionSpace.h"
#include "MessageHelpers.h"
#include "ServiceBroadcasts.h"
#include "ServiceDialogs.h"
#include "ServiceTexts.h"
#include "WaitDialog.h"

#include "CodePage.h"
#include "Power.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcService, "narrel.service")

CServiceApp::CServiceApp() = default;
CServiceApp::~CServiceApp()
{
    if (m_controls)
        m_controls->SetListener({}); // the player and the window go first
}

bool CServiceApp::InitInstance()
{
    if (!TakeInstanceLock())
        return false;
    SteerReadings();
    ListenToBroadcasts();
    KeepReadingPositions();
    CreateThreads();
    const bool readingDisabled = !PrepareReading();
    ClearBusyFlag();
    m_clipboardReader->Start();
    m_state.startupProgress.Step();
    OpenWaitDialog();
    StartPickup(readingDisabled);
    return true;
}

// One service per device: a second one (two monitors each start one) ends at once,
// so no document is ever read by two services.
bool CServiceApp::TakeInstanceLock()
{
    m_instance = std::make_unique<platform::CInstanceLock>(u"Narrel_Service");
    if (m_instance->Held())
        return true;
    qCInfo(lcService) << "another service runs on this device; ending";
    return false;
}

void CServiceApp::AbortJob()
{
    TTS_Abort(m_state.jobApi, m_state.jobChannel.load());
}

// One listener for every broadcast the service acts on. Those of the
// configuration program and of the clipboard channel's writers end the waits
// of the pickup loop and of the clipboard reader from the start; the stop
// command presses the Cancel button once the wait dialog is there, and ends a
// conversion, which has no button; it hears whether anything was stopped.
void CServiceApp::ListenToBroadcasts()
{
    m_state.wait = [](int milliseconds, platform::CWakeEvent &event) { event.WaitScaled(milliseconds); };
    // The ask dialog does not take the focus while the user types in another
    // window of the suite: the configuration program says so by broadcast.
    m_keys = std::make_unique<CKeyActivity>();
    m_listener = std::make_unique<platform::CBroadcastListener>(
        platform::AnsweringListener {}, [this](const platform::BroadcastMessage &message) {
            return DispatchBroadcast(
                message, m_state,
                [this] {
                    if (StopConversion(m_state, [this] { AbortJob(); }))
                        return true;
                    CWaitDialog *dialog = m_stopTarget.load();
                    return dialog && dialog->CancelIfShown();
                },
                m_keys.get());
        });
}

// A reading aloud can be steered; "where" is answered on the urgent path, and
// a speed kept is stored as the speech page stores it.
void CServiceApp::SteerReadings()
{
    m_controls = std::make_unique<CReadingControls>(
        SpeakUrgently,
        [](uint32_t speed) {
            SettingsRecord record;
            if (LoadSettings(record) != 0)
                return;
            settings::speak::speedHalf.Set(record.ValSpeak, speed / 2);
            if (SaveSettings(record) != 0)
                qCWarning(lcService) << "the reading's speed cannot be stored";
        },
        [this](bool english) {
            const SettingsRecord record = m_state.settings.Copy();
            return VoicePath(m_state.voiceRoot, english ? 2 : 1, settings::speak::maleVoice.Get(record.ValSpeak) != 0);
        });
    m_state.controls = m_controls.get();
}

// The positions of interrupted readings are kept for their documents; those
// of documents that are gone are of no use.
void CServiceApp::KeepReadingPositions()
{
    DropPositionsOfMissingDocuments();
    m_positions = std::make_unique<CPositionKeeper>();
    m_state.positions = m_positions.get();
}

// The thread objects. The heartbeat runs before any start-up message is
// shown: a service waiting for OK must not look dead to the monitor.
void CServiceApp::CreateThreads()
{
    m_state.queue = &m_queue;
    m_clipboardReader = std::make_unique<CClipboardReader>(m_state);
    m_heartbeat = std::make_unique<CHeartbeatThread>(m_state, platform::CurrentSeconds);
    m_keepAwake = std::make_unique<CKeepAwakeThread>(m_state, platform::KeepDeviceAwake);
    m_jobWorker = std::make_unique<CJobWorkerThread>(m_state);
    m_state.startupProgress.SetActive(true);
    m_heartbeat->Start();
}

void CServiceApp::ShowStartupMessage(uint32_t language, const char16_t *de, const char16_t *en)
{
    CProgressWait wait(m_state.startupProgress);
    ShowMessage(language, de, en, texts::Caption);
}

// The settings record, the data root and the engine; without them nothing is
// read aloud, and a message says so. True when reading can start.
bool CServiceApp::PrepareReading()
{
    bool readingDisabled = false;
    SettingsRecord record = m_state.settings.With([&](SettingsRecord &r) {
        r = SettingsRecord {};
        if (LoadSettings(r) != 0 || LoadDataRoot(r) != 0) {
            readingDisabled = true;
            LoadSpeechWord(r); // the message's language, when ValSpeak can be read
        }
        return r;
    });
    uint32_t language = settings::speak::dialogLanguage.Get(record.ValSpeak);
    if (readingDisabled)
        ShowStartupMessage(language, texts::SettingsMissingDe, texts::SettingsMissingEn);

    // voiceRoot, empty when the data root is missing.
    m_state.voiceRoot = platform::UnicodeToAnsi(platform::WString(record.StrLangPath));

    // No job yet; without the engine nothing is read aloud.
    m_state.jobRunning = false;
    m_state.readingActive = false;
    if (TTS_InitAPI(&m_state.jobApi) != 0) {
        ShowStartupMessage(language, texts::EngineInitDe, texts::EngineInitEn);
        readingDisabled = true;
    }
    return !readingDisabled;
}

// A busy flag left by an earlier run is cleared; the input page is not shown.
void CServiceApp::ClearBusyFlag()
{
    m_state.settings.With([](SettingsRecord &r) {
        r.ValDoSpeak = 0;
        SaveBusyFlag(r);
        r.ValRdState = 0;
        return SaveReadState(r);
    });
}

// The wait dialog, on the GUI thread (this thread), with its notice; the stop
// command and the stop key press its Cancel button for people who cannot tap it.
void CServiceApp::OpenWaitDialog()
{
    SettingsRecord current = m_state.settings.Copy();
    m_waitDialog = new CWaitDialog(
        current, [this] { AbortJob(); }, m_state.readingActive);
    m_waitDialog->SetCommandSink([this](ReadingCommand command) { m_controls->Command(command); });
    m_waitDialog->Open();
    m_dialogs = std::make_unique<CServiceDialogs>(m_state, *m_waitDialog, m_keys.get());
    m_keyWatch = std::make_unique<CServiceKeyWatch>(*m_keys);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(m_keyWatch.get());
    m_state.dialogs = m_dialogs.get();
    m_stopTarget = m_waitDialog;
    m_stopControls = std::make_unique<CStopControls>(
        [this] {
            if (!StopConversion(m_state, [this] { AbortJob(); }))
                m_waitDialog->CancelIfShown();
        },
        [this](ReadingCommand command) { m_controls->Command(command); });
    // The desktop's media controls steer the reading; their Stop is the Cancel button.
    m_mediaPlayer = std::make_unique<CMediaPlayer>(*m_controls, [this] { m_waitDialog->CancelIfShown(); });
    m_mediaPlayer->Publish();
    m_controls->SetListener([this](const ReadingState &reading) {
        m_mediaPlayer->Update(reading);
        m_waitDialog->ShowPaused(reading.paused);
    });
    m_selectionKey = std::make_unique<CSelectionKey>(
        [this] { return ReadingSelection(m_state); }, [this] { m_waitDialog->CancelIfShown(); });
}

// On the pickup thread: the notice's time, the idle look, then the job pickup loop.
void CServiceApp::StartPickup(bool readingDisabled)
{
    m_pickup = std::make_unique<CJobPickup>(m_state, readingDisabled, [this] {
        if (!m_keepAwake->Start())
            qCWarning(lcService) << "the keep-awake thread cannot be started";
        return m_jobWorker->Start();
    });
    m_pickupThread = std::make_unique<CPickupThread>(m_state, *m_pickup, [this] { m_waitDialog->SetIdleLook(); });
    m_pickupThread->Start();
}
