// The listing rules of the document selection and WAV files pages and the job
// file writer, on a temporary device without widgets.
#include "DocumentListing.h"
#include "JobFileWriter.h"
#include "JobRecord.h"
#include "SettingsStore.h"
#include "TempDevice.h"
#include "Timestamp.h"
#include "WavListing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sndfile.h>

#include <map>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using platform::WString;

namespace {

constexpr char16_t kDataRoot[] = u"\\Korvex-GMBH\\Quillon\\";
constexpr char16_t kDocuments[] = u"\\Korvex-GMBH\\Quillon\\NarrelData\\";
constexpr char kHome[] = "Korvex-GMBH/Quillon/";
constexpr char kDocumentsHost[] = "Korvex-GMBH/Quillon/NarrelData/";
constexpr char16_t kStamp[] = u"20070314153007";

std::string Narrow(const WString &text)
{
    return platform::ToUtf8(text);
}

std::vector<std::string> Narrow(const std::vector<WString> &texts)
{
    std::vector<std::string> out;
    for (const WString &t : texts)
        out.push_back(Narrow(t));
    return out;
}

platform::FindEntry File(const char16_t *name, bool directory = false)
{
    return platform::FindEntry { name, directory, 0 };
}

// Stores settings with the given language word.
void StoreLanguage(uint32_t usedLang)
{
    SettingsRecord r {};
    r.ValSpeak = settings::DefaultValSpeak;
    r.ValUsedLang = usedLang;
    r.ValWaitStart = 50;
    r.FontSize = 10;
    ASSERT_EQ(SaveSettings(r), 0);
}

struct JobFile
{
    std::string name;
    std::vector<JobRecord> records;
    size_t bytes = 0;
};

// The job files in the home folder, by name; records parsed.
std::vector<JobFile> JobFiles(const CTempDevice &device)
{
    std::vector<JobFile> files;
    std::vector<fs::path> paths;
    for (const auto &entry : fs::directory_iterator(device.Host(kHome)))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path &path : paths) {
        JobFile file;
        file.name = path.filename().string();
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        file.bytes = bytes.size();
        for (size_t offset = 0; offset + JobRecordSize <= bytes.size(); offset += JobRecordSize) {
            JobRecord record;
            EXPECT_TRUE(ParseJobRecord(reinterpret_cast<const uint8_t *>(bytes.data()) + offset, record));
            file.records.push_back(record);
        }
        files.push_back(file);
    }
    return files;
}

} // namespace

TEST(DocumentListing, EntriesOfFileNames)
{
    const WString base127(127, u'X');
    const struct
    {
        WString name;
        std::optional<WString> entry; // nothing: not listed
    } cases[] = {
        { u"a.txt", u"A\tTXT" }, { u"B.Htm", u"B\tHTM" }, { u"c.html", u"C\tHTML" }, { u"d.doc", std::nullopt },
        { u"e.f.txt", u"E.F\tTXT" }, { u"apa.de.html", u"APA.DE\tHTML" }, // the extension follows the last dot
        { u"old.txt.bak", std::nullopt }, { u".txt", std::nullopt }, // name begins with the dot
        { u"readme", std::nullopt }, // no dot
        { u"g.txt.", std::nullopt }, // extension TXT.
        { u"h.", std::nullopt }, { u"tab\tname.txt", std::nullopt }, // the entry would split at the wrong tab
        { u"straße.txt", u"STRAßE\tTXT" }, // the device's folding: ß stays
        { base127 + u".txt", base127 + u"\tTXT" },
        { base127 + u"Y.txt", std::nullopt }, // 128 characters do not fit the record
    };
    for (const auto &c : cases) {
        const auto entry = config::DocumentEntryOf(c.name);
        EXPECT_EQ(entry, c.entry) << Narrow(c.name) << " -> " << Narrow(entry.value_or(u"(none)"));
    }
}

