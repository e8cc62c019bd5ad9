// The job queue on a temporary device: folder scans, the list file, job files,
// the order of jobs, reading and archiving.
#include "JobQueue.h"

#include "Files.h"
#include "OutsideFolder.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using platform::WString;

namespace {

const char *const InFolder = "/Data/KVPollingIn";
const char *const OutFolder = "/Data/KVPollingOut";
const char *const HomeFolder = "/Korvex-GMBH/Quillon";
const char *const ListFile = "/Korvex-GMBH/Quillon/NarrelPollDir.DAT";
// languageNumber 1 at list position 2.
constexpr uint32_t UsedLanguage = 1 | 2 << 6;

std::string RecordBytes(
    uint32_t type, std::u16string_view folder, std::u16string_view base, std::u16string_view ext, uint32_t language = 3)
{
    JobRecord r;
    r.type = type;
    r.language = language;
    SetJobField(r.folder, folder);
    SetJobField(r.baseName, base);
    SetJobField(r.extension, ext);
    const JobRecordBytes bytes = SerializeJobRecord(r);
    return std::string(bytes.begin(), bytes.end());
}

class JobQueueTest : public ::testing::Test
{
protected:
    JobQueueTest()
    {
        fs::create_directories(m_device.Host(InFolder));
        fs::create_directories(m_device.Host(OutFolder));
        fs::create_directories(m_device.Host(HomeFolder));
    }

    CJobQueue::SettingsLoader Loader()
    {
        return [] { return JobQueueSettings { u"\\Data\\", UsedLanguage }; };
    }

    void Put(const std::string &path, const std::string &bytes = "text") { m_device.WriteHostFile(path, bytes); }
    // Lines of the device's log that hold `text`.
    int Logged(const std::string &text) const
    {
        std::istringstream log(m_device.ReadHostFile("/today.log"));
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find(text) != std::string::npos;
        return count;
    }
    std::string Log() const { return m_device.ReadHostFile("/today.log"); }
    bool Exists(const std::string &path) const { return fs::exists(fs::symlink_status(m_device.Host(path))); }
    std::string Read(const std::string &path) const { return m_device.ReadHostFile(path); }

    JobRecord Current(CJobQueue &queue, int index = -1)
    {
        JobRecord job;
        EXPECT_TRUE(queue.CopyCurrentJob(job, index));
        return job;
    }
    WString CurrentPath(CJobQueue &queue)
    {
        WString path;
        EXPECT_TRUE(queue.JobFileName(path, false));
        return path;
    }
    // Picks, checks and finishes the next job; returns its document name.
    WString TakeNext(CJobQueue &queue)
    {
        if (queue.JobCount() == 0)
            return u"";
        queue.SelectNextJob();
        WString name;
        EXPECT_TRUE(queue.JobFileName(name, true));
        queue.FinishCurrentJob();
        return name;
    }

    CTempDevice m_device;
};

TEST_F(JobQueueTest, DocumentInTheInputFolderIsQueuedAndArchivedUnderItsUpperCaseName)
{
    Put("/Data/KVPollingIn/report.txt", "new report");
    Put("/Data/KVPollingOut/REPORT.TXT", "old report");
    CJobQueue queue(Loader());

    ASSERT_TRUE(queue.PollForJobs());
    ASSERT_EQ(queue.SelectNextJob(), 0);
    const JobRecord job = Current(queue);
    EXPECT_EQ(job.type, JobTypePollFolder);
    EXPECT_EQ(job.language, UsedLanguage);
    EXPECT_EQ(JobField(job.folder), u"\\Data\\KVPollingIn\\");
    EXPECT_EQ(JobField(job.baseName), u"REPORT");
    EXPECT_EQ(JobField(job.extension), u"TXT");
    EXPECT_EQ(CurrentPath(queue), u"\\Data\\KVPollingIn\\REPORT.TXT");

    const auto text = queue.ReadCurrentText();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "new report");

    queue.FinishCurrentJob();
    EXPECT_EQ(queue.JobCount(), 0u);
    EXPECT_FALSE(Exists("/Data/KVPollingIn/report.txt"));
    EXPECT_EQ(Read("/Data/KVPollingOut/REPORT.TXT"), "new report");
    EXPECT_EQ(Read("/Data/KVPollingOut/REPORT~1.TXT"), "old report");
    EXPECT_FALSE(queue.PollForJobs());
}

TEST_F(JobQueueTest, NameWithSeveralDotsIsReadAndArchivedWholeOf)
{
    Put("/Data/KVPollingIn/apa.de.html", "<p>Hallo</p>");
    CJobQueue queue(Loader());

    ASSERT_TRUE(queue.PollForJobs());
    ASSERT_EQ(queue.SelectNextJob(), 0);
    const JobRecord job = Current(queue);
    EXPECT_EQ(JobField(job.baseName), u"APA.DE");
    EXPECT_EQ(JobField(job.extension), u"HTML");
    const auto text = queue.ReadCurrentText();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "Hallo\r\n\r\n"); // read as HTML
    queue.FinishCurrentJob();
    EXPECT_FALSE(Exists("/Data/KVPollingIn/apa.de.html"));
    EXPECT_EQ(Read("/Data/KVPollingOut/APA.DE.HTML"), "<p>Hallo</p>");
}

TEST_F(JobQueueTest, OnePollAddsOneDocumentOfAFolder)
{
    Put("/Data/KVPollingIn/report.txt");
    Put("/Data/KVPollingIn/notes.htm");
    CJobQueue queue(Loader());

    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(queue.JobCount(), 1u);
    std::set<WString> names { TakeNext(queue) };
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(queue.JobCount(), 1u);
    names.insert(TakeNext(queue));
    EXPECT_EQ(names, (std::set<WString> { u"REPORT.TXT", u"NOTES.HTM" }));
    EXPECT_FALSE(queue.PollForJobs());
}

