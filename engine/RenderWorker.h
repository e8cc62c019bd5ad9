// The worker process of a rendering: synthesises one group of pieces from the
// state it inherited and sends their audio to the parent (PieceRenderer.h).
#pragma once

#include <espeak-ng/speak_lib.h>

namespace engine {

// The synthesiser's callback in the render server and every process forked
// from it; it hands the samples to the worker that called espeak_Synth.
int RenderWorkerCallback(short *wav, int count, espeak_EVENT *events);

// Runs in a freshly forked worker: reads its group from groupSocket, renders
// it and ends the process. rendering: the rendering process's socket, on which
// the worker tells the parent that its group is rendered. stretch: the time
// stretch of slow speech (1: none).
[[noreturn]] void RunRenderWorker(int groupSocket, int rendering, double stretch, int sampleRate);

} // namespace engine
