// The phrase program's start-up; see PhrasesApp.h.
#include "PhrasesApp.h"

#include "Broadcast.h"
#include "FocusRing.h"
#include "Log.h"
#include "SettingsStore.h"
#include "ToolkitLanguage.h"

#include <QApplication>
#include <QListWidget>
#include <QLoggingCategory>
#include <QScreen>

Q_LOGGING_CATEGORY(lcPhrasesApp, "narrel.phrases", QtInfoMsg)

namespace {
constexpr int kTitleBar = 30;
constexpr int kFrame = 8;
} // namespace

CPhrasesApp::CPhrasesApp()
    : m_lock(u"Narrel_Phrases")
{ }

CPhrasesApp::~CPhrasesApp()
{
    m_listener.reset();
}

bool CPhrasesApp::InitInstance()
{
    platform::SetLogProgram("Narrel_Phrases");
    if (!m_lock.Held()) {
        qCInfo(lcPhrasesApp) << "the phrase program runs already; its window comes to the front";
        platform::Broadcast(platform::BroadcastMessage { PhrasesToFrontMessage, 0, 0 });
        return false;
    }
    SettingsRecord record;
    // Without settings the program speaks German, as the installer's defaults do.
    if (LoadSpeechWord(record) != 0)
        record.ValSpeak = settings::DefaultValSpeak;
    const uint32_t language = settings::speak::dialogLanguage.Get(record.ValSpeak) == 0 ? 0 : 1;
    platform::ui::UseToolkitLanguage(language);
    platform::ui::InstallFocusRing();

    SettingsRecord state;
    m_readStateWasOn = LoadReadState(state) == 0 && state.ValRdState == 1;

    m_window = std::make_unique<CPhraseWindow>(language);
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->Reload();
    m_listener = std::make_unique<platform::CBroadcastListener>([this](const platform::BroadcastMessage &message) {
        if (message.message == PhrasesToFrontMessage)
            QMetaObject::invokeMethod(
                m_window.get(),
                [this] {
                    m_window->showNormal();
                    m_window->raise();
                    m_window->activateWindow();
                },
                Qt::QueuedConnection);
    });
    // At the right of the screen's free area, whole with its buttons, beside
    // the configuration program and the reading's Cancel window in the middle.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        m_window->move(free.x() + std::max(0, free.width() - m_window->width() - kFrame),
            free.y() + std::max(0, (free.height() - m_window->height() - kTitleBar) / 2));
    }
    m_window->show();
    m_window->Phrases()->setFocus();
    return true;
}

int CPhrasesApp::Run()
{
    const int result = QApplication::exec();
    m_listener.reset();
    if (!m_readStateWasOn || m_window->SetReadState()) {
        // A text input page that is shown sets it again when it hears of the change.
        SettingsRecord state;
        state.ValRdState = 0;
        SaveReadState(state);
    }
    return result;
}
