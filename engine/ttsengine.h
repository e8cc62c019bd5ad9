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
 *
 * TTS_InitAPI initialises the synthesiser once per process; that initialisation
 * sets the process's LC_CTYPE locale and forks the process that renders WAV
 * files, so call TTS_InitAPI first on the main thread, before other threads
 * start. The library's audio layer asks the sound server for a short buffer
 * (about 60 ms): as the library is loaded, before the program's main runs, it
 * sets the environment variable PULSE_LATENCY_MSEC unless it is set already.
 *
 * An abort stays in force for its channel: a TTS_SynthesizeString that starts
 * on an aborted channel returns at once. Open a new channel for new speech.
 * A second TTS_StartupEngine on an API handle replaces its engine (the old one
 * is shut down with its channels).
 *
 * The environment variable NARREL_AUDIO chooses the audio output of spoken
 * channels: "auto" (default: PulseAudio or PipeWire's Pulse server, else ALSA),
 * "pulseaudio" or "alsa".
 */
#ifndef TTSENGINE_H
#define TTSENGINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Everything declared here is exported by the library, built with hidden
 * visibility otherwise. */
#pragma GCC visibility push(default)

typedef uint32_t TTS_API;
typedef uint32_t TTS_ENGINE;
typedef uint32_t TTS_CHANNEL;

/* Status values; every failure is non-zero. */
enum {
    TTS_OK = 0,
    TTS_ERR_HANDLE = 1, /* unknown, closed or foreign handle */
    TTS_ERR_ARGUMENT = 2, /* a missing pointer */
    TTS_ERR_VOICE = 3, /* voice folder or its voice.vdf missing, unreadable or naming no known voice */
    TTS_ERR_OUTPUT = 4, /* audio output or WAV file cannot be opened or written */
    TTS_ERR_INIT = 5, /* the synthesiser could not be initialised */
    TTS_ERR_ABORTED = 6 /* the synthesis was aborted */
};

/* The text of a status value for logs and messages (English, no full stop). */
static inline const char *TTS_StatusText(int32_t status)
{
    switch (status) {
    case TTS_OK:
        return "done";
    case TTS_ERR_HANDLE:
        return "unknown or closed handle";
    case TTS_ERR_ARGUMENT:
        return "missing argument";
    case TTS_ERR_VOICE:
        return "no usable voice in the voice folder";
    case TTS_ERR_OUTPUT:
        return "the audio output or the WAV file cannot be opened or written";
    case TTS_ERR_INIT:
        return "the speech synthesiser cannot be initialised";
    case TTS_ERR_ABORTED:
        return "aborted";
    default:
        return "unknown status";
    }
}

int32_t TTS_InitAPI(TTS_API *apiHandle);
/* Starts the engine of an API handle with the voice folder's "voice.vdf";
 * fails when the folder or the file is missing or unreadable. */
int32_t TTS_StartupEngine(TTS_API apiHandle, const char *voiceFolder, TTS_ENGINE *engineHandle);
/* reserved: pass 0. Fails when the audio output or the WAV file cannot be opened. */
int32_t TTS_NewFileChannel(
    TTS_API apiHandle, TTS_ENGINE *engineHandle, const char *outputName, uint32_t reserved, TTS_CHANNEL *channelHandle);
int32_t TTS_SetSpeed(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t speed); /* 20..500, 100 normal */
int32_t TTS_SetPitch(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t pitch); /* 50..200, 100 normal */
int32_t TTS_SetVolume(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t volume); /* 0..100, 100 full */
/* Returns 0 when the whole text was spoken or written, TTS_ERR_ABORTED after an abort.
 * Markup in the text never makes it fail. */
int32_t TTS_SynthesizeString(TTS_API apiHandle, TTS_CHANNEL channelHandle, const char *text);
/* Accepts a channel that was never opened (handle 0, result 0). Sets the handle to 0. */
int32_t TTS_CloseChannel(TTS_API apiHandle, TTS_CHANNEL *channelHandle);
/* Shuts down the engine of this API handle, with its channels; accepts an API handle without one. */
int32_t TTS_ShutdownEngine(TTS_API apiHandle);
int32_t TTS_Abort(TTS_API apiHandle, TTS_CHANNEL channelHandle);

/* Extension: a channel marked urgent has its next piece synthesised before the
 * waiting pieces of other channels, and a spoken channel that is not urgent
 * stops within one buffer of audio to let it speak (typed text heard at once
 * while a document is read). The interrupted channel's queued audio is dropped
 * and its synthesis goes on by itself afterwards, at the word that was being
 * heard. The two are never heard at the same time. */
int32_t TTS_SetUrgent(TTS_API apiHandle, TTS_CHANNEL channelHandle, int32_t urgent);

/* Extension: the number of worker processes that render a WAV channel's text
 * side by side: 0 (the default) for one per core this process may run on, 1 or
 * more for at most that many (never more than the cores). The file is the same
 * for any number. Takes effect at the channel's next TTS_SynthesizeString; a
 * spoken channel accepts it and is not changed by it. */
int32_t TTS_SetWavWorkers(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t workers);

/* Extension: progress of the syntheses on a spoken channel (WAV channels tell
 * nothing). The callback is given the
 * byte offset, in the text passed to TTS_SynthesizeString, of each piece (about
 * a sentence) as the piece's speech begins; it runs on the synthesising thread
 * while the synthesiser waits for it, so it must return quickly. Pass a null
 * callback to remove it. */
typedef void (*TTS_ProgressCallback)(void *context, uint32_t offset);
int32_t TTS_SetProgressCallback(
    TTS_API apiHandle, TTS_CHANNEL channelHandle, TTS_ProgressCallback callback, void *context);

/* Extension: the output of the syntheses on a channel, for a caller that
 * watches whether they still get on. The callback is given the number of
 * samples each time a chunk of audio (at most 20 ms) has been handed to the
 * channel's output: taken by the device's audio, or written to the WAV file
 * (or a genfile). While the channel waits for the synthesiser, which another
 * channel holds, it is called with 0 each time that channel's output has moved
 * (about every 250 ms), and so it is while the channel is paused by
 * TTS_Control. So a synthesis whose callback stays silent has stalled:
 * a sound server that takes no audio, a render worker that sends none. It runs
 * on the synthesising thread, must return quickly and must not call the
 * engine. Pass a null callback to remove it. */
typedef void (*TTS_OutputCallback)(void *context, uint32_t samples);
int32_t TTS_SetOutputCallback(TTS_API apiHandle, TTS_CHANNEL channelHandle, TTS_OutputCallback callback, void *context);

/* Extension: the size in bytes of the WAV file that a conversion of a text of
 * textBytes bytes with the voice of voiceFolder at speed (as TTS_SetSpeed takes
 * it) writes, estimated generously, as the file's layout is chosen; for a
 * caller that checks the free space before it begins. Needs no engine or
 * channel. TTS_ERR_VOICE when the voice folder's voice.vdf cannot be read. */
int32_t TTS_EstimateWavBytes(const char *voiceFolder, uint64_t textBytes, uint32_t speed, uint64_t *bytes);

/* Extension: the format of a WAV channel's file: 0 WAV (the default), 1 MP3,
 * 2 Ogg Vorbis, 3 Opus, 4 FLAC, 5 M4B (AAC in MP4). The file is written whole at the end of each
 * TTS_SynthesizeString, encoded on as many threads as TTS_SetWavWorkers allows,
 * and is the same for any number. TTS_ERR_ARGUMENT for an unknown format,
 * TTS_ERR_OUTPUT when the installed codec libraries cannot write it; a spoken
 * channel accepts any known format and is not changed by it. */
int32_t TTS_SetFileFormat(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t format);
/* Extension: TTS_OK when this format (as TTS_SetFileFormat numbers it) can be
 * written here, TTS_ERR_ARGUMENT for an unknown one, TTS_ERR_OUTPUT when the
 * installed codec libraries cannot write it. Needs no engine or channel. */
int32_t TTS_FileFormatWritable(uint32_t format);
/* Extension: the title and artist (UTF-8; null or empty: none) that a WAV
 * channel's compressed file is tagged with from its next TTS_SynthesizeString.
 * Chapters are set with TTS_SetChapters. */
int32_t TTS_SetFileTags(TTS_API apiHandle, TTS_CHANNEL channelHandle, const char *title, const char *artist);
/* Extension: the chapters of the text of the channel's next TTS_SynthesizeString
 * (count 0: none): offsets[i] is the byte offset in that text where chapter i
 * begins, titles[i] its title (UTF-8). A compressed file gets each chapter at
 * the time its text's audio begins: ID3v2 CHAP and CTOC frames in MP3,
 * CHAPTERnnn and CHAPTERnnnNAME comments in Ogg Vorbis, Opus and FLAC, MP4
 * chapters in M4B. The
 * offsets are sorted here; a WAV file carries no chapters and is not changed. */
int32_t TTS_SetChapters(
    TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t count, const uint32_t *offsets, const char *const *titles);
/* Extension: the text in time beside a WAV channel's file: after each
 * TTS_SynthesizeString that completed, a WebVTT file at vttPath and an LRC
 * file at lrcPath (device paths; null or empty: none), each with one cue per
 * piece (about a sentence) from where its audio begins to where it ends, in
 * UTF-8, written under a temporary name and renamed over an earlier file.
 * Pieces synthesised outside the render workers (no render server) get none. */
int32_t TTS_SetSubtitles(TTS_API apiHandle, TTS_CHANNEL channelHandle, const char *vttPath, const char *lrcPath);
/* Extension: steering the reading on a spoken channel while
 * TTS_SynthesizeString runs there (a WAV channel accepts it and is not changed
 * by it). Sentences and paragraphs are the pieces the engine cuts the text
 * into (about a sentence; a paragraph ends at an empty line). A jump is heard
 * within about one buffer of audio; jumps posted one after another are carried
 * out in order.
 *   TTS_CONTROL_PAUSE      the audio stops at once; the synthesis waits,
 *                          without holding the synthesiser (an urgent channel
 *                          speaks meanwhile)
 *   TTS_CONTROL_RESUME     goes on at the word that was being heard
 *   TTS_CONTROL_TOGGLE     pauses a running reading, resumes a paused one
 *   TTS_CONTROL_PREVIOUS   to the start of the sentence being heard, or of the
 *                          one before when less than a second of it was heard
 *   TTS_CONTROL_NEXT       to the next sentence (past the last: the end)
 *   TTS_CONTROL_PREVIOUS_PARAGRAPH, TTS_CONTROL_NEXT_PARAGRAPH  the same by paragraph
 *   TTS_CONTROL_RESTART    to the first sentence
 * A jump while paused moves the place and stays paused; the progress callback
 * is told of the sentence jumped to. The state stays with the channel: a
 * paused channel's next TTS_SynthesizeString begins paused.
 * TTS_SetSpeed while a reading runs is heard from the word being heard.
 * TTS_ERR_ARGUMENT for an unknown command. */
enum {
    TTS_CONTROL_PAUSE = 1,
    TTS_CONTROL_RESUME = 2,
    TTS_CONTROL_TOGGLE = 3,
    TTS_CONTROL_PREVIOUS = 4,
    TTS_CONTROL_NEXT = 5,
    TTS_CONTROL_PREVIOUS_PARAGRAPH = 6,
    TTS_CONTROL_NEXT_PARAGRAPH = 7,
    TTS_CONTROL_RESTART = 8
};
int32_t TTS_Control(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t command);
/* Extension: 1 in *paused while the channel is paused by TTS_Control, else 0. */
int32_t TTS_IsPaused(TTS_API apiHandle, TTS_CHANNEL channelHandle, int32_t *paused);

/* Extension: the words of a spoken channel as they are heard. The callback is
 * given the byte offset, in the text passed to TTS_SynthesizeString, and the
 * length in bytes of each word when its sound reaches the sound server's
 * output (the output's play-out delay is allowed for); it runs on the
 * synthesising thread, must return quickly and must not call the engine.
 * Pass a null callback to remove it. */
typedef void (*TTS_WordCallback)(void *context, uint32_t offset, uint32_t length);
int32_t TTS_SetWordCallback(TTS_API apiHandle, TTS_CHANNEL channelHandle, TTS_WordCallback callback, void *context);

/* Extension: milliseconds of silence (0..2000, more is taken as 2000) added
 * after each sentence of a spoken channel, for listeners who need more time;
 * 0 by default. Heard from the next sentence. */
int32_t TTS_SetSentencePause(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t milliseconds);

/* Extension: the voices of the text of the channel's next TTS_SynthesizeString
 * (that one only; count 0: the channel's own voice throughout). From byte
 * offset offsets[i] of that text on, the voice of the voice folder
 * voiceFolders[i] applies (the offsets are sorted here); before the first
 * offset, the channel's own. The text is cut into pieces where a voice
 * begins, and each piece is read in its voice, with that voice's
 * pronunciation dictionary and the channel's speed, pitch and volume. So one
 * synthesis serves a text in several languages: a spoken channel's steering,
 * progress and word callbacks cover the whole text and its jumps cross from
 * one voice to the next; a WAV channel's file (in every format) holds every
 * voice. A voice folder whose voice.vdf is missing, unreadable or names no
 * voice the synthesiser knows is not used: its runs are read in the
 * channel's own voice, and the result is TTS_ERR_VOICE (the other runs are
 * set). results, when not null, receives count statuses, TTS_OK or
 * TTS_ERR_VOICE for each run. */
int32_t TTS_SetVoiceRuns(TTS_API apiHandle, TTS_CHANNEL channelHandle, uint32_t count, const uint32_t *offsets,
    const char *const *voiceFolders, int32_t *results);

/* Extension: the sentences and paragraphs of a text as TTS_Control steps
 * through them, for a caller that counts them ("sentence 12 of 140"): the
 * pieces TTS_SynthesizeString cuts the text into (recordings, pauses and other
 * markup are none), counted on the text as written, before voice runs and
 * the user's pronunciation dictionary apply. offsets[i] receives the byte
 * offset of piece i's first character that is not blank (the offset the
 * progress callback is given for it), paragraphs[i] 1 when a paragraph
 * begins there, else 0; either may be null when not wanted. At most capacity
 * entries are written; *count receives the number of pieces, also when it is
 * larger (ask again with that capacity). Needs no engine or channel.
 * TTS_ERR_ARGUMENT for a missing text or count. */
int32_t TTS_SentenceStarts(
    const char *text, uint32_t *offsets, uint8_t *paragraphs, uint32_t capacity, uint32_t *count);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
