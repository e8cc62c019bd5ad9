// Section encoders and the joining of their output; see Encoders.h.
#include "Encoders.h"

#include "EngineLog.h"

#include <FLAC/stream_encoder.h>
#include <lame/lame.h>
#include <ogg/ogg.h>
#include <opus/opus.h>
#include <samplerate.h>
#include <vorbis/vorbisenc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace engine {
namespace {

// Quality for speech.
constexpr int kMp3MeanKbps = 40; // ends near 44 kbit/s for speech: a seventh of the WAV
constexpr float kVorbisQuality = 0.3f;
constexpr int kOpusRate = 24000;
constexpr int kOpusBitrate = 24000;
constexpr int kOpusFrame = kOpusRate / 50; // 20 ms
constexpr int kOpusComplexity = 5; // speech loses nothing audible below the default 10, at half the time
constexpr unsigned kFlacLevel = 5;
// One serial number for every stream: the files do not depend on chance.
constexpr int kOggSerial = 0x4e617272;
constexpr const char *kVendor = "Narrel";

void PutLe32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void PutBe(std::string &out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The comments of a Vorbis comment header (also FLAC's and OpusTags), without framing.
std::vector<std::string> TagComments(const StreamTags &tags)
{
    std::vector<std::string> comments;
    if (!tags.title.empty())
        comments.push_back("TITLE=" + tags.title);
    if (!tags.artist.empty())
        comments.push_back("ARTIST=" + tags.artist);
    for (size_t i = 0; i < tags.chapters.size() && i < 999; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "CHAPTER%03zu", i + 1);
        comments.push_back(std::string(key) + "=" + ChapterTime(tags.chapters[i].startMs));
        comments.push_back(std::string(key) + "NAME=" + tags.chapters[i].title);
    }
    return comments;
}

// vendor length, vendor, count, (length, comment)...
std::string CommentBody(const StreamTags &tags)
{
    std::string body;
    const std::vector<std::string> comments = TagComments(tags);
    PutLe32(body, static_cast<uint32_t>(std::strlen(kVendor)));
    body += kVendor;
    PutLe32(body, static_cast<uint32_t>(comments.size()));
    for (const std::string &c : comments) {
        PutLe32(body, static_cast<uint32_t>(c.size()));
        body += c;
    }
    return body;
}

// ---- MP3 -------------------------------------------------------------------

struct Mp3Header
{
    bool valid = false;
    size_t length = 0;
    uint32_t samples = 0;
};

Mp3Header ParseMp3Header(const unsigned char *p, size_t size)
{
    static constexpr int kBitrates[2][15] = {
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 }, // MPEG-1 layer III
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 }, // MPEG-2 and 2.5 layer III
    };
    static constexpr int kRates[3][3] = { { 44100, 48000, 32000 }, { 22050, 24000, 16000 }, { 11025, 12000, 8000 } };
    Mp3Header h;
    if (size < 4 || p[0] != 0xff || (p[1] & 0xe0) != 0xe0 || ((p[1] >> 1) & 3) != 1)
        return h;
    const int versionBits = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return h;
    const bool mpeg1 = versionBits == 3;
    const int rate = kRates[mpeg1 ? 0 : versionBits == 2 ? 1 : 2][rateIndex];
    const int kbps = kBitrates[mpeg1 ? 0 : 1][bitrateIndex];
    const int padding = (p[2] >> 1) & 1;
    h.length = static_cast<size_t>((mpeg1 ? 144000 : 72000) * kbps / rate + padding);
    h.samples = mpeg1 ? 1152 : 576;
    h.valid = h.length >= 4;
    return h;
}

EncodedSection EncodeMp3(const int16_t *samples, size_t count, int sampleRate)
{
    EncodedSection out;
    out.samples = count;
    lame_global_flags *gf = lame_init();
    if (!gf)
        return out;
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags *)> guard(gf, lame_close);
    lame_set_in_samplerate(gf, sampleRate);
    lame_set_out_samplerate(gf, sampleRate);
    lame_set_num_channels(gf, 1);
    lame_set_mode(gf, MONO);
    lame_set_VBR(gf, vbr_abr);
    lame_set_VBR_mean_bitrate_kbps(gf, kMp3MeanKbps);
    lame_set_quality(gf, 5);
    lame_set_bWriteVbrTag(gf, 0); // one header for the joined stream is written in front
    if (lame_init_params(gf) < 0)
        return out;
    std::string bytes;
    constexpr size_t kStep = 8192;
    std::vector<unsigned char> buffer(kStep * 5 / 4 + 7200);
    std::vector<int16_t> block(kStep);
    for (size_t at = 0; at < count; at += kStep) {
        const size_t n = std::min(kStep, count - at);
        std::copy(samples + at, samples + at + n, block.begin());
        const int got = lame_encode_buffer(
            gf, block.data(), block.data(), static_cast<int>(n), buffer.data(), static_cast<int>(buffer.size()));
        if (got < 0)
            return out;
        bytes.append(reinterpret_cast<const char *>(buffer.data()), static_cast<size_t>(got));
    }
    const int got = lame_encode_flush(gf, buffer.data(), static_cast<int>(buffer.size()));
    if (got < 0)
        return out;
    bytes.append(reinterpret_cast<const char *>(buffer.data()), static_cast<size_t>(got));
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    size_t at = 0;
    while (at < bytes.size()) {
        const Mp3Header h = ParseMp3Header(p + at, bytes.size() - at);
        if (!h.valid || at + h.length > bytes.size())
            break;
        out.packets.emplace_back(bytes.data() + at, h.length);
        out.durations.push_back(h.samples);
        at += h.length;
    }
    out.ok = at == bytes.size();
    return out;
}

