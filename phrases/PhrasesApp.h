// CPhrasesApp: the start-up of Narrel_Phrases. InitInstance reads the dialog
// language, takes the program's single-instance lock (a second start brings
// the running window to the front instead), loads the phrase store and shows
// the window; Run ends with the window. While the program runs the speech
// service takes text from the clipboard channel (ValRdState 1); at the end
// ValRdState is set back to 0 when it was 0 before or was set by a phrase
// (the configuration program cleared it meanwhile), and the text input page,
// if it is shown, sets it again. GUI thread; needs a QApplication.
#pragma once

#include "InstanceLock.h"
#include "PhraseWindow.h"

#include <memory>

namespace platform {
class CBroadcastListener;
}

class CPhrasesApp
{
public:
    CPhrasesApp();
    ~CPhrasesApp();
    // False when the program should end at once (another instance runs).
    bool InitInstance();
    int Run();

    CPhraseWindow *Window() const { return m_window.get(); }

private:
    platform::CInstanceLock m_lock;
    std::unique_ptr<CPhraseWindow> m_window;
    std::unique_ptr<platform::CBroadcastListener> m_listener;
    bool m_readStateWasOn = false;
};

// The broadcast that asks a running phrase program to come to the front.
inline constexpr uint32_t PhrasesToFrontMessage = 0x8000 + 0x4E50;
