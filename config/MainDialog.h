// CMainDialog: the one window of the configuration program (template 102,
// caption "  Narrel"): an OK button at the top, the page tabs and the page
// shown under them. OK (the button, the title bar's close button or Enter)
// ends it with IDOK; Escape ends it with IDCANCEL, which the window's
// accessible description tells. A key that was pressed in another window
// does nothing here when it is released.
// The record and the language texts are the start-up routine's; the dialog
// only holds references to them. GUI thread only.
#pragma once

#include "Dialog.h"
#include "LanguageTexts.h"
#include "SettingsRecordFwd.h"

class CPageTabCtrl;
class QPushButton;

class CMainDialog : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 102;

    CMainDialog(SettingsRecord &record, CLanguageTexts &texts);
    ~CMainDialog() override;

    CPageTabCtrl *TabCtrl() const { return m_tabs; }
    QPushButton *OkButton() const { return m_ok; }

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent *event) override;

private:
    SettingsRecord &m_record;
    CLanguageTexts &m_texts;
    CPageTabCtrl *m_tabs = nullptr;
    QPushButton *m_ok = nullptr;
};