// A Xing frame in front of the joined frames: players take the frame count
// and the seek table from it instead of guessing a variable bit rate's length.
std::string Mp3XingFrame(const std::vector<uint32_t> &frameSizes, int sampleRate)
{
    const bool mpeg1 = sampleRate >= 32000;
    const bool mpeg25 = sampleRate <= 12000;
    // 64 kbit/s for MPEG-2 (208 bytes at 22.05 kHz), 128 for MPEG-1: room for the header.
    const int bitrateIndex = mpeg1 ? 9 : 8;
    const int kbps = mpeg1 ? 128 : 64;
    int rateIndex = 0;
    if (sampleRate == 48000 || sampleRate == 24000 || sampleRate == 12000)
        rateIndex = 1;
    else if (sampleRate == 32000 || sampleRate == 16000 || sampleRate == 8000)
        rateIndex = 2;
    const size_t length = static_cast<size_t>((mpeg1 ? 144000 : 72000) * kbps / sampleRate);
    std::string frame(length, '\0');
    frame[0] = static_cast<char>(0xff);
    frame[1] = static_cast<char>(mpeg1 ? 0xfb : mpeg25 ? 0xe3 : 0xf3);
    frame[2] = static_cast<char>((bitrateIndex << 4) | (rateIndex << 2));
    frame[3] = static_cast<char>(0xc0); // mono
    const size_t xingAt = 4 + (mpeg1 ? 17 : 9);
    // The byte offset (after the Xing frame's start) of the frame that starts each hundredth of the frames.
    const size_t frames = frameSizes.size();
    std::array<uint64_t, 100> marks {};
    uint64_t bytes = length;
    size_t mark = 0;
    for (size_t i = 0; i < frames; ++i) {
        while (mark < 100 && std::min(frames - 1, frames * mark / 100) == i)
            marks[mark++] = bytes;
        bytes += frameSizes[i];
    }
    std::string xing = "Xing";
    PutBe(xing, 0x0f, 4); // frames, bytes, table of contents, quality
    PutBe(xing, frames, 4);
    PutBe(xing, bytes, 4);
    for (int i = 0; i < 100; ++i) {
        const uint64_t offset = frames == 0 ? 0 : marks[static_cast<size_t>(i)];
        xing.push_back(static_cast<char>(std::min<uint64_t>(255, offset * 256 / std::max<uint64_t>(bytes, 1))));
    }
    PutBe(xing, 50, 4);
    frame.replace(xingAt, xing.size(), xing);
    return frame;
}

// ---- FLAC ------------------------------------------------------------------

// FLAC's CRC-8 (polynomial 0x07) and CRC-16 (0x8005), both from 0, most
// significant bit first; by table, since every frame of the file is checked anew.
constexpr std::array<uint8_t, 256> MakeCrc8Table()
{
    std::array<uint8_t, 256> table {};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xff : (crc << 1) & 0xff;
        table[i] = static_cast<uint8_t>(crc);
    }
    return table;
}

constexpr std::array<uint16_t, 256> MakeCrc16Table()
{
    std::array<uint16_t, 256> table {};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) & 0xffff : (crc << 1) & 0xffff;
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kCrc8 = MakeCrc8Table();
constexpr std::array<uint16_t, 256> kCrc16 = MakeCrc16Table();

uint8_t Crc8(const unsigned char *p, size_t n)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i)
        crc = kCrc8[crc ^ p[i]];
    return crc;
}

uint16_t Crc16(const unsigned char *p, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kCrc16[(crc >> 8) ^ p[i]]);
    return crc;
}

// FLAC's UTF-8-like coding of a frame number.
std::string FlacNumber(uint64_t v)
{
    std::string out;
    if (v < 0x80) {
        out.push_back(static_cast<char>(v));
        return out;
    }
    int extra = 1;
    while (extra < 6 && v >= (1ull << (5 * extra + 6)))
        ++extra;
    const unsigned char lead = static_cast<unsigned char>((0xff00 >> (extra + 1)) & 0xff);
    out.push_back(static_cast<char>(lead | (v >> (6 * extra))));
    for (int i = extra - 1; i >= 0; --i)
        out.push_back(static_cast<char>(0x80 | ((v >> (6 * i)) & 0x3f)));
    return out;
}

// Length of the coded number that starts at p.
size_t FlacNumberLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    size_t n = 0;
    while (n < 7 && (lead & (0x80 >> n)))
        ++n;
    return n;
}

// The frame with another frame number: the header's CRC-8 and the frame's CRC-16 made anew.
std::optional<std::string> RenumberFlacFrame(const std::string &frame, uint64_t number)
{
    const auto *p = reinterpret_cast<const unsigned char *>(frame.data());
    if (frame.size() < 8 || p[0] != 0xff || (p[1] & 0xfe) != 0xf8 || (p[1] & 1) != 0)
        return std::nullopt;
    const unsigned blockCode = p[2] >> 4;
    const unsigned rateCode = p[2] & 0x0f;
    const size_t numberLength = FlacNumberLength(p[4]);
    size_t extra = (blockCode == 6          ? 1
                           : blockCode == 7 ? 2
                                            : 0)
        + (rateCode == 12                          ? 1
                : rateCode >= 13 && rateCode <= 14 ? 2
                                                   : 0);
    const size_t headerEnd = 4 + numberLength + extra; // the CRC-8 follows
    if (headerEnd + 3 > frame.size())
        return std::nullopt;
    std::string out = frame.substr(0, 4) + FlacNumber(number) + frame.substr(4 + numberLength, extra);
    out.push_back(static_cast<char>(Crc8(reinterpret_cast<const unsigned char *>(out.data()), out.size())));
    out.append(frame, headerEnd + 1, frame.size() - headerEnd - 1 - 2);
    const uint16_t crc = Crc16(reinterpret_cast<const unsigned char *>(out.data()), out.size());
    out.push_back(static_cast<char>(crc >> 8));
    out.push_back(static_cast<char>(crc & 0xff));
    return out;
}

struct FlacCollector
{
    EncodedSection *out;
};

