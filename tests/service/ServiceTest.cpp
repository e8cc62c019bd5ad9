// The service's job worker, pickup loop and clipboard reader against the fake
// engine, on a temporary device with a real registry. Waits are recorded, not
// slept; the watch over the engine's output runs on a clock of the test's.
#include "ClipboardReader.h"
#include "ConversionSpace.h"
#include "DocumentLanguage.h"
#include "GrowingReading.h"
#include "JobWorkerThread.h"
#include "MediaPlayer.h"
#include "OutputWatch.h"
#include "ReadingControls.h"
#include "ReadingPosition.h"
#include "SelectionKey.h"
#include "ServiceBroadcasts.h"
#include "ServiceThreads.h"
#include "StopControls.h"

#include "Clipboard.h"
#include "CodePage.h"
#include "FakeEngine.h"
#include "Files.h"
#include "GrowingDocument.h"
#include "Registry.h"
#include "ScopedEnv.h"
#include "TempDevice.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <utility>

using engine::fake::Calls;
using engine::fake::CallsOf;

namespace {

// Device-side spelling of the folder that the tests fill through the host path "Narrel/...". SetUp
// writes the same folder into state.voiceRoot as a narrow string, so the spellings have to be
// changed together, or the queue would look where no test puts a file.
constexpr char16_t DataRoot[] = u"\\Narrel\\";

// The user's side of the job's windows, scripted.
class CScriptedDialogs : public CJobDialogs
{
public:
    explicit CScriptedDialogs(CServiceState &state)
        : m_state(state)
    { }
    int AskToRead(uint32_t markedLanguage) override
    {
        ++asked;
        marked = markedLanguage;
        if (onAsk)
            onAsk();
        return answer;
    }
    void ShowOnTop() override
    {
        ++shown;
        if (cancelWhenShown)
            m_state.readingActive = false;
    }
    void CancelReading() override
    {
        ++cancelled;
        TTS_Abort(m_state.jobApi, m_state.jobChannel.load());
        m_state.readingActive = false;
    }
    void ShowProgress(const ReadingProgressView &view) override
    {
        progress.push_back(view);
        if (onProgress)
            onProgress();
    }
    std::function<void()> onProgress; // called as a progress is shown, while the document is read
    void ShowWord(uint32_t offset, uint32_t /*length*/) override
    {
        std::lock_guard lock(wordsMutex);
        words.push_back(offset);
    }
    std::vector<uint32_t> Words()
    {
        std::lock_guard lock(wordsMutex);
        return words;
    }

    int answer = CJobDialogs::AnswerRead;
    bool cancelWhenShown = false;
    std::function<void()> onAsk;
    int asked = 0, shown = 0, cancelled = 0;
    uint32_t marked = 0; // the language the last ask marked
    std::mutex wordsMutex;
    std::vector<uint32_t> words; // where each word heard begins, under wordsMutex
    std::vector<ReadingProgressView> progress; // the fake engine tells on the worker's thread

private:
    CServiceState &m_state;
};

class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine::fake::Reset();
        device.WriteHostFile("Narrel/KVPollingIn/.keep", "");
        device.WriteHostFile("Narrel/KVPollingOut/.keep", "");
        device.WriteHostFile("Narrel/NarrelData/.keep", "");
        device.WriteHostFile("Korvex-GMBH/Quillon/.keep", "");
        for (const char *voice : { "GER_W", "GER_M", "ENG_W", "FRA_W", "SPA_W", "ITA_W" })
            device.WriteHostFile(std::string("Narrel/") + voice + "/voice.vdf", "voice = de\n");
        state.voiceRoot = "\\Narrel\\";
        state.queue = &queue;
        state.dialogs = &dialogs;
        state.sleep = [this](int ms) { sleeps.push_back(ms); };
        TTS_InitAPI(&state.jobApi);
        SetValSpeak(0x0A323232);
    }

    void SetValSpeak(uint32_t value)
    {
        state.settings.With([value](SettingsRecord &r) {
            r.ValSpeak = value;
            r.ValUsedLang = 1;
            r.ValWaitStart = 50;
            return SaveSettings(r);
        });
    }
    void ReadWithoutAsking(bool on)
    {
        uint32_t v = 0x0A323232;
        settings::speak::readWithoutAsking.Set(v, on ? 1 : 0);
        SetValSpeak(v);
    }
    // Picks up one job as the loop would and runs the worker on this thread.
    void RunOneJob()
    {
        ASSERT_TRUE(queue.PollForJobs());
        state.jobRunning = true;
        state.readingActive = true;
        state.settings.With([](SettingsRecord &r) {
            r.ValDoSpeak = 1;
            return SaveBusyFlag(r);
        });
        worker.SpeakJob();
    }
    uint32_t BusyFlag()
    {
        SettingsRecord r;
        r.ValDoSpeak = 77;
        LoadBusyFlag(r);
        return r.ValDoSpeak;
    }
    std::vector<std::string> Operations()
    {
        std::vector<std::string> ops;
        for (const auto &c : Calls())
            if (c.operation != "TTS_InitAPI")
                ops.push_back(c.operation);
        return ops;
    }
    // The fake engine writes no files: this stands in for the file a WAV channel creates.
    void WriteChannelFiles(std::string content)
    {
        engine::fake::SetCallHook([content](const engine::fake::Call &call) {
            if (call.operation == "TTS_NewFileChannel" && !call.text.empty())
                platform::WriteWholeFile(platform::AnsiToUnicode(call.text), content);
        });
    }
    // Files in a folder (given as a host path below the device) that are "$~$" names.
    int UnfinishedFiles(const std::string &folder)
    {
        int count = 0;
        for (const auto &entry : std::filesystem::directory_iterator(device.Host(folder)))
            count += entry.path().filename().string().starts_with("$~$");
        return count;
    }
    void WriteJobFile(uint32_t type, const std::u16string &base)
    {
        JobRecord job;
        job.type = type;
        job.language = 1;
        SetJobField(job.folder, u"\\Narrel\\NarrelData\\");
        SetJobField(job.baseName, base);
        SetJobField(job.extension, u"TXT");
        JobRecordBytes bytes = SerializeJobRecord(job);
        device.WriteHostFile("Korvex-GMBH/Quillon/20261218120000.tdf",
            std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    }

    CTempDevice device;
    CServiceState state;
    CJobQueue queue { [] { return JobQueueSettings { DataRoot, 1 }; } };
    CScriptedDialogs dialogs { state };
    CJobWorkerThread worker { state };
    std::vector<int> sleeps;
};

// Each synthesis is watched through the output callback, set before and removed after it.
const std::vector<std::string> SpokenJob = { "TTS_StartupEngine", "TTS_NewFileChannel", "TTS_SetSpeed", "TTS_SetPitch",
    "TTS_SetVolume", "TTS_SetOutputCallback", "TTS_SynthesizeString", "TTS_SetOutputCallback", "TTS_SetOutputCallback",
    "TTS_SynthesizeString", "TTS_SetOutputCallback", "TTS_CloseChannel", "TTS_ShutdownEngine",
    "TTS_Abort" }; // the end of the job hides Cancel, aborting nothing

// The plain path from input folder to archive, with the question switched off. It pins the order
// of engine calls, the values passed to the engine, and the clearing of every mark that RunOneJob
// set.
TEST_F(ServiceTest, ReadWithoutAskingSpeaksAndArchives)
{
    ReadWithoutAsking(true);
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", "Guten Tag.");
    RunOneJob();

    EXPECT_EQ(dialogs.asked, 0);
    EXPECT_EQ(dialogs.shown, 1);
    // front() on an empty vector is undefined, so this check has to stop the test.
    ASSERT_FALSE(sleeps.empty());
    EXPECT_EQ(sleeps.front(), 250); // the Cancel button is up before the engine starts
    EXPECT_EQ(Operations(), SpokenJob);
    auto startup = CallsOf("TTS_StartupEngine");
    EXPECT_EQ(startup[0].text, "\\Narrel\\GER_W\\");
    EXPECT_EQ(CallsOf("TTS_NewFileChannel")[0].text, "");
    auto speech = CallsOf("TTS_SynthesizeString");
    EXPECT_EQ(speech[0].text, " ");
    // A substring is enough here: the document reaches the engine inside a text that may hold more
    // than the file's own words.
    EXPECT_NE(speech[1].text.find("Guten Tag."), std::string::npos);
    EXPECT_EQ(CallsOf("TTS_SetSpeed")[0].value, 100u);
    EXPECT_EQ(CallsOf("TTS_SetVolume")[0].value, 100u);

    EXPECT_EQ(dialogs.cancelled, 1); // the end of the job hides Cancel
    EXPECT_FALSE(state.jobRunning);
    EXPECT_FALSE(state.readingActive);
    EXPECT_EQ(BusyFlag(), 0u);
    // The document is moved, not copied, and its archive name is in capitals: report.txt becomes
    // REPORT.TXT.
    EXPECT_FALSE(std::filesystem::exists(device.Host("Narrel/KVPollingIn/report.txt")));
    EXPECT_TRUE(std::filesystem::exists(device.Host("Narrel/KVPollingOut/REPORT.TXT")));
}

TEST_F(ServiceTest, ConversionAsksNothingAndRenamesTheFinishedFile)
{
    ReadWithoutAsking(false);
    device.WriteHostFile("Narrel/NarrelData/notes.txt", "Ein Satz.");
    WriteJobFile(JobTypeConvert, u"NOTES");
    device.WriteHostFile("Narrel/NarrelData/NOTES.WAV", "old");
    WriteChannelFiles("RIFF");
    RunOneJob();

    EXPECT_EQ(dialogs.asked, 0);
    EXPECT_EQ(dialogs.shown, 0);
    // The file's size is estimated with the job's voice before anything starts.
    std::vector<std::string> converted = { "TTS_EstimateWavBytes" };
    converted.insert(converted.end(), SpokenJob.begin(), SpokenJob.end());
    EXPECT_EQ(Operations(), converted);
    EXPECT_EQ(CallsOf("TTS_EstimateWavBytes")[0].text, CallsOf("TTS_StartupEngine")[0].text);
    // Written under a hidden name no one can guess beforehand, then renamed.
    const std::string output = CallsOf("TTS_NewFileChannel")[0].text;
    EXPECT_TRUE(output.starts_with("\\Narrel\\NarrelData\\$~$NOTES.WAV.")) << output;
    EXPECT_EQ(device.ReadHostFile("Narrel/NarrelData/NOTES.WAV"), "RIFF"); // replaced
    EXPECT_TRUE(std::filesystem::exists(device.Host("Narrel/NarrelData/notes.txt")));
    EXPECT_EQ(UnfinishedFiles("Narrel/NarrelData"), 0);
}

TEST_F(ServiceTest, FailedConversionLeavesNoHalfWrittenFile)
{
    device.WriteHostFile("Narrel/NarrelData/notes.txt", "Ein Satz.");
    WriteJobFile(JobTypeConvert, u"NOTES");
    device.WriteHostFile("Narrel/NarrelData/NOTES.WAV", "earlier");
    WriteChannelFiles("RIFF-half");
    engine::fake::FailOperation("TTS_SynthesizeString", 5);
    RunOneJob();

    EXPECT_EQ(UnfinishedFiles("Narrel/NarrelData"), 0);
    EXPECT_EQ(device.ReadHostFile("Narrel/NarrelData/NOTES.WAV"), "earlier");
    EXPECT_FALSE(state.jobRunning);
}

