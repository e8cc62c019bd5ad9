// The settings record of the shared settings store, for headers that only hold a reference.
#pragma once

struct SettingsRecord;
