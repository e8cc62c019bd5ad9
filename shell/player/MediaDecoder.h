// CMediaDecoder: the audio of a file libsndfile cannot read (an M4B audiobook:
// AAC in MP4), decoded with libavformat and libavcodec into the same mono
// 16-bit samples CWavPlayback hands to the audio output, at the file's own
// rate. The file is read through a descriptor the caller opened (a regular
// file of the device), never by name.
//
// One thread at a time; a decoder is not shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CMediaDecoder
{
public:
    ~CMediaDecoder();
    CMediaDecoder(const CMediaDecoder &) = delete;
    CMediaDecoder &operator=(const CMediaDecoder &) = delete;

    // Takes `fd` (closed with the decoder, also on failure). Null when the
    // file holds no audio stream these libraries decode.
    static std::unique_ptr<CMediaDecoder> Open(int fd);

    int SampleRate() const;
    // The length in frames as the container states it (0 when it states none).
    int64_t Frames() const;
    // Up to `count` mono frames into `out`; 0 at the end of the stream or on a
    // decoding error that ends it.
    size_t Read(int16_t *out, size_t count);

private:
    struct State;
    explicit CMediaDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
