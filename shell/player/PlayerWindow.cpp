// The media player's window and program flow; see PlayerWindow.h.
#include "PlayerWindow.h"

#include "MessageHelpers.h"
#include "SettingsStore.h"
#include "ui/DialogBuilder.h"
#include "ui/ToolkitLanguage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The player's stream as the sound server lists it.
constexpr const char *kStreamDescription = "Narrel media player";
// Opens the file and the sound output, then plays on a second thread while a local event loop
// keeps the window alive. The playing thread touches no widget: it posts OnPlayed to the GUI
// thread when Play returns, and a timer polls the playback's position for the progress bar. The
// Stop button and closing the frame only ask the playback to stop, so every normal ending goes
// through OnPlayed, which joins the thread, closes the window and ends the loop.
constexpr int kProgressSteps = 1000;
constexpr int kProgressIntervalMs = 100;

// The Stop button's height in dialog units: a finger-sized button, as the pages' keys.
constexpr int kStopButtonHeight = 16;

constexpr char16_t kCaptionGerman[] = u"Wiedergabe";
constexpr char16_t kCaptionEnglish[] = u"Player";
constexpr char16_t kNoFileGerman[] = u"Es wurde keine Datei zum Abspielen angegeben.";
constexpr char16_t kNoFileEnglish[] = u"No file to play was given.";
constexpr char16_t kMissingGerman[] = u"Die Datei wurde nicht gefunden:\n";
constexpr char16_t kMissingEnglish[] = u"The file was not found:\n";
constexpr char16_t kUnreadableGerman[] = u"Die Datei kann nicht abgespielt werden:\n";
constexpr char16_t kUnreadableEnglish[] = u"The file cannot be played:\n";
constexpr char16_t kNoOutputGerman[] = u"Die Tonausgabe kann nicht geöffnet werden.";
constexpr char16_t kNoOutputEnglish[] = u"The sound output cannot be opened.";

// What assistive technology reads for the window's controls, in the dialog language.
struct PlayerNames
{
    const char16_t *window; // followed by the file name
    const char16_t *fileName; // followed by the file name
    const char16_t *progress;
    const char16_t *stop;
};
constexpr PlayerNames kNamesGerman
    = { u"Wiedergabe: ", u"Datei: ", u"Fortschritt der Wiedergabe", u"Wiedergabe stoppen" };
constexpr PlayerNames kNamesEnglish = { u"Playing: ", u"File: ", u"Playback progress", u"Stop playing" };

platform::WString ToWide(const QString &text)
{
    // QString holds UTF-16, so its units can be taken over unchanged; passing the size spares a
    // search for the terminator.
    return platform::WString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size()));
}

QString ToQString(platform::WStringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The last component of a device path.
platform::WString FileNameOf(platform::WStringView path)
{
    // Accepts both kinds of slash: \Data\FIRST.WAV gives FIRST.WAV, a path without a slash is
    // returned whole, and one ending in a slash gives an empty name.
    const size_t slash = path.find_last_of(u"\\/");
    return platform::WString(slash == platform::WStringView::npos ? path : path.substr(slash + 1));
}

// The dialog language of the suite's settings; German when they cannot be read.
uint32_t DialogLanguage()
{
    SettingsRecord record {};
    if (LoadSpeechWord(record) != 0)
        return 0;
    return settings::speak::dialogLanguage.Get(record.ValSpeak);
}

} // namespace

CPlayerWindow::CPlayerWindow(
    const QString &fileName, uint32_t dialogLanguage, CWavPlayback &playback, platform::CSampleSink &output)
    : m_playback(playback)
    , m_output(output)
{
    setWindowTitle(fileName);
    // The suite's template font at the dialog scale, as every other window of the suite.
    const platform::ui::CDialogBuilder units;
    setFont(units.Font(platform::ui::DialogTemplate {}));
    const PlayerNames &names = dialogLanguage == 0 ? kNamesGerman : kNamesEnglish;
    setAccessibleName(QString::fromUtf16(names.window) + fileName);
    auto *layout = new QVBoxLayout(this);
    m_name = new QLabel(fileName, this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAccessibleName(QString::fromUtf16(names.fileName) + fileName);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, kProgressSteps);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QString::fromUtf16(names.progress));
    m_stop = new QPushButton(dialogLanguage == 0 ? QStringLiteral("Stopp") : QStringLiteral("Stop"), this);
    m_stop->setAccessibleName(QString::fromUtf16(names.stop));
    m_stop->setMinimumHeight(units.ToPixels(QSize(0, kStopButtonHeight)).height());
    layout->addWidget(m_name);
    layout->addWidget(m_progress);
    layout->addWidget(m_stop);
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 20);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_playback.Stop(); });
    m_timer = new QTimer(this);
    m_timer->setInterval(kProgressIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &CPlayerWindow::UpdateProgress);
}

