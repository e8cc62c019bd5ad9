// Compressed files of WAV channels: the sections encoded side by side and
// joined into one stream (the writer itself, on made-up audio with short
// sections), and conversions through the engine's operations in every format,
// read back with libsndfile (M4B decoded by ffmpeg) and ffprobe. A WAV conversion stays byte for byte
// what it was before the other formats came.
#include "E2E.h"
#include "EncodedWriter.h"
#include "EngineFixture.h"
#include "EngineSupport.h"
#include "ttsengine.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace fs = std::filesystem;
using engine::CEncodedWriter;
using engine::FileFormat;

namespace {

constexpr int kRate = 22050;

std::string ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ffprobe's reading of the duration; negative when it cannot read the file.
double ProbeSeconds(const fs::path &path)
{
    const std::string command
        = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path.string() + "' 2>/dev/null";
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, p) != nullptr;
    ::pclose(p);
    return read ? std::atof(line) : -1;
}

// The file's audio as 16-bit mono at kRate: libsndfile's reading, or for what
// libsndfile does not read (M4B) ffmpeg's decoding into a WAV file beside it.
WavContent Decode(const fs::path &path)
{
    WavContent content = ReadWav(path);
    if (content.ok)
        return content;
    const fs::path wav = path.string() + ".decoded.wav";
    const std::string command = "ffmpeg -v error -y -i '" + path.string() + "' -ac 1 -ar " + std::to_string(kRate)
        + " -c:a pcm_s16le '" + wav.string() + "' </dev/null 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return content;
    content = ReadWav(wav);
    fs::remove(wav);
    return content;
}

// "Sentences": bursts of a voiced tone between pauses of 0.3 s, so that
// sections can end between them; lengths vary so that the cuts do too.
std::vector<int16_t> SpeechLike(double seconds)
{
    std::vector<int16_t> out;
    int sentence = 0;
    while (out.size() < static_cast<size_t>(seconds * kRate)) {
        const size_t voiced = static_cast<size_t>((0.8 + 0.37 * (sentence % 5)) * kRate);
        for (size_t i = 0; i < voiced; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double envelope = std::sin(M_PI * static_cast<double>(i) / static_cast<double>(voiced));
            out.push_back(static_cast<int16_t>(
                9000 * envelope * (std::sin(2 * M_PI * 180 * t) + 0.4 * std::sin(2 * M_PI * 900 * t))));
        }
        out.insert(out.end(), static_cast<size_t>(0.3 * kRate), 0);
        ++sentence;
    }
    return out;
}

double Energy(const std::vector<int16_t> &samples)
{
    double e = 0;
    for (int16_t s : samples)
        e += static_cast<double>(s) * s;
    return e;
}

// Ogg's page checksum: CRC-32 with polynomial 0x04c11db7, most significant
// bit first, from 0, over the page with its checksum field zeroed.
uint32_t OggCrc(std::string page)
{
    std::fill(page.begin() + 22, page.begin() + 26, '\0');
    uint32_t crc = 0;
    for (unsigned char c : page) {
        crc ^= static_cast<uint32_t>(c) << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

uint32_t Le32(const std::string &bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

// What is wrong with the pages of an Ogg file as one logical stream: empty
// when every page follows the one before (sequence numbers from 0, one serial
// number, its checksum right), the first opens the stream and only the last ends it.
std::string OggPageFault(const std::string &bytes)
{
    size_t at = 0;
    uint32_t expected = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 27 || bytes.compare(at, 4, "OggS") != 0)
            return "no page at byte " + std::to_string(at);
        const size_t segments = static_cast<unsigned char>(bytes[at + 26]);
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i)
            length += static_cast<unsigned char>(bytes[at + 27 + i]);
        if (at + length > bytes.size())
            return "page " + std::to_string(expected) + " cut off";
        const std::string page = bytes.substr(at, length);
        const unsigned flags = static_cast<unsigned char>(page[5]);
        if (Le32(page, 18) != expected)
            return "page " + std::to_string(expected) + " numbered " + std::to_string(Le32(page, 18));
        if (Le32(page, 14) != Le32(bytes, 14))
            return "page " + std::to_string(expected) + " of another stream";
        if (OggCrc(page) != Le32(page, 22))
            return "page " + std::to_string(expected) + " has a wrong checksum";
        if (((flags & 2) != 0) != (expected == 0))
            return "page " + std::to_string(expected) + ": beginning of stream flag";
        if (((flags & 4) != 0) != (at + length == bytes.size()))
            return "page " + std::to_string(expected) + ": end of stream flag";
        at += length;
        ++expected;
    }
    return expected > 2 ? "" : "too few pages";
}

