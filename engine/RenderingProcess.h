// The rendering process: one per rendering, forked by the render server. It
// selects the voice and the settings and forks a worker for each group of
// pieces (PieceRenderer.h).
#pragma once

#include "RenderProtocol.h"

namespace engine {

// Runs in the freshly forked rendering process until its socket closes, then
// ends the process.
[[noreturn]] void RunRenderingProcess(int socket, const RenderingRequest &request, int sampleRate);

} // namespace engine
