// What the suite does with outside input and its own stores: the registry and
// the text channel are private to the device's user, no program is started
// through a shell, and paths from job records, the poll-folder list, markup
// and configured program paths stay inside the device root, with markup
// writing nothing but ".wav" files. The device root lies beside a folder
// "outside" that holds a document, a recording and a program; none of them may
// be read, run, changed or added to.
#include "Clipboard.h"
#include "EngineSupport.h"
#include "JobQueue.h"
#include "JobRecord.h"
#include "Process.h"
#include "SettingsStore.h"
#include "ttsengine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::WString;

namespace {

// A host folder with the device root and "outside" beside each other.
class SecurityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "narrel-security-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
        root = base / "device";
        outside = base / "outside";
        fs::create_directories(root / "Korvex-GMBH/Quillon/KVPollingIn");
        fs::create_directories(root / "Korvex-GMBH/Quillon/KVPollingOut");
        fs::create_directories(root / "Korvex-GMBH/Quillon/NarrelData");
        fs::create_directories(outside);
        std::ofstream(outside / "REPORT.TXT") << "Geheimer Bericht.";
        std::ofstream(outside / "report.txt") << "Geheimer Bericht.";
        setenv("NARREL_DEVICE_ROOT", root.c_str(), 1);
        before = Snapshot();
    }
    void TearDown() override
    {
        // Whatever a case did, the folder beside the device is as it was.
        EXPECT_EQ(Snapshot(), before);
        unsetenv("NARREL_DEVICE_ROOT");
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // Names, sizes and times of everything outside the device root.
    std::string Snapshot() const
    {
        std::ostringstream s;
        std::set<std::string> lines;
        for (const auto &entry : fs::recursive_directory_iterator(outside)) {
            struct stat st
            {
            };
            ::stat(entry.path().c_str(), &st);
            lines.insert(entry.path().filename().string() + " " + std::to_string(st.st_size) + " "
                + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
        }
        for (const std::string &line : lines)
            s << line << "\n";
        return s.str();
    }
    // The host-absolute form of the outside folder as a device path.
    WString OutsideAbsolute(char16_t separator) const
    {
        std::string text = outside.string() + "/";
        WString path(text.begin(), text.end());
        for (char16_t &c : path)
            if (c == u'/')
                c = separator;
        return path;
    }
    std::vector<WString> EscapingFolders() const
    {
        return { u"\\..\\outside\\", u"\\Korvex-GMBH\\Quillon\\..\\..\\..\\outside\\", u"..\\outside\\",
            u"/../outside/", OutsideAbsolute(u'\\'), OutsideAbsolute(u'/') };
    }

    fs::path base, root, outside;
    std::string before;
};

TEST_F(SecurityTest, RegistryAndTextChannelAreReadableAndWritableOnlyByTheUser)
{
    const mode_t old = ::umask(0); // the modes must not depend on the caller's umask
    SettingsRecord record {};
    record.ValSpeak = settings::DefaultValSpeak;
    EXPECT_EQ(SaveSettings(record), 0);
    EXPECT_TRUE(platform::ClipboardPut(std::string("Hallo", 6)));
    std::optional<std::string> block;
    EXPECT_TRUE(platform::ClipboardLook(block));
    ::umask(old);
    for (const char *name : { "registry.db", "clipboard.db" }) {
        ASSERT_TRUE(fs::exists(root / name)) << name;
        // The database and its journal files alike.
        for (const char *suffix : { "", "-wal", "-shm", "-journal" }) {
            const fs::path file = root / (std::string(name) + suffix);
            struct stat st
            {
            };
            if (::stat(file.c_str(), &st) != 0)
                continue;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
        }
    }
}

TEST_F(SecurityTest, NoProgramOfTheSuiteStartsAShell)
{
    const char *source = std::getenv("NARREL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::regex shell(R"((^|[^A-Za-z0-9_.>])(system|popen|execlp|execvp|wordexp)\s*\(|"/bin/sh|"sh"|sh -c)");
    int files = 0;
    for (const char *folder :
        { "platform", "engine", "shared", "service", "config", "monitor", "today", "setup", "shell" }) {
        const fs::path dir = fs::path(source) / folder;
        if (!fs::exists(dir))
            continue;
        for (const auto &entry : fs::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                EXPECT_FALSE(std::regex_search(line, shell)) << entry.path() << ":" << n << ": " << line;
        }
    }
    EXPECT_GT(files, 50);
}

TEST_F(SecurityTest, JobRecordsNamingDocumentsOutsideTheDeviceReadAndWriteNothingThere)
{
    std::string bytes;
    for (const WString &folder : EscapingFolders()) {
        for (uint32_t type : { JobTypeRead, JobTypeConvert }) {
            JobRecord job;
            job.type = type;
            job.language = 1;
            ASSERT_TRUE(SetJobField(job.folder, folder));
            SetJobField(job.baseName, u"REPORT");
            SetJobField(job.extension, u"TXT");
            const JobRecordBytes record = SerializeJobRecord(job);
            bytes.append(reinterpret_cast<const char *>(record.data()), record.size());
        }
    }
    // A base name that climbs out of a good folder.
    JobRecord climbing;
    climbing.type = JobTypeRead;
    SetJobField(climbing.folder, u"\\Korvex-GMBH\\Quillon\\NarrelData\\");
    SetJobField(climbing.baseName, u"..\\..\\..\\outside\\REPORT");
    SetJobField(climbing.extension, u"TXT");
    const JobRecordBytes record = SerializeJobRecord(climbing);
    bytes.append(reinterpret_cast<const char *>(record.data()), record.size());
    std::ofstream(root / "Korvex-GMBH/Quillon/20261218120000.tdf", std::ios::binary) << bytes;

    CJobQueue queue([] { return JobQueueSettings { u"\\Korvex-GMBH\\Quillon\\", 1 }; });
    ASSERT_TRUE(queue.PollForJobs());
    size_t jobs = 0;
    while (queue.JobCount() > 0) {
        ASSERT_GE(queue.SelectNextJob(), 0);
        WString path;
        ASSERT_TRUE(queue.JobFileName(path, false));
        EXPECT_FALSE(queue.ReadCurrentText().has_value()) << platform::ToUtf8(path);
        queue.FinishCurrentJob();
        ++jobs;
    }
    EXPECT_EQ(jobs, EscapingFolders().size() * 2 + 1);
}

TEST_F(SecurityTest, PollFolderListLinesOutsideTheDeviceAreNotScanned)
{
    std::string list = "..\\outside\r\n\\..\\outside\\\r\n/../outside\n";
    list += platform::ToUtf8(OutsideAbsolute(u'\\')) + "\r\n" + outside.string() + "\n";
    std::ofstream(root / "Korvex-GMBH/Quillon/NarrelPollDir.DAT", std::ios::binary) << list;
    CJobQueue queue([] { return JobQueueSettings { u"\\Korvex-GMBH\\Quillon\\", 1 }; });
    // Nothing is found there; and were a job queued, its text could not be read nor the file archived.
    for (int pass = 0; pass < 3 && queue.PollForJobs(); ++pass) {
        queue.SelectNextJob();
        EXPECT_FALSE(queue.ReadCurrentText().has_value());
        queue.FinishCurrentJob();
    }
    EXPECT_EQ(queue.JobCount(), 0u);
    EXPECT_TRUE(fs::is_empty(root / "Korvex-GMBH/Quillon/KVPollingOut"));
}

TEST_F(SecurityTest, ProgramPathsOutsideTheDeviceAreNotStarted)
{
    // As a configured phrase program or a watched program would be named.
    const fs::path program = outside / "prog";
    std::ofstream(program) << "#!/bin/sh\ntouch \"$0.ran\"\n";
    fs::permissions(program, fs::perms::owner_all);
    const std::string snapshot = Snapshot();
    for (WString folder : EscapingFolders()) {
        const WString path = folder + u"prog.exe";
        int pid = 0;
        EXPECT_FALSE(platform::CreateProcess(path, {}, &pid)) << platform::ToUtf8(path);
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(fs::exists(outside / "prog.ran"));
    fs::remove(program);
    EXPECT_EQ(Snapshot(), before);
}

// The real engine with a WAV channel inside the device.
class MarkupSecurityTest : public SecurityTest
{
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        const char *source = std::getenv("NARREL_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        fs::create_directories(root / "Voices/GER_W");
        fs::copy_file(fs::path(source) / "resources/voices/GER_W.vdf", root / "Voices/GER_W/voice.vdf");
        // A loud, recognisable recording beside the device, and the same inside it.
        for (int i = 0; i < 4000; ++i)
            tone.push_back(static_cast<int16_t>((i % 50 < 25 ? 1 : -1) * (9000 + (i * 7) % 1000)));
        WriteWav(outside / "secret.wav", 22050, 1, tone);
        WriteWav(root / "inside.wav", 22050, 1, tone);
        before = Snapshot();
        ASSERT_EQ(TTS_InitAPI(&api), 0);
        ASSERT_EQ(TTS_StartupEngine(api, "\\Voices\\GER_W", &engine), 0);
    }
    void TearDown() override
    {
        if (api)
            TTS_ShutdownEngine(api);
        SecurityTest::TearDown();
    }
    // Renders the text into "\\out.wav" and reads it back.
    WavContent Render(const std::string &text)
    {
        TTS_CHANNEL channel = 0;
        fs::remove(root / "out.wav");
        EXPECT_EQ(TTS_NewFileChannel(api, &engine, "\\out.wav", 0, &channel), 0);
        EXPECT_EQ(TTS_SynthesizeString(api, channel, text.c_str()), 0);
        TTS_CloseChannel(api, &channel);
        return ReadWav(root / "out.wav");
    }

    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    std::vector<int16_t> tone;
};

TEST_F(MarkupSecurityTest, PlayReadsRecordingsOnlyInsideTheDevice)
{
    const WavContent inside = Render("Eins <play file=\"\\inside.wav\"></play> zwei.");
    ASSERT_TRUE(inside.ok);
    EXPECT_TRUE(Contains(inside.samples, std::vector<int16_t>(tone.begin() + 100, tone.begin() + 400)));
    for (WString folder : EscapingFolders()) {
        const std::string path = platform::ToUtf8(folder) + "secret.wav";
        const WavContent out = Render("Eins <play file=\"" + path + "\"></play> zwei.");
        ASSERT_TRUE(out.ok) << path;
        EXPECT_FALSE(Contains(out.samples, std::vector<int16_t>(tone.begin() + 100, tone.begin() + 400))) << path;
    }
}

TEST_F(MarkupSecurityTest, GenfileWritesOnlyAudioFilesInsideTheDevice)
{
    Render("<genfile file=\"\\gen.wav\">Hallo.</genfile>");
    EXPECT_TRUE(ReadWav(root / "gen.wav").ok);
    Render("<genfile file=\"\\gen.flac\">Hallo.</genfile>");
    for (WString folder : EscapingFolders())
        Render("<genfile file=\"" + platform::ToUtf8(folder) + "gen.wav\">Hallo.</genfile>");
    // Only audio files: no other kind of file is written, wherever it is named.
    for (const char *name :
        { "\\notes.txt", "\\run.sh", "\\registry.db", "\\gen.wav.txt", "\\gen.wav\\x", "\\gen.vorbis" })
        Render(std::string("<genfile file=\"") + name + "\">Hallo.</genfile>");
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(root))
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string> { "gen.flac", "gen.wav", "inside.wav", "out.wav" }));
}

TEST_F(MarkupSecurityTest, WavChannelOutsideTheDeviceIsRefused)
{
    for (WString folder : EscapingFolders()) {
        const std::string path = platform::ToUtf8(folder) + "$~$REPORT.WAV";
        TTS_CHANNEL channel = 0;
        if (TTS_NewFileChannel(api, &engine, path.c_str(), 0, &channel) == 0) {
            EXPECT_NE(TTS_SynthesizeString(api, channel, "Hallo."), 0) << path;
            TTS_CloseChannel(api, &channel);
        }
    }
}

} // namespace
