/* ttsengine: the speech engine library of the suite.
 *
 * Handles: an API handle from TTS_InitAPI owns at most one started engine; a
 * channel belongs to an engine and either speaks through the device's audio
 * (empty output name) or writes a WAV file (the output name). Handles are never
 * reused; an operation on a closed or unknown handle does nothing and returns
 * non-zero. Every result is 0 on success.
 *
 * Texts are terminated 8-bit texts in the device's ANSI code page and may carry
 * the suite's markup (play, genfile, break). Paths are device paths in the same
 * code page.
 *
 * Threads: any thread may call; the library serialises its use of the
 * synthesiser. TTS_Abort may be called from another thread while
 * TTS_SynthesizeString runs on a channel: that call then returns early. When
 * TTS_SynthesizeString returns on a WAV channel, the file is complete.
 */
#ifndef TTSENGINE_H
#define TTSENGINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t TTS_API;
typedef uint32_t TTS_ENGINE;
typedef uint32_t TTS_CHANNEL;

int32_t TTS_InitAPI(TTS_API *apiHandle);
/* Starts the engine of an API handle with the voice folder's "voice.vdf";
 * fails when the folder or the file is missing or unreadable. */
int32_t TTS_StartupEngine(TTS_API apiHandle, const char *voiceFolder, TTS_ENGINE *engineHandle);
/* reserved: pass 0. Fails when the audio output or the WAV file cannot be opened. */
int32_t TTS_NewFileChannel(TTS_API apiHandle, TTS_ENGINE *engineHandle, const char *outputName, uint32_t reserved,
                           TTS_CHANNEL *channelHandle);
int32_t TTS_SetSpeed(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t speed);   /* 20..500, 100 normal */
int32_t TTS_SetPitch(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t pitch);   /* 50..200, 100 normal */
int32_t TTS_SetVolume(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t volume); /* 0..100, 100 full */
int32_t TTS_SynthesizeString(TTS_API apiHandle, TTS_CHANNEL channelHandle, const char *text);
/* Accepts a channel that was never opened. Sets the handle to 0. */
int32_t TTS_CloseChannel(TTS_API apiHandle, TTS_CHANNEL *channelHandle);
/* Shuts down the engine of this API handle, with its channels; accepts an API handle without one. */
int32_t TTS_ShutdownEngine(TTS_API apiHandle);
int32_t TTS_Abort(TTS_API apiHandle, TTS_CHANNEL channelHandle);

/* Extension: a channel marked urgent has its next piece synthesised before the
 * waiting pieces of other channels (typed text heard at a document's next
 * sentence boundary). */
int32_t TTS_SetUrgent(TTS_API apiHandle, TTS_CHANNEL channelHandle, int32_t urgent);

#ifdef __cplusplus
}
#endif

#endif
