// Loading recordings for play markup; see Recording.h.
#include "Recording.h"

#include "EngineLog.h"
#include "WavWriter.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
// An hour of audio at 48 kHz stereo; longer files are not recordings of words.
constexpr sf_count_t kMaxSamples = sf_count_t(48000) * 3600 * 2;
} // namespace

std::optional<std::vector<int16_t>> LoadRecording(const std::filesystem::path &path, int sampleRate)
{
    SF_INFO info {};
    SNDFILE *file = OpenForReading(path, info);
    if (!file) {
        qCDebug(lcEngine) << "recording cannot be read:" << path.c_str() << sf_strerror(nullptr);
        return std::nullopt;
    }
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0 || info.frames * info.channels > kMaxSamples) {
        sf_close(file);
        return std::nullopt;
    }
    std::vector<int16_t> interleaved(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t frames = sf_readf_short(file, interleaved.data(), info.frames);
    sf_close(file);
    if (frames < 0)
        return std::nullopt;

    std::vector<int16_t> mono(static_cast<size_t>(frames));
    for (sf_count_t f = 0; f < frames; ++f) {
        long sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += interleaved[static_cast<size_t>(f * info.channels + c)];
        mono[static_cast<size_t>(f)] = static_cast<int16_t>(sum / info.channels);
    }
    if (info.samplerate == sampleRate || mono.empty())
        return mono;

    const double ratio = static_cast<double>(sampleRate) / info.samplerate;
    std::vector<float> in(mono.size());
    src_short_to_float_array(mono.data(), in.data(), static_cast<int>(mono.size()));
    std::vector<float> out(static_cast<size_t>(std::ceil(mono.size() * ratio)) + 16);
    SRC_DATA data {};
    data.data_in = in.data();
    data.input_frames = static_cast<long>(in.size());
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio;
    if (int error = src_simple(&data, SRC_SINC_FASTEST, 1)) {
        qCDebug(lcEngine) << "recording cannot be resampled:" << src_strerror(error);
        return std::nullopt;
    }
    std::vector<int16_t> result(static_cast<size_t>(data.output_frames_gen));
    src_float_to_short_array(out.data(), result.data(), static_cast<int>(result.size()));
    return result;
}

uint64_t RecordingFrames(const std::filesystem::path &path, int sampleRate)
{
    // Opened as every recording is, without blocking: a FIFO, a device or a link
    // out of the device under the name counts nothing and holds nothing up.
    SF_INFO info {};
    SNDFILE *file = OpenForReading(path, info);
    if (!file)
        return 0;
    sf_close(file);
    if (info.frames <= 0 || info.samplerate < 1 || info.frames * std::max(info.channels, 1) > kMaxSamples)
        return 0;
    return static_cast<uint64_t>(info.frames) * static_cast<uint64_t>(sampleRate)
        / static_cast<uint64_t>(info.samplerate)
        + 1;
}

} // namespace engine