TEST(DocumentListing, FolderOnTheDeviceSkipsDirectoriesAndSorts)
{
    CTempDevice device;
    for (const char *name : { "e.f.txt", "c.html", "d.doc", "B.Htm", "a.txt", ".txt", "ab.txt", "a.htm" })
        device.WriteHostFile(std::string(kDocumentsHost) + name, "text");
    fs::create_directories(device.Host(std::string(kDocumentsHost) + "folder.txt"));

    EXPECT_EQ(Narrow(config::ListDocuments(config::DocumentFolder(kDataRoot))),
        (std::vector<std::string> { "A\tHTM", "A\tTXT", "AB\tTXT", "B\tHTM", "C\tHTML", "E.F\tTXT" }));
}

TEST(DocumentListing, MissingFolderOrAFolderTooLongForTheRecordListsNothing)
{
    CTempDevice device;
    EXPECT_TRUE(config::ListDocuments(kDocuments).empty());

    const std::vector<platform::FindEntry> files = { File(u"a.txt") };
    const WString fits = u"\\" + WString(JobFolderUnits - 2, u'D'); // 259 characters
    const WString tooLong = fits + u"D";
    EXPECT_EQ(config::DocumentEntries(files, fits).size(), 1u);
    EXPECT_TRUE(config::DocumentEntries(files, tooLong).empty());
}

TEST(WavListing, OnlyFinishedFilesWithoutTheirEnding)
{
    const struct
    {
        platform::FindEntry file;
        const char16_t *entry;
    } cases[] = {
        { File(u"first.wav"), u"FIRST" },
        { File(u"$~$second.WAV"), nullptr },
        { File(u"$~$third.wav"), nullptr },
        { File(u"third.WAV", true), nullptr },
        { File(u"Report.Wav"), u"REPORT" },
        { File(u"report.txt"), nullptr },
    };
    for (const auto &c : cases) {
        const auto entry = config::WavEntryOf(c.file);
        EXPECT_EQ(entry.has_value(), c.entry != nullptr) << Narrow(c.file.name);
        if (entry && c.entry) {
            EXPECT_EQ(Narrow(*entry), Narrow(c.entry));
        }
    }
}

TEST(WavListing, FolderOnTheDevice)
{
    CTempDevice device;
    EXPECT_TRUE(config::ListWavFiles(kDocuments).empty());
    for (const char *name : { "first.wav", "$~$second.WAV", "zeta.WAV", "a.txt" })
        device.WriteHostFile(std::string(kDocumentsHost) + name, "RIFF");
    fs::create_directories(device.Host(std::string(kDocumentsHost) + "third.WAV"));
    EXPECT_EQ(Narrow(config::ListWavFiles(kDocuments)), (std::vector<std::string> { "FIRST", "ZETA" }));
    EXPECT_EQ(
        Narrow(config::PlayerArgument(kDocuments, u"FIRST")), "\"\\Korvex-GMBH\\Quillon\\NarrelData\\FIRST.WAV\"");
}

TEST(WavListing, CompressedFilesAreListedWithTheirEndingAndDuration)
{
    const std::vector<platform::FindEntry> files = { File(u"zeta.wav"), File(u"Book.mp3"), File(u"$~$Book.MP3.x1y2"),
        File(u"talk.OPUS"), File(u"song.flac"), File(u"radio.ogg"), File(u".mp3"), File(u"notes.txt"),
        File(u"folder.ogg", true), File(u"broken.FLAC"), File(u"novel.m4b") };
    const std::map<std::string, int64_t> durations = { { "zeta.wav", 5 }, { "Book.mp3", 3723 }, { "talk.OPUS", 59 },
        { "song.flac", 60 }, { "radio.ogg", 0 }, { "novel.m4b", 7200 } };
    const auto entries = config::AudioEntries(files, [&](platform::WStringView name) -> int64_t {
        const auto found = durations.find(Narrow(platform::WString(name)));
        return found == durations.end() ? -1 : found->second;
    });
    std::vector<std::string> labels, names;
    for (const auto &entry : entries) {
        labels.push_back(Narrow(entry.label));
        names.push_back(Narrow(entry.fileName));
    }
    // WAV files as before, first; then the others with ending and duration (none when unreadable).
    EXPECT_EQ(labels,
        (std::vector<std::string> { "ZETA", "BOOK.MP3 (1:02:03)", "BROKEN.FLAC", "NOVEL.M4B (2:00:00)",
            "RADIO.OGG (00:00)", "SONG.FLAC (01:00)", "TALK.OPUS (00:59)" }));
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "ZETA.WAV", "BOOK.MP3", "BROKEN.FLAC", "NOVEL.M4B", "RADIO.OGG", "SONG.FLAC", "TALK.OPUS" }));
    EXPECT_EQ(Narrow(config::PlayerArgumentOfFile(kDocuments, u"BOOK.MP3")),
        "\"\\Korvex-GMBH\\Quillon\\NarrelData\\BOOK.MP3\"");
}

