// CClipboardReader: speaks the text that the configuration program's text
// input page hands over on the clipboard channel, while ValRdState is not 0.
// The text is spoken unchanged (its markup reaches the engine). The reader has
// its own engine handles, so a document job never shuts down its engine and a
// Cancel never aborts it; its channel is urgent, so typed text is heard at the
// next sentence boundary of a document being read.
#pragma once

#include "ClipboardText.h"
#include "ServiceState.h"
#include "Thread.h"

class CClipboardReader : public CThread
{
public:
    static constexpr size_t TextBufferSize = 4096;

    explicit CClipboardReader(CServiceState &state)
        : m_state(state)
    { }
    // The endless loop: Start() and then Pass() forever.
    uint32_t Run(ThreadStartRecord *record) override;

    // Start of the thread: the API handle, the empty text buffer, the clipboard
    // emptied once. False when the engine's API cannot be had.
    bool Begin();
    // One pass of the loop, with its wait at the end.
    void Pass();

    bool EngineStarted() const { return m_engineStarted; }

private:
    CServiceState &m_state;
    CClipboardText m_clipboard;
    TTS_API m_api = 0;
    TTS_ENGINE m_engine = 0;
    bool m_engineStarted = false;
    uint32_t m_lastLanguage = 99;
    std::string m_text;
};