TEST_F(ServiceTest, ConversionInAnotherFormatTakesItsEnding)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(settings::ProductKey, &key), 0);
    const uint32_t mp3 = 1, on = 1;
    platform::RegSetValueEx(key, u"ValWavFormat", platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&mp3), 4);
    platform::RegSetValueEx(key, u"ValSubtitles", platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&on), 4);
    platform::RegCloseKey(key);
    device.WriteHostFile("Narrel/NarrelData/notes.txt", "Ein Satz.");
    WriteJobFile(JobTypeConvert, u"NOTES");
    device.WriteHostFile("Narrel/NarrelData/NOTES.WAV", "a WAV file of the same name stays");
    WriteChannelFiles("ID3");
    RunOneJob();

    EXPECT_EQ(CallsOf("TTS_FileFormatWritable").at(0).value, 1u);
    const std::string output = CallsOf("TTS_NewFileChannel").at(0).text;
    EXPECT_TRUE(output.starts_with("\\Narrel\\NarrelData\\$~$NOTES.MP3.")) << output;
    EXPECT_EQ(CallsOf("TTS_SetFileFormat").at(0).value, 1u);
    EXPECT_EQ(CallsOf("TTS_SetFileTags").at(0).text, "NOTES");
    // The text in time goes beside it, under the document's name.
    EXPECT_EQ(
        CallsOf("TTS_SetSubtitles").at(0).text, "\\Narrel\\NarrelData\\NOTES.VTT\n\\Narrel\\NarrelData\\NOTES.LRC");
    EXPECT_EQ(device.ReadHostFile("Narrel/NarrelData/NOTES.MP3"), "ID3");
    EXPECT_EQ(device.ReadHostFile("Narrel/NarrelData/NOTES.WAV"), "a WAV file of the same name stays");
    EXPECT_EQ(UnfinishedFiles("Narrel/NarrelData"), 0);
}

TEST_F(ServiceTest, AnHtmlPagesHeadingsBecomeTheChaptersOfItsConversion)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(settings::ProductKey, &key), 0);
    const uint32_t ogg = 2;
    platform::RegSetValueEx(key, u"ValWavFormat", platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&ogg), 4);
    platform::RegCloseKey(key);
    device.WriteHostFile("Narrel/NarrelData/book.htm",
        "<html><head><title>Ein  kleines Buch</title></head><body><h1>Anfang</h1><p>Ein Satz.</p><h2>Mitte</h2><p>Noch "
        "ein Satz.</p>"
        "<h3>Gr&ouml;&szlig;e</h3><p>Das Ende.</p></body></html>");
    JobRecord job;
    job.type = JobTypeConvert;
    job.language = 1;
    SetJobField(job.folder, u"\\Narrel\\NarrelData\\");
    SetJobField(job.baseName, u"BOOK");
    SetJobField(job.extension, u"HTM");
    JobRecordBytes bytes = SerializeJobRecord(job);
    device.WriteHostFile("Korvex-GMBH/Quillon/20261218120000.tdf",
        std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    WriteChannelFiles("OggS");
    RunOneJob();

    const auto set = CallsOf("TTS_SetChapters");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].value, 3u);
    // Each offset is where its heading stands in the text the engine is given.
    const std::string text = CallsOf("TTS_SynthesizeString").back().text;
    std::istringstream lines(set[0].text);
    std::string line;
    std::vector<std::string> titles;
    while (std::getline(lines, line)) {
        const size_t blank = line.find(' ');
        const size_t offset = std::stoul(line.substr(0, blank));
        titles.push_back(line.substr(blank + 1));
        const std::string ansi = titles.size() == 3 ? "Gr\xF6\xDF"
                                                      "e"
                                                    : titles.back();
        EXPECT_EQ(text.substr(offset, ansi.size()), ansi) << line;
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "Anfang", "Mitte", "Gr\u00f6\u00dfe" }));
    EXPECT_EQ(CallsOf("TTS_SetFileTags").at(0).text, "Ein kleines Buch") << "the page's title";
    EXPECT_EQ(device.ReadHostFile("Narrel/NarrelData/BOOK.OGG"), "OggS");
}

TEST_F(ServiceTest, StopCommandEndsARunningConversionAndKeepsNothing)
{
    device.WriteHostFile("Narrel/NarrelData/notes.txt", "Ein langer Satz.");
    WriteJobFile(JobTypeConvert, u"NOTES");
    device.WriteHostFile("Narrel/NarrelData/NOTES.WAV", "earlier");
    WriteChannelFiles("RIFF-half");
    engine::fake::SetSynthesisTime(std::chrono::seconds(30));
    bool stopped = false;
    std::thread stop([&] {
        ASSERT_TRUE(engine::fake::WaitForSynthesis(std::chrono::seconds(20)));
        stopped = StopConversion(state, [this] { TTS_Abort(state.jobApi, state.jobChannel.load()); });
    });
    RunOneJob();
    stop.join();

    EXPECT_TRUE(stopped);
    EXPECT_FALSE(CallsOf("TTS_Abort").empty());
    EXPECT_EQ(UnfinishedFiles("Narrel/NarrelData"), 0);
    EXPECT_EQ(device.ReadHostFile("Narrel/NarrelData/NOTES.WAV"), "earlier");
    EXPECT_NE(device.ReadHostFile("today.log").find("stopped on request"), std::string::npos);
    EXPECT_FALSE(state.jobRunning);
    // Nothing runs now: a stop is the Cancel button's again.
    EXPECT_FALSE(StopConversion(state, [] { FAIL() << "no conversion to abort"; }));
}

TEST_F(ServiceTest, NoAnswerArchivesWithoutSpeech)
{
    ReadWithoutAsking(false);
    dialogs.answer = CJobDialogs::AnswerDoNotRead;
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", "Guten Tag.");
    RunOneJob();

    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(dialogs.shown, 0);
    EXPECT_EQ(Operations(), (std::vector<std::string> { "TTS_CloseChannel", "TTS_ShutdownEngine", "TTS_Abort" }));
    EXPECT_TRUE(std::filesystem::exists(device.Host("Narrel/KVPollingOut/REPORT.TXT")));
    EXPECT_FALSE(state.jobRunning);
    EXPECT_EQ(BusyFlag(), 0u);
}

TEST_F(ServiceTest, LanguageChosenInTheAskDialogPicksTheVoice)
{
    ReadWithoutAsking(false);
    // The language changes while the dialog is open, so the worker has to look it up after the
    // answer. Read any earlier, it would still be 1 and give GER_W instead of FRA_W.
    dialogs.onAsk = [this] { queue.SetCurrentLanguage(3); };
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", "Bonjour.");
    RunOneJob();
    EXPECT_EQ(CallsOf("TTS_StartupEngine")[0].text, "\\Narrel\\FRA_W\\");
}

const char kGermanParagraph[] = "Sehr geehrte Frau Müller, vielen Dank für Ihren Brief vom letzten Montag. Wir haben "
                                "die Unterlagen geprüft und werden Ihnen die Bücher noch in dieser Woche zuschicken.";
const char kEnglishParagraph[] = "Thank you for your letter of last Monday. We have checked the papers and will send "
                                 "you the books you ordered before the end of this week, together with the invoice.";
const char kFrenchParagraph[] = "Nous vous remercions de votre lettre de lundi dernier. Nous avons vérifié les "
                                "documents et nous vous enverrons les livres commandés avant la fin de cette semaine.";

std::vector<std::string> StartedVoices()
{
    std::vector<std::string> voices;
    for (const auto &call : CallsOf("TTS_StartupEngine"))
        voices.push_back(call.text);
    return voices;
}

// With language detection on, the language found is the job's: marked in the
// ask dialog and read in without asking; unknown keeps the last one chosen;
// a language the user picks instead is kept; off, nothing is found.
TEST_F(ServiceTest, FoundLanguageIsTheJobsLanguage)
{
    const struct
    {
        const char *name;
        bool detection;
        bool asking;
        std::string text;
        uint32_t chosen; // language button pressed in the ask dialog, 0 for JA
        uint32_t marked; // the button the dialog marks (0: the last chosen)
        const char *voice;
    } cases[] = {
        { "without asking", true, false, kFrenchParagraph, 0, 0, "\\Narrel\\FRA_W\\" },
        { "asked, JA", true, true, kFrenchParagraph, 0, 3, "\\Narrel\\FRA_W\\" },
        { "asked, another language chosen", true, true, kFrenchParagraph, 4, 3, "\\Narrel\\SPA_W\\" },
        { "too short to tell", true, false, "Bonjour, merci.", 0, 0, "\\Narrel\\GER_W\\" },
        { "detection off", false, true, kFrenchParagraph, 0, 0, "\\Narrel\\GER_W\\" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine::fake::Reset();
        TTS_InitAPI(&state.jobApi);
        ASSERT_TRUE(doclang::SaveDetection(c.detection));
        ReadWithoutAsking(!c.asking);
        dialogs.marked = 99;
        dialogs.onAsk = [this, &c] {
            if (c.chosen)
                queue.SetCurrentLanguage(c.chosen);
        };
        device.WriteHostFile("Narrel/KVPollingIn/letter.txt", c.text);
        RunOneJob();
        EXPECT_EQ(dialogs.marked, c.asking ? c.marked : 99u);
        EXPECT_EQ(StartedVoices(), std::vector<std::string> { c.voice });
        const auto speech = CallsOf("TTS_SynthesizeString");
        ASSERT_EQ(speech.size(), 2u);
        EXPECT_EQ(speech[1].text.substr(0, 5), c.text.substr(0, 5));
        EXPECT_EQ(speech[1].result, 0);
    }
}

// The voice runs of the document's synthesis: each run's offset and voice folder.
std::vector<std::pair<uint32_t, std::string>> DocumentVoiceRuns()
{
    for (const auto &call : CallsOf("TTS_SynthesizeString"))
        if (call.text != " ")
            return call.voiceRuns;
    return {};
}

// A German letter quoting an English paragraph, read aloud or converted: one
// engine, one channel and one synthesis of the whole text, each paragraph in
// the voice of its language, in order.
TEST_F(ServiceTest, MixedDocumentIsReadInOneSynthesisWithEachLanguagesVoice)
{
    ASSERT_TRUE(doclang::SaveDetection(true));
    ReadWithoutAsking(true);
    const std::string letter = std::string(kGermanParagraph) + "\n\n" + kEnglishParagraph + "\n\n" + kGermanParagraph
        + "\n\nMit freundlichen Gr\xC3\xBC\xC3\x9F"
          "en\n";
    for (const bool converts : { false, true }) {
        SCOPED_TRACE(converts ? "converted" : "read aloud");
        engine::fake::Reset();
        TTS_InitAPI(&state.jobApi);
        if (converts) {
            device.WriteHostFile("Narrel/NarrelData/letter.txt", letter);
            WriteJobFile(JobTypeConvert, u"LETTER");
            WriteChannelFiles("RIFF");
        } else {
            device.WriteHostFile("Narrel/KVPollingIn/letter.txt", letter);
        }
        RunOneJob();

        EXPECT_EQ(StartedVoices(), std::vector<std::string> { "\\Narrel\\GER_W\\" });
        EXPECT_EQ(CallsOf("TTS_NewFileChannel").size(), 1u);
        std::vector<engine::fake::Call> speech;
        for (const auto &call : CallsOf("TTS_SynthesizeString"))
            if (call.text != " ")
                speech.push_back(call);
        ASSERT_EQ(speech.size(), 1u);
        const std::string &text = speech[0].text;
        EXPECT_EQ(text.find("Sehr geehrte"), 0u);
        EXPECT_EQ(speech[0].result, 0);
        const auto runs = speech[0].voiceRuns;
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[0], (std::pair<uint32_t, std::string> { 0, "\\Narrel\\GER_W\\" }));
        EXPECT_EQ(runs[1].second, "\\Narrel\\ENG_W\\");
        EXPECT_EQ(text.find_first_not_of(" \r\n", runs[1].first), text.find("Thank you"));
        EXPECT_EQ(runs[2].second, "\\Narrel\\GER_W\\");
        EXPECT_EQ(text.find_first_not_of(" \r\n", runs[2].first), text.find("Sehr geehrte", 1));
        EXPECT_NE(text.find("freundlichen"), std::string::npos); // the short closing goes with the paragraph before
        EXPECT_EQ(engine::fake::StartedEngines(), 0u);
        if (converts)
            EXPECT_EQ(device.ReadHostFile("Narrel/NarrelData/LETTER.WAV"), "RIFF");
        else
            EXPECT_TRUE(std::filesystem::exists(device.Host("Narrel/KVPollingOut/LETTER.TXT")));
    }
}

