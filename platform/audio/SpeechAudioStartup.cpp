// Start-up of the audio of a program that speaks: run as the program, or the
// speech library that it links, is loaded, before main and so before any
// thread but the first exists.
//
// pcaudiolib opens its streams with the sound server's default buffer of about
// two seconds, which an abort would have to throw away and an urgent text would
// have to wait for. libpulse takes a shorter wish from its environment, read
// as each stream connects; a value of the user's stays.
#include <cstdlib>

namespace {

// Playback latency asked of a PulseAudio server.
constexpr const char *kPulseLatencyMs = "60";

__attribute__((constructor)) void AskShortAudioBuffer()
{
    ::setenv("PULSE_LATENCY_MSEC", kPulseLatencyMs, 0);
}

} // namespace
