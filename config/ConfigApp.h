// CConfigApp: the configuration program's start-up routine. InitInstance loads
// the settings, runs the main dialog and writes the settings back after OK;
// it returns false, so the program ends when it returns. GUI thread; needs a
// QApplication.
#pragma once

#include "LanguageTexts.h"

#include <QIcon>

class CConfigApp
{
public:
    CConfigApp();
    bool InitInstance();

    const QIcon &Icon() const { return m_icon; }

private:
    QIcon m_icon;
    CLanguageTexts m_texts;
};