// A voice that cannot start (its voice file gone): its paragraphs are read in
// the document's voice, nothing is lost, and the user's log says so once.
TEST_F(ServiceTest, AVoiceThatCannotStartLeavesItsParagraphsInTheDocumentsVoice)
{
    ASSERT_TRUE(doclang::SaveDetection(true));
    ReadWithoutAsking(true);
    std::filesystem::remove(device.Host("Narrel/ENG_W/voice.vdf"));
    const std::string letter = std::string(kGermanParagraph) + "\n\n" + kEnglishParagraph + "\n";
    for (int reading = 0; reading < 2; ++reading) {
        engine::fake::Reset();
        TTS_InitAPI(&state.jobApi);
        device.WriteHostFile("Narrel/KVPollingIn/letter.txt", letter);
        testing::internal::CaptureStderr();
        RunOneJob();
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown.find("Sprachedateien"), std::string::npos) << "no message";
        const auto runs = DocumentVoiceRuns();
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1].second, "\\Narrel\\GER_W\\");
        const auto speech = CallsOf("TTS_SynthesizeString");
        ASSERT_EQ(speech.size(), 2u);
        EXPECT_EQ(speech[1].result, 0);
        EXPECT_NE(speech[1].text.find("Thank you"), std::string::npos);
    }
    const std::string log = device.ReadHostFile("today.log");
    const std::string line = "ENG_W\\x5C: the voice cannot start; the document's paragraphs in English are read in its "
                             "German voice";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "once";
}

// Detection off, and a document in one language: no voice runs at all.
TEST_F(ServiceTest, ADocumentInOneLanguageHasNoVoiceRuns)
{
    ReadWithoutAsking(true);
    for (const bool detection : { true, false }) {
        engine::fake::Reset();
        TTS_InitAPI(&state.jobApi);
        ASSERT_TRUE(doclang::SaveDetection(detection));
        device.WriteHostFile("Narrel/KVPollingIn/letter.txt",
            detection ? std::string(kGermanParagraph) + "\n\n" + kGermanParagraph
                      : std::string(kGermanParagraph) + "\n\n" + kEnglishParagraph);
        RunOneJob();
        EXPECT_TRUE(CallsOf("TTS_SetVoiceRuns").empty()) << detection;
        EXPECT_TRUE(DocumentVoiceRuns().empty());
    }
}

TEST_F(ServiceTest, CancelBeforeTheEngineStartsSpeaksNothing)
{
    ReadWithoutAsking(true);
    dialogs.cancelWhenShown = true;
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", "Guten Tag.");
    RunOneJob();

    EXPECT_TRUE(CallsOf("TTS_StartupEngine").empty());
    EXPECT_TRUE(CallsOf("TTS_SynthesizeString").empty());
    EXPECT_EQ(Operations(), (std::vector<std::string> { "TTS_CloseChannel", "TTS_ShutdownEngine" }));
    EXPECT_EQ(dialogs.cancelled, 0); // readingActive was already clear
    EXPECT_FALSE(state.jobRunning);
}

TEST_F(ServiceTest, CancelDuringSynthesisEndsTheJob)
{
    ReadWithoutAsking(true);
    // Long enough that a job which ignores the cancel is caught by the 29-second limit below.
    engine::fake::SetSynthesisTime(std::chrono::seconds(30));
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", "Ein sehr langer Text.");
    std::thread user([this] {
        // Waits until the worker is really inside the synthesis, since a cancel before that would
        // take the early path tested above. On a timeout the ASSERT ends just this thread's
        // function, and the job runs its full length.
        ASSERT_TRUE(engine::fake::WaitForSynthesis(std::chrono::seconds(20)));
        dialogs.CancelReading(); // the user taps Cancel
    });
    auto start = std::chrono::steady_clock::now();
    RunOneJob();
    // Joined before the expectations, so the user's thread no longer adds to the call log or the
    // dialog counters while they are read.
    user.join();

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(29)); // returned early, not timed
    EXPECT_FALSE(CallsOf("TTS_Abort").empty());
    // Exactly one close and one shutdown: the cancel aborts the speech and leaves the releasing to
    // the worker, so nothing is released twice.
    EXPECT_EQ(CallsOf("TTS_CloseChannel").size(), 1u);
    EXPECT_EQ(CallsOf("TTS_ShutdownEngine").size(), 1u);
    EXPECT_EQ(engine::fake::OpenChannels(), 0u);
    EXPECT_FALSE(state.jobRunning);
    EXPECT_TRUE(std::filesystem::exists(device.Host("Narrel/KVPollingOut/REPORT.TXT")));
}

TEST_F(ServiceTest, EngineStartFailureShowsTheMessageOnlyWhenNotCancelled)
{
    ReadWithoutAsking(true);
    engine::fake::FailOperation("TTS_StartupEngine");
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", "Guten Tag.");
    // The message box text arrives on standard error here. Each capture has to be fetched before
    // the next one is started.
    testing::internal::CaptureStderr();
    RunOneJob();
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Sprachedateien"), std::string::npos);
    EXPECT_EQ(dialogs.cancelled, 1);
    EXPECT_TRUE(CallsOf("TTS_NewFileChannel").empty());
    EXPECT_FALSE(state.jobRunning);
    EXPECT_TRUE(std::filesystem::exists(device.Host("Narrel/KVPollingOut/REPORT.TXT")));

    // The user cancels while the engine fails to start: no message.
    engine::fake::Reset();
    // After the reset the handle is initialised again as in SetUp, and the failure is armed anew.
    // Without that, a missing message would prove nothing.
    TTS_InitAPI(&state.jobApi);
    engine::fake::FailOperation("TTS_StartupEngine");
    dialogs.cancelled = 0;
    device.WriteHostFile("Narrel/KVPollingIn/second.txt", "Noch einer.");
    ASSERT_TRUE(queue.PollForJobs());
    state.jobRunning = true;
    state.readingActive = true;
    dialogs.cancelWhenShown = false;
    // The user cancels while the Cancel window comes up (during its 250 ms):
    // the failing engine is never started and no message appears.
    state.sleep = [this](int) { state.readingActive = false; };
    testing::internal::CaptureStderr();
    worker.SpeakJob();
    shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown.find("Sprachedateien"), std::string::npos);
    EXPECT_FALSE(state.jobRunning);
}

TEST_F(ServiceTest, NoTextTouchesNoEngine)
{
    ReadWithoutAsking(true);
    WriteJobFile(JobTypeRead, u"MISSING"); // names a document that is not there
    RunOneJob();
    EXPECT_EQ(Operations(), std::vector<std::string> { "TTS_Abort" }); // only the end of the job's Cancel
    EXPECT_FALSE(state.jobRunning);
    EXPECT_EQ(BusyFlag(), 0u);
}

// The folder follows from the low bits of the language number: 2 | (5 << 6) is 322, whose low six
// bits are 2, hence ENG_W. The male flag counts for number 1 alone; 7 also ends at GER_W, but with
// the flag set it does not become GER_M.
TEST_F(ServiceTest, MaleGermanVoiceOnlyForGerman)
{
    EXPECT_EQ(VoicePath("\\N\\", 1, true), "\\N\\GER_M\\");
    EXPECT_EQ(VoicePath("\\N\\", 1, false), "\\N\\GER_W\\");
    EXPECT_EQ(VoicePath("\\N\\", 7, true), "\\N\\GER_W\\");
    EXPECT_EQ(VoicePath("\\N\\", 2 | (5 << 6), true), "\\N\\ENG_W\\");
    EXPECT_EQ(VoicePath("\\N\\", 5, false), "\\N\\ITA_W\\");
}

// The pickup loop ---------------------------------------------------------

TEST_F(ServiceTest, PickupPollsOnlyWithReadingOnAndNoBusyFlag)
{
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", "Guten Tag.");
    struct Case
    {
        bool readingOn;
        bool disabled;
        uint32_t busy;
        bool expectFound;
        std::vector<int> expectSleeps;
    } cases[] = {
        { true, false, 0, true, {} },
        { true, false, 1, false, { 7343 } },
        { false, false, 0, false, { 59955, 7343 } },
        { true, true, 0, false, { 59955, 7343 } },
    };
    for (const Case &c : cases) {
        uint32_t v = 0x0A323232;
        settings::speak::readingOn.Set(v, c.readingOn ? 1 : 0);
        SetValSpeak(v);
        state.settings.With([&](SettingsRecord &r) {
            r.ValDoSpeak = c.busy;
            r.ValRdState = 0;
            SaveReadState(r);
            return SaveBusyFlag(r);
        });
        sleeps.clear();
        CJobPickup pickup(state, c.disabled, [] { return true; });
        EXPECT_EQ(pickup.SearchPass(), c.expectFound) << c.readingOn << c.disabled << c.busy;
        EXPECT_EQ(sleeps, c.expectSleeps);
    }
}

TEST_F(ServiceTest, PickupWaitsWhileTheInputPageIsShownAndStartsTheJob)
{
    state.settings.With([](SettingsRecord &r) {
        r.ValRdState = 1;
        return SaveReadState(r);
    });
    CJobPickup pickup(state, false, [] { return true; });
    EXPECT_FALSE(pickup.SearchPass()); // nothing to do
    EXPECT_EQ(sleeps, std::vector<int> { 3497 });

    sleeps.clear();
    bool started = false;
    CJobPickup starter(state, false, [&] { return started = true; });
    EXPECT_TRUE(starter.StartJob());
    EXPECT_TRUE(started);
    EXPECT_EQ(sleeps, std::vector<int> { 1497 });
    EXPECT_TRUE(state.jobRunning);
    EXPECT_TRUE(state.readingActive);
    EXPECT_EQ(BusyFlag(), 1u);
}

TEST_F(ServiceTest, HeartbeatWritesTheClock)
{
    // The clock is passed in, so one Beat writes a known value, which is read back from the
    // registry through a separate record.
    CHeartbeatThread heartbeat(state, [] { return 123456u; });
    heartbeat.Beat();
    SettingsRecord r;
    ASSERT_EQ(LoadAlive(r), 0);
    EXPECT_EQ(r.ValAlive, 123456u);
}

TEST_F(ServiceTest, HeartbeatIsBroadcastAlsoWhenTheRegistryCannotBeWritten)
{
    bool writable = true;
    std::vector<uint32_t> sent;
    uint32_t now = 10;
    CHeartbeatThread heartbeat(
        state, [&] { return now; }, [&](const SettingsRecord &r) { return writable ? SaveAlive(r) : 1; },
        [&](uint32_t s) { sent.push_back(s); });
    const auto logLines = [&] {
        const std::string log
            = std::filesystem::exists(device.Host("today.log")) ? device.ReadHostFile("today.log") : "";
        return std::count(log.begin(), log.end(), '\n');
    };
    heartbeat.Beat();
    writable = false; // the disk is full
    for (now = 11; now <= 13; ++now)
        heartbeat.Beat();
    EXPECT_EQ(sent, (std::vector<uint32_t> { 10, 11, 12, 13 }));
    SettingsRecord r;
    ASSERT_EQ(LoadAlive(r), 0);
    EXPECT_EQ(r.ValAlive, 10u);
    EXPECT_EQ(logLines(), 1); // once for the fault, not for every beat
    EXPECT_NE(device.ReadHostFile("today.log").find("heartbeat cannot be saved"), std::string::npos);
    writable = true;
    heartbeat.Beat();
    writable = false;
    heartbeat.Beat();
    EXPECT_EQ(logLines(), 2); // the fault came back after it had gone
}

