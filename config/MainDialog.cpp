// The main dialog.
#include "MainDialog.h"

#include "ConfigPage.h"
#include "PageTabCtrl.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <set>

namespace {

// Room for the largest page (dialog units): the speech page is 134 wide, the
// reading page 146 high.
constexpr QSize kPageArea(134, 146);
// The OK row above the tabs (dialog units): a finger-sized button.
constexpr int kOkRowHeight = 16;
constexpr int kOkButtonWidth = 36;
constexpr int kMargin = 2;

// What the window tells a screen reader of its keys.
constexpr char16_t kKeysGerman[] = u"Escape schließt das Programm und verwirft die Änderungen, OK speichert sie.";
constexpr char16_t kKeysEnglish[] = u"Escape closes the program and discards the changes, OK saves them.";

// Drops the key releases (and repeats) of keys that were not pressed in this
// program: a key pressed in another window, such as the media player's Stop,
// whose window then closes, must not act here when it is let go (a button
// that has the focus here clicks on the release of Space).
class CForeignKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Each key event reaches the program's window once, before its widgets.
        if (!watched->isWindowType())
            return false;
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const quint32 code = key->nativeScanCode() ? key->nativeScanCode() : static_cast<quint32>(key->key());
        if (event->type() == QEvent::KeyPress) {
            if (!key->isAutoRepeat()) {
                m_down.insert(code);
                return false;
            }
            return !m_down.contains(code);
        }
        if (!m_down.contains(code))
            return true;
        if (!key->isAutoRepeat())
            m_down.erase(code);
        return false;
    }

private:
    std::set<quint32> m_down;
};

} // namespace

CMainDialog::CMainDialog(SettingsRecord &record, CLanguageTexts &texts)
    : CDialog(config::DialogPrefix(), kTemplateId, nullptr)
    , m_record(record)
    , m_texts(texts)
{ }

CMainDialog::~CMainDialog()
{
    // The page goes before the tab control's record references do.
    delete m_tabs;
}

bool CMainDialog::OnInitDialog()
{
    setWindowIcon(QIcon(QStringLiteral(":/config/icons/129.png")));
    const bool english = settings::speak::dialogLanguage.Get(m_record.ValSpeak) == 1;
    setAccessibleDescription(QString::fromUtf16(english ? kKeysEnglish : kKeysGerman));
    qApp->installEventFilter(new CForeignKeyFilter(this));

    const platform::ui::CDialogBuilder &units = Builder();
    const QRect okRect = units.ToPixels(QRect(0, 0, kOkButtonWidth, kOkRowHeight));
    const int margin = units.ToPixels(QRect(0, 0, kMargin, kMargin)).width();
    const QSize page = units.ToPixels(kPageArea);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setAutoDefault(false);
    m_ok->setGeometry(page.width() - okRect.width() - margin, margin, okRect.width(), okRect.height() - 2 * margin);
    connect(m_ok, &QPushButton::clicked, this, [this] { Command(IDOK); });

    m_tabs = new CPageTabCtrl(m_record, m_texts, *this);
    m_tabs->setFont(font());
    m_tabs->InsertTabs();
    // All seven captions in one row where a smaller size of the font allows
    // it (down to 70 %); on a narrower window the row scrolls.
    // The dialog's font is sized in pixels at the dialog scale; the captions
    // keep that scale.
    QFont tabFont = font();
    const bool pixels = tabFont.pixelSize() > 0;
    const qreal full = pixels ? tabFont.pixelSize() : (tabFont.pointSizeF() > 0 ? tabFont.pointSizeF() : 8.0);
    for (qreal size = full; size >= full * 0.7 && m_tabs->sizeHint().width() > page.width(); size -= full * 0.05) {
        if (pixels)
            tabFont.setPixelSize(std::max(1, qRound(size)));
        else
            tabFont.setPointSizeF(size);
        m_tabs->setFont(tabFont);
    }
    const int tabHeight = m_tabs->sizeHint().height();
    // On a desktop the window grows until all seven captions fit (a device's
    // screen has no room to grow: there the row scrolls).
    int width = page.width();
    if (Scale() > 1) {
        width = std::max(width, m_tabs->sizeHint().width());
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            width = std::min(width, std::max(page.width(), screen->availableGeometry().width()));
        m_ok->move(width - okRect.width() - margin, margin);
    }
    m_tabs->setGeometry(0, okRect.height(), width, tabHeight);

    setFixedSize(width, okRect.height() + tabHeight + page.height());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }
    m_tabs->ShowSelectedPage(true);

    // Pages by keyboard from anywhere in the dialog, as in other tabbed dialogs.
    const struct
    {
        QKeySequence keys;
        int step;
    } switches[] = {
        { QKeySequence(Qt::CTRL | Qt::Key_Tab), 1 },
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1 },
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1 },
        { QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1 },
        { QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1 },
    };
    for (const auto &sw : switches) {
        auto *shortcut = new QShortcut(sw.keys, this);
        const int step = sw.step;
        connect(shortcut, &QShortcut::activated, this, [this, step] {
            const int count = m_tabs->count();
            if (count > 0)
                m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + count) % count);
        });
    }
    return true;
}

void CMainDialog::closeEvent(QCloseEvent *event)
{
    // The title bar's close button is the device's caption OK button.
    event->ignore();
    if (isVisible())
        Command(IDOK);
}
