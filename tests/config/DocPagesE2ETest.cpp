// End to end in a provisioned device under the test command's display and
// sound server: the built service runs, the built configuration program is
// used as a person would (xdotool): two documents selected and converted, the
// WAV files page updated and one file played by the media player at
// "\WINDOWS\wmplayer.exe". The WAV files must hold speech and the playing must
// be heard on the null sink.
//
// Where to click is taken from the same dialog built offscreen in this process
// at the same dialog scale, so the test follows the templates.
#include "ConfigPage.h"
#include "E2E.h"
#include "MainDialog.h"
#include "PageTabCtrl.h"
#include "SettingsStore.h"
#include "TempDevice.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kHome[] = "Korvex-GMBH/Quillon/";
constexpr char kDocuments[] = "Korvex-GMBH/Quillon/NarrelData/";
constexpr char16_t kDataRoot[] = u"\\Korvex-GMBH\\Quillon\\";
constexpr char kConfigWindow[] = "^  Narrel$";

// Points to click, in the main dialog's client coordinates.
struct Layout
{
    QPoint selectionTab, wavTab;
    QPoint documentRow[2];
    QPoint convert;
    QPoint wavRow[2];
    QPoint update, play;
};

QPoint CenterIn(const QWidget *widget, const QRect &rect, const QWidget *dialog)
{
    return widget->mapTo(dialog, rect.center());
}

Layout MeasureLayout(SettingsRecord record)
{
    config::InitResources();
    CLanguageTexts texts;
    CMainDialog dialog(record, texts);
    EXPECT_TRUE(dialog.Create());
    Layout layout;
    CPageTabCtrl *tabs = dialog.TabCtrl();
    layout.selectionTab = CenterIn(tabs, tabs->tabRect(1), &dialog);
    layout.wavTab = CenterIn(tabs, tabs->tabRect(2), &dialog);
    tabs->setCurrentIndex(1);
    auto *page = tabs->CurrentPage();
    auto *list = page->Item<QListWidget>(1028);
    // Two rows of the document list, whatever they hold now.
    list->addItem(QStringLiteral("X\tTXT"));
    list->addItem(QStringLiteral("Y\tTXT"));
    for (int i = 0; i < 2; ++i)
        layout.documentRow[i] = CenterIn(list->viewport(), list->visualItemRect(list->item(i)), &dialog);
    auto *convert = page->Item<QPushButton>(1030);
    layout.convert = CenterIn(convert, convert->rect(), &dialog);
    tabs->setCurrentIndex(2);
    page = tabs->CurrentPage();
    auto *wavList = page->Item<QListWidget>(1029);
    wavList->addItem(QStringLiteral("X"));
    wavList->addItem(QStringLiteral("Y"));
    for (int i = 0; i < 2; ++i)
        layout.wavRow[i] = CenterIn(wavList->viewport(), wavList->visualItemRect(wavList->item(i)), &dialog);
    auto *update = page->Item<QPushButton>(1031);
    auto *play = page->Item<QPushButton>(1017);
    layout.update = CenterIn(update, update->rect(), &dialog);
    layout.play = CenterIn(play, play->rect(), &dialog);
    return layout;
}

void Click(unsigned long window, QPoint point)
{
    e2e::Run("/usr/bin/xdotool", { "windowactivate", "--sync", std::to_string(window) });
    e2e::ClickInWindow(window, point.x(), point.y());
    std::this_thread::sleep_for(300ms);
}

// Samples of a WAV file (first channel); empty when it cannot be read.
std::vector<int16_t> ReadWav(const fs::path &path, int *rate)
{
    SF_INFO info {};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<int16_t> all(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(file, all.data(), info.frames);
    sf_close(file);
    std::vector<int16_t> first;
    for (size_t i = 0; i < all.size(); i += static_cast<size_t>(info.channels))
        first.push_back(all[i]);
    *rate = info.samplerate;
    return first;
}

} // namespace