TEST(HeartbeatBroadcast, ReachesAListenerAndOtherListenersIgnoreIt)
{
    CTempDevice device;
    std::mutex mutex;
    std::condition_variable heard;
    std::vector<platform::BroadcastMessage> messages;
    platform::CBroadcastListener listener([&](const platform::BroadcastMessage &m) {
        std::lock_guard lock(mutex);
        messages.push_back(m);
        heard.notify_all();
    });
    ASSERT_TRUE(listener.IsListening());
    CHeartbeatThread::BroadcastBeat(4242);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(heard.wait_for(lock, std::chrono::seconds(10), [&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].message, platform::HeartbeatMessage);
    EXPECT_EQ(messages[0].wParam, 4242u);
    EXPECT_EQ(messages[0].lParam, static_cast<int64_t>(::getpid()));
}

TEST_F(ServiceTest, FailedWorkerStartResetsTheFlagsAndKeepsTheJob)
{
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", "Guten Tag.");
    int attempts = 0;
    CJobPickup pickup(state, false, [&] { return ++attempts > 1; });
    ASSERT_TRUE(pickup.SearchPass());
    EXPECT_FALSE(pickup.StartJob());
    EXPECT_FALSE(state.jobRunning);
    EXPECT_FALSE(state.readingActive);
    EXPECT_EQ(BusyFlag(), 0u);
    // The next pass finds the same job and starts it.
    ASSERT_TRUE(pickup.SearchPass());
    EXPECT_EQ(queue.JobCount(), 1u);
    EXPECT_TRUE(pickup.StartJob());
    EXPECT_TRUE(state.jobRunning);
}

TEST_F(ServiceTest, HeartbeatBeatsOnlyWhileTheWorkGoesOn)
{
    uint32_t now = 1;
    CHeartbeatThread heartbeat(state, [&] { return now; });
    const auto alive = [] {
        SettingsRecord r;
        LoadAlive(r);
        return r.ValAlive;
    };
    // Start-up: the first look beats; a start-up message waiting for OK is progress.
    state.startupProgress.SetActive(true);
    EXPECT_TRUE(heartbeat.BeatIfMoving());
    {
        CProgressWait message(state.startupProgress);
        now = 2;
        EXPECT_TRUE(heartbeat.BeatIfMoving());
        EXPECT_TRUE(heartbeat.BeatIfMoving());
    }
    now = 3;
    EXPECT_TRUE(heartbeat.BeatIfMoving()); // the wait ended: a step
    EXPECT_FALSE(heartbeat.BeatIfMoving()); // start-up stuck
    EXPECT_EQ(alive(), 3u);

    // The pickup loop runs; the worker takes a job and stops between two steps.
    state.startupProgress.SetActive(false);
    state.pickupProgress.SetActive(true);
    state.workerProgress.SetActive(true);
    now = 4;
    EXPECT_TRUE(heartbeat.BeatIfMoving());
    state.pickupProgress.Step();
    now = 5;
    EXPECT_FALSE(heartbeat.BeatIfMoving()); // the worker did not move
    EXPECT_EQ(alive(), 4u);
    {
        // The ask dialog or a message box is progress however long it waits for the user.
        CProgressWait asking(state.workerProgress);
        CProgressWait sleeping(state.pickupProgress);
        for (now = 6; now < 9; ++now)
            EXPECT_TRUE(heartbeat.BeatIfMoving());
    }
    state.workerProgress.SetActive(false); // job done: an idle worker is not stuck
    state.pickupProgress.Step();
    now = 10;
    EXPECT_TRUE(heartbeat.BeatIfMoving());
    EXPECT_FALSE(heartbeat.BeatIfMoving()); // the pickup loop stuck
    EXPECT_EQ(alive(), 10u);
}

TEST(OutputWatchTest, OutputStepsTheProgressAndOnlyThirtySecondsWithoutItAreAStall)
{
    using namespace std::chrono_literals;
    CProgress progress;
    progress.SetActive(true);
    const auto base = std::chrono::steady_clock::now();
    std::atomic<int> seconds { 0 };
    int stalls = 0;
    {
        // The test looks itself; the watch's own thread would look only after an hour.
        COutputWatch watch(
            progress, [&] { return base + std::chrono::seconds(seconds.load()); }, 30s, 1h, [&] { ++stalls; });
        progress.MovedSinceLastLook();
        seconds = 29;
        EXPECT_FALSE(watch.Look());
        EXPECT_FALSE(progress.MovedSinceLastLook()); // looking is not progress
        COutputWatch::OnOutput(&watch, 441);
        EXPECT_TRUE(progress.MovedSinceLastLook());
        seconds = 58;
        EXPECT_FALSE(watch.Look()); // 29 s since the output
        seconds = 59;
        EXPECT_TRUE(watch.Look());
        EXPECT_TRUE(watch.Look());
        EXPECT_TRUE(watch.Stalled());
    }
    EXPECT_EQ(stalls, 1);

    // Its own thread looks on its own, and stops looking when the work ends.
    seconds = 0;
    std::atomic<int> late { 0 };
    {
        COutputWatch watch(
            progress, [&] { return base + std::chrono::seconds(seconds.load()); }, 30s, 1ms, [&] { ++late; });
        seconds = 30;
        for (int i = 0; i < 5000 && !watch.Stalled(); ++i)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(watch.Stalled());
    }
    EXPECT_EQ(late.load(), 1);
}

// The selection handed over by its key is started and read at once and not
// archived; dropped documents keep their waits (the tests above).
TEST_F(ServiceTest, SelectionIsReadAtOnceAndNotArchived)
{
    ReadWithoutAsking(true);
    device.WriteHostFile("Narrel/KVPollingIn/$~$ReadAloud.TXT",
        "\xEF\xBB\xBF"
        "Die Auswahl.");
    ASSERT_TRUE(queue.PollForJobs());
    CJobPickup pickup(state, false, [] { return true; });
    EXPECT_TRUE(pickup.StartJob());
    RunOneJob();
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1497), 0) << "no pause before the job";
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 250), 0) << "no wait before speech";
    ASSERT_EQ(CallsOf("TTS_SynthesizeString").size(), 2u);
    EXPECT_EQ(CallsOf("TTS_SynthesizeString")[1].text.find("Die Auswahl."), 0u);
    EXPECT_FALSE(std::filesystem::exists(device.Host("Narrel/KVPollingIn/$~$ReadAloud.TXT")));
    for (const auto &entry : std::filesystem::directory_iterator(device.Host("Narrel/KVPollingOut")))
        EXPECT_EQ(entry.path().filename(), ".keep") << "nothing archived";
}

// A document handed over (a scan's first page placed by narrel-open) starts
// without the pause before a job; one dropped by hand keeps it.
TEST_F(ServiceTest, HandedOverDocumentStartsWithoutThePauseBeforeItsJob)
{
    ReadWithoutAsking(true);
    for (const bool handedOver : { true, false }) {
        SCOPED_TRACE(handedOver ? "handed over" : "dropped");
        device.WriteHostFile("Narrel/KVPollingIn/brief.txt", "Guten Tag.");
        if (handedOver)
            DispatchBroadcast({ platform::DocumentHandedOverMessage, 0, 0 }, state, {});
        CJobPickup pickup(state, false, [] { return true; });
        ASSERT_TRUE(pickup.SearchPass());
        sleeps.clear();
        ASSERT_TRUE(pickup.StartJob());
        EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1497), handedOver ? 0 : 1);
        RunOneJob();
        state.settingsChanged.WaitScaled(0);
    }
}

// The wait while a job runs ends at once for a document handed over: when it
// arrives and again when the job ends. A settings broadcast or a hand-over the
// search has already taken up leaves the period as it is.
TEST_F(ServiceTest, HandOverEndsTheWaitWhileAJobRuns)
{
    using platform::BroadcastMessage;
    const BroadcastMessage handOver { platform::DocumentHandedOverMessage, 0, 0 };
    const BroadcastMessage settingsSaved { platform::BroadcastSettingChange, 0, 0 };
    using Waits = std::vector<std::pair<int, bool>>; // period, ended by the event
    const struct
    {
        const char *document;
        std::optional<BroadcastMessage> beforeSearch, duringJob;
        Waits expect;
    } cases[] = {
        { "dropped.txt", std::nullopt, std::nullopt, { { 5047, false }, { 5047, false } } },
        { "handover.txt", std::nullopt, handOver, { { 5047, true }, { 5047, true } } },
        { "settings.txt", std::nullopt, settingsSaved, { { 5047, false }, { 5047, false } } },
        { "taken.txt", handOver, std::nullopt, { { 5047, false }, { 5047, false } } },
    };
    ReadWithoutAsking(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        device.WriteHostFile(std::string("Narrel/KVPollingIn/") + c.document, "Guten Tag.");
        CJobPickup pickup(state, false, [] { return true; });
        if (c.beforeSearch)
            DispatchBroadcast(*c.beforeSearch, state, {});
        ASSERT_TRUE(pickup.SearchPass());
        ASSERT_TRUE(pickup.StartJob());
        // The worker runs beside the loop: the broadcast comes during the
        // loop's first wait, the job ends during its second.
        // A plain sleep of the loop counts as a wait no event ends.
        Waits waits;
        bool working = false;
        const auto loopWait = [&](int milliseconds, platform::CWakeEvent *event) {
            if (working) {
                sleeps.push_back(milliseconds); // the worker's own
                return;
            }
            if (waits.empty() && c.duringJob)
                DispatchBroadcast(*c.duringJob, state, {});
            if (waits.size() == 1) {
                working = true;
                worker.SpeakJob();
                working = false;
            }
            waits.emplace_back(milliseconds, event && event->WaitScaled(0));
        };
        state.wait = [&](int milliseconds, platform::CWakeEvent &event) { loopWait(milliseconds, &event); };
        state.sleep = [&](int milliseconds) { loopWait(milliseconds, nullptr); };
        pickup.WaitWhileBusy();
        state.wait = nullptr;
        state.sleep = [this](int milliseconds) { sleeps.push_back(milliseconds); };
        EXPECT_EQ(waits, c.expect);
        EXPECT_FALSE(state.jobRunning);
        EXPECT_FALSE(std::filesystem::exists(device.Host(std::string("Narrel/KVPollingIn/") + c.document)));
        state.settingsChanged.WaitScaled(0);
    }
}