TEST_F(JobQueueTest, OnlyFilesWithADocumentExtensionAreDocuments)
{
    struct Case
    {
        const char *name;
        bool directory;
        const char16_t *picked; // document name, or null when never picked
    };
    const Case cases[] = {
        { "apa.de.html", false, u"APA.DE.HTML" }, // the extension follows the last dot
        { "a.b.txt", false, u"A.B.TXT" }, { "old.txt.bak", false, nullptr }, { "name.", false, nullptr },
        { ".txt", false, nullptr }, { "readme", false, nullptr }, { "letter.doc", false, nullptr },
        { "folder.txt", true, nullptr }, { "folder.HTM", true, nullptr }, { "folder.html", true, nullptr },
        { "b.Htm", false, u"B.HTM" }, { "c.html", false, u"C.HTML" },
        { "Stra\xc3\x9f"
          "e.txt",
            false, u"STRA\u00dfE.TXT" }, // sharp s has no simple upper case
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTempDevice device;
        fs::create_directories(device.Host(InFolder));
        if (c.directory)
            fs::create_directories(device.Host(std::string(InFolder) + "/" + c.name));
        else
            device.WriteHostFile(std::string(InFolder) + "/" + c.name, "x");
        CJobQueue queue(Loader());
        EXPECT_EQ(queue.PollForJobs(), c.picked != nullptr);
        if (c.picked) {
            EXPECT_EQ(TakeNext(queue), c.picked);
        }
    }
}

TEST_F(JobQueueTest, DirectoryNamedLikeADocumentIsPassedOverForTheDocumentBesideIt)
{
    fs::create_directories(m_device.Host("/Data/KVPollingIn/aaa.txt"));
    fs::create_directories(m_device.Host("/Data/KVPollingIn/zzz.html"));
    Put("/Data/KVPollingIn/real.txt");
    CJobQueue queue(Loader());
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(TakeNext(queue), u"REAL.TXT");
    EXPECT_FALSE(queue.PollForJobs());
}

TEST_F(JobQueueTest, ReadAloudDocumentIsDeletedWithoutAnArchiveCopy)
{
    Put("/Data/KVPollingIn/$~$readaloud.txt", "spoken text");
    CJobQueue queue(Loader());
    ASSERT_TRUE(queue.PollForJobs());
    queue.SelectNextJob();
    ASSERT_EQ(queue.ReadCurrentText().value_or("none"), "spoken text");
    queue.FinishCurrentJob();
    EXPECT_FALSE(Exists("/Data/KVPollingIn/$~$readaloud.txt"));
    EXPECT_TRUE(fs::is_empty(m_device.Host(OutFolder)));
}

TEST_F(JobQueueTest, DocumentIsNotReadWhileTheArchiveFolderTakesNoFiles)
{
    // A file where the archive folder belongs: it can be neither made nor written.
    fs::remove_all(m_device.Host(OutFolder));
    Put(OutFolder, "in the way");
    Put("/Data/KVPollingIn/report.txt", "keep me");
    Put("/Data/KVPollingIn/other.txt", "me too");
    {
        CJobQueue queue(Loader());
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(queue.PollForJobs());
        EXPECT_EQ(Logged("/Data/KVPollingIn/REPORT.TXT: left in place and not read"), 1) << Log();
        EXPECT_EQ(Logged("/Data/KVPollingIn/OTHER.TXT: left in place and not read"), 1) << Log();
    }
    // A restarted service does not read it either.
    CJobQueue restarted(Loader());
    EXPECT_FALSE(restarted.PollForJobs());
    EXPECT_EQ(Read("/Data/KVPollingIn/report.txt"), "keep me");

    // The folder is back: both are read and archived in this same run.
    fs::remove(m_device.Host(OutFolder));
    fs::create_directories(m_device.Host(OutFolder));
    std::set<WString> names;
    while (restarted.PollForJobs())
        names.insert(TakeNext(restarted));
    EXPECT_EQ(names, (std::set<WString> { u"REPORT.TXT", u"OTHER.TXT" }));
    EXPECT_EQ(Read("/Data/KVPollingOut/REPORT.TXT"), "keep me");
    EXPECT_FALSE(Exists("/Data/KVPollingIn/report.txt"));
}

TEST_F(JobQueueTest, ArchiveFolderThatWentMissingIsMadeAgain)
{
    fs::remove_all(m_device.Host(OutFolder));
    Put("/Data/KVPollingIn/report.txt", "text");
    CJobQueue queue(Loader());
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(TakeNext(queue), u"REPORT.TXT");
    EXPECT_EQ(Read("/Data/KVPollingOut/REPORT.TXT"), "text");
    EXPECT_FALSE(Exists("/Data/KVPollingIn/report.txt"));
}

TEST_F(JobQueueTest, DocumentWithoutRoomForItsArchiveCopyWaitsForRoom)
{
    const std::string text(5000, 'x');
    std::optional<uint64_t> free = text.size(); // the document fits, its copy's spare room does not
    std::vector<std::string> asked;
    auto freeSpace = [&](platform::WStringView folder) {
        asked.push_back(platform::ToUtf8(folder));
        return free;
    };
    Put("/Data/KVPollingIn/notiz.txt", text);
    Put("/Data/KVPollingIn/$~$ReadAloud.TXT", "never archived, so never held");
    CJobQueue queue(Loader(), freeSpace);

    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(TakeNext(queue), u"$~$READALOUD.TXT");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(queue.PollForJobs());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "\\Data\\KVPollingOut\\"), static_cast<long>(asked.size()));
    EXPECT_EQ(Logged("/Data/KVPollingIn/NOTIZ.TXT: left in place and not read, there is no room for its copy in "
                     "/Data/KVPollingOut (5 KB free, 69 KB needed)"),
        1)
        << Log();
    {
        CJobQueue restarted(Loader(), freeSpace);
        EXPECT_FALSE(restarted.PollForJobs());
    }
    EXPECT_TRUE(Exists("/Data/KVPollingIn/notiz.txt"));

    free = text.size() + CJobQueue::ArchiveSpareBytes - 1;
    EXPECT_FALSE(queue.PollForJobs());
    free = text.size() + CJobQueue::ArchiveSpareBytes;
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(TakeNext(queue), u"NOTIZ.TXT");
    EXPECT_EQ(Read("/Data/KVPollingOut/NOTIZ.TXT"), text);

    // Full again later: the same cause of the same name is told again.
    free = 0;
    Put("/Data/KVPollingIn/notiz.txt", text);
    EXPECT_FALSE(queue.PollForJobs());
    EXPECT_EQ(Logged("/Data/KVPollingIn/NOTIZ.TXT: left in place and not read, there is no room"), 3) << Log();
}