// The bytes of the temporary files in a folder (the target and the spool of a writer).
uintmax_t TemporaryBytes(const fs::path &folder)
{
    uintmax_t bytes = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("$~$", 0) == 0)
            bytes += entry.file_size();
    return bytes;
}

struct FormatCase
{
    FileFormat format;
    const char *extension;
    // Decoded length may differ from the input by this many samples per
    // section (the encoders' delay and padding), plus one such amount.
    size_t slackPerSection;
};

constexpr FormatCase kFormats[] = {
    { FileFormat::Mp3, ".mp3", 3 * 576 }, { FileFormat::Vorbis, ".ogg", 2048 }, { FileFormat::Opus, ".opus", 1000 },
    { FileFormat::Flac, ".flac", 0 },
    { FileFormat::M4b, ".m4b", 1024 }, // encoded in one pass: one frame's padding at most
};

class EncodedWriterTest : public ::testing::TestWithParam<FormatCase>
{
protected:
    // Writes the samples in pieces of odd sizes, as a rendering hands them over.
    bool Write(
        const fs::path &path, const std::vector<int16_t> &samples, size_t threads, const engine::StreamTags &tags = {})
    {
        auto writer = CEncodedWriter::Create(path, GetParam().format, kRate, threads, kLimits);
        if (!writer)
            return false;
        writer->SetTags(tags);
        for (size_t at = 0; at < samples.size();) {
            const size_t n = std::min<size_t>(samples.size() - at, 441 + at % 3000);
            if (!writer->Write(samples.data() + at, n))
                return false;
            at += n;
        }
        return writer->Close();
    }

    CTempDevice device;
    // Sections of 1 to 3 s, so that a short piece of audio has several joins.
    static constexpr engine::SectionLimits kLimits { kRate, 3 * kRate };
};

TEST_P(EncodedWriterTest, JoinedSectionsDecodeWholeAndAlikeForAnyThreadCount)
{
    const std::vector<int16_t> input = SpeechLike(20);
    const size_t sections = input.size() / kRate + 1; // at most one a second
    std::string first;
    for (size_t threads : { 1, 2, 7 }) {
        const fs::path path = device.Host(std::string("\\out") + std::to_string(threads) + GetParam().extension);
        ASSERT_TRUE(Write(path, input, threads)) << threads;
        const std::string bytes = ReadBytes(path);
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "file differs with " << threads << " threads";

        const WavContent back = Decode(path);
        ASSERT_TRUE(back.ok) << "cannot decode " << path;
        EXPECT_EQ(back.channels, 1);
        const size_t slack = GetParam().slackPerSection * sections + GetParam().slackPerSection;
        const size_t got = back.samples.size() * static_cast<size_t>(kRate) / static_cast<size_t>(back.rate);
        EXPECT_LE(got, input.size() + slack);
        EXPECT_GE(got + slack, input.size());
        // Nothing of the audio is lost at a join nor doubled.
        const double ratio = Energy(back.samples) * kRate / back.rate / Energy(input);
        EXPECT_GT(ratio, 0.8);
        EXPECT_LT(ratio, 1.25);
        // Another decoder reads the whole stream too (a chained Ogg file would end after its first part).
        EXPECT_NEAR(ProbeSeconds(path), static_cast<double>(input.size()) / kRate,
            (0.01 * static_cast<double>(input.size()) + static_cast<double>(slack)) / kRate);
    }
    if (GetParam().format == FileFormat::Vorbis || GetParam().format == FileFormat::Opus) {
        // The header pages, made at the end, and the audio pages, made as the sections came, are one stream.
        EXPECT_EQ(OggPageFault(first), "");
    }
    if (GetParam().format == FileFormat::Flac) {
        // Lossless: the renumbered frames give back every sample.
        const WavContent back = ReadWav(device.Host("\\out1.flac"));
        EXPECT_TRUE(back.samples == input);
    }
}

// A long book must not wait in memory until the end: the encoded sections
// reach the disk while the audio is still being written.
TEST_P(EncodedWriterTest, EncodedSectionsReachTheDiskBeforeClose)
{
    const std::vector<int16_t> input = SpeechLike(20);
    const fs::path whole = device.Host(std::string("\\whole") + GetParam().extension);
    ASSERT_TRUE(Write(whole, input, 2));
    const uintmax_t size = fs::file_size(whole);

    const fs::path path = device.Host(std::string("\\streamed") + GetParam().extension);
    auto writer = CEncodedWriter::Create(path, GetParam().format, kRate, 2, kLimits);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->Write(input.data(), input.size()));
    // All but the last section or two (3 s at most each) are complete: more
    // than half the stream is on the disk before Close.
    const bool reached
        = e2e::WaitFor([&] { return TemporaryBytes(path.parent_path()) > size / 2; }, std::chrono::seconds(60));
    EXPECT_TRUE(reached) << TemporaryBytes(path.parent_path()) << " of " << size << " bytes on the disk";
    ASSERT_TRUE(writer->Close());
    EXPECT_TRUE(ReadBytes(path) == ReadBytes(whole));
    EXPECT_EQ(TemporaryBytes(path.parent_path()), 0u);
}

