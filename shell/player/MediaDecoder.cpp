// Decoding a compressed audio file with libavformat and libavcodec; see MediaDecoder.h.
#include "MediaDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcDecoder, "narrel.player")

constexpr int kIoBufferBytes = 64 * 1024;

int ReadPacket(void *opaque, uint8_t *buffer, int size)
{
    const ssize_t got = ::read(*static_cast<int *>(opaque), buffer, static_cast<size_t>(size));
    if (got < 0)
        return AVERROR(errno);
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t Seek(void *opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int *>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st
        {
        };
        return ::fstat(fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// One sample of any of libavutil's sample formats as a value in -1..1.
double SampleAt(const AVFrame &frame, int channel, int index, int channels)
{
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const uint8_t *plane = frame.extended_data[planar ? channel : 0];
    const int at = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        return (plane[at] - 128) / 128.0;
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const int16_t *>(plane)[at] / 32768.0;
    case AV_SAMPLE_FMT_S32:
        return reinterpret_cast<const int32_t *>(plane)[at] / 2147483648.0;
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float *>(plane)[at];
    case AV_SAMPLE_FMT_DBL:
        return reinterpret_cast<const double *>(plane)[at];
    default:
        return 0;
    }
}

} // namespace

struct CMediaDecoder::State
{
    int fd = -1;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int stream = -1;
    int64_t frames = 0;
    bool flushed = false; // the decoder was told the stream ended
    bool ended = false;
    std::vector<int16_t> pending; // decoded, not yet read
    size_t pendingAt = 0;

    ~State()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0)
            ::close(fd);
    }

    // The next decoded frame into `pending`; false at the end.
    bool DecodeMore()
    {
        while (!ended) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                const int channels = std::max(1, frame->ch_layout.nb_channels);
                pending.resize(static_cast<size_t>(frame->nb_samples));
                for (int i = 0; i < frame->nb_samples; ++i) {
                    double sum = 0;
                    for (int c = 0; c < channels; ++c)
                        sum += SampleAt(*frame, c, i, channels);
                    const double v = std::clamp(sum / channels, -1.0, 1.0);
                    pending[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * 32767));
                }
                pendingAt = 0;
                av_frame_unref(frame);
                if (!pending.empty())
                    return true;
                continue;
            }
            if (received == AVERROR_EOF || (received != AVERROR(EAGAIN))) {
                ended = true;
                break;
            }
            if (flushed) {
                ended = true;
                break;
            }
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                avcodec_send_packet(codec, nullptr);
                flushed = true;
                continue;
            }
            if (packet->stream_index == stream && avcodec_send_packet(codec, packet) < 0)
                qCDebug(lcDecoder) << "a packet of the file cannot be decoded; it is skipped";
            av_packet_unref(packet);
        }
        return false;
    }
};

CMediaDecoder::CMediaDecoder(std::unique_ptr<State> state)
    : m_state(std::move(state))
{ }

CMediaDecoder::~CMediaDecoder() = default;

std::unique_ptr<CMediaDecoder> CMediaDecoder::Open(int fd)
{
    auto s = std::make_unique<State>();
    s->fd = fd;
    auto *buffer = static_cast<uint8_t *>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return nullptr;
    s->io = avio_alloc_context(buffer, kIoBufferBytes, 0, &s->fd, ReadPacket, nullptr, Seek);
    if (!s->io) {
        av_free(buffer);
        return nullptr;
    }
    s->format = avformat_alloc_context();
    if (!s->format)
        return nullptr;
    s->format->pb = s->io;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&s->format, nullptr, nullptr, nullptr) < 0) {
        // avformat_open_input frees the context on failure.
        qCDebug(lcDecoder) << "no container libavformat reads";
        return nullptr;
    }
    if (avformat_find_stream_info(s->format, nullptr) < 0)
        return nullptr;
    const AVCodec *decoder = nullptr;
    s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (s->stream < 0 || !decoder) {
        qCDebug(lcDecoder) << "no audio stream that can be decoded";
        return nullptr;
    }
    const AVStream *stream = s->format->streams[s->stream];
    s->codec = avcodec_alloc_context3(decoder);
    if (!s->codec || avcodec_parameters_to_context(s->codec, stream->codecpar) < 0
        || avcodec_open2(s->codec, decoder, nullptr) < 0 || s->codec->sample_rate < 1)
        return nullptr;
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->packet || !s->frame)
        return nullptr;
    if (stream->duration > 0)
        s->frames = av_rescale_q(stream->duration, stream->time_base, AVRational { 1, s->codec->sample_rate });
    else if (s->format->duration > 0)
        s->frames = av_rescale(s->format->duration, s->codec->sample_rate, AV_TIME_BASE);
    return std::unique_ptr<CMediaDecoder>(new CMediaDecoder(std::move(s)));
}

int CMediaDecoder::SampleRate() const
{
    return m_state->codec->sample_rate;
}

int64_t CMediaDecoder::Frames() const
{
    return m_state->frames;
}

size_t CMediaDecoder::Read(int16_t *out, size_t count)
{
    State &s = *m_state;
    size_t done = 0;
    while (done < count) {
        if (s.pendingAt >= s.pending.size() && !s.DecodeMore())
            break;
        const size_t n = std::min(count - done, s.pending.size() - s.pendingAt);
        std::copy_n(s.pending.data() + s.pendingAt, n, out + done);
        s.pendingAt += n;
        done += n;
    }
    return done;
}
