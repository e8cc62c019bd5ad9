#include "ServiceState.h"

#include "Registry.h"

namespace {

// ValWavWorkers of the product key: the worker processes of a WAV conversion
// (1 or more: at most that many); 0 when missing or not a 4-byte number.
uint32_t WavWorkersSetting()
{
    uint32_t workers = 0;
    platform::RegQueryDword(settings::ProductKey, u"ValWavWorkers", workers);
    return workers;
}

} // namespace

std::string VoicePath(const std::string &voiceRoot, uint32_t languageWord, bool maleVoice)
{
    static const char *const folders[] = { "GER_W\\", "ENG_W\\", "FRA_W\\", "SPA_W\\", "ITA_W\\" };
    uint32_t number = settings::usedLang::languageNumber.Get(languageWord);
    if (number == 1 && maleVoice)
        return voiceRoot + "GER_M\\";
    if (number >= 1 && number <= 5)
        return voiceRoot + folders[number - 1];
    return voiceRoot + folders[0];
}

void ApplySpeechSettings(TTS_API api, TTS_CHANNEL channel, uint32_t valSpeak)
{
    TTS_SetSpeed(api, channel, settings::speak::speedHalf.Get(valSpeak) * 2);
    TTS_SetPitch(api, channel, settings::speak::pitchHalf.Get(valSpeak) * 2);
    TTS_SetVolume(api, channel, settings::speak::volumeHalf.Get(valSpeak) * 2);
    // Only when set: the engine's default is all cores.
    if (const uint32_t workers = WavWorkersSetting())
        TTS_SetWavWorkers(api, channel, workers);
}
