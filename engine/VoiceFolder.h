// A voice folder of the device: the folder holding a voice's "voice.vdf".
#pragma once

#include "VoiceData.h"

#include <optional>

namespace engine {

// The voice of a device folder path (ending in a separator or not); nothing
// when its voice file is missing, unreadable or not valid.
std::optional<VoiceData> ReadVoiceFolder(const char *voiceFolder);

} // namespace engine