// The read-selection key stops only the selection's own reading; otherwise it
// starts the command, also while another document is read.
TEST_F(ServiceTest, SelectionKeyStopsOnlyTheSelectionsReading)
{
    const struct
    {
        const char *document;
        bool reading;
        bool stops;
    } cases[] = {
        { "$~$readaloud.txt", true, true },
        { "$~$ReadAloud.TXT", false, false }, // taken, not (or no longer) read
        { "bericht.txt", true, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        CJobQueue selectionQueue([] { return JobQueueSettings { DataRoot, 1 }; });
        device.WriteHostFile(std::string("Narrel/KVPollingIn/") + c.document, "Text.");
        ASSERT_TRUE(selectionQueue.PollForJobs());
        selectionQueue.SelectNextJob();
        state.queue = &selectionQueue;
        state.jobRunning = c.reading;
        state.readingActive = c.reading;
        int stopped = 0, started = 0;
        CSelectionKey::Press([this] { return ReadingSelection(state); }, [&] { ++stopped; },
            [&] {
                ++started;
                return true;
            });
        EXPECT_EQ(stopped, c.stops ? 1 : 0);
        EXPECT_EQ(started, c.stops ? 0 : 1);
        state.queue = &queue;
        std::filesystem::remove(device.Host(std::string("Narrel/KVPollingIn/") + c.document));
    }
}

TEST(ServiceBroadcastTest, EachMessageReachesWhatItIsFor)
{
    using namespace platform;
    struct Case
    {
        const char *what;
        BroadcastMessage message;
        bool wakesPickup, wakesReader, stops;
    } cases[] = {
        { "settings saved", { BroadcastSettingChange, 0, 0 }, true, true, false },
        { "the setup hooks' Today reload", { BroadcastSettingChange, 1, 0 }, false, false, false },
        { "text handed over", { BroadcastClipboardUpdate, 0, 0 }, false, true, false },
        { "document to take up at once", { DocumentHandedOverMessage, 0, 0 }, true, false, false },
        { "stop command", { StopReadingMessage, 0, 0 }, false, false, true },
        { "someone else's message", { 0x0400, 0, 0 }, false, false, false },
        { "the service's heartbeat", { HeartbeatMessage, 1234, 5 }, false, false, false },
    };
    for (const Case &c : cases) {
        CServiceState state;
        int stops = 0;
        const std::optional<int64_t> answer = DispatchBroadcast(c.message, state, [&] { return ++stops == 1; });
        EXPECT_EQ(state.settingsChanged.WaitScaled(0), c.wakesPickup) << c.what;
        EXPECT_EQ(state.clipboardChanged.WaitScaled(0), c.wakesReader) << c.what;
        EXPECT_EQ(stops, c.stops ? 1 : 0) << c.what;
        EXPECT_EQ(answer, c.stops ? std::optional<int64_t>(1) : std::nullopt) << c.what;
    }
    // The stop command's answer when nothing was read.
    CServiceState state;
    EXPECT_EQ(DispatchBroadcast({ StopReadingMessage, 0, 0 }, state, [] { return false; }), 0);
}

// The clipboard reader ----------------------------------------------------

class ClipboardReaderTest : public ServiceTest
{
protected:
    void SetReadState(uint32_t value)
    {
        state.settings.With([value](SettingsRecord &r) {
            r.ValRdState = value;
            return SaveReadState(r);
        });
    }
    void SetLanguage(uint32_t number)
    {
        state.settings.With([number](SettingsRecord &r) {
            r.ValUsedLang = number;
            return SaveSettings(r);
        });
    }
    std::optional<std::string> Pending()
    {
        std::optional<std::string> block;
        platform::ClipboardLook(block);
        return block;
    }
    CClipboardReader reader { state };
};

TEST_F(ClipboardReaderTest, EmptiesAtStartAndSpeaksOnlyWhileTheInputPageIsShown)
{
    // The explicit length keeps the terminating zero in the block: nine characters plus one.
    platform::ClipboardPut(std::string("left over\0", 10));
    ASSERT_TRUE(reader.Begin());
    CClipboardText clipboard;
    EXPECT_EQ(clipboard.PendingLength(), 0u);

    SetReadState(0);
    clipboard.PutText("Hallo Welt.");
    // With the page hidden the text must stay for a later pass, and the longer wait of 1023 ms is
    // used. The pass at line's end of this phase leaves all 11 characters pending.
    reader.Pass();
    EXPECT_EQ(clipboard.PendingLength(), 11u); // untouched
    EXPECT_TRUE(CallsOf("TTS_SynthesizeString").empty());
    EXPECT_EQ(sleeps.back(), 1023);

    SetReadState(1);
    // The same text, still waiting from the first pass, is now taken and spoken, followed by the
    // shorter wait of 507 ms.
    reader.Pass();
    EXPECT_EQ(clipboard.PendingLength(), 0u);
    auto speech = CallsOf("TTS_SynthesizeString");
    ASSERT_EQ(speech.size(), 2u);
    EXPECT_EQ(speech[0].text, " ");
    EXPECT_EQ(speech[1].text, "Hallo Welt.");
    EXPECT_EQ(CallsOf("TTS_NewFileChannel")[0].text, "");
    EXPECT_EQ(CallsOf("TTS_SetUrgent").size(), 1u);
    EXPECT_TRUE(reader.EngineStarted());
    EXPECT_EQ(sleeps.back(), 507);

    // The input page is left: the engine is shut down at the next pass.
    SetReadState(0);
    reader.Pass();
    EXPECT_FALSE(reader.EngineStarted());
    EXPECT_EQ(engine::fake::StartedEngines(), 0u);
}

TEST_F(ClipboardReaderTest, EngineStartedOnceAndAgainOnALanguageChange)
{
    ASSERT_TRUE(reader.Begin());
    SetReadState(1);
    CClipboardText clipboard;
    clipboard.PutText("Eins.");
    reader.Pass();
    clipboard.PutText("Zwei.");
    reader.Pass();
    // The engine is kept between texts while each text gets a channel of its own, hence one
    // startup and two channels.
    EXPECT_EQ(CallsOf("TTS_StartupEngine").size(), 1u);
    EXPECT_EQ(CallsOf("TTS_NewFileChannel").size(), 2u);

    SetLanguage(2);
    clipboard.PutText("Three.");
    reader.Pass();
    auto startups = CallsOf("TTS_StartupEngine");
    ASSERT_EQ(startups.size(), 2u);
    EXPECT_EQ(startups[1].text, "\\Narrel\\ENG_W\\");
    // The German engine is shut down before the English one replaces it; the second is still
    // running at this point, so the count is 1.
    EXPECT_EQ(CallsOf("TTS_ShutdownEngine").size(), 1u);
}

// Typed text: a long block in another language is spoken in it only with the
// user's switch on; short text keeps the chosen language either way.
TEST_F(ClipboardReaderTest, LongTypedTextInItsLanguageOnlyWhenSwitchedOn)
{
    ASSERT_TRUE(reader.Begin());
    SetReadState(1);
    const struct
    {
        bool on;
        std::string text;
        const char *voice;
    } cases[] = {
        { false, kEnglishParagraph, "\\Narrel\\GER_W\\" },
        { true, kEnglishParagraph, "\\Narrel\\ENG_W\\" },
        { true, "Thank you very much.", "\\Narrel\\GER_W\\" },
    };
    CClipboardText clipboard;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(doclang::SaveTypedDetection(c.on));
        clipboard.PutText(c.text.c_str());
        reader.Pass();
        EXPECT_EQ(CallsOf("TTS_StartupEngine").back().text, c.voice);
        EXPECT_EQ(CallsOf("TTS_SynthesizeString").back().text, c.text);
    }
}

TEST_F(ClipboardReaderTest, LongTextIsCutTo4095Characters)
{
    ASSERT_TRUE(reader.Begin());
    SetReadState(1);
    std::string text(5000, 'a');
    CClipboardText clipboard;
    clipboard.PutText(text.c_str());
    reader.Pass();
    auto speech = CallsOf("TTS_SynthesizeString");
    ASSERT_EQ(speech.size(), 2u);
    // The remaining 905 characters are dropped, not spoken as a further piece: there is still just
    // the leading space and one text.
    EXPECT_EQ(speech[1].text, std::string(4095, 'a'));
}

TEST_F(ClipboardReaderTest, EngineFailureDropsTheTextAndTriesAgainNextTime)
{
    ASSERT_TRUE(reader.Begin());
    SetReadState(1);
    engine::fake::FailOperation("TTS_StartupEngine");
    CClipboardText clipboard;
    clipboard.PutText("Eins.");
    testing::internal::CaptureStderr();
    reader.Pass();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Sprachedateien"), std::string::npos);
    // The text is removed although it was not spoken. Left in place, it would bring the message up
    // again at every pass.
    EXPECT_EQ(clipboard.PendingLength(), 0u);
    EXPECT_TRUE(CallsOf("TTS_SynthesizeString").empty());

    engine::fake::FailOperation("TTS_StartupEngine", 0);
    clipboard.PutText("Zwei.");
    reader.Pass();
    // Two calls are the space and "Zwei."; the dropped "Eins." is not made up for.
    ASSERT_EQ(CallsOf("TTS_SynthesizeString").size(), 2u);
}

// Readings recorded by the position keeper: a reading cut short goes on at its
// sentence without asking; one the user ended, or a changed document, does not.
class ResumeTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        state.positions = &keeper;
        ReadWithoutAsking(false);
    }
    std::string Spoken()
    {
        auto speech = CallsOf("TTS_SynthesizeString");
        return speech.size() == 2 ? speech[1].text : std::string("(nothing)");
    }
    static constexpr char Text[] = "Erster Satz hier. Zweiter Satz dort. Dritter Satz am Ende.";
    CPositionKeeper keeper { std::chrono::milliseconds(0) };
};

TEST_F(ResumeTest, InterruptedReadingGoesOnAtItsSentenceWithoutAsking)
{
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", Text);
    auto document = IdentifyDocument(u"\\Narrel\\KVPollingIn\\REPORT.TXT");
    ASSERT_TRUE(document);
    const uint32_t second = static_cast<uint32_t>(std::string_view(Text).find("Zweiter"));
    ASSERT_TRUE(SavePosition(ReadingPosition { *document, second, 2 }));

    RunOneJob();
    EXPECT_EQ(dialogs.asked, 0);
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(Spoken(), std::string(Text).substr(second));
    EXPECT_EQ(CallsOf("TTS_StartupEngine")[0].text, "\\Narrel\\ENG_W\\"); // the recorded language
    // Read to its end: the record goes, and the document is archived as usual.
    EXPECT_FALSE(LoadPosition());
    EXPECT_TRUE(std::filesystem::exists(device.Host("Narrel/KVPollingOut/REPORT.TXT")));
}

// A mixed document whose reading was cut short goes on at its sentence, the
// voices of its languages where their paragraphs are in the rest of the text.
TEST_F(ResumeTest, InterruptedMixedReadingKeepsEachLanguagesVoice)
{
    ASSERT_TRUE(doclang::SaveDetection(true));
    const std::string german = "Wir danken Ihnen herzlich fuer den Brief vom letzten Montag. Die Unterlagen haben wir "
                               "geprueft und schicken Ihnen die bestellten Buecher noch in dieser Woche.";
    // Line ends as the prepared text has them, so the offsets are the file's.
    const std::string text = german + "\r\n\r\n" + kEnglishParagraph + "\r\n\r\n" + german + "\r\n";
    device.WriteHostFile("Narrel/KVPollingIn/letter.txt", text);
    auto document = IdentifyDocument(u"\\Narrel\\KVPollingIn\\LETTER.TXT");
    ASSERT_TRUE(document);
    const uint32_t second = static_cast<uint32_t>(text.find("Die Unterlagen"));
    ASSERT_TRUE(SavePosition(ReadingPosition { *document, second, 1 }));

    RunOneJob();
    EXPECT_EQ(dialogs.asked, 0);
    const std::string spoken = Spoken();
    ASSERT_EQ(spoken, text.substr(second));
    const auto runs = DocumentVoiceRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (std::pair<uint32_t, std::string> { 0, "\\Narrel\\GER_W\\" }));
    EXPECT_EQ(runs[1].second, "\\Narrel\\ENG_W\\");
    EXPECT_EQ(spoken.find_first_not_of(" \r\n", runs[1].first), spoken.find("Thank you"));
    EXPECT_EQ(runs[2].second, "\\Narrel\\GER_W\\");
    EXPECT_EQ(spoken.find_first_not_of(" \r\n", runs[2].first), spoken.find("Wir danken"));
}

TEST_F(ResumeTest, ChangedDocumentIsAskedAboutAndReadFromTheTop)
{
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", Text);
    auto document = IdentifyDocument(u"\\Narrel\\KVPollingIn\\REPORT.TXT");
    ASSERT_TRUE(document);
    ReadingPosition recorded { *document, 18, 1 };
    recorded.document.size += 1; // as it was before the change
    ASSERT_TRUE(SavePosition(recorded));

    RunOneJob();
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(Spoken().find("Erster"), 0u);
}

TEST_F(ResumeTest, PositionIsRecordedWhileReadingAndKeptOnlyWhenTheOutputFails)
{
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", Text);
    engine::fake::SetSynthesisTime(std::chrono::milliseconds(600));
    std::optional<ReadingPosition> seen;
    std::thread watcher([&] {
        ASSERT_TRUE(engine::fake::WaitForSynthesis(std::chrono::seconds(20)));
        // The record follows the reading: the third sentence is reached.
        for (int i = 0; i < 200 && !(seen && seen->offset > 30); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            seen = LoadPosition();
        }
    });
    RunOneJob();
    watcher.join();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->offset, std::string_view(Text).find("Dritter"));
    EXPECT_EQ(seen->document.path, u"\\Narrel\\KVPollingIn\\REPORT.TXT");
    EXPECT_FALSE(LoadPosition()); // read to its end

    // The sound output fails: the position stays for the next reading.
    engine::fake::Reset();
    engine::fake::SetSynthesisTime(std::chrono::milliseconds(0));
    TTS_InitAPI(&state.jobApi);
    engine::fake::FailOperation("TTS_SynthesizeString", TTS_ERR_OUTPUT);
    device.WriteHostFile("Narrel/KVPollingIn/second.txt", Text);
    RunOneJob();
    ASSERT_TRUE(LoadPosition());
    EXPECT_EQ(LoadPosition()->offset, 0u);
}

