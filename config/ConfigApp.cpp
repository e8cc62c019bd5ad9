// Start-up and end of the configuration program.
#include "ConfigApp.h"

#include "ConfigPage.h"
#include "MainDialog.h"
#include "MessageHelpers.h"
#include "SettingsStore.h"
#include "ToolkitLanguage.h"

#include "Broadcast.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

#include <unistd.h>

namespace {

// Broadcasts "keys pressed" for the key presses of this program, at most
// once per period: the first press at once, a press in the period after it
// when the period ends, so the last one is never more than a period old.
class CKeyBroadcast : public QObject
{
public:
    static constexpr int PeriodMs = 500;

    CKeyBroadcast()
    {
        m_pending.setSingleShot(true);
        QObject::connect(&m_pending, &QTimer::timeout, this, [this] { Send(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only the user's keys; a key reaches each widget it propagates
        // through, which the period absorbs. While a screen reader listens to
        // the keyboard, the toolkit hands each key to it first and then posts
        // a copy to the widget: that copy is not spontaneous, but it keeps the
        // key's scan code, which a key the program makes itself has not.
        if (event->type() != QEvent::KeyPress)
            return false;
        if (!event->spontaneous() && static_cast<QKeyEvent *>(event)->nativeScanCode() == 0)
            return false;
        if (!m_sent.isValid() || m_sent.elapsed() >= PeriodMs)
            Send();
        else if (!m_pending.isActive())
            m_pending.start(static_cast<int>(PeriodMs - m_sent.elapsed()));
        return false;
    }

private:
    void Send()
    {
        m_pending.stop();
        m_sent.start();
        platform::Broadcast({ platform::KeysPressedMessage, 0, static_cast<int64_t>(::getpid()) });
    }

    QElapsedTimer m_sent;
    QTimer m_pending;
};

} // namespace

// Runs one program session: the settings are loaded into a single record, the main dialog edits
// that record in place, and only OK writes it back. The constructor has to run before
// InitInstance, because the icon and the dialog templates come from the resources it registers.
// ValRdState is set to 0 and saved before and after the dialog, whichever way the dialog ends.
CConfigApp::CConfigApp()
{
    config::InitResources();
}

bool CConfigApp::InitInstance()
{
    m_icon = QIcon(QStringLiteral(":/config/icons/129.png"));
    QApplication::setWindowIcon(m_icon);

    SettingsRecord record {};
    SettingsProblem problem;
    const bool loaded = LoadSettings(record, &problem) == 0 && LoadDataRoot(record, &problem) == 0;
    // A failed load stores nothing: the dialog language of the message is
    // that of ValSpeak when at least the speech values can be read.
    if (!loaded)
        LoadSpeechWord(record);
    // The toolkit's own texts (scroll arrows, standard buttons) in the dialog language too.
    platform::ui::UseToolkitLanguage(settings::speak::dialogLanguage.Get(record.ValSpeak));
    if (!loaded) {
        // The message names the value that failed and what was found.
        const std::u16string de
            = u"Notwendige Registry-Einträge fehlen.\n(" + DescribeSettingsProblem(problem, false) + u")";
        const std::u16string en
            = u"Necessary Registry entries are missing.\n(" + DescribeSettingsProblem(problem, true) + u")";
        ShowMessage(settings::speak::dialogLanguage.Get(record.ValSpeak), de, en, u"Narrel");
        return false;
    }
    m_texts.SetLanguage(settings::speak::dialogLanguage.Get(record.ValSpeak));

    record.ValRdState = 0;
    SaveReadState(record);
    m_keyBroadcast = std::make_unique<CKeyBroadcast>();
    qApp->installEventFilter(m_keyBroadcast.get());
    {
        CMainDialog dialog(record, m_texts);
        if (dialog.DoModal() == platform::ui::CDialog::IDOK && SaveSettings(record) != 0) {
            // The record's language, which the general page may have changed.
            ShowMessage(settings::speak::dialogLanguage.Get(record.ValSpeak),
                u"Änderungen können nicht gespeichert werden.", u"Changes cannot be stored.", u"Narrel");
        }
        record.ValRdState = 0;
        SaveReadState(record);
    }
    return false;
}
