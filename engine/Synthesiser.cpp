// The process's one espeak-ng; see Synthesiser.h.
#include "Synthesiser.h"

#include "EngineLog.h"
#include "PieceRenderer.h"
#include "RenderServer.h"
#include "VoiceData.h"

#include <espeak-ng/speak_lib.h>

#include <cstdlib>

namespace engine {

CSynthesiser &CSynthesiser::Instance()
{
    static CSynthesiser synthesiser;
    return synthesiser;
}

bool CSynthesiser::Initialise()
{
    std::call_once(m_initOnce, [this] { InitialiseOnce(); });
    return m_sampleRate > 0;
}

void CSynthesiser::InitialiseOnce()
{
    // Forked before this process touches espeak-ng: see PieceRenderer.h.
    m_renderServer = CRenderServer::Start(kBufferMs);
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kBufferMs, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        qCDebug(lcEngine) << "espeak-ng cannot be initialised";
        m_sampleRate = -1;
        return;
    }
    espeak_SetSynthCallback([](short *wav, int count, espeak_EVENT *events) {
        CPieceListener *listener = Instance().m_active;
        if (!listener || listener->Stopped())
            return 1;
        for (const espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e)
            if (e->type == espeakEVENT_WORD && e->text_position > 0)
                listener->WordBegins(static_cast<size_t>(e->text_position - 1));
        const bool any = wav && count > 0;
        return listener->Buffer(any ? wav : nullptr, any ? static_cast<size_t>(count) : 0) ? 0 : 1;
    });
    m_sampleRate = rate;
}

bool CSynthesiser::SelectVoice(const VoiceData &voice)
{
    const std::string name = voice.SelectName();
    if (m_loadedVoice == name)
        return true;
    m_loadedVoice.clear();
    if (espeak_SetVoiceByName(name.c_str()) != EE_OK) {
        qCDebug(lcEngine) << "espeak-ng has no voice" << name.c_str();
        return false;
    }
    m_loadedVoice = name;
    return true;
}

void CSynthesiser::SetProsody(int rate, int pitch)
{
    espeak_SetParameter(espeakRATE, rate, 0);
    espeak_SetParameter(espeakPITCH, pitch, 0);
}

void CSynthesiser::Synthesise(std::string_view utf8, CPieceListener &listener)
{
    // Without espeakSSML nothing in the text can reach the synthesiser's own
    // markup; its phoneme input [[...]] is reached only by the user's
    // pronunciation dictionary, which breaks up any "[[" of the text itself
    // (CPronunciation::Apply).
    const std::string terminated(utf8);
    m_active = &listener;
    espeak_Synth(terminated.c_str(), terminated.size() + 1, 0, POS_CHARACTER, 0,
        espeakCHARS_UTF8 | espeakPHONEMES | espeakENDPAUSE, nullptr, nullptr);
    m_active = nullptr;
}

void CSynthesiser::Observe(uint32_t channel, size_t samples)
{
    std::shared_ptr<const AudioObserver> observer;
    {
        std::lock_guard lock(m_observerMutex);
        observer = m_observer;
    }
    if (observer)
        (*observer)(channel, samples);
}

void CSynthesiser::SetObserver(AudioObserver observer)
{
    std::lock_guard lock(m_observerMutex);
    m_observer = observer ? std::make_shared<const AudioObserver>(std::move(observer)) : nullptr;
}

void SetAudioObserver(AudioObserver observer)
{
    CSynthesiser::Instance().SetObserver(std::move(observer));
}

} // namespace engine
