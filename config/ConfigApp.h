// CConfigApp: the configuration program's start-up routine. InitInstance loads
// the settings, runs the main dialog and writes the settings back after OK;
// it returns false, so the program ends when it returns. GUI thread; needs a
// QApplication. While it runs, key presses in its windows are broadcast, so
// the service's ask dialog does not take the keys meant for this program.
#pragma once

#include "LanguageTexts.h"

#include <QIcon>
#include <QObject>

#include <memory>

class CConfigApp
{
public:
    CConfigApp();
    bool InitInstance();

    const QIcon &Icon() const { return m_icon; }

private:
    QIcon m_icon;
    CLanguageTexts m_texts;
    // Tells the service that the user types here (see ConfigApp.cpp).
    std::unique_ptr<QObject> m_keyBroadcast;
};