// Every test here needs the display and the sound server of the test command.
[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

TEST(DocumentPagesEndToEnd, SelectConvertUpdateAndPlay)
{
    CTempDevice device;
    ASSERT_EQ(e2e::Run(e2e::BinDir() / "narrel-provision", {}), 0);
    for (const char *folder : { "KVPollingIn", "KVPollingOut", "NarrelData" })
        fs::create_directories(device.Host(std::string(kHome) + folder));
    for (const char *voice : { "GER_W", "GER_M", "ENG_W", "FRA_W", "SPA_W", "ITA_W" }) {
        fs::create_directories(device.Host(std::string(kHome) + voice));
        fs::copy_file(e2e::SourceDir() / "resources/voices" / (std::string(voice) + ".vdf"),
            device.Host(std::string(kHome) + voice + "/voice.vdf"));
    }
    // Provisioning places the media player; the build's own copy stands in where it did not.
    fs::create_directories(device.Host("WINDOWS"));
    if (!fs::exists(device.Host("WINDOWS/wmplayer.exe")))
        fs::copy_file(e2e::BinDir() / "wmplayer", device.Host("WINDOWS/wmplayer.exe"));

    SettingsRecord record {};
    record.ValSpeak = settings::DefaultValSpeak;
    settings::speak::readWithoutAsking.Set(record.ValSpeak, 1);
    record.ValUsedLang = settings::DefaultValUsedLang;
    record.ValWaitStart = settings::DefaultValWaitStart;
    record.FontSize = 10;
    std::copy(std::begin(kDataRoot), std::end(kDataRoot), record.StrLangPath);
    ASSERT_EQ(SaveSettings(record), 0);
    ASSERT_EQ(SaveDataRoot(record), 0);

    device.WriteHostFile(
        std::string(kDocuments) + "bericht.txt", "Guten Tag. Dies ist ein kurzer Bericht über das Wetter von heute.");
    device.WriteHostFile(std::string(kDocuments) + "Wetter.txt",
        "Morgen scheint die Sonne über dem kleinen Garten, und es bleibt warm.");

    setenv("NARREL_DIALOG_SCALE", "2", 1);
    const Layout layout = MeasureLayout(record);

    setenv("NARREL_PERIOD_SCALE", "0.25", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    e2e::CProgram service(e2e::BinDir() / "Narrel_Service");
    // The start-up notice shows for a while; the configuration program comes after it.
    ASSERT_TRUE(e2e::WaitForStartupNotice(30s)) << "the service's start-up notice did not show and go";
    ASSERT_TRUE(service.Running());

    e2e::CProgram configProgram(e2e::BinDir() / "Narrel_Config");
    unsigned long window = 0;
    ASSERT_TRUE(e2e::WaitForWindow(kConfigWindow, 20s, &window));
    // Its opening page is up once it has told the service that the input page shows.
    SettingsRecord state {};
    ASSERT_TRUE(e2e::WaitFor([&] { return LoadReadState(state) == 0 && state.ValRdState == 1; }, 10s));

    Click(window, layout.selectionTab);
    Click(window, layout.documentRow[0]);
    Click(window, layout.documentRow[1]);
    Click(window, layout.convert);
    // The WAV files page opens before the service has finished anything.
    Click(window, layout.wavTab);

    const fs::path bericht = device.Host(std::string(kDocuments) + "BERICHT.WAV");
    const fs::path wetter = device.Host(std::string(kDocuments) + "WETTER.WAV");
    ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(bericht) && fs::exists(wetter); }, 180s))
        << "both documents converted";
    EXPECT_TRUE(fs::exists(device.Host(std::string(kDocuments) + "bericht.txt"))) << "the documents stay";
    double wetterSound = 0;
    for (const fs::path &file : { bericht, wetter }) {
        int rate = 0;
        const auto samples = ReadWav(file, &rate);
        ASSERT_GT(rate, 0) << file << " is a readable WAV file";
        // SoundSeconds counts 20 ms windows at the recorder's rate; scale to the file's.
        const double sound = e2e::SoundSeconds(samples) * e2e::CRecorder::Rate / rate;
        std::printf("%s: %.2f s of sound in %.2f s\n", file.filename().c_str(), sound, samples.size() / double(rate));
        EXPECT_GT(sound, 1.5) << file << " holds speech";
        if (file == wetter)
            wetterSound = sound;
    }
    // Wait until the service is idle again (no dialog of its own in front).
    SettingsRecord busy {};
    ASSERT_TRUE(e2e::WaitFor([&] { return LoadBusyFlag(busy) == 0 && busy.ValDoSpeak == 0; }, 30s));
    ASSERT_TRUE(e2e::WaitFor([] { return e2e::ServiceWindow() == 0; }, 30s)) << "the service's window stays in front";

    e2e::CRecorder recorder;
    Click(window, layout.update);
    Click(window, layout.wavRow[1]);
    Click(window, layout.play);
    // The player shows the chosen file: the second entry after the update is WETTER.
    unsigned long player = 0;
    EXPECT_TRUE(e2e::WaitForWindow("^WETTER\\.WAV$", 20s, &player)) << "the player shows the second listed file";
    if (player)
        e2e::WaitFor([] { return e2e::FindWindow("^WETTER\\.WAV$") == 0; }, 60s);
    const auto heard = recorder.Stop();
    const double played = e2e::SoundSeconds(heard);
    std::printf("played: %.2f s of sound in %.2f s recorded\n", played, heard.size() / double(e2e::CRecorder::Rate));
    EXPECT_GT(played, 0.6 * wetterSound);
    EXPECT_LT(played, 1.5 * wetterSound + 1.0);
    const fs::path shots = e2e::BinDir().parent_path() / "screenshots/docpages";
    fs::create_directories(shots);
    e2e::Screenshot(shots / "e2e-wavfiles.png");

    EXPECT_TRUE(configProgram.Running()) << "the configuration program is still open";
    EXPECT_TRUE(service.Running());
}
