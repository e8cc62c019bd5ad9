// Special files planted under the names the service reads and writes in the
// device folder: a FIFO under each name must block no thread of the service,
// and a link under each name must not let it write (or read) the file outside
// the device root it points at. With every name planted at once, a dropped
// document is still read and archived, the heartbeat goes on, and the file
// outside is as it was.
#include "E2E.h"
#include "ServiceDevice.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double PeriodScale = 0.25;

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

// Every name of the device folder that the service opens, creates or replaces
// while it starts, reads a document and archives it (relative to the device root).
struct PlantedName
{
    const char *path;
    const char *what;
};
constexpr PlantedName Names[] = {
    { "Korvex-GMBH/Quillon/NarrelPosition.dat", "the reading position record" },
    { "Korvex-GMBH/Quillon/NarrelPosition.dat.new", "the fixed name the position record was once written under" },
    { "Korvex-GMBH/Quillon/NarrelJobs.DAT", "the journal of unfinished jobs" },
    { "Korvex-GMBH/Quillon/NarrelPollDir.DAT", "the poll-folder list file" },
    { "Korvex-GMBH/Quillon/QuillonCE_PPC_config.ini", "the configuration program's INI file" },
    { "Korvex-GMBH/Quillon/KV_SB_StartDialog_PPC_config.ini", "the start-dialog INI file" },
    { "Korvex-GMBH/Quillon/ROHR.tdf", "a job file" },
    { "Korvex-GMBH/Quillon/KVPollingIn/ROHR.TXT", "a document" },
    { "Korvex-GMBH/Quillon/KVPollingIn/$~$NOTIZ.TXT.0123456789abcdef", "a temporary name of a document" },
    { "Korvex-GMBH/Quillon/KVPollingOut/NOTIZ.TXT", "the archive name of the document read" },
    { "today.log", "the log" },
    { "clipboard.db", "the clipboard channel" },
};

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PlantedNamesE2E : public ::testing::TestWithParam<bool>
{
protected:
    static bool Fifo() { return GetParam(); }
};

TEST_P(PlantedNamesE2E, NoNameBlocksTheServiceOrWritesOutsideTheDevice)
{
    SettingsRecord r;
    r.ValSpeak = settings::DefaultValSpeak;
    r.ValWaitStart = 50;
    e2e::CServiceDevice device({ "GER_W" }, r);
    ASSERT_TRUE(device.Ready());
    const fs::path root = device.Device().Root();
    const fs::path outside = root.parent_path() / (root.filename().string() + "-outside");
    const std::string outsideText = "NarrelPosition 1\nnot the service's\n";
    for (const PlantedName &name : Names) {
        const fs::path path = root / name.path;
        fs::create_directories(path.parent_path());
        fs::remove(path);
        if (Fifo()) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << name.what;
        } else {
            fs::create_symlink(outside, path);
        }
    }
    std::ofstream(outside, std::ios::binary) << outsideText;
    struct stat before;
    ASSERT_EQ(::stat(outside.c_str(), &before), 0);

    ASSERT_TRUE(device.StartService(PeriodScale));
    SettingsRecord alive;
    ASSERT_TRUE(e2e::WaitFor([&] { return LoadAlive(alive) == 0; }, 30s)) << "the service beats";
    const uint32_t firstBeat = alive.ValAlive;
    device.Drop("notiz.txt", "Eine kurze Notiz.\r\n");
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
            const fs::path archived = root / "Korvex-GMBH/Quillon/KVPollingOut/NOTIZ.TXT";
            struct stat st;
            return ::lstat(archived.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        },
        60s))
        << "the document is read and archived with every name planted; the log says:\n"
        << ReadFile(root / "today.log.1") << ReadFile(root / "today.log");
    EXPECT_TRUE(e2e::WaitFor([&] { return LoadAlive(alive) == 0 && alive.ValAlive != firstBeat; }, 30s))
        << "the heartbeat goes on";
    EXPECT_TRUE(device.ServiceRunning());

    struct stat after;
    ASSERT_EQ(::stat(outside.c_str(), &after), 0);
    EXPECT_EQ(ReadFile(outside), outsideText) << "a file outside the device was written";
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // A name the service reads but never replaces keeps what was planted there.
    struct stat st;
    const fs::path document = root / "Korvex-GMBH/Quillon/KVPollingIn/ROHR.TXT";
    EXPECT_EQ(::lstat(document.c_str(), &st), 0) << "a special file in the input folder stays where it is";
    std::error_code ec;
    fs::remove(outside, ec);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedNamesE2E, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Fifo" : "Link"; });

} // namespace
