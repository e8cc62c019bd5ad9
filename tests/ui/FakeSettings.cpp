// Test double of the settings store's LoadSettings (see FakeSettings.h).
#include "FakeSettings.h"

FakeSettings g_fakeSettings;
std::atomic<int> g_loadSettingsCalls{0};

int LoadSettings(SettingsRecord &record)
{
    ++g_loadSettingsCalls;
    if (g_fakeSettings.fail)
        return 1;
    record.ValSpeak = g_fakeSettings.valSpeak;
    record.ValUsedLang = g_fakeSettings.valUsedLang;
    record.ValWaitStart = 50;
    record.FontSize = 8;
    return 0;
}
