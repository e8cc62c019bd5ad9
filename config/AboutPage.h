// CAboutPage: the "About" page (template 130): product name and version, the
// same in both languages. Needs neither the record nor the language texts.
#pragma once

#include "ConfigPage.h"

class CAboutPage : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 130;
    explicit CAboutPage(QWidget *parent)
        : CDialog(config::DialogPrefix(), kTemplateId, parent)
    { }
};
