// A settings store of the tests' own: LoadSettings fills the record from
// g_fakeSettings, or fails (leaving the record untouched) when told to.
#pragma once

#include "SettingsStore.h"

#include <atomic>

struct FakeSettings {
    uint32_t valSpeak = 0;
    uint32_t valUsedLang = 1;
    bool fail = false;
};

extern FakeSettings g_fakeSettings;
extern std::atomic<int> g_loadSettingsCalls;