CPlayerWindow::~CPlayerWindow()
{
    // Stop must come before the join, which would otherwise block until the file has played to its
    // end. The thread uses this object, so it has to be over before the members go.
    m_playback.Stop();
    if (m_thread.joinable())
        m_thread.join();
}

void CPlayerWindow::Start()
{
    m_timer->start();
    m_thread = std::thread([this] {
        m_playback.Play(m_output);
        // Queued, so OnPlayed runs on the GUI thread, where the widgets may be used and the
        // playing thread can be joined.
        QMetaObject::invokeMethod(this, &CPlayerWindow::OnPlayed, Qt::QueuedConnection);
    });
}

void CPlayerWindow::UpdateProgress()
{
    const int64_t frames = m_playback.Frames();
    const int64_t position = m_playback.Position();
    // Multiplies before dividing, in 64 bits: frame 22050 of 88200 gives 250 of 1000 steps. The
    // minimum keeps the bar in range if more frames were read than the file announced, and a file
    // of no frames shows 0.
    m_progress->setValue(
        frames > 0 ? static_cast<int>(std::min<int64_t>(position, frames) * kProgressSteps / frames) : 0);
}

void CPlayerWindow::OnPlayed()
{
    // The wait is short, since posting this call was the last thing the thread did.
    if (m_thread.joinable())
        m_thread.join();
    m_timer->stop();
    UpdateProgress();
    // Must be set before close(), because closeEvent refuses to close while it is false.
    m_finished = true;
    close();
    emit Played();
}

void CPlayerWindow::reject()
{
    m_playback.Stop();
}

void CPlayerWindow::closeEvent(QCloseEvent *event)
{
    if (!m_finished) {
        // Closed from the frame: stop, and close once the playing thread has ended.
        m_playback.Stop();
        event->ignore();
        return;
    }
    event->accept();
}

int RunPlayer(const QStringList &arguments)
{
    const uint32_t language = DialogLanguage();
    const char16_t *caption = language == 0 ? kCaptionGerman : kCaptionEnglish;
    // The toolkit's texts, and the language a screen reader is told, follow the dialog language.
    platform::ui::UseToolkitLanguage(language == 0 ? 0 : 1);
    if (arguments.size() < 2 || arguments.at(1).isEmpty()) {
        ShowMessage(language, kNoFileGerman, kNoFileEnglish, caption);
        return 1;
    }
    const platform::WString path = PlayerPathOfArgument(ToWide(arguments.at(1)));
    CWavPlayback playback;
    switch (playback.Open(path)) {
    case CWavPlayback::OpenResult::Ok:
        break;
    case CWavPlayback::OpenResult::Missing:
        ShowMessage(language, kMissingGerman + path, kMissingEnglish + path, caption);
        return 1;
    case CWavPlayback::OpenResult::Unreadable:
        ShowMessage(language, kUnreadableGerman + path, kUnreadableEnglish + path, caption);
        return 1;
    }
    const auto output = platform::CAudioDevice::Open(playback.SampleRate(), kStreamDescription);
    if (!output) {
        ShowMessage(language, kNoOutputGerman, kNoOutputEnglish, caption);
        return 2;
    }
    CPlayerWindow window(ToQString(FileNameOf(path)), language, playback, *output);
    window.show();
    QEventLoop loop;
    QObject::connect(&window, &CPlayerWindow::Played, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    window.Start();
    loop.exec();
    return 0;
}