TEST_P(EncodedWriterTest, FullDiskLeavesTheEarlierFile)
{
    const fs::path path = device.Host(std::string("\\book") + GetParam().extension);
    device.WriteHostFile(std::string("\\book") + GetParam().extension, "earlier");
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 20000;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    const bool written = Write(path, SpeechLike(20), 2);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(device.ReadHostFile(std::string("\\book") + GetParam().extension), "earlier");
    for (const auto &entry : fs::directory_iterator(path.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("$~$"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Formats, EncodedWriterTest, ::testing::ValuesIn(kFormats),
    [](const auto &info) { return std::string(info.param.extension + 1); });

// Through the engine's operations, with real speech.
class EncodingEngineTest : public CEngineFixture
{
protected:
    // Converts text into the device path in the format; the file's host path.
    fs::path Convert(const std::string &path, uint32_t format, const std::string &text, uint32_t workers = 0)
    {
        TTS_CHANNEL channel = 0;
        EXPECT_EQ(TTS_NewFileChannel(api, &engine, path.c_str(), 0, &channel), 0);
        if (workers != 0) {
            EXPECT_EQ(TTS_SetWavWorkers(api, channel, workers), 0);
        }
        if (format != 0) {
            EXPECT_EQ(TTS_SetFileFormat(api, channel, format), 0);
        }
        EXPECT_EQ(TTS_SynthesizeString(api, channel, text.c_str()), 0);
        TTS_CloseChannel(api, &channel);
        return device.Host(path);
    }
};

struct ProbedChapter
{
    double start;
    std::string title;
};

// The chapters ffprobe reads from a file.
std::vector<ProbedChapter> ProbeChapters(const fs::path &path)
{
    const std::string command = "ffprobe -v error -show_entries chapter=start_time:chapter_tags=title "
                                "-of compact=p=0:nk=1 '"
        + path.string() + "' 2>/dev/null";
    std::vector<ProbedChapter> chapters;
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return chapters;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t bar = text.find('|');
        if (bar == std::string::npos)
            continue;
        chapters.push_back({ std::atof(text.substr(0, bar).c_str()), text.substr(bar + 1) });
    }
    ::pclose(p);
    return chapters;
}

uint64_t Fnv1a(const std::string &bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

TEST_F(EncodingEngineTest, WavIsWhatItWasBefore)
{
    // The checksum of this conversion as the engine wrote it before it had
    // other formats (espeak-ng 1.51 of Debian 12, German voice, normal settings).
    const std::string text
        = "Das ist ein kurzer Text. Er hat drei Saetze, und der letzte ist etwas laenger als die anderen beiden.\n";
    for (uint32_t workers : { 1u, 2u }) {
        const std::string bytes = ReadBytes(Convert("\\plain" + std::to_string(workers) + ".wav", 0, text, workers));
        EXPECT_EQ(bytes.size(), 264616u);
        EXPECT_EQ(Fnv1a(bytes), 0xf53ddbe3e4af55f1ull) << workers;
    }
}

TEST_F(EncodingEngineTest, EveryFormatHoldsTheWavsDuration)
{
    std::string text;
    for (int i = 0; i < 14; ++i)
        text += "Der Satz mit der Nummer " + std::to_string(i + 1)
            + " ist da, damit die Umwandlung lang genug wird, um mehrere Abschnitte zu haben. ";
    const WavContent wav = ReadWav(Convert("\\ref.wav", 0, text));
    ASSERT_TRUE(wav.ok);
    ASSERT_GT(wav.Seconds(), 40.0); // several sections of at least 15 s
    for (uint32_t format = 1; format < engine::kFileFormatCount; ++format) {
        const std::string name = "\\book" + std::to_string(format) + engine::FileFormatExtension(FileFormat(format));
        const fs::path all = Convert(name, format, text);
        const WavContent back = Decode(all);
        ASSERT_TRUE(back.ok) << engine::FileFormatName(FileFormat(format));
        EXPECT_NEAR(back.Seconds(), wav.Seconds(), 0.01 * wav.Seconds()) << engine::FileFormatName(FileFormat(format));
        EXPECT_NEAR(ProbeSeconds(all), wav.Seconds(), 0.01 * wav.Seconds());
        const fs::path one = Convert("\\one" + name.substr(1), format, text, 1);
        EXPECT_TRUE(ReadBytes(one) == ReadBytes(all)) << engine::FileFormatName(FileFormat(format));
    }
}

TEST_F(EncodingEngineTest, ChaptersBeginWhereTheirTextIsHeardInEveryFormat)
{
    const std::string one = "Erstes Kapitel. Es beginnt mit einem Satz und hat noch einen zweiten Satz. ";
    const std::string two = "Zweites Kapitel. Hier geht es weiter, mit etwas mehr Text als im ersten. ";
    const std::string three = "Drittes Kapitel. Das Ende. ";
    const std::string text = one + two + three;
    // Where the second and third chapters' speech begins: the length of what comes before them.
    const double before2 = ReadWav(Convert("\\p2.wav", 0, one)).Seconds();
    const double before3 = ReadWav(Convert("\\p3.wav", 0, one + two)).Seconds();
    const uint32_t offsets[] = { 0, static_cast<uint32_t>(one.size()), static_cast<uint32_t>((one + two).size()) };
    // Titles in any script reach the tags as UTF-8.
    const char *titles[]
        = { "Erstes Kapitel", "\xd0\x93\xd0\xbb\xd0\xb0\xd0\xb2\xd0\xb0 2", "\xe7\xac\xac\xe4\xb8\x89\xe7\xab\xa0" };
    for (uint32_t format = 1; format < engine::kFileFormatCount; ++format) {
        const char *name = engine::FileFormatName(FileFormat(format));
        TTS_CHANNEL channel = 0;
        const std::string path = std::string("\\chapters") + engine::FileFormatExtension(FileFormat(format));
        ASSERT_EQ(TTS_NewFileChannel(api, &engine, path.c_str(), 0, &channel), 0);
        ASSERT_EQ(TTS_SetFileFormat(api, channel, format), 0);
        ASSERT_EQ(TTS_SetFileTags(api, channel, "Ein Buch", "Narrel"), 0);
        ASSERT_EQ(TTS_SetChapters(api, channel, 3, offsets, titles), 0);
        ASSERT_EQ(TTS_SynthesizeString(api, channel, text.c_str()), 0);
        TTS_CloseChannel(api, &channel);
        const std::vector<ProbedChapter> chapters = ProbeChapters(device.Host(path));
        ASSERT_EQ(chapters.size(), 3u) << name;
        EXPECT_NEAR(chapters[0].start, 0.0, 0.1) << name;
        EXPECT_NEAR(chapters[1].start, before2, 0.1) << name;
        EXPECT_NEAR(chapters[2].start, before3, 0.1) << name;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(chapters[i].title, titles[i]) << name;
    }
}

// "00:01:02.345" or "[01:02.34]" in seconds.
double CueSeconds(const std::string &time)
{
    const std::string t = time.front() == '[' ? "00:" + time.substr(1, time.size() - 2) : time;
    return std::stod(t.substr(0, 2)) * 3600 + std::stod(t.substr(3, 2)) * 60 + std::stod(t.substr(6));
}

TEST_F(EncodingEngineTest, SubtitlesHoldEverySentenceInTimeForWavAndCompressedFiles)
{
    const std::vector<std::string> sentences = { "Der erste Satz ist kurz.", "Der zweite Satz ist etwas l\xE4nger.",
        "Hier kommt der dritte.", "Und der vierte Satz beendet den Text." };
    std::string text;
    for (const std::string &s : sentences)
        text += s + " ";
    for (uint32_t format : { 0u, 1u }) {
        const std::string base = "\\subs" + std::to_string(format);
        TTS_CHANNEL channel = 0;
        ASSERT_EQ(TTS_NewFileChannel(api, &engine, (base + ".audio").c_str(), 0, &channel), 0);
        ASSERT_EQ(TTS_SetFileFormat(api, channel, format), 0);
        ASSERT_EQ(TTS_SetSubtitles(api, channel, (base + ".vtt").c_str(), (base + ".lrc").c_str()), 0);
        ASSERT_EQ(TTS_SynthesizeString(api, channel, text.c_str()), 0);
        TTS_CloseChannel(api, &channel);
        const double seconds = ReadWav(device.Host(base + ".audio")).Seconds();

        std::istringstream vtt(device.ReadHostFile(base + ".vtt"));
        std::string line;
        std::getline(vtt, line);
        EXPECT_EQ(line, "WEBVTT");
        std::vector<std::pair<double, double>> times;
        std::vector<std::string> texts;
        while (std::getline(vtt, line)) {
            const size_t arrow = line.find(" --> ");
            if (arrow == std::string::npos)
                continue;
            times.emplace_back(CueSeconds(line.substr(0, arrow)), CueSeconds(line.substr(arrow + 5)));
            std::getline(vtt, line);
            texts.push_back(line);
        }
        ASSERT_EQ(texts.size(), sentences.size()) << format;
        EXPECT_EQ(texts[1], "Der zweite Satz ist etwas l\xC3\xA4nger.") << "UTF-8";
        EXPECT_NEAR(times.front().first, 0.0, 0.01);
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_GT(times[i].second, times[i].first + 0.5) << i;
            if (i > 0) {
                EXPECT_NEAR(times[i].first, times[i - 1].second, 0.002) << i;
            }
        }
        EXPECT_NEAR(times.back().second, seconds, 0.1) << format;

        std::istringstream lrc(device.ReadHostFile(base + ".lrc"));
        std::vector<double> starts;
        while (std::getline(lrc, line))
            if (line.size() > 10 && std::isdigit(static_cast<unsigned char>(line[1])))
                starts.push_back(CueSeconds(line.substr(0, 10)));
        ASSERT_EQ(starts.size(), sentences.size());
        for (size_t i = 0; i < starts.size(); ++i)
            EXPECT_NEAR(starts[i], times[i].first, 0.011) << i;
    }
}

// With the user's dictionary: a chapter begins where its words are spoken
// although an earlier word became a long text, and the subtitles show a word
// said in phonemes as it is written.
TEST_F(EncodingEngineTest, ChaptersAndSubtitlesFollowTheDictionary)
{
    device.WriteHostFile("\\Voices\\NarrelData\\Aussprache_de.txt",
        "Qx = dies ist ein viel laengerer Text an seiner Stelle\nQuillon = [[kw'Il@n]]\n");
    const std::string one = "Qx ist hier. ";
    const std::string two = "Quillon spricht.";
    const double before2 = ReadWav(Convert("\\d1.wav", 0, one)).Seconds();
    const uint32_t offsets[] = { 0, static_cast<uint32_t>(one.size()) };
    const char *titles[] = { "Eins", "Zwei" };
    TTS_CHANNEL channel = 0;
    ASSERT_EQ(TTS_NewFileChannel(api, &engine, "\\dict.mp3", 0, &channel), 0);
    ASSERT_EQ(TTS_SetFileFormat(api, channel, 1), 0);
    ASSERT_EQ(TTS_SetChapters(api, channel, 2, offsets, titles), 0);
    ASSERT_EQ(TTS_SetSubtitles(api, channel, "\\dict.vtt", "\\dict.lrc"), 0);
    ASSERT_EQ(TTS_SynthesizeString(api, channel, (one + two).c_str()), 0);
    TTS_CloseChannel(api, &channel);
    const std::vector<ProbedChapter> chapters = ProbeChapters(device.Host("\\dict.mp3"));
    ASSERT_EQ(chapters.size(), 2u);
    ASSERT_GT(before2, 2.0) << "the long text is spoken";
    EXPECT_NEAR(chapters[1].start, before2, 0.15);
    const std::string vtt = device.ReadHostFile("\\dict.vtt");
    EXPECT_NE(vtt.find("dies ist ein viel laengerer Text an seiner Stelle ist hier."), std::string::npos) << vtt;
    EXPECT_NE(vtt.find("Quillon spricht."), std::string::npos) << vtt;
    EXPECT_EQ(vtt.find("[["), std::string::npos) << vtt;
}

TEST_F(EncodingEngineTest, UnknownFormatsAreRefused)
{
    for (uint32_t format = 0; format < engine::kFileFormatCount; ++format)
        EXPECT_EQ(TTS_FileFormatWritable(format), 0) << format;
    EXPECT_EQ(TTS_FileFormatWritable(engine::kFileFormatCount), TTS_ERR_ARGUMENT);
    TTS_CHANNEL channel = 0;
    ASSERT_EQ(TTS_NewFileChannel(api, &engine, "\\x.wav", 0, &channel), 0);
    EXPECT_EQ(TTS_SetFileFormat(api, channel, 77), TTS_ERR_ARGUMENT);
    EXPECT_EQ(TTS_SetFileFormat(api, 0, 1), TTS_ERR_HANDLE);
    TTS_CloseChannel(api, &channel);
}

} // namespace