TEST(WavListing, DurationsAreReadFromTheFiles)
{
    CTempDevice device;
    // 75 s of silence at 8 kHz, as FLAC and as an M4B audiobook (AAC in MP4,
    // which libsndfile cannot read; made by ffmpeg as an audiobook player gets it).
    const fs::path path = device.Host(std::string(kDocumentsHost) + "long.flac");
    fs::create_directories(path.parent_path());
    SF_INFO info {};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const std::vector<short> silence(8000 * 75, 0);
    sf_write_short(file, silence.data(), static_cast<sf_count_t>(silence.size()));
    sf_close(file);
    const fs::path book = device.Host(std::string(kDocumentsHost) + "Hoerbuch.m4b");
    const std::string command
        = "ffmpeg -v error -y -i '" + path.string() + "' -c:a aac -b:a 32k -f ipod '" + book.string() + "' </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    device.WriteHostFile(std::string(kDocumentsHost) + "fake.mp3", "not audio");
    device.WriteHostFile(std::string(kDocumentsHost) + "fake.m4b", "not audio either");
    // A WAV file's name under the audiobook's ending: only MP4 counts there.
    fs::copy_file(path, device.Host(std::string(kDocumentsHost) + "flac.m4b"));
    const auto entries = config::ListAudioFiles(kDocuments);
    std::vector<std::string> labels;
    for (const auto &entry : entries)
        labels.push_back(Narrow(entry.label));
    EXPECT_EQ(labels,
        (std::vector<std::string> { "FAKE.M4B", "FAKE.MP3", "FLAC.M4B", "HOERBUCH.M4B (01:15)", "LONG.FLAC (01:15)" }));
}

class JobFileWriterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_device.Host(kHome));
        StoreLanguage(kStoredLanguage);
    }

    static constexpr uint32_t kStoredLanguage = 2 | (1u << 6); // English, list position 1
    static constexpr uint32_t kFallback = 1;

    CTempDevice m_device;
    CJobFileWriter m_writer { [] { return WString(kStamp); } };
};

TEST_F(JobFileWriterTest, ThreeEntriesGiveOneFileOfThreeRecordsInOrder)
{
    ASSERT_TRUE(m_writer.WriteRequest({ u"A\tTXT", u"B\tHTM", u"C\tHTML" }, kDocuments, JobTypeRead, kFallback));
    EXPECT_EQ(Narrow(m_writer.JobFilePath()), "\\Korvex-GMBH\\Quillon\\20070314153007.tdf");

    const auto files = JobFiles(m_device);
    ASSERT_EQ(files.size(), 1u) << "no temporary file stays behind";
    EXPECT_EQ(files[0].name, "20070314153007.tdf");
    EXPECT_EQ(files[0].bytes, 3 * JobRecordSize) << "no header, no trailer";
    const char16_t *bases[] = { u"A", u"B", u"C" };
    const char16_t *extensions[] = { u"TXT", u"HTM", u"HTML" };
    ASSERT_EQ(files[0].records.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const JobRecord &r = files[0].records[i];
        EXPECT_EQ(r.type, JobTypeRead);
        EXPECT_EQ(r.language, kStoredLanguage) << "the stored language word, not the fallback";
        EXPECT_EQ(JobField(r.folder), platform::WStringView(kDocuments));
        EXPECT_EQ(JobField(r.baseName), platform::WStringView(bases[i]));
        EXPECT_EQ(JobField(r.extension), platform::WStringView(extensions[i]));
    }
}