FLAC__StreamEncoderWriteStatus FlacWrite(const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes,
    uint32_t samples, uint32_t /*currentFrame*/, void *context)
{
    auto *collector = static_cast<FlacCollector *>(context);
    // Metadata (samples 0) is written anew for the joined stream.
    if (samples > 0) {
        collector->out->packets.emplace_back(reinterpret_cast<const char *>(buffer), bytes);
        collector->out->durations.push_back(samples);
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

EncodedSection EncodeFlac(const int16_t *samples, size_t count, int sampleRate)
{
    EncodedSection out;
    out.samples = count;
    FLAC__StreamEncoder *encoder = FLAC__stream_encoder_new();
    if (!encoder)
        return out;
    std::unique_ptr<FLAC__StreamEncoder, void (*)(FLAC__StreamEncoder *)> guard(encoder, FLAC__stream_encoder_delete);
    FLAC__stream_encoder_set_channels(encoder, 1);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, static_cast<uint32_t>(sampleRate));
    FLAC__stream_encoder_set_compression_level(encoder, kFlacLevel);
    FLAC__stream_encoder_set_blocksize(encoder, kSectionAlign);
    FlacCollector collector { &out };
    if (FLAC__stream_encoder_init_stream(encoder, FlacWrite, nullptr, nullptr, nullptr, &collector)
        != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return out;
    std::vector<FLAC__int32> block(kSectionAlign);
    bool ok = true;
    for (size_t at = 0; ok && at < count; at += kSectionAlign) {
        const size_t n = std::min(kSectionAlign, count - at);
        std::copy(samples + at, samples + at + n, block.begin());
        ok = FLAC__stream_encoder_process_interleaved(encoder, block.data(), static_cast<uint32_t>(n));
    }
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    out.ok = ok;
    return out;
}

class CFlacJoiner final : public CStreamJoiner
{
public:
    CFlacJoiner(int sampleRate, ByteSink spool)
        : CStreamJoiner(std::move(spool))
        , m_rate(sampleRate)
    { }
    bool Add(EncodedSection section) override
    {
        if (!section.ok)
            return false;
        m_samples += section.samples;
        for (const std::string &p : section.packets) {
            const std::optional<std::string> renumbered = RenumberFlacFrame(p, m_frame++);
            if (!renumbered)
                return false;
            m_minFrame = std::min<uint32_t>(m_minFrame, static_cast<uint32_t>(renumbered->size()));
            m_maxFrame = std::max<uint32_t>(m_maxFrame, static_cast<uint32_t>(renumbered->size()));
            if (!Spool(renumbered->data(), renumbered->size()))
                return false;
        }
        return FlushSpool();
    }
    // STREAMINFO with the totals, now known, and the tags in front of the frames.
    bool Finish(const StreamTags &tags, const ByteSource &spooled, const ByteSink &out, const ByteOverwrite &) override
    {
        if (!FlushSpool())
            return false;
        const uint32_t minFrame = m_maxFrame == 0 ? 0 : m_minFrame;
        std::string head = "fLaC";
        // STREAMINFO: block sizes, frame sizes, rate, channels, bits, total samples; no MD5.
        head.push_back(0x00);
        PutBe(head, 34, 3);
        PutBe(head, kSectionAlign, 2);
        PutBe(head, kSectionAlign, 2);
        PutBe(head, minFrame, 3);
        PutBe(head, m_maxFrame, 3);
        const uint64_t packed
            = (static_cast<uint64_t>(m_rate) << 44) | (0ull << 41) | (15ull << 36) | (m_samples & 0xfffffffffull);
        PutBe(head, packed, 8);
        head.append(16, '\0');
        const std::string comments = CommentBody(tags);
        head.push_back(static_cast<char>(0x80 | 4)); // the last metadata block: VORBIS_COMMENT
        PutBe(head, comments.size(), 3);
        head += comments;
        return out(head.data(), head.size()) && CopySpool(spooled, out);
    }

private:
    const int m_rate;
    uint64_t m_frame = 0;
    uint32_t m_minFrame = 0xffffff;
    uint32_t m_maxFrame = 0;
};

// ---- Ogg -------------------------------------------------------------------

class COggWriter
{
public:
    explicit COggWriter(ByteSink sink)
        : m_sink(std::move(sink))
    {
        ogg_stream_init(&m_stream, kOggSerial);
    }
    ~COggWriter() { ogg_stream_clear(&m_stream); }

    // The audio pages of a stream whose header pages are written apart: no
    // page of them opens the stream, and their numbers count from 0 (the
    // header pages' count is added as they are copied behind them).
    void FollowHeaders() { m_stream.b_o_s = 1; }
    // Pages sent so far.
    uint32_t Pages() const { return m_pages; }

    // A header packet on pages of its own.
    bool Header(const std::string &packet, bool first) { return Put(packet, 0, first, false) && Flush(); }
    bool Audio(const std::string &packet, int64_t granule, bool last)
    {
        if (!Put(packet, granule, false, last))
            return false;
        ogg_page page;
        while (ogg_stream_pageout(&m_stream, &page))
            if (!Send(page))
                return false;
        return true;
    }
    // A header packet that may share a page with the next one.
    bool Queue(const std::string &packet) { return Put(packet, 0, false, false); }
    bool Flush()
    {
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page))
            if (!Send(page))
                return false;
        return true;
    }

private:
    bool Put(const std::string &data, int64_t granule, bool bos, bool eos)
    {
        ogg_packet op {};
        op.packet = reinterpret_cast<unsigned char *>(const_cast<char *>(data.data()));
        op.bytes = static_cast<long>(data.size());
        op.b_o_s = bos ? 1 : 0;
        op.e_o_s = eos ? 1 : 0;
        op.granulepos = granule;
        op.packetno = m_packetNo++;
        return ogg_stream_packetin(&m_stream, &op) == 0;
    }
    bool Send(const ogg_page &page)
    {
        ++m_pages;
        return m_sink(reinterpret_cast<const char *>(page.header), static_cast<size_t>(page.header_len))
            && m_sink(reinterpret_cast<const char *>(page.body), static_cast<size_t>(page.body_len));
    }
    const ByteSink m_sink;
    ogg_stream_state m_stream;
    int64_t m_packetNo = 0;
    uint32_t m_pages = 0;
};

