// The page tabs. The pages are listed once, in tab order, in kPages.
#include "PageTabCtrl.h"

#include "AboutPage.h"
#include "ConfigPage.h"
#include "DocumentPage.h"
#include "GeneralPage.h"
#include "PageTable.h"
#include "ReadingPage.h"
#include "SettingsStore.h"
#include "SpeechPage.h"
#include "TextInputPage.h"
#include "WavFilesPage.h"

#include <QAccessible>
#include <QToolButton>

using platform::ui::CDialog;

namespace {

using PageFactory = CDialog *(*)(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent);

// Keeps at most one page alive and swaps it when the chosen tab changes. InsertTabs fills the
// captions and connects the change signal; ShowSelectedPage then destroys the old page, writes the
// read state, builds the new page through the factory at the same index in kPages, and creates,
// places and shows it. m_index is the tab last handled, and comparing it with the bar's current
// index keeps a page from being built twice.
template <class Page> CDialog *MakePage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent)
{
    return new Page(record, texts, parent);
}

CDialog *MakeAboutPage(SettingsRecord &, CLanguageTexts &, QWidget *parent)
{
    return new CAboutPage(parent);
}

// One line per tab, in the order of config::kTabTable.
const PageFactory kPages[] = {
    MakePage<CTextInputPage>,
    CDocumentPage::Make,
    MakePage<CWavFilesPage>,
    MakePage<CGeneralPage>,
    MakePage<CReadingPage>,
    MakePage<CSpeechPage>,
    MakeAboutPage,
};
// This catches a missing or extra line but not a wrong order: a swapped pair would show a page
// under another tab's caption and template id.
static_assert(std::size(kPages) == config::kTabTable.size());

void WriteReadState(const SettingsRecord &record, uint32_t state)
{
    // The store gets the state; the shared record keeps its own field.
    SettingsRecord copy = record;
    copy.ValRdState = state;
    SaveReadState(copy);
}

} // namespace

CPageTabCtrl::CPageTabCtrl(SettingsRecord &record, CLanguageTexts &texts, CDialog &dialog)
    : QTabBar(&dialog)
    , m_record(record)
    , m_texts(texts)
    , m_dialog(dialog)
{
    setProperty("narrelControlId", kControlId);
    setExpanding(true); // tabs share the row evenly
    setUsesScrollButtons(true); // a narrow screen scrolls the row instead of cutting captions
    setElideMode(Qt::ElideNone);
    setDrawBase(true);
    // The row's scroll arrows are for the pointer; the keyboard moves along
    // the row with the arrow keys, so Tab goes from the row into the page.
    for (QToolButton *arrow : findChildren<QToolButton *>())
        arrow->setFocusPolicy(Qt::NoFocus);
}

CPageTabCtrl::~CPageTabCtrl()
{
    // The page is a child of the dialog, not of this bar, so deleting the bar would not take the
    // page along.
    DestroyPage();
}

void CPageTabCtrl::InsertTabs()
{
    for (size_t i = 0; i < config::kTabTable.size(); ++i) {
        const platform::WString caption = m_texts.CaptionText(config::kTabTable[i].captionId);
        insertTab(static_cast<int>(i), QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())));
    }
    // Connected after the loop because QTabBar selects the first tab inserted into an empty bar;
    // connected earlier, that would build a page before the initial call.
    connect(this, &QTabBar::currentChanged, this, [this] { ShowSelectedPage(false); });
}

QRect CPageTabCtrl::DisplayArea() const
{
    const QRect bar = geometry();
    // QRect::bottom() is the last row inside the bar. A bar at top 40 with height 30 has bottom
    // 69, so in a dialog 320 high the page starts at 70 and is 250 high.
    return QRect(bar.left(), bar.bottom() + 1, bar.width(), m_dialog.height() - bar.bottom() - 1);
}

void CPageTabCtrl::DestroyPage()
{
    delete m_page;
    m_page = nullptr;
}

void CPageTabCtrl::ShowSelectedPage(bool initial)
{
    int s = currentIndex();
    if (s == m_index)
        return;
    if (m_index >= 0 && m_page)
        DestroyPage();
    if (m_index == config::kInputTab)
        WriteReadState(m_record, 0);
    if (initial)
        s = config::kInputTab;
    if (s == config::kInputTab)
        WriteReadState(m_record, 1);
    if (s < 0 || s >= static_cast<int>(std::size(kPages))) {
        m_index = s;
        return;
    }
    m_page = kPages[s](m_record, m_texts, &m_dialog);
    m_templateId = config::kTabTable[static_cast<size_t>(s)].templateId;
    m_index = s;

    // Enter and Escape inside a page are the main dialog's OK and Cancel.
    connect(m_page, &CDialog::CommandReceived, &m_dialog, [this](int id) {
        if (id == CDialog::IDOK || id == CDialog::IDCANCEL)
            m_dialog.Command(id);
    });
    // Moving along the tab row by keyboard leaves the focus on the row: the
    // new page is shown without taking it. Otherwise (a page switch from
    // inside a page, whose control went with the old page, or from OK) the
    // page's first control takes it.
    const bool rowFocused = hasFocus() && !initial;
    if (rowFocused)
        m_page->setAttribute(Qt::WA_ShowWithoutActivating);
    m_page->Create();
    // The page is named by its tab, for assistive technology.
    m_page->setAccessibleName(tabText(s));
    m_page->setGeometry(DisplayArea());
    m_page->raise();
    m_page->show();
    setCurrentIndex(s);
    if (rowFocused)
        AnnounceCurrentTab();
    else if (!initial)
        FocusPage();
}

void CPageTabCtrl::FocusPage()
{
    const QWidget *focus = m_dialog.focusWidget();
    if (!m_page || (focus && m_page->isAncestorOf(focus)))
        return;
    // The first control of the page in Tab order; also on a page whose only
    // stop is not a template tab stop (the About text).
    for (QWidget *next = m_page->nextInFocusChain(); next && next != m_page; next = next->nextInFocusChain()) {
        if (m_page->isAncestorOf(next) && next->isVisibleTo(m_page) && next->isEnabled()
            && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CPageTabCtrl::AnnounceCurrentTab()
{
    // The row keeps the focus while its current tab changes; a screen reader
    // hears of the change only from a focus event of the new tab, an object
    // of its own, after everything the new page did.
    if (!QAccessible::isActive() || currentIndex() < 0)
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(currentIndex());
    QAccessible::updateAccessibility(&focus);
}
