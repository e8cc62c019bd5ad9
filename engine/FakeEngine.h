// A deterministic stand-in for the speech engine, for unit tests of its
// callers: the library ttsengine_fake has the operations of ttsengine.h and
// keeps the same handle rules (handles never reused, stale or foreign handles
// fail, close and shutdown accept what was never opened), but produces no
// sound. It reads the voice folder's voice.vdf only for the voice's language.
// It records every call but the questions TTS_IsPaused and TTS_SentenceStarts
// with its arguments and result, and can be told
// to fail a chosen operation, to take a set time inside TTS_SynthesizeString or
// to hang there without output, which TTS_Abort (or closing the channel) cuts
// short. The output callback hears of each piece as its time has passed
// (kPieceSamples samples), the progress callback as it begins. TTS_Control
// steers a running synthesis: a pause holds it before its next piece, a jump
// ends the piece's time at once; the fake counts every piece as just begun, so
// "previous" always goes to the piece before. Its pieces end at ". ", "! ",
// "? " and every line end; a paragraph begins after an empty line; and
// TTS_SentenceStarts tells of these pieces and paragraphs. Voice runs
// (TTS_SetVoiceRuns) serve the next synthesis, whose dictionary follows them;
// a voice folder without a voice.vdf fails as in the real engine.
//
// All functions here are safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::fake {

struct Call
{
    std::string operation; // "TTS_InitAPI", "TTS_StartupEngine", ...
    uint32_t api = 0; // the apiHandle argument (TTS_InitAPI: the handle handed out)
    uint32_t handle = 0; // the engine or channel handle passed (or handed out by startup/new channel)
    std::string text; // voice folder, output name or synthesised text
    uint32_t value = 0; // speed, pitch, volume, urgent flag, WAV workers, reserved argument, TTS_CONTROL_* command
                        // or sentence pause
    int32_t result = 0;
    // TTS_SynthesizeString: the UTF-8 text as the real engine hands it to the
    // synthesiser, with the user's pronunciation dictionary of the voice's
    // language applied (PronunciationFile.h); its recordings as
    // <play file="PATH"></play>, other markup left out.
    std::string spoken;
    // TTS_SynthesizeString: the voice runs of TTS_SetVoiceRuns it was read
    // with (offset, voice folder; a folder without a voice.vdf is replaced by
    // the engine's), in order.
    std::vector<std::pair<uint32_t, std::string>> voiceRuns;
};

// Forgets all calls, handles, failures and the synthesis time.
void Reset();

std::vector<Call> Calls();
std::vector<Call> CallsOf(std::string_view operation);

// Makes every later call of the operation fail with status (non-zero) without
// effect; status 0 lets it succeed again.
void FailOperation(std::string_view operation, int32_t status = 1);

// Called with every call as it is recorded (a test stands in for the engine's
// files with it); Reset removes it.
void SetCallHook(std::function<void(const Call &)> hook);

// Time each TTS_SynthesizeString takes unless aborted (default: none).
void SetSynthesisTime(std::chrono::milliseconds time);

// The samples the output callback is told of for each piece.
inline constexpr uint32_t kPieceSamples = 441;

// While on, every TTS_SynthesizeString hangs once the first piece of its text
// has been heard, and hands out no more audio, as one does whose sound server
// or render worker stopped, until its channel is aborted or closed (it then
// fails with TTS_ERR_ABORTED) or the hang is turned off (it then goes on). A
// text without a piece (a blank) does not hang.
void HangSynthesis(bool hang);
// Blocks until a TTS_SynthesizeString hangs (or the timeout passes); true when one does.
bool WaitForHang(std::chrono::milliseconds timeout);

// Blocks until a TTS_SynthesizeString is running (or the timeout passes);
// true when one runs.
bool WaitForSynthesis(std::chrono::milliseconds timeout);

// State as the engine sees it.
size_t StartedEngines();
size_t OpenChannels();

} // namespace engine::fake