uint32_t GetLe32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
        | static_cast<uint32_t>(p[3]) << 24;
}

// Copies the spooled audio pages behind the header pages: each page's
// sequence number moved on by the headers' count and its checksum made anew.
bool CopyOggPages(const ByteSource &spooled, uint32_t headerPages, const ByteSink &out)
{
    constexpr size_t kPageHeader = 27;
    std::string buffer;
    std::vector<char> chunk(1 << 16);
    size_t at = 0;
    for (;;) {
        while (buffer.size() - at >= kPageHeader) {
            auto *p = reinterpret_cast<unsigned char *>(buffer.data() + at);
            if (std::memcmp(p, "OggS", 4) != 0)
                return false;
            const size_t segments = p[26];
            if (buffer.size() - at < kPageHeader + segments)
                break;
            size_t body = 0;
            for (size_t i = 0; i < segments; ++i)
                body += p[kPageHeader + i];
            const size_t headerLength = kPageHeader + segments;
            if (buffer.size() - at < headerLength + body)
                break;
            const uint32_t number = GetLe32(p + 18) + headerPages;
            for (int i = 0; i < 4; ++i)
                p[18 + i] = static_cast<unsigned char>((number >> (8 * i)) & 0xff);
            ogg_page page { p, static_cast<long>(headerLength), p + headerLength, static_cast<long>(body) };
            ogg_page_checksum_set(&page);
            if (!out(buffer.data() + at, headerLength + body))
                return false;
            at += headerLength + body;
        }
        buffer.erase(0, at);
        at = 0;
        const std::optional<size_t> got = spooled(chunk.data(), chunk.size());
        if (!got)
            return false;
        if (*got == 0)
            return buffer.empty();
        buffer.append(chunk.data(), *got);
    }
}

// ---- Vorbis ----------------------------------------------------------------

struct VorbisEncoder
{
    vorbis_info info;
    vorbis_dsp_state dsp;
    vorbis_block block;
    bool ready = false;
    VorbisEncoder() { vorbis_info_init(&info); }
    ~VorbisEncoder()
    {
        if (ready) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_info_clear(&info);
    }
    bool Open(int sampleRate)
    {
        if (vorbis_encode_init_vbr(&info, 1, sampleRate, kVorbisQuality) != 0)
            return false;
        if (vorbis_analysis_init(&dsp, &info) != 0)
            return false;
        vorbis_block_init(&dsp, &block);
        ready = true;
        return true;
    }
};

EncodedSection EncodeVorbis(const int16_t *samples, size_t count, int sampleRate)
{
    EncodedSection out;
    out.samples = count;
    VorbisEncoder enc;
    if (!enc.Open(sampleRate))
        return out;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    ogg_packet id, comm, code;
    vorbis_analysis_headerout(&enc.dsp, &comment, &id, &comm, &code);
    vorbis_comment_clear(&comment);
    auto drain = [&] {
        while (vorbis_analysis_blockout(&enc.dsp, &enc.block) == 1) {
            vorbis_analysis(&enc.block, nullptr);
            vorbis_bitrate_addblock(&enc.block);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&enc.dsp, &op)) {
                out.packets.emplace_back(reinterpret_cast<const char *>(op.packet), static_cast<size_t>(op.bytes));
                out.durations.push_back(static_cast<uint32_t>(vorbis_packet_blocksize(&enc.info, &op)));
            }
        }
    };
    constexpr size_t kStep = 4096;
    for (size_t at = 0; at < count; at += kStep) {
        const size_t n = std::min(kStep, count - at);
        float **buffer = vorbis_analysis_buffer(&enc.dsp, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            buffer[0][i] = static_cast<float>(samples[at + i]) / 32768.0f;
        vorbis_analysis_wrote(&enc.dsp, static_cast<int>(n));
        drain();
    }
    vorbis_analysis_wrote(&enc.dsp, 0);
    drain();
    out.ok = true;
    return out;
}

// The Vorbis headers of a fresh encoder with the same settings (the sections'
// encoders set up the same code books), the comment header with the tags.
bool VorbisHeaders(int sampleRate, const StreamTags &tags, COggWriter &ogg)
{
    VorbisEncoder enc;
    if (!enc.Open(sampleRate))
        return false;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    ogg_packet id, comm, code;
    vorbis_analysis_headerout(&enc.dsp, &comment, &id, &comm, &code);
    vorbis_comment_clear(&comment);
    // The comment header with the tags: type 3, "vorbis", the comments, the framing bit.
    std::string comments = "\x03vorbis" + CommentBody(tags);
    comments.push_back(1);
    return ogg.Header(std::string(reinterpret_cast<const char *>(id.packet), static_cast<size_t>(id.bytes)), true)
        && ogg.Queue(comments)
        && ogg.Header(std::string(reinterpret_cast<const char *>(code.packet), static_cast<size_t>(code.bytes)), false);
}

// Ogg streams (Vorbis, Opus): the audio packets are paged as they come, the
// last section held back until it is known to be the last (its last packet
// ends the stream at the real length); the header pages are made at the end
// with the tags.
class COggJoiner : public CStreamJoiner
{
public:
    COggJoiner(int sampleRate, ByteSink spool)
        : CStreamJoiner(std::move(spool))
        , m_rate(sampleRate)
        , m_ogg([this](const char *data, size_t size) { return Spool(data, size); })
    {
        m_ogg.FollowHeaders();
    }
    bool Add(EncodedSection section) override
    {
        if (!section.ok)
            return false;
        m_samples += section.samples;
        if (m_held && !Page(*m_held, false))
            return false;
        m_held = std::move(section);
        return FlushSpool();
    }
    bool Finish(const StreamTags &tags, const ByteSource &spooled, const ByteSink &out, const ByteOverwrite &) override
    {
        if (m_held && !Page(*m_held, true))
            return false;
        m_held.reset();
        if (!m_ogg.Flush() || !FlushSpool())
            return false;
        std::string head;
        COggWriter headers([&head](const char *data, size_t size) {
            head.append(data, size);
            return true;
        });
        if (!Headers(tags, headers))
            return false;
        return out(head.data(), head.size()) && CopyOggPages(spooled, headers.Pages(), out);
    }

protected:
    virtual bool Page(const EncodedSection &section, bool lastSection) = 0;
    virtual bool Headers(const StreamTags &tags, COggWriter &ogg) = 0;
    const int m_rate;
    COggWriter m_ogg;
    std::optional<EncodedSection> m_held;
};