TEST_F(JobQueueTest, DocumentWhoseCopyFailedIsNotReadAgainUntilSomethingChanged)
{
    std::optional<uint64_t> free = 1 << 30;
    CJobQueue queue(Loader(), [&](platform::WStringView) { return free; });
    Put("/Data/KVPollingIn/report.txt", "keep me");
    ASSERT_TRUE(queue.PollForJobs());
    queue.SelectNextJob();
    ASSERT_TRUE(queue.ReadCurrentText().has_value());
    // The archive folder goes while the document is read.
    fs::remove_all(m_device.Host(OutFolder));
    Put(OutFolder, "in the way");
    queue.FinishCurrentJob();
    EXPECT_EQ(Read("/Data/KVPollingIn/report.txt"), "keep me");
    EXPECT_EQ(Logged("/Data/KVPollingIn/REPORT.TXT: read but left in place, its copy cannot be made in "
                     "/Data/KVPollingOut"),
        1)
        << Log();

    // Nothing that could help has changed: a little free space is not enough.
    for (int i = 0; i < 3; ++i) {
        *free += 4096;
        EXPECT_FALSE(queue.PollForJobs());
    }
    // The document itself changed: looked at again, held by the fault the check finds.
    Put("/Data/KVPollingIn/report.txt", "keep me, changed");
    EXPECT_FALSE(queue.PollForJobs());
    EXPECT_EQ(Logged("/Data/KVPollingIn/REPORT.TXT: left in place and not read, the archive folder"), 1) << Log();

    fs::remove(m_device.Host(OutFolder));
    fs::create_directories(m_device.Host(OutFolder));
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(TakeNext(queue), u"REPORT.TXT");
    EXPECT_EQ(Read("/Data/KVPollingOut/REPORT.TXT"), "keep me, changed");
    EXPECT_FALSE(Exists("/Data/KVPollingIn/report.txt"));
}

TEST_F(JobQueueTest, LaterDocumentOfTheSameNameKeepsTheArchivedOnesUnderNumbers)
{
    CJobQueue queue(Loader());
    for (const char *version : { "Erste Fassung.", "Zweite Fassung.", "Dritte Fassung." }) {
        Put("/Data/KVPollingIn/notiz.txt", version);
        ASSERT_TRUE(queue.PollForJobs());
        EXPECT_EQ(TakeNext(queue), u"NOTIZ.TXT");
    }
    EXPECT_EQ(Read("/Data/KVPollingOut/NOTIZ.TXT"), "Dritte Fassung.");
    EXPECT_EQ(Read("/Data/KVPollingOut/NOTIZ~1.TXT"), "Erste Fassung.");
    EXPECT_EQ(Read("/Data/KVPollingOut/NOTIZ~2.TXT"), "Zweite Fassung.");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_device.Host(OutFolder)), fs::directory_iterator()), 3);
}

TEST_F(JobQueueTest, OlderArchiveCopyTakesTheNumberAfterTheHighestInUse)
{
    struct Case
    {
        const char *dropped;
        std::vector<std::string> archived; // already in KVPollingOut, the plain name first
        const char *older; // where the older file of the plain name goes
    };
    const Case cases[] = {
        { "notiz.txt", { "notiz.txt" }, "NOTIZ~1.TXT" }, // a name of other case is the same name
        { "notiz.txt", { "NOTIZ.TXT", "NOTIZ~1.TXT", "notiz~5.txt" }, "NOTIZ~6.TXT" },
        // Not numbers of this name: another extension, no digits, another base.
        { "notiz.txt", { "NOTIZ.TXT", "NOTIZ~3.HTM", "NOTIZ~X.TXT", "NOTIZ~.TXT", "NOTIZEN~4.TXT" }, "NOTIZ~1.TXT" },
        { "apa.de.html", { "APA.DE.HTML", "APA~7.DE.HTML" }, "APA.DE~1.HTML" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.older);
        CTempDevice device;
        fs::create_directories(device.Host(InFolder));
        fs::create_directories(device.Host(OutFolder));
        for (const std::string &name : c.archived)
            device.WriteHostFile(std::string(OutFolder) + "/" + name, "old " + name);
        device.WriteHostFile(std::string(InFolder) + "/" + c.dropped, "new");
        CJobQueue queue(Loader());
        ASSERT_TRUE(queue.PollForJobs());
        TakeNext(queue);
        const std::string plain = platform::ToUtf8(platform::FoldCase(platform::FromUtf8(c.dropped)));
        EXPECT_EQ(device.ReadHostFile(std::string(OutFolder) + "/" + plain), "new");
        EXPECT_EQ(device.ReadHostFile(std::string(OutFolder) + "/" + c.older), "old " + c.archived[0]);
        for (size_t i = 1; i < c.archived.size(); ++i)
            EXPECT_EQ(device.ReadHostFile(std::string(OutFolder) + "/" + c.archived[i]), "old " + c.archived[i]);
    }
}

TEST_F(JobQueueTest, NamesThatDifferOnlyInCaseAreNeitherRead)
{
    // Neither name is the upper case the job names: the document path is
    // ambiguous, so it could be neither read nor deleted.
    Put("/Data/KVPollingIn/$~$readaloud.txt");
    Put("/Data/KVPollingIn/$~$ReadAloud.txt");
    CJobQueue queue(Loader());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(queue.PollForJobs());
    EXPECT_TRUE(Exists("/Data/KVPollingIn/$~$readaloud.txt"));
    EXPECT_TRUE(Exists("/Data/KVPollingIn/$~$ReadAloud.txt"));
    EXPECT_EQ(Logged("differs from it only in letter case"), 2) << Log();
}

TEST_F(JobQueueTest, NameLongerThanItsFieldIsNotQueued)
{
    Put("/Data/KVPollingIn/" + std::string(128, 'n') + ".txt");
    CJobQueue queue(Loader());
    EXPECT_FALSE(queue.PollForJobs());
    Put("/Data/KVPollingIn/" + std::string(127, 'n') + ".txt");
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(TakeNext(queue), WString(127, u'N') + u".TXT");
}

