// Stand-in for the settings store while the registry has no implementation:
// the queue's tests hand their settings to the queue directly.
#include "SettingsStore.h"

int LoadSettings(SettingsRecord &)
{
    return 1;
}

int LoadDataRoot(SettingsRecord &)
{
    return 1;
}