class CVorbisJoiner final : public COggJoiner
{
public:
    using COggJoiner::COggJoiner;

private:
    // A packet's audio ends where the overlap of its block with the next one
    // begins: a quarter of each of two neighbouring blocks. The last granule
    // position cuts the stream at its real length.
    bool Page(const EncodedSection &s, bool lastSection) override
    {
        for (size_t i = 0; i < s.packets.size(); ++i) {
            if (m_previous != 0)
                m_granule += m_previous / 4 + s.durations[i] / 4;
            m_previous = s.durations[i];
            const bool last = lastSection && i + 1 == s.packets.size();
            const int64_t at = last ? std::min<int64_t>(m_granule, static_cast<int64_t>(m_samples)) : m_granule;
            if (!m_ogg.Audio(s.packets[i], at, last))
                return false;
        }
        return true;
    }
    bool Headers(const StreamTags &tags, COggWriter &ogg) override { return VorbisHeaders(m_rate, tags, ogg); }

    int64_t m_granule = 0;
    uint32_t m_previous = 0;
};

// ---- Opus ------------------------------------------------------------------

int OpusLookahead()
{
    int error = 0;
    OpusEncoder *enc = opus_encoder_create(kOpusRate, 1, OPUS_APPLICATION_VOIP, &error);
    if (!enc)
        return -1;
    opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(kOpusComplexity));
    opus_int32 lookahead = 0;
    opus_encoder_ctl(enc, OPUS_GET_LOOKAHEAD(&lookahead));
    opus_encoder_destroy(enc);
    return lookahead;
}

EncodedSection EncodeOpus(const int16_t *samples, size_t count, int sampleRate)
{
    EncodedSection out;
    out.samples = count;
    int error = 0;
    OpusEncoder *enc = opus_encoder_create(kOpusRate, 1, OPUS_APPLICATION_VOIP, &error);
    if (!enc)
        return out;
    std::unique_ptr<OpusEncoder, void (*)(OpusEncoder *)> guard(enc, opus_encoder_destroy);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(kOpusBitrate));
    opus_encoder_ctl(enc, OPUS_SET_VBR(1));
    opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(kOpusComplexity));
    opus_encoder_ctl(enc, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    opus_int32 lookahead = 0;
    opus_encoder_ctl(enc, OPUS_GET_LOOKAHEAD(&lookahead));
    // The section at Opus's rate; the encoder's delay is flushed out with silence.
    std::vector<float> in(count);
    for (size_t i = 0; i < count; ++i)
        in[i] = static_cast<float>(samples[i]) / 32768.0f;
    const double ratio = static_cast<double>(kOpusRate) / sampleRate;
    const size_t resampled = static_cast<size_t>(std::llround(static_cast<double>(count) * ratio));
    std::vector<float> pcm(resampled + 16);
    size_t have = 0;
    if (count > 0) {
        if (sampleRate == kOpusRate) {
            std::copy(in.begin(), in.end(), pcm.begin());
            have = count;
        } else {
            SRC_DATA data {};
            data.data_in = in.data();
            data.input_frames = static_cast<long>(count);
            data.data_out = pcm.data();
            data.output_frames = static_cast<long>(pcm.size());
            data.src_ratio = ratio;
            if (src_simple(&data, SRC_SINC_FASTEST, 1) != 0)
                return out;
            have = static_cast<size_t>(data.output_frames_gen);
        }
    }
    const size_t real = have + static_cast<size_t>(lookahead);
    const size_t frames = (real + kOpusFrame - 1) / kOpusFrame;
    pcm.resize(std::max(pcm.size(), frames * kOpusFrame), 0.0f);
    std::fill(pcm.begin() + static_cast<std::ptrdiff_t>(have), pcm.end(), 0.0f);
    std::array<unsigned char, 4000> packet;
    for (size_t f = 0; f < frames; ++f) {
        const opus_int32 n
            = opus_encode_float(enc, pcm.data() + f * kOpusFrame, kOpusFrame, packet.data(), packet.size());
        if (n < 0)
            return out;
        out.packets.emplace_back(reinterpret_cast<const char *>(packet.data()), static_cast<size_t>(n));
        out.durations.push_back(kOpusFrame * (48000 / kOpusRate));
    }
    out.streamSamples = real * (48000 / kOpusRate);
    out.ok = true;
    return out;
}

class COpusJoiner final : public COggJoiner
{
public:
    using COggJoiner::COggJoiner;

private:
    // Sections follow one another whole; the last one ends at its real audio.
    bool Page(const EncodedSection &s, bool lastSection) override
    {
        const int64_t start = m_granule;
        for (size_t i = 0; i < s.packets.size(); ++i) {
            m_granule += s.durations[i];
            const bool last = lastSection && i + 1 == s.packets.size();
            const int64_t at = last ? start + static_cast<int64_t>(s.streamSamples) : m_granule;
            if (!m_ogg.Audio(s.packets[i], at, last))
                return false;
        }
        return true;
    }
    bool Headers(const StreamTags &tags, COggWriter &ogg) override
    {
        const int lookahead = OpusLookahead();
        if (lookahead < 0)
            return false;
        const uint16_t preskip = static_cast<uint16_t>(lookahead * (48000 / kOpusRate));
        std::string head = "OpusHead";
        head.push_back(1); // version
        head.push_back(1); // channels
        head.push_back(static_cast<char>(preskip & 0xff));
        head.push_back(static_cast<char>(preskip >> 8));
        PutLe32(head, static_cast<uint32_t>(m_rate));
        head.append(3, '\0'); // gain, mapping family 0
        return ogg.Header(head, true) && ogg.Header("OpusTags" + CommentBody(tags), false);
    }

