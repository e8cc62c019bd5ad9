// The media player stand-in: reading and mixing a WAV file into a recording
// output, Stop, the window's progress, and the program's messages for a
// missing or unreadable file (offscreen, so a message box goes to standard error).
#include "PlayerWindow.h"
#include "SettingsStore.h"
#include "TempDevice.h"
#include "WavPlayback.h"

#include <QFontInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Keeps what it is given; can be slowed down or told to fail.
class CRecordingOutput final : public platform::CSampleSink
{
public:
    bool Write(const int16_t *samples, size_t count) override
    {
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
        if (fail)
            return false;
        std::lock_guard lock(mutex);
        written.insert(written.end(), samples, samples + count);
        return true;
    }
    void Flush() override { ++flushes; }
    void Drain() override { ++drains; }

    std::chrono::milliseconds delay { 0 };
    bool fail = false;
    std::mutex mutex;
    std::vector<int16_t> written;
    std::atomic<int> flushes { 0 };
    std::atomic<int> drains { 0 };
};

// Writes a WAV file whose channel c holds the value values[c] in every frame.
void WriteWav(const fs::path &path, int rate, const std::vector<int16_t> &values, int64_t frames)
{
    fs::create_directories(path.parent_path());
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = static_cast<int>(values.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<int16_t> frame(values);
    for (int64_t i = 0; i < frames; ++i)
        sf_writef_short(file, frame.data(), 1);
    sf_close(file);
}

struct Result
{
    int exitCode = -1;
    QString errors;
};

Result RunPlayerProgram(const QStringList &arguments)
{
    QProcess process;
    process.setProgram(QString::fromLocal8Bit(qgetenv("NARREL_BUILD_DIR")) + QStringLiteral("/bin/wmplayer"));
    process.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start();
    Result result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void StoreDialogLanguage(uint32_t language)
{
    SettingsRecord r {};
    r.ValSpeak = settings::DefaultValSpeak;
    settings::speak::dialogLanguage.Set(r.ValSpeak, language);
    r.ValUsedLang = 1;
    r.ValWaitStart = 50;
    r.FontSize = 10;
    ASSERT_EQ(SaveSettings(r), 0);
}

} // namespace

TEST(PlayerArgument, EnclosingQuotesAreRemoved)
{
    const struct
    {
        const char16_t *argument;
        const char16_t *path;
    } cases[] = {
        { u"\"\\Korvex-GMBH\\Quillon\\NarrelData\\FIRST.WAV\"", u"\\Korvex-GMBH\\Quillon\\NarrelData\\FIRST.WAV" },
        { u"\\My Documents\\a b.wav", u"\\My Documents\\a b.wav" },
        { u"\"\"", u"" },
        { u"\"", u"\"" },
        { u"\"\\half.wav", u"\"\\half.wav" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlayerPathOfArgument(c.argument), platform::WString(c.path));
}

TEST(WavPlayback, OpensByDevicePathWithoutRegardToCaseAndRefusesWhatItCannotPlay)
{
    CTempDevice device;
    WriteWav(device.Host("NarrelData/first.wav"), 22050, { 100 }, 10);
    device.WriteHostFile("NarrelData/junk.wav", "this is no sound file at all");
    fs::create_directories(device.Host("NarrelData/third.WAV"));
    // A FIFO under a sound file's name is no file to play: refused at once, never waited on.
    ASSERT_EQ(mkfifo(device.Host("NarrelData/fifo.wav").c_str(), 0600), 0);
    const struct
    {
        const char16_t *path;
        CWavPlayback::OpenResult result;
    } cases[] = {
        { u"\\NARRELDATA\\FIRST.WAV", CWavPlayback::OpenResult::Ok },
        { u"\\NarrelData\\missing.wav", CWavPlayback::OpenResult::Missing },
        { u"\\NarrelData\\third.WAV", CWavPlayback::OpenResult::Missing },
        { u"\\NarrelData\\junk.wav", CWavPlayback::OpenResult::Unreadable },
        { u"\\..\\outside.wav", CWavPlayback::OpenResult::Missing },
        { u"\\NarrelData\\fifo.wav", CWavPlayback::OpenResult::Missing },
    };
    for (const auto &c : cases) {
        CWavPlayback playback;
        auto opened = std::async(std::launch::async, [&] { return playback.Open(c.path); });
        if (opened.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // A reader waiting on the FIFO goes on once a writer comes and goes.
            const int writer = ::open(device.Host("NarrelData/fifo.wav").c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            opened.wait();
            ADD_FAILURE() << platform::ToUtf8(c.path) << ": the open waited";
            continue;
        }
        EXPECT_EQ(opened.get(), c.result) << platform::ToUtf8(c.path);
    }
}

TEST(WavPlayback, PlaysEveryFrameMixedToMonoAtTheFilesRate)
{
    CTempDevice device;
    WriteWav(device.Host("stereo.wav"), 44100, { 1000, 3000 }, 5000);
    CWavPlayback playback;
    ASSERT_EQ(playback.Open(u"\\stereo.wav"), CWavPlayback::OpenResult::Ok);
    EXPECT_EQ(playback.SampleRate(), 44100);
    EXPECT_EQ(playback.Frames(), 5000);
    CRecordingOutput output;
    EXPECT_TRUE(playback.Play(output));
    ASSERT_EQ(output.written.size(), 5000u);
    EXPECT_TRUE(std::all_of(output.written.begin(), output.written.end(), [](int16_t s) { return s == 2000; }));
    EXPECT_EQ(playback.Position(), 5000);
    EXPECT_EQ(output.drains.load(), 1) << "waits until all is heard";
    EXPECT_EQ(output.flushes.load(), 0);
}

// Every format a conversion writes plays whole, at its rate, as the tone it
// holds: MP3, Ogg Vorbis, Opus and FLAC read by libsndfile, M4B (AAC in MP4,
// made here by ffmpeg as a player of audiobooks gets it) decoded by libavformat.
TEST(WavPlayback, PlaysTheCompressedFilesConversionsWrite)
{
    CTempDevice device;
    const struct
    {
        const char *name;
        int format; // 0: M4B, encoded by ffmpeg from a WAV
        int rate;
    } cases[] = {
        { "book.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050 },
        { "book.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050 },
        { "book.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 24000 },
        { "book.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050 },
        { "book.m4b", 0, 22050 },
    };
    for (const auto &c : cases) {
        // One second of a tone.
        const fs::path target = device.Host(c.name);
        const fs::path written = c.format ? target : device.Host("tone.tmp.wav");
        SF_INFO info {};
        info.samplerate = c.rate;
        info.channels = 1;
        info.format = c.format ? c.format : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *file = sf_open(written.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << c.name << ": " << sf_strerror(nullptr);
        std::vector<int16_t> tone(static_cast<size_t>(c.rate));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / c.rate));
        sf_write_short(file, tone.data(), static_cast<sf_count_t>(tone.size()));
        sf_close(file);
        if (!c.format) {
            const std::string command = "ffmpeg -v error -y -i '" + written.string() + "' -c:a aac -b:a 48k -f ipod '"
                + target.string() + "' </dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            fs::remove(written);
        }

        CWavPlayback playback;
        ASSERT_EQ(playback.Open(platform::FromUtf8(std::string("\\") + c.name)), CWavPlayback::OpenResult::Ok)
            << c.name;
        EXPECT_EQ(playback.SampleRate(), c.rate) << c.name;
        EXPECT_NEAR(static_cast<double>(playback.Frames()) / c.rate, 1.0, 0.1) << c.name;
        CRecordingOutput output;
        EXPECT_TRUE(playback.Play(output)) << c.name;
        const double seconds = static_cast<double>(output.written.size()) / playback.SampleRate();
        EXPECT_NEAR(seconds, 1.0, 0.1) << c.name;
        ASSERT_FALSE(output.written.empty()) << c.name;
        // The level in the middle (the tone's abrupt edges ring in a lossy coding).
        const size_t quarter = output.written.size() / 4;
        const int16_t peak = *std::max_element(output.written.begin() + quarter, output.written.end() - quarter);
        EXPECT_GT(peak, 6000) << c.name << " is heard";
        EXPECT_LT(peak, 10000) << c.name << " at its own level";
        // 440 Hz at the rate given: about 880 rising and falling zero crossings a second.
        int crossings = 0;
        for (size_t i = 1; i < output.written.size(); ++i)
            crossings += (output.written[i - 1] < 0) != (output.written[i] < 0);
        EXPECT_NEAR(crossings / seconds, 880.0, 30.0) << c.name;
        EXPECT_EQ(playback.Position(), static_cast<int64_t>(output.written.size())) << c.name;
    }
}

TEST(WavPlayback, StopAndAFailingOutputDropWhatIsPending)
{
    CTempDevice device;
    WriteWav(device.Host("mono.wav"), 22050, { 500 }, 22050);
    {
        CWavPlayback playback;
        ASSERT_EQ(playback.Open(u"\\mono.wav"), CWavPlayback::OpenResult::Ok);
        CRecordingOutput output;
        playback.Stop();
        EXPECT_TRUE(playback.Play(output));
        EXPECT_TRUE(output.written.empty());
        EXPECT_EQ(output.flushes.load(), 1);
        EXPECT_EQ(output.drains.load(), 0);
    }
    {
        CWavPlayback playback;
        ASSERT_EQ(playback.Open(u"\\mono.wav"), CWavPlayback::OpenResult::Ok);
        CRecordingOutput output;
        output.fail = true;
        EXPECT_FALSE(playback.Play(output));
        EXPECT_EQ(output.flushes.load(), 1);
        EXPECT_EQ(playback.Position(), 0);
    }
}

TEST(PlayerWindow, RunsToTheEndWithFullProgressAndStopsEarlyOnStop)
{
    CTempDevice device;
    WriteWav(device.Host("short.wav"), 22050, { 700 }, 3000);
    WriteWav(device.Host("long.wav"), 22050, { 700 }, 22050 * 60);
    {
        CWavPlayback playback;
        ASSERT_EQ(playback.Open(u"\\short.wav"), CWavPlayback::OpenResult::Ok);
        CRecordingOutput output;
        CPlayerWindow window(QStringLiteral("short.wav"), 1, playback, output);
        EXPECT_EQ(window.StopButton()->text(), QStringLiteral("Stop"));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("short.wav"));
        QSignalSpy played(&window, &CPlayerWindow::Played);
        window.show();
        window.Start();
        ASSERT_TRUE(played.wait(10000));
        EXPECT_EQ(window.Progress()->value(), window.Progress()->maximum());
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(output.written.size(), 3000u);
    }
    {
        CWavPlayback playback;
        ASSERT_EQ(playback.Open(u"\\long.wav"), CWavPlayback::OpenResult::Ok);
        CRecordingOutput output;
        output.delay = std::chrono::milliseconds(5); // a minute of sound would take seconds
        CPlayerWindow window(QStringLiteral("long.wav"), 0, playback, output);
        EXPECT_EQ(window.StopButton()->text(), QStringLiteral("Stopp"));
        QSignalSpy played(&window, &CPlayerWindow::Played);
        window.show();
        window.Start();
        QTest::qWait(200);
        QTest::mouseClick(window.StopButton(), Qt::LeftButton);
        ASSERT_TRUE(played.wait(10000));
        EXPECT_LT(playback.Position(), playback.Frames());
        EXPECT_LT(window.Progress()->value(), window.Progress()->maximum());
        EXPECT_EQ(output.flushes.load(), 1);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST(PlayerWindow, ControlsAreNamedInTheDialogLanguageAndFollowTheDialogScale)
{
    CTempDevice device;
    WriteWav(device.Host("short.wav"), 22050, { 700 }, 3000);
    const struct
    {
        uint32_t language;
        const char *scale;
        int fontPixels; // the template's 8 points at the scale
        const char *window, *file, *progress, *stop;
    } cases[] = {
        { 0, "1", 11, "Wiedergabe: short.wav", "Datei: short.wav", "Fortschritt der Wiedergabe", "Wiedergabe stoppen" },
        { 1, "2", 22, "Playing: short.wav", "File: short.wav", "Playback progress", "Stop playing" },
    };
    const QByteArray before = qgetenv("NARREL_DIALOG_SCALE");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stop);
        qputenv("NARREL_DIALOG_SCALE", c.scale);
        CWavPlayback playback;
        ASSERT_EQ(playback.Open(u"\\short.wav"), CWavPlayback::OpenResult::Ok);
        CRecordingOutput output;
        CPlayerWindow window(QStringLiteral("short.wav"), c.language, playback, output);
        EXPECT_EQ(window.accessibleName(), QString::fromUtf8(c.window));
        const auto *label = window.findChild<QLabel *>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->accessibleName(), QString::fromUtf8(c.file));
        EXPECT_EQ(window.Progress()->accessibleName(), QString::fromUtf8(c.progress));
        EXPECT_EQ(window.StopButton()->accessibleName(), QString::fromUtf8(c.stop));
        EXPECT_EQ(QFontInfo(window.StopButton()->font()).pixelSize(), c.fontPixels);
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), c.fontPixels);
    }
    if (before.isEmpty())
        qunsetenv("NARREL_DIALOG_SCALE");
    else
        qputenv("NARREL_DIALOG_SCALE", before);
}

TEST(PlayerProgram, MissingOrUnreadableFileGivesAClearMessage)
{
    CTempDevice device;
    device.WriteHostFile("NarrelData/JUNK.WAV", "RIFF....WAVEfmt broken");
    const struct
    {
        uint32_t language; // 99: no settings stored
        QStringList arguments;
        const char *message;
    } cases[] = {
        { 99, { "\"\\NarrelData\\missing.wav\"" },
            "Wiedergabe: Die Datei wurde nicht gefunden:\n\\NarrelData\\missing.wav" },
        { 1, { "\"\\NarrelData\\missing.wav\"" }, "Player: The file was not found:\n\\NarrelData\\missing.wav" },
        { 0, { "\"\\NarrelData\\junk.wav\"" },
            "Wiedergabe: Die Datei kann nicht abgespielt werden:\n\\NarrelData\\junk.wav" },
        { 1, { "\\NarrelData\\junk.wav" }, "Player: The file cannot be played:\n\\NarrelData\\junk.wav" },
        { 1, {}, "Player: No file to play was given." },
    };
    for (const auto &c : cases) {
        if (c.language != 99)
            StoreDialogLanguage(c.language);
        const Result result = RunPlayerProgram(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.message << "\n" << result.errors.toStdString();
        EXPECT_TRUE(result.errors.contains(QString::fromUtf8(c.message))) << result.errors.toStdString();
    }
}