class ListFileTest : public JobQueueTest, public ::testing::WithParamInterface<const char *>
{
protected:
    void WriteList(std::initializer_list<std::string> lines)
    {
        std::string bytes;
        for (const std::string &line : lines)
            bytes += line + GetParam();
        Put(ListFile, bytes);
    }
};

TEST_P(ListFileTest, ListedFoldersAreWatchedInOrderAfterTheInputFolder)
{
    WriteList({ "# watched folders", "", "\\Storage Card\\In", "\\Storage Card\\In2\\" });
    Put("/Storage Card/In/first.txt");
    Put("/Storage Card/In2/second.txt");
    Put("/Korvex-GMBH/Quillon/job.tdf", RecordBytes(JobTypeRead, u"\\Data\\", u"X", u"TXT"));
    CJobQueue queue(Loader());

    ASSERT_TRUE(queue.PollForJobs());
    ASSERT_EQ(queue.JobCount(), 1u) << "a later folder is not looked at once one gave a document";
    queue.SelectNextJob();
    EXPECT_EQ(CurrentPath(queue), u"\\Storage Card\\In\\FIRST.TXT");
    EXPECT_EQ(Current(queue).type, JobTypePollFolder);

    Put("/Data/KVPollingIn/dropped.txt");
    queue.FinishCurrentJob();
    ASSERT_TRUE(queue.PollForJobs());
    queue.SelectNextJob();
    EXPECT_EQ(CurrentPath(queue), u"\\Data\\KVPollingIn\\DROPPED.TXT");
    queue.FinishCurrentJob();

    ASSERT_TRUE(queue.PollForJobs());
    queue.SelectNextJob();
    EXPECT_EQ(CurrentPath(queue), u"\\Storage Card\\In2\\SECOND.TXT");
    queue.FinishCurrentJob();
    EXPECT_TRUE(Exists("/Korvex-GMBH/Quillon/job.tdf"));

    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(Current(queue, 0).type, JobTypeRead);
    EXPECT_FALSE(Exists("/Korvex-GMBH/Quillon/job.tdf"));
}

TEST_P(ListFileTest, FolderLongerThanTheRecordFieldIsNotWatched)
{
    // Folder texts with their trailing backslash: 259 units fit the field, 260 do not.
    auto folderOf = [](size_t length) {
        std::string folder = "\\Deep";
        while (folder.size() + 1 < length)
            folder += folder.size() % 50 == 0 ? '\\' : 'd';
        return folder + "\\";
    };
    const std::string fits = folderOf(259), tooLong = folderOf(260);
    ASSERT_EQ(fits.size(), 259u);
    ASSERT_EQ(tooLong.size(), 260u);
    WriteList({ tooLong, fits });
    auto host = [](std::string path) {
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    };
    Put(host(tooLong) + "long.txt");
    Put(host(fits) + "fits.txt");
    CJobQueue queue(Loader());
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(TakeNext(queue), u"FITS.TXT");
    EXPECT_FALSE(queue.PollForJobs());
}

TEST_P(ListFileTest, LinesThatCannotBeWatchedAreLoggedOnceEach)
{
    WriteList({ "\\Storage Card\\..\\..\\etc", "\\Storage Card\\Gone", "\\Storage Card\\" + std::string(260, 'd'),
        "\\Storage Card\\In" });
    Put("/etc/passwd.txt", "outside the poll folders");
    fs::create_directories(m_device.Host("/Storage Card/In"));
    CJobQueue queue(Loader());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(queue.PollForJobs());
    EXPECT_EQ(Logged("/Korvex-GMBH/Quillon/NarrelPollDir.DAT line 1, /Storage Card/../../etc: not watched, \"..\" is "
                     "not allowed"),
        1)
        << Log();
    EXPECT_EQ(Logged("NarrelPollDir.DAT line 2, /Storage Card/Gone: not watched for now, there is no such folder"), 1)
        << Log();
    EXPECT_EQ(Logged(": not watched, the folder's path is longer than a job can carry"), 1) << Log();
    EXPECT_EQ(Logged("/Storage Card/In"), 0) << Log();

    // The folder comes, and goes again: read meanwhile, told again when gone.
    Put("/Storage Card/Gone/brief.txt");
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(TakeNext(queue), u"BRIEF.TXT");
    fs::remove_all(m_device.Host("/Storage Card/Gone"));
    EXPECT_FALSE(queue.PollForJobs());
    EXPECT_EQ(Logged("/Storage Card/Gone: not watched for now"), 2) << Log();
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ListFileTest, ::testing::Values("\r\n", "\n"),
    [](const auto &info) { return std::string(info.param[0] == '\r' ? "CrLf" : "Lf"); });