TEST_F(ResumeTest, CancelWindowsBarIsFullOnlyWhenTheReadingEnds)
{
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", Text);
    RunOneJob();
    const auto &views = dialogs.progress;
    ASSERT_GE(views.size(), 3u);
    // While the last sentence is spoken, two of three are finished.
    EXPECT_EQ(views[views.size() - 2].sentence, 3);
    EXPECT_EQ(views[views.size() - 2].finished, 2);
    for (size_t i = 0; i + 1 < views.size(); ++i)
        EXPECT_LT(views[i].finished, views[i].sentences) << i;
    EXPECT_EQ(views.back().sentences, 3);
    EXPECT_EQ(views.back().finished, 3);
    EXPECT_EQ(views.back().secondsLeft, 0);

    // Cancelled in its first sentence: the bar never fills.
    engine::fake::Reset();
    TTS_InitAPI(&state.jobApi);
    engine::fake::SetSynthesisTime(std::chrono::seconds(30));
    dialogs.progress.clear();
    device.WriteHostFile("Narrel/KVPollingIn/second.txt", Text);
    std::thread user([this] {
        ASSERT_TRUE(engine::fake::WaitForSynthesis(std::chrono::seconds(20)));
        dialogs.CancelReading();
    });
    RunOneJob();
    user.join();
    ASSERT_FALSE(views.empty());
    for (const ReadingProgressView &view : views)
        EXPECT_EQ(view.finished, 0);
}

// The engine hangs inside TTS_SynthesizeString (a stopped sound server or
// render worker): the heartbeat stops, and after 30 s without output the job
// fails as one whose sound output failed, the document kept with its place,
// the user told, the fault logged; the service beats no more, so the monitor
// replaces it and the next service reads the document again.
class StallTest : public ResumeTest
{
protected:
    void SetUp() override
    {
        ResumeTest::SetUp();
        state.steadyClock = [this] { return base + std::chrono::seconds(seconds.load()); };
        engine::fake::HangSynthesis(true);
    }
    // Runs one job on a thread of its own until the engine hangs, checks that the
    // heartbeat has stopped, and lets 30 s pass on the watch's clock.
    void RunStalledJob()
    {
        CHeartbeatThread heartbeat(state, [] { return 1u; });
        testing::internal::CaptureStderr();
        std::thread job([this] { RunOneJob(); });
        const bool hung = engine::fake::WaitForHang(std::chrono::seconds(20));
        // The first look may still see the job's steps; then nothing moves.
        heartbeat.BeatIfMoving();
        EXPECT_FALSE(heartbeat.BeatIfMoving());
        EXPECT_FALSE(heartbeat.BeatIfMoving());
        EXPECT_TRUE(CallsOf("TTS_Abort").empty());
        seconds = 30;
        job.join();
        messages = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(hung);
        // Done with, the service still beats no more.
        EXPECT_FALSE(state.jobRunning);
        EXPECT_FALSE(heartbeat.BeatIfMoving());
        EXPECT_TRUE(state.engineStalled);
    }
    std::string DeviceLog() { return device.ReadHostFile("today.log"); }

    const std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
    std::atomic<int> seconds { 0 };
    std::string messages;
};

TEST_F(StallTest, SpokenDocumentStaysWithItsPlaceAndTheUserIsTold)
{
    device.WriteHostFile("Narrel/KVPollingIn/bericht.txt", Text);
    RunStalledJob();
    // Aborted by the watch (then the end of the job hides Cancel).
    ASSERT_FALSE(CallsOf("TTS_Abort").empty());
    EXPECT_EQ(CallsOf("TTS_Abort")[0].handle, CallsOf("TTS_NewFileChannel")[0].handle);
    EXPECT_EQ(CallsOf("TTS_SynthesizeString").back().result, TTS_ERR_ABORTED);
    EXPECT_NE(messages.find("Tonausgabe ist ausgefallen"), std::string::npos) << messages;
    EXPECT_TRUE(std::filesystem::exists(device.Host("Narrel/KVPollingIn/bericht.txt")));
    EXPECT_FALSE(std::filesystem::exists(device.Host("Narrel/KVPollingOut/BERICHT.TXT")));
    ASSERT_TRUE(LoadPosition());
    EXPECT_EQ(LoadPosition()->offset, 0u); // the first sentence was being heard
    EXPECT_NE(
        DeviceLog().find(
            "no speech output for 30 s (sound server or render worker stopped); BERICHT.TXT stays to be read again"),
        std::string::npos)
        << DeviceLog();
}

TEST_F(StallTest, ConversionLeavesNoFileAndStaysInTheJournal)
{
    device.WriteHostFile("Narrel/NarrelData/notes.txt", "Ein Satz. Noch einer.");
    WriteJobFile(JobTypeConvert, u"NOTES");
    WriteChannelFiles("RIFF, half written");
    RunStalledJob();
    EXPECT_FALSE(std::filesystem::exists(device.Host("Narrel/NarrelData/NOTES.WAV")));
    EXPECT_EQ(UnfinishedFiles("Narrel/NarrelData"), 0);
    EXPECT_NE(messages.find("Tonausgabe ist ausgefallen"), std::string::npos) << messages;
    EXPECT_NE(
        DeviceLog().find("no audio written for 30 s (render worker stopped); NOTES.TXT stays to be converted again"),
        std::string::npos)
        << DeviceLog();
    // The next service's queue takes the conversion up again.
    CJobQueue next { [] { return JobQueueSettings { DataRoot, 1 }; } };
    ASSERT_TRUE(next.PollForJobs());
    JobRecord job;
    next.SelectNextJob();
    ASSERT_TRUE(next.CopyCurrentJob(job));
    EXPECT_EQ(job.type, JobTypeConvert);
    EXPECT_EQ(JobField(job.baseName), std::u16string_view(u"NOTES"));
}

TEST_F(ResumeTest, CancelOfAResumedReadingDropsThePosition)
{
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", Text);
    auto document = IdentifyDocument(u"\\Narrel\\KVPollingIn\\REPORT.TXT");
    ASSERT_TRUE(document);
    ASSERT_TRUE(SavePosition(ReadingPosition { *document, 18, 1 }));
    dialogs.cancelWhenShown = true; // the user taps Cancel as the reading goes on
    RunOneJob();
    EXPECT_EQ(dialogs.asked, 0);
    EXPECT_FALSE(LoadPosition());
    EXPECT_TRUE(std::filesystem::exists(device.Host("Narrel/KVPollingOut/REPORT.TXT")));
}

} // namespace

