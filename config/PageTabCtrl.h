// CPageTabCtrl: the row of seven tabs of the main dialog and the one page that
// is shown under it. A page exists only while its tab is chosen: choosing
// another tab destroys it and builds the new page from the shared record.
// While the "Input" page exists ValRdState 1 is in the store, so the speech
// service reads that page's clipboard texts; leaving it writes 0.
// A tab chosen by keyboard on the row is announced as the focused tab; a tab
// chosen from elsewhere (Ctrl+Tab in a page) puts the focus on the new page's
// first control, which a screen reader announces with the page's name.
// GUI thread only.
#pragma once

#include "Dialog.h"
#include "LanguageTexts.h"
#include "SettingsRecordFwd.h"

#include <QTabBar>

class CPageTabCtrl : public QTabBar
{
    Q_OBJECT
public:
    static constexpr int kControlId = 999;

    // The tab control of dialog; pages become children of that dialog.
    CPageTabCtrl(SettingsRecord &record, CLanguageTexts &texts, platform::ui::CDialog &dialog);
    ~CPageTabCtrl() override;

    // Inserts the seven tabs with their captions in the start-up language.
    void InsertTabs();
    // Shows the page of the chosen tab; initial: the first call, which always opens "Input".
    void ShowSelectedPage(bool initial);

    platform::ui::CDialog *CurrentPage() const { return m_page; }
    int CurrentTemplateId() const { return m_templateId; }
    int CurrentIndex() const { return m_index; }

    // Where pages go, in the dialog's client coordinates: the area below the tabs.
    QRect DisplayArea() const;

private:
    void DestroyPage();
    // Tells assistive technology that the focus is on the current tab.
    void AnnounceCurrentTab();
    // Puts the focus on the page's first control unless it is in the page already.
    void FocusPage();

    platform::ui::CDialog *m_page = nullptr;
    int m_templateId = 0;
    int m_index = -1;
    SettingsRecord &m_record;
    CLanguageTexts &m_texts;
    platform::ui::CDialog &m_dialog;
};