    int64_t m_granule = 0;
};

// ---- M4B -------------------------------------------------------------------

// AAC frames overlap their neighbours and the encoder's choices depend on what
// it has seen before, so independently encoded sections do not join cleanly:
// the section keeps its PCM and the joined audio is encoded in one pass.
EncodedSection KeepPcm(const int16_t *samples, size_t count)
{
    EncodedSection out;
    out.samples = count;
    out.packets.emplace_back(reinterpret_cast<const char *>(samples), count * sizeof(int16_t));
    out.durations.push_back(static_cast<uint32_t>(count));
    out.ok = true;
    return out;
}

// The MP4 file as the muxer writes it: onwards through the sink, and where it
// goes back to fill in the size of the audio box, over what it wrote.
struct OutputFile
{
    const ByteSink *append = nullptr;
    const ByteOverwrite *overwrite = nullptr;
    uint64_t at = 0;
    uint64_t end = 0;
};

// libavformat 61 made the written bytes const.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const uint8_t *;
#else
using WrittenBytes = uint8_t *;
#endif

int OutputWrite(void *opaque, WrittenBytes data, int size)
{
    auto *file = static_cast<OutputFile *>(opaque);
    const auto *bytes = reinterpret_cast<const char *>(data);
    size_t n = static_cast<size_t>(size);
    static constexpr char kZeros[256] = {};
    while (file->at > file->end) { // past the end: the gap is zeros
        const size_t gap = static_cast<size_t>(std::min<uint64_t>(sizeof kZeros, file->at - file->end));
        if (!(*file->append)(kZeros, gap))
            return AVERROR(EIO);
        file->end += gap;
    }
    if (file->at < file->end) {
        const size_t inside = static_cast<size_t>(std::min<uint64_t>(n, file->end - file->at));
        if (!(*file->overwrite)(file->at, bytes, inside))
            return AVERROR(EIO);
        file->at += inside;
        bytes += inside;
        n -= inside;
    }
    if (n > 0) {
        if (!(*file->append)(bytes, n))
            return AVERROR(EIO);
        file->at += n;
        file->end = file->at;
    }
    return size;
}

int64_t OutputSeek(void *opaque, int64_t offset, int whence)
{
    auto *file = static_cast<OutputFile *>(opaque);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = static_cast<int64_t>(file->at);
        break;
    case SEEK_END:
        base = static_cast<int64_t>(file->end);
        break;
    case AVSEEK_SIZE:
        return static_cast<int64_t>(file->end);
    default:
        return -1;
    }
    if (base + offset < 0)
        return -1;
    file->at = static_cast<uint64_t>(base + offset);
    return static_cast<int64_t>(file->at);
}

struct M4bFile
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVIOContext *io = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    AVStream *stream = nullptr;
    OutputFile output;
    ~M4bFile()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format)
            avformat_free_context(format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

constexpr int kAacBitrate = 48000;

// Sets up the AAC encoder and the muxer with the tags and chapters; false when
// the libraries cannot write the format.
bool OpenM4b(M4bFile &f, int sampleRate, const StreamTags &tags, uint64_t totalSamples)
{
    // The libraries' notes (the encoder's statistics, the muxer's remarks on
    // the name) would end up in the service's output; their errors are kept.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    const AVOutputFormat *muxer = av_guess_format("ipod", nullptr, nullptr);
    if (!aac || !muxer || sampleRate <= 0)
        return false;
    f.codec = avcodec_alloc_context3(aac);
    if (!f.codec)
        return false;
    f.codec->sample_rate = sampleRate;
    f.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    f.codec->bit_rate = kAacBitrate;
    f.codec->time_base = AVRational { 1, sampleRate };
    f.codec->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
    av_channel_layout_default(&f.codec->ch_layout, 1);
    // The fast coder: a quarter of the default's time, with the same size and
    // nothing lost that speech needs; the encoding is one pass over the book.
    AVDictionary *codecOptions = nullptr;
    av_dict_set(&codecOptions, "aac_coder", "fast", 0);
    const int opened = avcodec_open2(f.codec, aac, &codecOptions);
    av_dict_free(&codecOptions);
    if (opened < 0 || f.codec->frame_size <= 0)
        return false;
    if (avformat_alloc_output_context2(&f.format, muxer, nullptr, nullptr) < 0)
        return false;
    f.format->flags |= AVFMT_FLAG_BITEXACT;
    constexpr int kIoBuffer = 1 << 16;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBuffer));
    if (!buffer)
        return false;
    f.io = avio_alloc_context(buffer, kIoBuffer, 1, &f.output, nullptr, OutputWrite, OutputSeek);
    if (!f.io) {
        av_free(buffer);
        return false;
    }
    f.format->pb = f.io;
    f.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    f.stream = avformat_new_stream(f.format, nullptr);
    if (!f.stream || avcodec_parameters_from_context(f.stream->codecpar, f.codec) < 0)
        return false;
    f.stream->time_base = AVRational { 1, sampleRate };
    if (!tags.title.empty())
        av_dict_set(&f.format->metadata, "title", tags.title.c_str(), 0);
    if (!tags.artist.empty())
        av_dict_set(&f.format->metadata, "artist", tags.artist.c_str(), 0);
    // Chapters in milliseconds, each up to the next and the last up to the end.
    const uint64_t totalMs = totalSamples * 1000 / static_cast<uint64_t>(sampleRate);
    const size_t count = tags.chapters.size();
    if (count > 0) {
        f.format->chapters = static_cast<AVChapter **>(av_calloc(count, sizeof(AVChapter *)));
        if (!f.format->chapters)
            return false;
        for (size_t i = 0; i < count; ++i) {
            auto *c = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
            if (!c)
                return false;
            f.format->chapters[f.format->nb_chapters++] = c;
            const uint64_t start = tags.chapters[i].startMs;
            const uint64_t end = i + 1 < count ? tags.chapters[i + 1].startMs : totalMs;
            c->id = static_cast<int64_t>(i + 1);
            c->time_base = AVRational { 1, 1000 };
            c->start = static_cast<int64_t>(start);
            c->end = static_cast<int64_t>(std::max(end, start));
            av_dict_set(&c->metadata, "title", tags.chapters[i].title.c_str(), 0);
        }
    }
    AVDictionary *options = nullptr;
    av_dict_set(&options, "brand", "M4B ", 0);
    const int header = avformat_write_header(f.format, &options);
    av_dict_free(&options);
    if (header < 0)
        return false;
    f.frame = av_frame_alloc();
    f.packet = av_packet_alloc();
    return f.frame && f.packet;
}