// A document steered while it is read: the commands of the control broadcast
// reach the engine, the sentences follow the jumps, each jump writes the
// position at once (the keeper's interval here is an hour) and "where" is
// answered with the place.
class SteeredReadingTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        state.positions = &keeper;
        state.controls = &controls;
        ReadWithoutAsking(true);
    }
    static void Send(CServiceState &state, ReadingCommand command, int64_t expected = 1)
    {
        EXPECT_EQ(DispatchBroadcast({ platform::ControlReadingMessage, static_cast<uint32_t>(command), 0 }, state, {}),
            expected)
            << ReadingCommandName(command);
    }
    bool WaitForState(const std::function<bool(const ReadingState &)> &condition)
    {
        for (int i = 0; i < 2000; ++i) {
            if (condition(controls.State()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    CPositionKeeper keeper { std::chrono::hours(1) };
    std::mutex spokenMutex;
    std::vector<std::string> answers;
    std::vector<uint32_t> kept;
    CReadingControls controls { [this](const std::vector<std::string> &voices, const std::string &text) {
                                   std::lock_guard lock(spokenMutex);
                                   answers.push_back(voices.front() + "|" + text);
                               },
        [this](uint32_t speed) { kept.push_back(speed); } };
};

TEST_F(SteeredReadingTest, SentencesFollowTheJumpsOfTheControlCommand)
{
    std::string text;
    std::vector<uint32_t> s;
    for (int i = 1; i <= 6; ++i) {
        s.push_back(static_cast<uint32_t>(text.size()));
        text += "Satz " + std::to_string(i) + ". ";
    }
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", text);
    engine::fake::SetSynthesisTime(std::chrono::milliseconds(6 * 400));
    Send(state, ReadingCommand::Next, 0); // nothing is read yet

    std::thread user([&] {
        ASSERT_TRUE(WaitForState([&](const ReadingState &r) { return r.progress.sentenceOffset == s[1]; }));
        Send(state, ReadingCommand::Next);
        ASSERT_TRUE(WaitForState([&](const ReadingState &r) { return r.progress.sentenceOffset == s[2]; }));
        Send(state, ReadingCommand::Previous);
        ASSERT_TRUE(WaitForState([&](const ReadingState &r) { return r.progress.sentenceOffset == s[1]; }));
        Send(state, ReadingCommand::NextParagraph); // one paragraph: to the end
        ASSERT_TRUE(WaitForState([&](const ReadingState &r) { return !r.reading; }));
    });
    RunOneJob();
    user.join();
    std::vector<uint32_t> heard;
    for (const ReadingProgressView &view : dialogs.progress)
        if (view.sentence > 0 && view.finished < view.sentences
            && (heard.empty() || heard.back() != view.sentenceOffset))
            heard.push_back(view.sentenceOffset);
    EXPECT_EQ(heard, (std::vector<uint32_t> { s[0], s[1], s[2], s[1] }));
}

// The window counts the engine's sentences: after k "next" jumps it shows
// sentence k + 1, on a text where clauses, a line end and the paragraphs would
// be counted otherwise by a count of the service's own.
TEST_F(SteeredReadingTest, TheWindowsSentenceIsTheEnginesAfterEachJump)
{
    // The fake's pieces: clauses are none, each line end ends one.
    const std::string text = "Erstens; zweitens: drittens.\nVierter Satz\nim Umbruch.\n\nNeu hier. Letzter Satz.";
    const std::vector<std::string> pieces { "Erstens", "Vierter", "im Umbruch", "Neu", "Letzter" };
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", text);
    // The blank before the text takes it all, each piece a fifth: far longer than a jump takes.
    engine::fake::SetSynthesisTime(std::chrono::seconds(5));
    auto heard = [&](const std::string &begin) {
        return WaitForState([&](const ReadingState &r) { return r.progress.sentenceText.starts_with(begin); });
    };
    std::vector<std::pair<int, int>> seen; // sentence and paragraph after each jump
    int sentences = 0;
    std::thread user([&] {
        ASSERT_TRUE(heard(pieces[0]));
        for (size_t k = 1; k < pieces.size(); ++k) {
            Send(state, ReadingCommand::Next);
            ASSERT_TRUE(heard(pieces[k])) << k;
            const ReadingProgressView view = controls.State().progress;
            seen.emplace_back(view.sentence, view.paragraph);
            sentences = view.sentences;
        }
        Send(state, ReadingCommand::Next); // past the last: the end
        ASSERT_TRUE(WaitForState([&](const ReadingState &r) { return !r.reading; }));
    });
    RunOneJob();
    user.join();
    EXPECT_EQ(sentences, 5);
    // The paragraphs are the engine's too, in the text as prepared for it.
    std::string spoken;
    for (const auto &call : CallsOf("TTS_SynthesizeString"))
        if (call.text.find("Erstens") != std::string::npos)
            spoken = call.text;
    uint32_t count = 0;
    std::vector<uint8_t> begins(8);
    ASSERT_EQ(TTS_SentenceStarts(spoken.c_str(), nullptr, begins.data(), 8, &count), 0);
    ASSERT_EQ(count, 5u);
    std::vector<std::pair<int, int>> expected;
    for (int k = 1, paragraph = 1; k < 5; ++k)
        expected.emplace_back(k + 1, paragraph += begins[static_cast<size_t>(k)]);
    EXPECT_EQ(seen, expected);
}

TEST_F(SteeredReadingTest, PausedReadingIsRecordedAtOnceAndAnswersWhereAndSpeed)
{
    std::string text;
    std::vector<uint32_t> s;
    for (int i = 1; i <= 6; ++i) {
        s.push_back(static_cast<uint32_t>(text.size()));
        text += "Satz " + std::to_string(i) + ". ";
    }
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", text);
    engine::fake::SetSynthesisTime(std::chrono::milliseconds(6 * 400));
    std::thread user([&] {
        ASSERT_TRUE(WaitForState([&](const ReadingState &r) { return r.progress.sentenceOffset == s[1]; }));
        Send(state, ReadingCommand::Next);
        Send(state, ReadingCommand::Next);
        ASSERT_TRUE(WaitForState([&](const ReadingState &r) { return r.progress.sentenceOffset == s[3]; }));
        Send(state, ReadingCommand::Pause);
        EXPECT_TRUE(controls.State().paused);
        // Written at once, though the keeper writes only hourly otherwise.
        for (int i = 0; i < 400 && !(LoadPosition() && LoadPosition()->offset == s[3]); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(LoadPosition()->offset, s[3]);
        Send(state, ReadingCommand::Where);
        for (int i = 0; i < 4; ++i)
            Send(state, ReadingCommand::Faster);
        Send(state, ReadingCommand::KeepSpeed);
        Send(state, ReadingCommand::Resume);
        EXPECT_FALSE(controls.State().paused);
    });
    RunOneJob();
    user.join();

    std::vector<uint32_t> commands;
    for (const auto &call : CallsOf("TTS_Control"))
        commands.push_back(call.value);
    EXPECT_EQ(commands,
        (std::vector<uint32_t> { TTS_CONTROL_NEXT, TTS_CONTROL_NEXT, TTS_CONTROL_PAUSE, TTS_CONTROL_RESUME }));
    EXPECT_EQ(CallsOf("TTS_SetSpeed").back().value, 140u); // the speech page's 100, four steps up
    EXPECT_EQ(kept, std::vector<uint32_t> { 140 });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], "\\Narrel\\GER_W\\|Satz 4 von 6, Absatz 1");
    EXPECT_FALSE(controls.State().reading);
    Send(state, ReadingCommand::Next, 0); // the reading is over
    EXPECT_FALSE(LoadPosition()); // read to its end
}

// A German letter with an English paragraph, read with next and previous
// across the change of language: the same controls steer the whole reading,
// and the words heard are still shown after the change.
TEST_F(SteeredReadingTest, JumpsCrossTheChangeOfLanguageAndTheWordsAreStillShown)
{
    ASSERT_TRUE(doclang::SaveDetection(true));
    const std::string german = "Wir danken Ihnen herzlich fuer den Brief vom letzten Montag. Die Unterlagen haben wir "
                               "geprueft und schicken Ihnen die bestellten Buecher noch in dieser Woche.";
    const std::string text = german + "\n\n" + kEnglishParagraph + "\n\n" + german + "\n";
    device.WriteHostFile("Narrel/KVPollingIn/letter.txt", text);
    engine::fake::SetSynthesisTime(std::chrono::milliseconds(6 * 300));
    auto at = [&](const char *begin) {
        return WaitForState([&](const ReadingState &r) { return r.progress.sentenceText.starts_with(begin); });
    };
    size_t wordsBeforeTheJump = 0;
    std::thread user([&] {
        ASSERT_TRUE(at("Die Unterlagen"));
        Send(state, ReadingCommand::Next); // into the English paragraph
        ASSERT_TRUE(at("Thank you"));
        wordsBeforeTheJump = dialogs.Words().size();
        Send(state, ReadingCommand::Previous); // back into the German one
        ASSERT_TRUE(at("Die Unterlagen"));
        Send(state, ReadingCommand::Next);
        ASSERT_TRUE(at("Thank you"));
        Send(state, ReadingCommand::Next);
        ASSERT_TRUE(at("We have checked"));
        Send(state, ReadingCommand::NextParagraph); // out of it into the German one again
        ASSERT_TRUE(WaitForState([&](const ReadingState &r) { return !r.reading; }));
    });
    RunOneJob();
    user.join();

    std::vector<std::string> heard;
    for (const ReadingProgressView &view : dialogs.progress)
        if (view.sentence > 0 && view.finished < view.sentences
            && (heard.empty() || heard.back() != view.sentenceText.substr(0, 8)))
            heard.push_back(view.sentenceText.substr(0, 8));
    EXPECT_EQ(heard,
        (std::vector<std::string> {
            "Wir dank", "Die Unte", "Thank yo", "Die Unte", "Thank yo", "We have ", "Wir dank", "Die Unte" }));
    // One reading: one channel, steered throughout, its words shown throughout.
    EXPECT_EQ(CallsOf("TTS_NewFileChannel").size(), 1u);
    EXPECT_EQ(DocumentVoiceRuns().size(), 3u);
    std::vector<uint32_t> commands;
    for (const auto &call : CallsOf("TTS_Control"))
        commands.push_back(call.value);
    EXPECT_EQ(commands,
        (std::vector<uint32_t> {
            TTS_CONTROL_NEXT, TTS_CONTROL_PREVIOUS, TTS_CONTROL_NEXT, TTS_CONTROL_NEXT, TTS_CONTROL_NEXT_PARAGRAPH }));
    const std::vector<uint32_t> words = dialogs.Words();
    const uint32_t english = static_cast<uint32_t>(text.find("Thank you"));
    const uint32_t lastGerman = static_cast<uint32_t>(text.rfind("Wir danken"));
    ASSERT_GT(wordsBeforeTheJump, 0u);
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](uint32_t w) { return w >= english && w < lastGerman; }))
        << "English words shown";
    EXPECT_TRUE(std::any_of(words.begin() + static_cast<long>(wordsBeforeTheJump), words.end(), [&](uint32_t w) {
        return w >= lastGerman;
    })) << "German words shown after the change and the jumps";
}