TEST_F(JobQueueTest, ListLinesLoseOnlyTheirLineEnd)
{
    struct Case
    {
        const char *bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { "", {} },
        { "a\r\nb", { "a", "b" } },
        { "a\nb\n", { "a", "b" } },
        { "\\Storage Card\\In\n", { "\\Storage Card\\In" } },
        { "\n\r\n", { "", "" } },
        { "x\r\r\n", { "x\r" } },
        { "tail\r", { "tail\r" } },
        { "#c\r\n\r\nz", { "#c", "", "z" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        Put(ListFile, c.bytes);
        platform::CDeviceFile file;
        ASSERT_TRUE(file.Open(u"\\Korvex-GMBH\\Quillon\\NarrelPollDir.DAT", platform::CDeviceFile::Mode::Read));
        std::vector<std::string> lines;
        std::string line;
        while (!CJobQueue::ReadListLine(file, line))
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(JobQueueTest, JobFileRecordsAreQueuedInFileOrderAndTheFileIsDeleted)
{
    Put("/Korvex-GMBH/Quillon/20240314153007.tdf",
        RecordBytes(JobTypeRead, u"\\Data\\NarrelData\\", u"A", u"TXT", 5)
            + RecordBytes(JobTypeRead, u"\\Data\\NarrelData\\", u"B", u"HTM")
            + RecordBytes(JobTypeRead, u"\\Data\\NarrelData\\", u"C", u"HTML"));
    Put("/Data/NarrelData/b.htm", "b");
    CJobQueue queue(Loader());

    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_FALSE(Exists("/Korvex-GMBH/Quillon/20240314153007.tdf"));
    ASSERT_EQ(queue.JobCount(), 3u);
    EXPECT_EQ(JobField(Current(queue, 0).baseName), u"A");
    EXPECT_EQ(Current(queue, 0).language, 5u);
    EXPECT_EQ(JobField(Current(queue, 1).baseName), u"B");
    EXPECT_EQ(JobField(Current(queue, 2).baseName), u"C");

    EXPECT_EQ(TakeNext(queue), u"A.TXT");
    EXPECT_EQ(TakeNext(queue), u"B.HTM");
    EXPECT_EQ(TakeNext(queue), u"C.HTML");
    EXPECT_TRUE(Exists("/Data/NarrelData/b.htm")) << "documents of a job file stay where they are";
}

TEST_F(JobQueueTest, PollFolderJobsComeBeforeReadJobsAndReadJobsBeforeConversions)
{
    Put("/Korvex-GMBH/Quillon/a.tdf",
        RecordBytes(JobTypeConvert, u"\\D\\", u"CONV1", u"TXT") + RecordBytes(JobTypeRead, u"\\D\\", u"READ1", u"TXT")
            + RecordBytes(JobTypeConvert, u"\\D\\", u"CONV2", u"TXT")
            + RecordBytes(JobTypeRead, u"\\D\\", u"READ2", u"TXT"));
    CJobQueue queue(Loader());
    ASSERT_TRUE(queue.PollForJobs());
    ASSERT_EQ(queue.JobCount(), 4u);

    Put("/Data/KVPollingIn/dropped.txt");
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(queue.SelectNextJob(), 4);

    std::vector<WString> order;
    for (WString name; !(name = TakeNext(queue)).empty();)
        order.push_back(name);
    EXPECT_EQ(order, (std::vector<WString> { u"DROPPED.TXT", u"READ1.TXT", u"READ2.TXT", u"CONV1.TXT", u"CONV2.TXT" }));
}

TEST_F(JobQueueTest, SecondJobFileIsReadOnlyOnceTheQueueIsEmpty)
{
    Put("/Korvex-GMBH/Quillon/one.tdf", RecordBytes(JobTypeRead, u"\\D\\", u"ONE", u"TXT"));
    Put("/Korvex-GMBH/Quillon/two.TDF", RecordBytes(JobTypeRead, u"\\D\\", u"TWO", u"TXT"));
    CJobQueue queue(Loader());

    ASSERT_TRUE(queue.PollForJobs());
    ASSERT_EQ(queue.JobCount(), 1u);
    const WString first = TakeNext(queue);
    EXPECT_NE(Exists("/Korvex-GMBH/Quillon/one.tdf"), Exists("/Korvex-GMBH/Quillon/two.TDF"));

    ASSERT_TRUE(queue.PollForJobs());
    const WString second = TakeNext(queue);
    EXPECT_EQ((std::set<WString> { first, second }), (std::set<WString> { u"ONE.TXT", u"TWO.TXT" }));
    EXPECT_FALSE(Exists("/Korvex-GMBH/Quillon/one.tdf"));
    EXPECT_FALSE(Exists("/Korvex-GMBH/Quillon/two.TDF"));
}

TEST_F(JobQueueTest, MalformedJobRecordsAreDroppedAndTheRestKept)
{
    std::string unterminated = RecordBytes(JobTypeRead, u"\\D\\", u"X", u"TXT");
    for (size_t i = 528; i < 784; i += 2)
        unterminated[i] = 'U';
    std::string shortBlock = RecordBytes(JobTypeConvert, u"\\D\\", u"SHORT", u"TXT");
    shortBlock.resize(540); // ends after the base name: the rest counts as zeros
    Put("/Korvex-GMBH/Quillon/mixed.tdf",
        RecordBytes(JobTypePollFolder, u"\\D\\", u"TYPE2", u"TXT") + RecordBytes(5, u"\\D\\", u"TYPE5", u"TXT")
            + RecordBytes(0, u"\\D\\", u"TYPE0", u"TXT") + unterminated
            + RecordBytes(JobTypeRead, u"\\D\\", u"", u"TXT") + RecordBytes(JobTypeRead, u"", u"NOFOLDER", u"TXT")
            + RecordBytes(JobTypeRead, u"\\D\\", u"GOOD", u"HTM") + shortBlock);
    CJobQueue queue(Loader());

    ASSERT_TRUE(queue.PollForJobs());
    ASSERT_EQ(queue.JobCount(), 2u);
    const std::string file = "/Korvex-GMBH/Quillon/mixed.tdf: ";
    EXPECT_EQ(Logged(file + "3 job record(s) dropped, their job type is not 3 or 4 (the first is record 1)"), 1)
        << Log();
    EXPECT_EQ(Logged(file + "1 job record(s) dropped, their texts are not terminated (the first is record 4)"), 1);
    EXPECT_EQ(Logged(file + "2 job record(s) dropped, they name no document (the first is record 5)"), 1);
    EXPECT_EQ(JobField(Current(queue, 0).baseName), u"GOOD");
    const JobRecord last = Current(queue, 1);
    EXPECT_EQ(last.type, JobTypeConvert);
    EXPECT_EQ(JobField(last.baseName), u"SHORT");
    EXPECT_EQ(JobField(last.extension), u"");
    EXPECT_FALSE(Exists("/Korvex-GMBH/Quillon/mixed.tdf"));
}

TEST_F(JobQueueTest, ShortBlockWithoutADocumentIsDropped)
{
    Put("/Korvex-GMBH/Quillon/cut.tdf",
        RecordBytes(JobTypeRead, u"\\D\\", u"WHOLE", u"TXT")
            + RecordBytes(JobTypeRead, u"\\D\\", u"CUT", u"TXT").substr(0, 100));
    CJobQueue queue(Loader());
    ASSERT_TRUE(queue.PollForJobs());
    ASSERT_EQ(queue.JobCount(), 1u);
    EXPECT_EQ(JobField(Current(queue, 0).baseName), u"WHOLE");
}

TEST_F(JobQueueTest, UnreadableJobFileDoesNotBlockTheNextOne)
{
    // A name that the search lists but that is not taken: a link, here to a job file of its own.
    Put("/elsewhere.tdf", RecordBytes(JobTypeRead, u"\\D\\", u"LINKED", u"TXT"));
    fs::create_symlink(m_device.Host("/elsewhere.tdf"), m_device.Host("/Korvex-GMBH/Quillon/broken.tdf"));
    Put("/Korvex-GMBH/Quillon/good.tdf", RecordBytes(JobTypeRead, u"\\D\\", u"GOOD", u"TXT"));
    CJobQueue queue(Loader());

    bool queued = queue.PollForJobs() || queue.PollForJobs();
    ASSERT_TRUE(queued);
    EXPECT_EQ(TakeNext(queue), u"GOOD.TXT");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(queue.PollForJobs());
    EXPECT_TRUE(Exists("/Korvex-GMBH/Quillon/broken.tdf") || Exists("/Korvex-GMBH/Quillon/broken.tdf.bad"));
    EXPECT_EQ(Logged("/Korvex-GMBH/Quillon/broken.tdf: not read, not a plain file"), 1) << Log();
}

TEST_F(JobQueueTest, JobFileStaysUntilItsJobsAreInTheJournal)
{
    // No data root folder yet: the journal has nowhere to go.
    CJobQueue queue([] { return JobQueueSettings { u"\\Card\\", UsedLanguage }; });
    Put("/Korvex-GMBH/Quillon/job.tdf", RecordBytes(JobTypeRead, u"\\D\\", u"KEEP", u"TXT"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(queue.PollForJobs());
    EXPECT_TRUE(Exists("/Korvex-GMBH/Quillon/job.tdf"));
    EXPECT_EQ(Logged("/Korvex-GMBH/Quillon/job.tdf: left in place for now, its jobs cannot be kept in the journal "
                     "/Card/NarrelJobs.DAT"),
        1)
        << Log();

    fs::create_directories(m_device.Host("/Card"));
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_FALSE(Exists("/Korvex-GMBH/Quillon/job.tdf"));
    EXPECT_EQ(Read("/Card/NarrelJobs.DAT").size(), JobRecordSize);
    EXPECT_EQ(TakeNext(queue), u"KEEP.TXT");
    EXPECT_EQ(Read("/Card/NarrelJobs.DAT").size(), 0u);
}

TEST_F(JobQueueTest, JournalThatCannotBeReadIsSetAsideNotWrittenOver)
{
    ASSERT_EQ(::mkfifo(m_device.Host("/Data/NarrelJobs.DAT").c_str(), 0600), 0);
    Put("/Data/NarrelJobs.DAT.bad", "set aside before");
    Put("/Korvex-GMBH/Quillon/job.tdf", RecordBytes(JobTypeRead, u"\\D\\", u"NEW", u"TXT"));
    CJobQueue queue(Loader());
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(fs::status(m_device.Host("/Data/NarrelJobs.DAT.bad1")).type(), fs::file_type::fifo);
    EXPECT_EQ(Read("/Data/NarrelJobs.DAT.bad"), "set aside before");
    EXPECT_EQ(Read("/Data/NarrelJobs.DAT").size(), JobRecordSize);
    EXPECT_EQ(Logged("/Data/NarrelJobs.DAT: the journal of unfinished jobs cannot be read; kept as "
                     "/Data/NarrelJobs.DAT.bad1"),
        1)
        << Log();
}

TEST_F(JobQueueTest, LanguageAndNamesOfTheCurrentJob)
{
    Put("/Korvex-GMBH/Quillon/j.tdf",
        RecordBytes(JobTypeConvert, u"\\Data\\NarrelData\\", u"FIRST", u"TXT", 0x45)
            + RecordBytes(JobTypeRead, u"\\Data\\NarrelData\\", u"SECOND", u"HTML", 0x83));
    CJobQueue queue(Loader());
    WString name;
    EXPECT_EQ(queue.SelectNextJob(), -1);
    EXPECT_FALSE(queue.JobFileName(name, true));
    JobRecord none;
    EXPECT_FALSE(queue.CopyCurrentJob(none));

    ASSERT_TRUE(queue.PollForJobs());
    ASSERT_EQ(queue.SelectNextJob(), 1);
    queue.SetCurrentLanguage(4);
    EXPECT_EQ(Current(queue).language, 4u);
    EXPECT_EQ(Current(queue, 0).language, 0x45u) << "only the current job changes";
    ASSERT_TRUE(queue.JobFileName(name, true));
    EXPECT_EQ(name, u"SECOND.HTML");
    EXPECT_EQ(CurrentPath(queue), u"\\Data\\NarrelData\\SECOND.HTML");
}

TEST_F(JobQueueTest, TextOfTheCurrentJob)
{
    Put("/Data/NarrelData/plain.txt", "Hello world");
    Put("/Data/NarrelData/letter.doc", "Hello world");
    struct Case
    {
        const char16_t *base;
        const char16_t *ext;
        bool hasText;
    };
    for (const Case &c : { Case { u"PLAIN", u"TXT", true }, Case { u"LETTER", u"DOC", false },
             Case { u"MISSING", u"TXT", false }, Case { u"PLAIN", u"", false } }) {
        SCOPED_TRACE(platform::ToUtf8(c.base) + "." + platform::ToUtf8(c.ext));
        Put("/Korvex-GMBH/Quillon/t.tdf", RecordBytes(JobTypeRead, u"\\Data\\NarrelData\\", c.base, c.ext));
        CJobQueue queue(Loader());
        ASSERT_TRUE(queue.PollForJobs());
        queue.SelectNextJob();
        const auto text = queue.ReadCurrentText();
        EXPECT_EQ(text.has_value(), c.hasText);
        if (c.hasText) {
            EXPECT_EQ(*text, "Hello world");
        }
        queue.FinishCurrentJob();
        EXPECT_TRUE(Exists("/Data/NarrelData/plain.txt"));
    }
}

} // namespace

TEST_F(JobQueueTest, EntriesThatCannotBeDocumentsAreSkippedOnceAndHoldNothingUp)
{
    // A backslash splits a device path: such a document could be neither read
    // nor archived. A FIFO would block the reader for ever; a folder, a socket
    // and a link out of the device are no documents either.
    std::ofstream(m_device.Host(InFolder) / "back\\slash.txt") << "never";
    ASSERT_EQ(::mkfifo(m_device.Host("/Data/KVPollingIn/FIFO.TXT").c_str(), 0600), 0);
    fs::create_directories(m_device.Host("/Data/KVPollingIn/folder.htm"));
    fs::create_symlink("/etc/passwd", m_device.Host("/Data/KVPollingIn/passwd.txt"));
    Put("/Data/KVPollingIn/good.txt", "good");
    // A line end and a forged log line in a name stay inside one escaped line.
    std::ofstream(m_device.Host(InFolder) / "evil\n2024-01-01 00:00:00 service: forged.txt") << "x";
    CJobQueue queue(Loader());

    ASSERT_TRUE(queue.PollForJobs());
    ASSERT_EQ(queue.JobCount(), 1u);
    EXPECT_EQ(TakeNext(queue), u"GOOD.TXT");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(queue.PollForJobs());
    EXPECT_EQ(Logged("/Data/KVPollingIn/back\\x5Cslash.txt: not read, the name cannot be part of a device path"), 1)
        << Log();
    EXPECT_EQ(Logged("/Data/KVPollingIn/FIFO.TXT: not read, not a plain file"), 1) << Log();
    EXPECT_EQ(Logged("/Data/KVPollingIn/passwd.txt: not read, not a plain file"), 1) << Log();
    EXPECT_EQ(Logged("/Data/KVPollingIn/folder.htm: not read, a folder"), 1) << Log();
    EXPECT_EQ(Logged("/Data/KVPollingIn/evil\\x0A2024-01-01 00:00:00 service: forged.txt: not read"), 1) << Log();
    EXPECT_EQ(Logged("forged"), 1) << Log();
    EXPECT_TRUE(fs::exists(m_device.Host(InFolder) / "back\\slash.txt"));
    EXPECT_TRUE(Exists("/Data/KVPollingIn/FIFO.TXT"));
    EXPECT_FALSE(Exists("/Data/KVPollingOut/PASSWD.TXT"));
}

// A file the suite will not read says so once, with its name and why, and is
// not looked at again at every poll.
TEST_F(JobQueueTest, FilesOfOtherTypesAreLoggedOnceWithTheReason)
{
    Put("/Data/KVPollingIn/letter.doc", "x");
    Put("/Data/KVPollingIn/readme", "x");
    Put("/Data/KVPollingIn/old.txt.bak", "x");
    CJobQueue queue(Loader());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(queue.PollForJobs());
    // Changed meanwhile, it is looked at again, but its reason is not told twice.
    Put("/Data/KVPollingIn/letter.doc", "changed");
    EXPECT_FALSE(queue.PollForJobs());
    for (const char *name : { "letter.doc", "readme", "old.txt.bak" }) {
        EXPECT_EQ(Logged(name), 1) << name << Log();
        EXPECT_EQ(Logged(std::string("/Data/KVPollingIn/") + name
                      + ": not read, its extension (after the last dot) "
                        "is not TXT, HTM or HTML"),
            1)
            << name;
        EXPECT_TRUE(Exists(std::string("/Data/KVPollingIn/") + name));
    }
    // A document dropped beside them later is read.
    Put("/Data/KVPollingIn/apa.de.html", "x");
    ASSERT_TRUE(queue.PollForJobs());
    EXPECT_EQ(TakeNext(queue), u"APA.DE.HTML");
    EXPECT_EQ(Logged("apa.de.html"), 0);
}

TEST_F(JobQueueTest, NamesThatAreNotUtf8AreLoggedOnceAndLeftInPlace)
{
    Put("/Data/KVPollingIn/M\xfcller.txt", "Latin-1 name");
    Put("/Korvex-GMBH/Quillon/Auftr\xe4ge.tdf", RecordBytes(JobTypeRead, u"\\D\\", u"X", u"TXT"));
    Put("/Korvex-GMBH/Quillon/M\xfcller.doc", "not a job file");
    CJobQueue queue(Loader());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(queue.PollForJobs());
    EXPECT_EQ(Logged("/Data/KVPollingIn/M\\xFCller.txt: not read, the name is not valid UTF-8"), 1) << Log();
    EXPECT_EQ(Logged("/Korvex-GMBH/Quillon/Auftr\\xE4ge.tdf: not read, the name is not valid UTF-8"), 1) << Log();
    EXPECT_EQ(Logged("M\\xFCller.doc"), 0) << "not a name any source looks for";
    EXPECT_TRUE(Exists("/Data/KVPollingIn/M\xfcller.txt"));
    EXPECT_TRUE(Exists("/Korvex-GMBH/Quillon/Auftr\xe4ge.tdf"));
}

TEST_F(JobQueueTest, FifoUnderTheListFileOrAJobFileNameNeverBlocksAPoll)
{
    ASSERT_EQ(::mkfifo(m_device.Host(ListFile).c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(m_device.Host("/Korvex-GMBH/Quillon/a.tdf").c_str(), 0600), 0);
    Put("/Korvex-GMBH/Quillon/b.tdf", RecordBytes(JobTypeRead, u"\\D\\", u"AFTER", u"TXT"));
    CJobQueue queue(Loader());

    bool queued = queue.PollForJobs() || queue.PollForJobs();
    ASSERT_TRUE(queued);
    EXPECT_EQ(TakeNext(queue), u"AFTER.TXT");
    EXPECT_FALSE(queue.PollForJobs());
}

TEST_F(JobQueueTest, JobFileRecordsOfAKilledServiceAreDoneAfterTheRestartOnce)
{
    const std::string journal = "/Data/NarrelJobs.DAT";
    Put("/Korvex-GMBH/Quillon/job.tdf",
        RecordBytes(JobTypeRead, u"\\Data\\Docs\\", u"READ", u"TXT")
            + RecordBytes(JobTypeConvert, u"\\Data\\Docs\\", u"CONV", u"TXT"));
    {
        CJobQueue killed(Loader());
        ASSERT_TRUE(killed.PollForJobs());
        EXPECT_EQ(killed.JobCount(), 2u);
        EXPECT_FALSE(Exists("/Korvex-GMBH/Quillon/job.tdf")); // deleted when read, as before
        EXPECT_EQ(Read(journal).size(), 2 * JobRecordSize);
        killed.SelectNextJob(); // reading began; the process ends without finishing
    }
    // What the killed conversion left half-written (also the engine's own
    // temporary file of it); a temporary file of another name stays.
    Put("/Data/Docs/$~$CONV.WAV.0123456789abcdef", "half");
    Put("/Data/Docs/$~$$~$CONV.WAV.0123456789abcdef.fedcba9876543210", "half");
    Put("/Data/Docs/$~$OTHER.WAV.0123456789abcdef", "another writer's");
    Put("/Data/Docs/$~$ReadAloud.TXT", "a document");

    CJobQueue restarted(Loader());
    ASSERT_TRUE(restarted.PollForJobs());
    EXPECT_FALSE(Exists("/Data/Docs/$~$CONV.WAV.0123456789abcdef"));
    EXPECT_FALSE(Exists("/Data/Docs/$~$$~$CONV.WAV.0123456789abcdef.fedcba9876543210"));
    EXPECT_TRUE(Exists("/Data/Docs/$~$OTHER.WAV.0123456789abcdef"));
    EXPECT_TRUE(Exists("/Data/Docs/$~$ReadAloud.TXT"));
    ASSERT_EQ(restarted.JobCount(), 2u);
    EXPECT_EQ(TakeNext(restarted), u"READ.TXT");
    EXPECT_EQ(Read(journal).size(), JobRecordSize);
    EXPECT_EQ(TakeNext(restarted), u"CONV.TXT");
    EXPECT_EQ(Read(journal).size(), 0u);

    CJobQueue again(Loader());
    EXPECT_FALSE(again.PollForJobs());
}

TEST_F(JobQueueTest, ReadingCutByTheSoundOutputIsNotArchived)
{
    Put("/Data/KVPollingIn/report.txt", "text");
    Put("/Korvex-GMBH/Quillon/job.tdf", RecordBytes(JobTypeRead, u"\\Data\\Docs\\", u"LATER", u"TXT"));
    {
        CJobQueue queue(Loader());
        ASSERT_TRUE(queue.PollForJobs());
        queue.SelectNextJob();
        queue.FinishCurrentJob(CJobQueue::JobEnd::OutputFailed);
        EXPECT_TRUE(Exists("/Data/KVPollingIn/report.txt"));
        EXPECT_FALSE(Exists("/Data/KVPollingOut/REPORT.TXT"));
        // Offered again, and finished normally this time.
        ASSERT_TRUE(queue.PollForJobs());
        EXPECT_EQ(TakeNext(queue), u"REPORT.TXT");
        EXPECT_TRUE(Exists("/Data/KVPollingOut/REPORT.TXT"));

        ASSERT_TRUE(queue.PollForJobs());
        queue.SelectNextJob();
        queue.FinishCurrentJob(CJobQueue::JobEnd::OutputFailed);
        EXPECT_FALSE(queue.PollForJobs());
    }
    // The job-file record waits in the journal for the next start.
    CJobQueue restarted(Loader());
    ASSERT_TRUE(restarted.PollForJobs());
    EXPECT_EQ(TakeNext(restarted), u"LATER.TXT");
}

TEST_F(JobQueueTest, PollsOverRandomFolderContentsEndAndTouchNothingOutside)
{
    // Random names (dots, blanks, backslashes, control characters, umlauts),
    // regular files, FIFOs, folders and links into and out of the device: every
    // poll returns, every document that can be read is taken exactly once, and
    // nothing outside the device is opened, created or changed.
    const std::vector<std::string> pieces
        = { "a", "B", ".", ".txt", ".TXT", ".htm", ".html", "\\", " ", "\x01", "\xc3\xa4", "x.y", "$~$", "-" };
    std::mt19937 random(20261218);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        COutsideFolder outside;
        fs::remove_all(m_device.Host(InFolder));
        fs::create_directories(m_device.Host(InFolder));
        std::set<std::string> readable; // documents that must be taken, folded
        std::set<platform::WString> folded;
        for (int i = 0; i < 12; ++i) {
            std::string name;
            const int parts = 1 + static_cast<int>(random() % 4);
            for (int p = 0; p < parts; ++p)
                name += pieces[random() % pieces.size()];
            if (name == "." || name == ".." || name.find('/') != std::string::npos)
                continue;
            const fs::path path = m_device.Host(InFolder) / name;
            // Names that fold alike are a case of their own (neither is picked): not mixed in here.
            if (!folded.insert(platform::FoldCase(platform::FromUtf8(name))).second)
                continue;
            switch (random() % 6) {
            case 0:
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << name;
                break;
            case 1:
                fs::create_directory(path);
                break;
            case 2:
                fs::create_symlink(random() % 2 ? outside.Secret() : outside.Path() / "none", path);
                break;
            default: {
                std::ofstream(path) << "text";
                const platform::WString wide = platform::FromUtf8(name);
                const platform::WString upper = platform::FoldCase(wide);
                const size_t dot = upper.rfind(u'.');
                const platform::WStringView ext = dot == platform::WString::npos
                    ? platform::WStringView()
                    : platform::WStringView(upper).substr(dot + 1);
                const bool document
                    = dot != platform::WString::npos && dot > 0 && (ext == u"TXT" || ext == u"HTM" || ext == u"HTML");
                if (document && IsDeviceName(wide) && !platform::IsTemporaryName(wide))
                    readable.insert(platform::ToUtf8(upper));
            }
            }
        }
        outside.Touched();
        CJobQueue queue(Loader());
        std::multiset<std::string> taken;
        for (int poll = 0; poll < 40 && queue.PollForJobs(); ++poll) {
            queue.SelectNextJob();
            platform::WString name;
            ASSERT_TRUE(queue.JobFileName(name, true));
            taken.insert(platform::ToUtf8(name));
            queue.ReadCurrentText();
            queue.FinishCurrentJob();
        }
        EXPECT_FALSE(queue.PollForJobs()); // the scan has come to an end
        EXPECT_EQ(taken, std::multiset<std::string>(readable.begin(), readable.end()));
        EXPECT_EQ(outside.Touched(), std::vector<std::string>());
    }
}