// Hands the encoder's finished packets to the muxer.
bool DrainM4b(M4bFile &f)
{
    for (;;) {
        const int got = avcodec_receive_packet(f.codec, f.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return false;
        f.packet->stream_index = f.stream->index;
        av_packet_rescale_ts(f.packet, f.codec->time_base, f.stream->time_base);
        if (av_interleaved_write_frame(f.format, f.packet) < 0)
            return false;
    }
}

bool EncodeM4bFrame(M4bFile &f, const std::vector<float> &pcm, size_t count, int64_t pts)
{
    av_frame_unref(f.frame);
    f.frame->nb_samples = static_cast<int>(count);
    f.frame->format = f.codec->sample_fmt;
    f.frame->sample_rate = f.codec->sample_rate;
    if (av_channel_layout_copy(&f.frame->ch_layout, &f.codec->ch_layout) < 0 || av_frame_get_buffer(f.frame, 0) < 0)
        return false;
    std::memcpy(f.frame->data[0], pcm.data(), count * sizeof(float));
    f.frame->pts = pts;
    return avcodec_send_frame(f.codec, f.frame) >= 0 && DrainM4b(f);
}

// Encodes the PCM that `pcm` hands out (totalSamples of it) in one pass.
bool EncodeM4b(const ByteSource &pcm, uint64_t totalSamples, int sampleRate, const StreamTags &tags,
    const ByteSink &out, const ByteOverwrite &overwrite)
{
    M4bFile f;
    f.output.append = &out;
    f.output.overwrite = &overwrite;
    if (!OpenM4b(f, sampleRate, tags, totalSamples))
        return false;
    const size_t frameSize = static_cast<size_t>(f.codec->frame_size);
    std::vector<float> frame(frameSize);
    size_t have = 0;
    int64_t pts = 0;
    std::vector<char> bytes(1 << 16);
    size_t kept = 0; // a sample's first byte left over from the last read
    for (;;) {
        const std::optional<size_t> got = pcm(bytes.data() + kept, bytes.size() - kept);
        if (!got)
            return false;
        if (*got == 0)
            break;
        const size_t available = kept + *got;
        const size_t samples = available / sizeof(int16_t);
        for (size_t at = 0; at < samples;) {
            const size_t n = std::min(frameSize - have, samples - at);
            for (size_t i = 0; i < n; ++i) {
                int16_t v;
                std::memcpy(&v, bytes.data() + (at + i) * sizeof(int16_t), sizeof v);
                frame[have + i] = static_cast<float>(v) / 32768.0f;
            }
            have += n;
            at += n;
            if (have == frameSize) {
                if (!EncodeM4bFrame(f, frame, frameSize, pts))
                    return false;
                pts += static_cast<int64_t>(frameSize);
                have = 0;
            }
        }
        kept = available - samples * sizeof(int16_t);
        if (kept > 0)
            bytes[0] = bytes[available - 1];
    }
    if (have > 0 && !EncodeM4bFrame(f, frame, have, pts))
        return false;
    if (avcodec_send_frame(f.codec, nullptr) < 0 || !DrainM4b(f) || av_write_trailer(f.format) < 0)
        return false;
    avio_flush(f.io);
    return f.io->error >= 0;
}

// The sections' PCM goes to the spool as it comes and is encoded at the end.
class CM4bJoiner final : public CStreamJoiner
{
public:
    CM4bJoiner(int sampleRate, ByteSink spool)
        : CStreamJoiner(std::move(spool))
        , m_rate(sampleRate)
    { }
    bool Add(EncodedSection section) override
    {
        if (!section.ok)
            return false;
        m_samples += section.samples;
        for (const std::string &p : section.packets)
            if (!Spool(p.data(), p.size()))
                return false;
        return FlushSpool();
    }
    bool Finish(
        const StreamTags &tags, const ByteSource &spooled, const ByteSink &out, const ByteOverwrite &overwrite) override
    {
        return FlushSpool() && EncodeM4b(spooled, m_samples, m_rate, tags, out, overwrite);
    }

private:
    const int m_rate;
};

class CMp3Joiner final : public CStreamJoiner
{
public:
    CMp3Joiner(int sampleRate, ByteSink spool)
        : CStreamJoiner(std::move(spool))
        , m_rate(sampleRate)
    { }
    bool Add(EncodedSection section) override
    {
        if (!section.ok)
            return false;
        m_samples += section.samples;
        for (const std::string &p : section.packets) {
            m_frameSizes.push_back(static_cast<uint32_t>(p.size()));
            if (!Spool(p.data(), p.size()))
                return false;
        }
        return FlushSpool();
    }
    // The Xing frame counts the frames in front of them.
    bool Finish(const StreamTags &, const ByteSource &spooled, const ByteSink &out, const ByteOverwrite &) override
    {
        if (!FlushSpool())
            return false;
        const std::string xing = Mp3XingFrame(m_frameSizes, m_rate);
        return out(xing.data(), xing.size()) && CopySpool(spooled, out);
    }

private:
    const int m_rate;
    std::vector<uint32_t> m_frameSizes; // for the Xing frame's table: 4 bytes a frame, some 0.5 MB an hour
};

} // namespace

std::optional<FileFormat> FileFormatFromNumber(uint32_t number)
{
    if (number >= kFileFormatCount)
        return std::nullopt;
    return static_cast<FileFormat>(number);
}

