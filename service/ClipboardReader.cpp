#include "ClipboardReader.h"

#include "DocumentLanguage.h"
#include "MessageHelpers.h"
#include "ServicePeriods.h"
#include "ServiceTexts.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcClipboardReader, "narrel.service.clipboard")

uint32_t CClipboardReader::Run(ThreadStartRecord *)
{
    Begin();
    for (;;)
        Pass();
}

bool CClipboardReader::Begin()
{
    m_text.assign(TextBufferSize, '\0');
    m_engineStarted = false;
    bool ok = TTS_InitAPI(&m_api) == 0;
    if (!ok)
        qCDebug(lcClipboardReader) << "no engine API for the clipboard reader";
    m_clipboard.PutText("", TextBufferSize);
    m_lastLanguage = 99;
    return ok;
}

void CClipboardReader::Pass()
{
    CServiceState &s = m_state;
    // The registry is read outside the shared record's lock: a write of another
    // thread that waits for the disk must not hold up a typed text.
    SettingsRecord record = s.settings.Copy();
    LoadReadState(record);
    if (record.ValRdState == 0) {
        if (m_engineStarted) {
            TTS_ShutdownEngine(m_api);
            m_engineStarted = false;
        }
        s.Pause(periods::ReaderIdle, s.clipboardChanged);
        return;
    }
    if (m_clipboard.PendingLength() == 0) {
        s.Pause(periods::ReaderPass, s.clipboardChanged);
        return;
    }
    // Take and empty in one step of the channel: a text handed over in between
    // is neither lost nor spoken twice.
    if (!m_clipboard.TakeAndEmpty(m_text.data(), TextBufferSize) || m_text[0] == '\0') {
        s.Pause(periods::ReaderPass, s.clipboardChanged);
        return;
    }

    record = s.settings.Copy();
    LoadSettings(record); // a failed load keeps the values the record held
    uint32_t language = settings::usedLang::languageNumber.Get(record.ValUsedLang);
    // A long block or sentence in another language, when the user wants it found.
    if (doclang::TypedDetectionOn()) {
        if (const std::optional<uint32_t> found = doclang::IdentifyDocument(m_text.c_str()))
            language = *found;
    }
    if (language != m_lastLanguage) {
        if (m_engineStarted) {
            TTS_ShutdownEngine(m_api);
            m_engineStarted = false;
        }
        m_lastLanguage = language;
    }
    std::string voice = VoicePath(s.voiceRoot, language, settings::speak::maleVoice.Get(record.ValSpeak));
    if (!m_engineStarted && TTS_StartupEngine(m_api, voice.c_str(), &m_engine) != 0) {
        ShowMessage(settings::speak::dialogLanguage.Get(record.ValSpeak), texts::VoiceMissingDe, texts::VoiceMissingEn,
            texts::Caption);
        s.Pause(periods::ReaderPass, s.clipboardChanged);
        return;
    }
    TTS_CHANNEL channel = 0;
    if (TTS_NewFileChannel(m_api, &m_engine, "", 0, &channel) != 0) {
        // The engine is started again for the next text.
        TTS_ShutdownEngine(m_api);
        m_engineStarted = false;
        s.Pause(periods::ReaderPass, s.clipboardChanged);
        return;
    }
    m_engineStarted = true;
    TTS_SetUrgent(m_api, channel, 1);
    ApplySpeechSettings(m_api, channel, record.ValSpeak);
    TTS_SynthesizeString(m_api, channel, " ");
    TTS_SynthesizeString(m_api, channel, m_text.c_str());
    TTS_CloseChannel(m_api, &channel);
    s.Pause(periods::ReaderPass, s.clipboardChanged);
}