TEST_F(JobFileWriterTest, NothingSelectedWritesNothing)
{
    EXPECT_FALSE(m_writer.WriteRequest({}, kDocuments, JobTypeConvert, kFallback));
    EXPECT_TRUE(JobFiles(m_device).empty());
    EXPECT_TRUE(m_writer.JobFilePath().empty());
}

TEST_F(JobFileWriterTest, AtMostThirtyTwoRecordsTheFirstInOrder)
{
    std::vector<WString> entries;
    for (int i = 0; i < 40; ++i)
        entries.push_back(platform::FromUtf8("DOC" + std::to_string(100 + i)) + u"\tTXT");
    ASSERT_TRUE(m_writer.WriteRequest(entries, kDocuments, JobTypeConvert, kFallback));
    const auto files = JobFiles(m_device);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files[0].records.size(), CJobFileWriter::kMaxRecords);
    EXPECT_EQ(files[0].bytes, 32 * JobRecordSize);
    EXPECT_EQ(JobField(files[0].records.front().baseName), platform::WStringView(u"DOC100"));
    EXPECT_EQ(JobField(files[0].records.back().baseName), platform::WStringView(u"DOC131"));
    EXPECT_EQ(files[0].records.back().type, JobTypeConvert);
}

TEST_F(JobFileWriterTest, RequestsOfTheSameSecondKeepEachOther)
{
    ASSERT_TRUE(m_writer.WriteRequest({ u"A\tTXT" }, kDocuments, JobTypeRead, kFallback));
    ASSERT_TRUE(m_writer.WriteRequest({ u"B\tTXT", u"C\tTXT" }, kDocuments, JobTypeConvert, kFallback));
    ASSERT_TRUE(m_writer.WriteRequest({ u"D\tTXT" }, kDocuments, JobTypeRead, kFallback));
    const auto files = JobFiles(m_device);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "20070314153007.tdf");
    EXPECT_EQ(files[1].name, "20070314153007_2.tdf");
    EXPECT_EQ(files[2].name, "20070314153007_3.tdf");
    ASSERT_EQ(files[0].records.size(), 1u);
    ASSERT_EQ(files[1].records.size(), 2u);
    EXPECT_EQ(JobField(files[0].records[0].baseName), platform::WStringView(u"A"));
    EXPECT_EQ(files[1].records[1].type, JobTypeConvert);
    EXPECT_EQ(JobField(files[2].records[0].baseName), platform::WStringView(u"D"));
}

