// The WAV layout and its estimate are constexpr in WavLayout.h, so the service
// uses them without linking the engine.
#include "WavLayout.h"