TEST_F(SteeredReadingTest, APauseLastsAcrossARestartOfTheService)
{
    std::string text;
    std::vector<uint32_t> s;
    for (int i = 1; i <= 4; ++i) {
        s.push_back(static_cast<uint32_t>(text.size()));
        text += "Satz " + std::to_string(i) + ". ";
    }
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", text);
    auto document = IdentifyDocument(u"\\Narrel\\KVPollingIn\\REPORT.TXT");
    ASSERT_TRUE(document);
    ReadingPosition before { *document, s[2], 1 };
    before.paused = true; // paused when the service ended
    ASSERT_TRUE(SavePosition(before));
    engine::fake::SetSynthesisTime(std::chrono::milliseconds(4 * 100));

    std::thread user([&] {
        // The window shows the document at its place, paused, and nothing is heard.
        ASSERT_TRUE(WaitForState([&](const ReadingState &r) { return r.reading && r.paused; }));
        EXPECT_EQ(controls.State().progress.sentenceOffset, s[2]);
        ASSERT_TRUE(engine::fake::WaitForSynthesis(std::chrono::seconds(10)));
        EXPECT_TRUE(LoadPosition()->paused);
        Send(state, ReadingCommand::Resume);
        // Resumed: recorded at once, and the reading goes on from there.
        for (int i = 0; i < 400 && LoadPosition() && LoadPosition()->paused; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    RunOneJob();
    user.join();
    EXPECT_EQ(dialogs.asked, 0);
    EXPECT_EQ(CallsOf("TTS_Control").front().value, static_cast<uint32_t>(TTS_CONTROL_PAUSE));
    std::vector<uint32_t> heard;
    for (const ReadingProgressView &view : dialogs.progress)
        if (view.sentence > 0 && view.finished < view.sentences
            && (heard.empty() || heard.back() != view.sentenceOffset))
            heard.push_back(view.sentenceOffset);
    EXPECT_EQ(heard, (std::vector<uint32_t> { s[2], s[3] }));
    EXPECT_FALSE(LoadPosition()); // read to its end
}

// Seek and SetPosition of the media controls move the reading by whole
// sentences through the engine's jumps; each sentence moved to is recorded at
// once (the keeper writes only hourly otherwise), a wrong track id or a
// position outside the document is ignored, and a seek never leaves the document.
TEST_F(SteeredReadingTest, SeekAndSetPositionMoveBySentencesAndTheRecordFollows)
{
    std::string text;
    std::vector<uint32_t> s;
    for (int i = 1; i <= 10; ++i) {
        s.push_back(static_cast<uint32_t>(text.size()));
        text += "Satz " + std::to_string(i) + ". ";
    }
    device.WriteHostFile("Narrel/KVPollingIn/report.txt", text);
    engine::fake::SetSynthesisTime(std::chrono::milliseconds(10 * 400));
    CMediaPlayer player(controls, {});
    const QDBusConnection bus(QStringLiteral("not connected"));
    auto call = [&](const char *member, const QList<QVariant> &args) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.narrel"),
            QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Player"),
            QString::fromLatin1(member));
        message.setArguments(args);
        EXPECT_TRUE(player.handleMessage(message, bus)) << member;
    };
    const QDBusObjectPath track(QString::fromLatin1(MediaPlayerTrackId));
    struct Step
    {
        const char *member; // Pause and Play as the player's own
        QList<QVariant> args;
        int sentence; // where the reading is afterwards (1 for the first)
    };
    const Step steps[] = {
        { "Seek", { qint64(2600000) }, 5 }, // 2.6 s: three sentences on
        { "Seek", { qint64(-200000) }, 4 }, // less than half a second: still one
        { "SetPosition", { QVariant::fromValue(track), qint64(1500000) }, 2 }, // back, within sentence 2
        { "SetPosition", { QVariant::fromValue(QDBusObjectPath(QStringLiteral("/other"))), qint64(0) }, 2 },
        { "SetPosition", { QVariant::fromValue(track), qint64(10000000) }, 2 }, // past the end
        { "SetPosition", { QVariant::fromValue(track), qint64(-1) }, 2 },
        { "Seek", { qint64(-9000000) }, 1 }, // not before the first
        { "Seek", { qint64(5000000) }, 6 },
        // Paused: the moves are made and the reading stays paused.
        { "Pause", {}, 6 },
        { "Seek", { qint64(60000000) }, 10 }, // not past the last
        { "SetPosition", { QVariant::fromValue(track), qint64(7000000) }, 8 },
        { "Play", {}, 8 },
    };
    std::thread user([&] {
        ASSERT_TRUE(WaitForState([&](const ReadingState &r) { return r.progress.sentenceOffset == s[1]; }));
        bool paused = false;
        for (const Step &step : steps) {
            call(step.member, step.args);
            paused = (paused || std::string(step.member) == "Pause") && std::string(step.member) != "Play";
            EXPECT_EQ(controls.State().paused, paused) << step.member;
            const uint32_t offset = s[static_cast<size_t>(step.sentence - 1)];
            EXPECT_TRUE(WaitForState([&](const ReadingState &r) { return r.progress.sentenceOffset == offset; }))
                << step.member << " to " << step.sentence;
            for (int i = 0; i < 400 && !(LoadPosition() && LoadPosition()->offset == offset); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(LoadPosition());
            EXPECT_EQ(LoadPosition()->offset, offset) << step.member << " to " << step.sentence;
        }
        controls.Command(ReadingCommand::NextParagraph); // to the end
    });
    RunOneJob();
    user.join();
    EXPECT_EQ(CallsOf("TTS_Control").back().value, static_cast<uint32_t>(TTS_CONTROL_NEXT_PARAGRAPH));
}

TEST(MediaPlayerTest, SeekOffsetsAreWholeSentences)
{
    const std::pair<qint64, int> cases[] = { { 0, 0 }, { 1, 1 }, { 400000, 1 }, { 1000000, 1 }, { 1499999, 1 },
        { 1500000, 2 }, { 2600000, 3 }, { -1, -1 }, { -1000000, -1 }, { -2600000, -3 },
        { std::numeric_limits<qint64>::max(), 1 << 30 }, { std::numeric_limits<qint64>::min() + 1, -(1 << 30) } };
    for (const auto &[offset, sentences] : cases)
        EXPECT_EQ(SeekSentences(offset), sentences) << offset;
}

// "where" is answered in the dialog language's words by that language's voice,
// not by the document's; where that voice is missing, by the document's.
TEST(ReadingControlsTest, WhereIsSpokenByTheVoiceOfTheDialogLanguage)
{
    struct Case
    {
        const char *documentVoice;
        bool english;
        bool dialogVoiceInstalled;
        const char *expectedVoice;
        const char *expectedText;
    } cases[] = {
        { "GER_W", true, true, "\\Narrel\\ENG_W\\", "sentence 2 of 5, paragraph 1" },
        { "ENG_W", false, true, "\\Narrel\\GER_W\\", "Satz 2 von 5, Absatz 1" },
        { "GER_W", true, false, "\\Narrel\\GER_W\\", "sentence 2 of 5, paragraph 1" },
    };
    for (const Case &c : cases) {
        engine::fake::Reset();
        CTempDevice device;
        for (const char *voice : { "GER_W", "ENG_W" })
            if (c.dialogVoiceInstalled || std::string(voice) == c.documentVoice)
                device.WriteHostFile(std::string("Narrel/") + voice + "/voice.vdf", "voice = de\n");
        const std::string documentVoice = std::string("\\Narrel\\") + c.documentVoice + "\\";
        TTS_API api = 0;
        TTS_ENGINE engine = 0;
        TTS_CHANNEL channel = 0;
        ASSERT_EQ(TTS_InitAPI(&api), 0);
        ASSERT_EQ(TTS_StartupEngine(api, documentVoice.c_str(), &engine), 0);
        ASSERT_EQ(TTS_NewFileChannel(api, &engine, "", 0, &channel), 0);
        CReadingControls controls(SpeakUrgently, {},
            [](bool english) { return std::string(english ? "\\Narrel\\ENG_W\\" : "\\Narrel\\GER_W\\"); });
        controls.Begin(api, channel, documentVoice, 100, c.english);
        ReadingProgressView view;
        view.sentence = 2;
        view.sentences = 5;
        view.paragraph = 1;
        controls.Progress(view);
        const size_t before = Calls().size();
        ASSERT_TRUE(controls.Command(ReadingCommand::Where));
        std::vector<engine::fake::Call> calls;
        for (int i = 0; i < 1000; ++i) {
            calls = Calls();
            if (std::any_of(calls.begin() + static_cast<long>(before), calls.end(),
                    [](const engine::fake::Call &call) { return call.operation == "TTS_CloseChannel"; }))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::string voice, spoken;
        for (size_t i = before; i < calls.size(); ++i) {
            if (calls[i].operation == "TTS_StartupEngine" && calls[i].result == 0)
                voice = calls[i].text;
            if (calls[i].operation == "TTS_SynthesizeString")
                spoken = calls[i].text;
        }
        EXPECT_EQ(voice, c.expectedVoice) << c.documentVoice << " english " << c.english;
        EXPECT_EQ(spoken, c.expectedText);
        controls.End();
        TTS_CloseChannel(api, &channel);
        TTS_ShutdownEngine(api);
    }
}

TEST(ReadingControlsTest, SpeedStaysInTheEnginesRangeAndCommandsHaveNames)
{
    engine::fake::Reset();
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    CTempDevice device;
    device.WriteHostFile("Narrel/GER_W/voice.vdf", "voice = de\n");
    ASSERT_EQ(TTS_InitAPI(&api), 0);
    ASSERT_EQ(TTS_StartupEngine(api, "\\Narrel\\GER_W\\", &engine), 0);
    ASSERT_EQ(TTS_NewFileChannel(api, &engine, "", 0, &channel), 0);
    CReadingControls controls({}, {});
    struct Case
    {
        uint32_t start;
        ReadingCommand command;
        int times;
        uint32_t expected;
    } cases[] = {
        { 100, ReadingCommand::Faster, 1, 110 }, { 100, ReadingCommand::Slower, 3, 70 },
        { 30, ReadingCommand::Slower, 5, 20 }, { 490, ReadingCommand::Faster, 5, 500 },
        { 5, ReadingCommand::Faster, 1, 30 }, // a speed outside the range is taken at its edge first
    };
    for (const Case &c : cases) {
        controls.Begin(api, channel, "\\Narrel\\GER_W\\", c.start, false);
        for (int i = 0; i < c.times; ++i)
            EXPECT_TRUE(controls.Command(c.command));
        EXPECT_EQ(controls.State().speed, c.expected) << c.start;
        controls.End();
    }
    EXPECT_FALSE(controls.Command(ReadingCommand::Faster));

    for (const auto &[command, name] : ReadingCommandNameTable) {
        ASSERT_TRUE(ParseReadingCommand(name)) << name;
        EXPECT_EQ(*ParseReadingCommand(name), command);
        EXPECT_EQ(ReadingCommandFromNumber(static_cast<uint32_t>(command)), command);
    }
    EXPECT_FALSE(ParseReadingCommand("Next"));
    EXPECT_FALSE(ReadingCommandFromNumber(0));
    EXPECT_FALSE(ReadingCommandFromNumber(13));
    ReadingProgressView view;
    view.sentence = 12;
    view.sentences = 140;
    view.paragraph = 3;
    EXPECT_EQ(WhereText(view, false), "Satz 12 von 140, Absatz 3");
    EXPECT_EQ(WhereText(view, true), "sentence 12 of 140, paragraph 3");
    TTS_CloseChannel(api, &channel);
    TTS_ShutdownEngine(api);
}

TEST(ReadingKeysTest, RegistryValueThenOffFromTheEnvironmentThenTheDefault)
{
    CTempDevice device;
    const ReadingKey &next = ReadingKeys[1];
    {
        CScopedEnv unset("NARREL_READING_KEYS", nullptr);
        EXPECT_EQ(ReadingKeySetting(next), "Ctrl+Alt+Shift+Right");
    }
    CScopedEnv off("NARREL_READING_KEYS", "off");
    EXPECT_EQ(ReadingKeySetting(next), "off");
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(settings::ProductKey, &key), 0);
    const std::u16string value = u"Ctrl+Alt+N";
    platform::RegSetValueEx(key, next.name, platform::REG_SZ, reinterpret_cast<const uint8_t *>(value.c_str()),
        static_cast<uint32_t>((value.size() + 1) * sizeof(char16_t)));
    platform::RegCloseKey(key);
    EXPECT_EQ(ReadingKeySetting(next), "Ctrl+Alt+N");
    EXPECT_EQ(ReadingKeySetting(ReadingKeys[0]), "off");
}

namespace {

// The user's dictionary of the voice's language reaches the synthesiser for a
// dropped document, a conversion and typed text alike; documents stay as they
// are, and a word that typed text plays from a recording keeps it.
class PronunciationTest : public ClipboardReaderTest
{
protected:
    void SetUp() override
    {
        ClipboardReaderTest::SetUp();
        device.WriteHostFile("Narrel/NarrelData/Aussprache_de.txt",
            "# Test\r\nDr. = Doktor\r\nz. B. = zum Beispiel\r\nQuillon = [[kw'Il@n]]\r\n");
    }
    static std::string LastSpoken()
    {
        const auto speech = CallsOf("TTS_SynthesizeString");
        return speech.empty() ? std::string() : speech.back().spoken;
    }
};

TEST_F(PronunciationTest, AppliesToDocumentsConversionsAndTypedText)
{
    ReadWithoutAsking(true);
    const std::string document = "Dr. Meier sagt z. B. Quillon.";
    device.WriteHostFile("Narrel/KVPollingIn/brief.txt", document);
    RunOneJob();
    EXPECT_NE(LastSpoken().find("Doktor Meier sagt zum Beispiel [[kw'Il@n]]."), std::string::npos) << LastSpoken();
    EXPECT_EQ(device.ReadHostFile("Narrel/KVPollingOut/BRIEF.TXT"), document) << "the document is not changed";

    ReadWithoutAsking(false);
    device.WriteHostFile("Narrel/NarrelData/notes.txt", "Bei Dr. Kurz.");
    WriteJobFile(JobTypeConvert, u"NOTES");
    WriteChannelFiles("RIFF");
    RunOneJob();
    EXPECT_NE(LastSpoken().find("Bei Doktor Kurz."), std::string::npos) << LastSpoken();

    ASSERT_TRUE(reader.Begin());
    SetReadState(1);
    CClipboardText clipboard;
    clipboard.PutText("Dr. ");
    reader.Pass();
    EXPECT_EQ(LastSpoken(), "Doktor ");
    clipboard.PutText("<play file=\"\\My Documents\\Wort\\Quillon.wav\"></play> Quillon");
    reader.Pass();
    EXPECT_EQ(LastSpoken(), "<play file=\"\\My Documents\\Wort\\Quillon.wav\"></play> [[kw'Il@n]]");
}

} // namespace

// A scan whose second page is recognised while the first is read: the reading
// window hears of the pages recognised while the marker lives, and of none
// once the writer is done.
TEST_F(ResumeTest, TheReadingWindowShowsThePagesRecognisedWhileTheScanGrows)
{
    ReadWithoutAsking(true);
    constexpr char16_t Scan[] = u"\\Narrel\\KVPollingIn\\SCAN.TXT";
    device.WriteHostFile("Narrel/KVPollingIn/SCAN.TXT", "Seite eins.\n\n");
    ASSERT_TRUE(growing::Begin(Scan));
    ASSERT_TRUE(growing::SetPages(Scan, 1, 2));
    int looks = 0;
    auto spoken = [] {
        std::string all;
        for (const auto &call : CallsOf("TTS_SynthesizeString"))
            all += call.text;
        return all;
    };
    state.sleep = [&](int ms) {
        sleeps.push_back(ms);
        // The first look for the next page comes once the first page was spoken.
        if (ms != GrowingDocumentLook || spoken().find("Seite eins.") == std::string::npos || ++looks != 1)
            return;
        // The writer places the second and last page and ends.
        device.WriteHostFile("Narrel/KVPollingIn/SCAN.TXT", "Seite eins.\n\nSeite zwei.\n");
        growing::SetPages(Scan, 2, 2);
        growing::End(Scan);
    };
    RunOneJob();
    EXPECT_NE(spoken().find("Seite zwei."), std::string::npos) << spoken();
    ASSERT_FALSE(dialogs.progress.empty());
    EXPECT_EQ(dialogs.progress.front().pagesRecognised, 1);
    EXPECT_EQ(dialogs.progress.front().pages, 2);
    EXPECT_EQ(dialogs.progress.back().pages, 0); // the marker is gone: the time left again
}

// A scan whose writer places its last page and ends while the first page is
// still being read, before the reading looks for more: the last page is read
// all the same, although its marker is gone by then.
TEST_F(ResumeTest, APageWrittenAsTheScanEndsDuringTheReadingIsReadToo)
{
    ReadWithoutAsking(true);
    constexpr char16_t Scan[] = u"\\Narrel\\KVPollingIn\\SCAN.TXT";
    device.WriteHostFile("Narrel/KVPollingIn/SCAN.TXT", "Seite eins.\n\n");
    ASSERT_TRUE(growing::Begin(Scan));
    dialogs.onProgress = [&] {
        if (!growing::Wanted(Scan))
            return;
        device.WriteHostFile("Narrel/KVPollingIn/SCAN.TXT", "Seite eins.\n\nSeite zwei.\n");
        growing::End(Scan);
    };
    RunOneJob();
    dialogs.onProgress = nullptr;
    std::string all;
    for (const auto &call : CallsOf("TTS_SynthesizeString"))
        all += call.text;
    EXPECT_NE(all.find("Seite eins."), std::string::npos) << all;
    EXPECT_NE(all.find("Seite zwei."), std::string::npos) << all;
    EXPECT_FALSE(growing::Wanted(Scan));
}