// Writers of other threads (or programs) in the same second: each request
// keeps a name of its own and its records, none replaces another.
TEST_F(JobFileWriterTest, WritersAtTheSameTimeKeepEachOther)
{
    constexpr int Writers = 16;
    std::vector<std::thread> threads;
    std::vector<WString> paths(Writers);
    std::vector<char> written(Writers, 0);
    for (int i = 0; i < Writers; ++i) {
        threads.emplace_back([&, i] {
            CJobFileWriter writer([] { return WString(kStamp); });
            written[i] = writer.WriteRequest(
                { platform::FromUtf8("DOC" + std::to_string(i)) + u"\tTXT" }, kDocuments, JobTypeConvert, kFallback);
            paths[i] = writer.JobFilePath();
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    const auto files = JobFiles(m_device);
    ASSERT_EQ(files.size(), size_t(Writers)) << "one file each, no temporary file left";
    std::set<std::string> bases;
    for (const JobFile &file : files) {
        ASSERT_EQ(file.records.size(), 1u) << file.name;
        bases.insert(Narrow(WString(JobField(file.records[0].baseName))));
    }
    EXPECT_EQ(bases.size(), size_t(Writers));
    for (int i = 0; i < Writers; ++i) {
        EXPECT_TRUE(written[i]) << i;
        EXPECT_TRUE(bases.contains("DOC" + std::to_string(i))) << i;
        // The path each writer reports holds its own request.
        const auto file = std::find_if(files.begin(), files.end(),
            [&](const JobFile &f) { return "\\Korvex-GMBH\\Quillon\\" + f.name == Narrow(paths[i]); });
        ASSERT_NE(file, files.end()) << Narrow(paths[i]);
        EXPECT_EQ(Narrow(WString(JobField(file->records[0].baseName))), "DOC" + std::to_string(i));
    }
}

TEST_F(JobFileWriterTest, EntriesThatDoNotFitAreLeftOutNeverCut)
{
    const WString longBase(JobBaseNameUnits, u'L');
    ASSERT_TRUE(
        m_writer.WriteRequest({ longBase + u"\tTXT", u"OK\tTXT", u"E\tTOOLONGX" }, kDocuments, JobTypeRead, kFallback));
    auto files = JobFiles(m_device);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files[0].records.size(), 1u);
    EXPECT_EQ(JobField(files[0].records[0].baseName), platform::WStringView(u"OK"));

    // A folder text too long for its field leaves nothing to write.
    fs::remove(m_device.Host(std::string(kHome) + files[0].name));
    EXPECT_FALSE(m_writer.WriteRequest({ u"A\tTXT" }, WString(JobFolderUnits, u'F'), JobTypeRead, kFallback));
    EXPECT_TRUE(JobFiles(m_device).empty());
}

TEST_F(JobFileWriterTest, EntryWithoutTabIsAllBaseName)
{
    ASSERT_TRUE(m_writer.WriteRequest({ u"NOTAB" }, kDocuments, JobTypeRead, kFallback));
    const auto files = JobFiles(m_device);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files[0].records.size(), 1u);
    EXPECT_EQ(JobField(files[0].records[0].baseName), platform::WStringView(u"NOTAB"));
    EXPECT_TRUE(JobField(files[0].records[0].extension).empty());
}

TEST(JobFileWriterFailures, UnreadableStoreUsesTheFallbackAndMissingHomeFolderWritesNothing)
{
    CTempDevice device; // no registry at all
    CJobFileWriter writer([] { return WString(kStamp); });
    EXPECT_FALSE(writer.WriteRequest({ u"A\tTXT" }, kDocuments, JobTypeRead, 5));
    EXPECT_FALSE(fs::exists(device.Host(kHome)));

    fs::create_directories(device.Host(kHome));
    ASSERT_TRUE(writer.WriteRequest({ u"A\tTXT" }, kDocuments, JobTypeRead, 5));
    const auto files = JobFiles(device);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files[0].records.size(), 1u);
    EXPECT_EQ(files[0].records[0].language, 5u);
}

TEST(JobFileWriterClock, DefaultNameIsTheCurrentTimeStamp)
{
    CTempDevice device;
    fs::create_directories(device.Host(kHome));
    CJobFileWriter writer;
    WString before;
    MakeTimestamp(before);
    ASSERT_TRUE(writer.WriteRequest({ u"A\tTXT" }, kDocuments, JobTypeRead, 1));
    WString after;
    MakeTimestamp(after);
    const WString name = writer.JobFilePath().substr(std::char_traits<char16_t>::length(kDataRoot));
    ASSERT_EQ(name.size(), 14u + 4u) << Narrow(name);
    const WString stamp = name.substr(0, 14);
    EXPECT_TRUE(stamp >= before && stamp <= after) << Narrow(stamp);
    EXPECT_EQ(name.substr(14), u".tdf");
}