const char *FileFormatName(FileFormat format)
{
    switch (format) {
    case FileFormat::Wav:
        return "WAV";
    case FileFormat::Mp3:
        return "MP3";
    case FileFormat::Vorbis:
        return "Ogg Vorbis";
    case FileFormat::Opus:
        return "Opus";
    case FileFormat::Flac:
        return "FLAC";
    case FileFormat::M4b:
        return "M4B";
    }
    return "WAV";
}

const char *FileFormatExtension(FileFormat format)
{
    switch (format) {
    case FileFormat::Wav:
        return ".WAV";
    case FileFormat::Mp3:
        return ".MP3";
    case FileFormat::Vorbis:
        return ".OGG";
    case FileFormat::Opus:
        return ".OPUS";
    case FileFormat::Flac:
        return ".FLAC";
    case FileFormat::M4b:
        return ".M4B";
    }
    return ".WAV";
}

std::optional<FileFormat> FileFormatFromName(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "wav")
        return FileFormat::Wav;
    if (lower == "mp3")
        return FileFormat::Mp3;
    if (lower == "ogg" || lower == "vorbis")
        return FileFormat::Vorbis;
    if (lower == "opus")
        return FileFormat::Opus;
    if (lower == "flac")
        return FileFormat::Flac;
    if (lower == "m4b")
        return FileFormat::M4b;
    return std::nullopt;
}

std::optional<FileFormat> FileFormatOfName(std::string_view fileName)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string ending(fileName.substr(dot));
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::optional<FileFormat> format = FileFormatFromName(ending.substr(1));
    if (!format || ending != FileFormatExtension(*format))
        return std::nullopt; // ".VORBIS" names a format but is no file's ending
    return format;
}

bool FileFormatWritable(FileFormat format, int sampleRate)
{
    if (format == FileFormat::Wav)
        return true;
    const std::vector<int16_t> quiet(static_cast<size_t>(std::max(sampleRate, 1) / 10), 0);
    if (format == FileFormat::M4b) {
        // The section only keeps its audio: the encoder and the muxer are tried whole.
        bool wrote = false;
        const StreamTags tags { "", "", { Chapter { 0, "1" } } };
        return JoinSections(format, { KeepPcm(quiet.data(), quiet.size()) }, sampleRate, tags,
                   [&wrote](const char *, size_t size) {
                       wrote = size > 0;
                       return true;
                   })
            && wrote;
    }
    const EncodedSection s = EncodeSection(format, quiet.data(), quiet.size(), sampleRate);
    return s.ok && !s.packets.empty();
}

EncodedSection EncodeSection(FileFormat format, const int16_t *samples, size_t count, int sampleRate)
{
    switch (format) {
    case FileFormat::Mp3:
        return EncodeMp3(samples, count, sampleRate);
    case FileFormat::Vorbis:
        return EncodeVorbis(samples, count, sampleRate);
    case FileFormat::Opus:
        return EncodeOpus(samples, count, sampleRate);
    case FileFormat::Flac:
        return EncodeFlac(samples, count, sampleRate);
    case FileFormat::M4b:
        return KeepPcm(samples, count);
    case FileFormat::Wav:
        break;
    }
    return {};
}

bool CStreamJoiner::Spool(const char *data, size_t size)
{
    if (m_failed)
        return false;
    m_buffer.append(data, size);
    return true;
}

bool CStreamJoiner::FlushSpool()
{
    if (!m_failed && !m_buffer.empty())
        m_failed = !m_spool(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return !m_failed;
}

bool CStreamJoiner::CopySpool(const ByteSource &spooled, const ByteSink &out)
{
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const std::optional<size_t> got = spooled(chunk.data(), chunk.size());
        if (!got)
            return false;
        if (*got == 0)
            return true;
        if (!out(chunk.data(), *got))
            return false;
    }
}

std::unique_ptr<CStreamJoiner> CStreamJoiner::Create(FileFormat format, int sampleRate, ByteSink spool)
{
    switch (format) {
    case FileFormat::Mp3:
        return std::make_unique<CMp3Joiner>(sampleRate, std::move(spool));
    case FileFormat::Vorbis:
        return std::make_unique<CVorbisJoiner>(sampleRate, std::move(spool));
    case FileFormat::Opus:
        return std::make_unique<COpusJoiner>(sampleRate, std::move(spool));
    case FileFormat::Flac:
        return std::make_unique<CFlacJoiner>(sampleRate, std::move(spool));
    case FileFormat::M4b:
        return std::make_unique<CM4bJoiner>(sampleRate, std::move(spool));
    case FileFormat::Wav:
        break;
    }
    return nullptr;
}

bool JoinSections(FileFormat format, const std::vector<EncodedSection> &sections, int sampleRate,
    const StreamTags &tags, const ByteSink &sink)
{
    std::string spool;
    auto joiner = CStreamJoiner::Create(format, sampleRate, [&spool](const char *data, size_t size) {
        spool.append(data, size);
        return true;
    });
    if (!joiner)
        return false;
    for (const EncodedSection &s : sections)
        if (!joiner->Add(s))
            return false;
    size_t read = 0;
    const ByteSource source = [&spool, &read](char *buffer, size_t size) -> std::optional<size_t> {
        const size_t n = std::min(size, spool.size() - read);
        std::memcpy(buffer, spool.data() + read, n);
        read += n;
        return n;
    };
    // What the sink was given is kept where it may be written over.
    std::string written;
    const ByteSink keep = [&written](const char *data, size_t size) {
        written.append(data, size);
        return true;
    };
    const ByteOverwrite overwrite = [&written](uint64_t offset, const char *data, size_t size) {
        if (offset + size > written.size())
            return false;
        std::memcpy(written.data() + offset, data, size);
        return true;
    };
    return joiner->Finish(tags, source, keep, overwrite) && sink(written.data(), written.size());
}

std::string ChapterTime(uint64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 3600000),
        static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
        static_cast<unsigned long long>(ms % 1000));
    return text;
}

} // namespace engine
