// The built service end to end, in a device root of its own, under the test
// command's X display and private sound server: documents dropped into the
// input folder are spoken and archived, the ask dialog is answered as a person
// would, job files are converted into WAV files, typed text arrives over the
// clipboard channel, and Cancel stops the speech. One service runs for all
// cases, with its periods scaled down.
#include "Clipboard.h"
#include "E2E.h"
#include "JobRecord.h"
#include "ServiceDevice.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sndfile.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double PeriodScale = 0.25;

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

std::string Sentence(int i)
{
    static const char *const words[] = { "Heute", "scheint", "die", "Sonne", "über", "dem", "kleinen", "Garten" };
    std::string s;
    for (int w = 0; w < 8; ++w)
        s += std::string(words[(i + w) % 8]) + (w == 7 ? ". " : " ");
    return s;
}

class ServiceE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SettingsRecord r;
        r.ValSpeak = settings::DefaultValSpeak;
        r.ValWaitStart = 50;
        device = new e2e::CServiceDevice({ "GER_W", "GER_M", "ENG_W", "FRA_W", "SPA_W", "ITA_W" }, r);
        ASSERT_TRUE(device->Ready());
        r.ValDoSpeak = 1; // left over by an earlier run
        ASSERT_EQ(SaveBusyFlag(r), 0);
        ASSERT_TRUE(device->StartService(PeriodScale));
    }
    static void TearDownTestSuite()
    {
        delete device;
        device = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(device && device->ServiceRunning()) << "the service ended"; }

    static void SetReadWithoutAsking(bool on)
    {
        SettingsRecord r;
        ASSERT_EQ(LoadSettings(r), 0);
        settings::speak::readWithoutAsking.Set(r.ValSpeak, on ? 1 : 0);
        ASSERT_EQ(SaveSettings(r), 0);
    }
    static void SetReadState(uint32_t value)
    {
        SettingsRecord r;
        r.ValRdState = value;
        ASSERT_EQ(SaveReadState(r), 0);
    }
    static void Drop(const std::string &name, const std::string &text) { device->Drop(name, text); }
    static bool Archived(const std::string &name) { return device->Archived(name); }
    static bool InInput(const std::string &name) { return device->InInput(name); }
    // Clicks at a point of the window given as fractions of its size.
    static void ClickAt(unsigned long window, double fx, double fy)
    {
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(e2e::WindowGeometry(window, x, y, w, h));
        e2e::ClickInWindow(window, static_cast<int>(w * fx), static_cast<int>(h * fy));
    }

    static bool ChannelEmpty()
    {
        std::optional<std::string> block;
        return platform::ClipboardLook(block) && block && (*block)[0] == '\0';
    }
    static bool JobRunning()
    {
        SettingsRecord busy;
        return LoadBusyFlag(busy) == 0 && busy.ValDoSpeak == 1;
    }
    static unsigned long CancelWindow() { return e2e::CServiceDevice::CancelWindow(); }

    // The offset of the service's reading position record; -1 when there is none.
    static long RecordedOffset()
    {
        std::ifstream in(device->Host("NarrelPosition.dat"));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("offset=", 0) == 0)
                return std::strtol(line.c_str() + 7, nullptr, 10);
        return -1;
    }
    // A document of about 45 s, and where its sentences begin.
    static std::string LongDocument(std::vector<long> &starts)
    {
        std::string text;
        for (int i = 0; i < 16; ++i) {
            starts.push_back(static_cast<long>(text.size()));
            text += Sentence(i);
        }
        return text;
    }
    static void CancelTheReading(const std::string &archivedName)
    {
        unsigned long cancel = CancelWindow();
        ASSERT_NE(cancel, 0u);
        ClickAt(cancel, 65.5 / 131.0, 32.5 / 142.0);
        ASSERT_TRUE(e2e::WaitFor([&] { return Archived(archivedName); }, 20s));
    }

    static e2e::CServiceDevice *device;
};

e2e::CServiceDevice *ServiceE2E::device = nullptr;

TEST_F(ServiceE2E, BusyFlagOfAnEarlierRunIsClearedAndADroppedDocumentIsSpoken)
{
    SettingsRecord r;
    ASSERT_TRUE(e2e::WaitFor([&] { return LoadBusyFlag(r) == 0 && r.ValDoSpeak == 0; }, 20s));

    e2e::CRecorder recorder;
    Drop("report.txt", "Guten Tag. Dies ist ein kurzer Bericht über das Wetter von heute.");
    ASSERT_TRUE(e2e::WaitFor([] { return Archived("REPORT.TXT"); }, 60s));
    auto samples = recorder.Stop();
    double sound = e2e::SoundSeconds(samples);
    std::printf("report.txt: %.2f s of sound in %.2f s recorded\n", sound, samples.size() / 22050.0);
    EXPECT_GT(sound, 1.5); // twelve words
    EXPECT_LT(sound, 20.0);
    // The archive copy is in place before the document leaves the input folder.
    EXPECT_TRUE(e2e::WaitFor([] { return !InInput("report.txt"); }, 10s));
}

TEST_F(ServiceE2E, AnsweringNoArchivesWithoutSpeech)
{
    SetReadWithoutAsking(false);
    e2e::CRecorder recorder;
    Drop("frage.txt", "Dieser Text soll nicht gelesen werden.");
    unsigned long ask = 0;
    ASSERT_TRUE(e2e::WaitForWindow("^Vorlesen$", 30s, &ask));
    fs::path shots = fs::path(std::getenv("NARREL_BUILD_DIR")) / "screenshots";
    fs::create_directories(shots);
    e2e::Screenshot(shots / "service-ask-dialog-e2e.png");
    ClickAt(ask, (7 + 25) / 132.0, (86 + 10) / 113.0); // the NEIN button
    ASSERT_TRUE(e2e::WaitFor([] { return Archived("FRAGE.TXT"); }, 30s));
    auto samples = recorder.Stop();
    EXPECT_LT(e2e::SoundSeconds(samples), 0.2);
    // The archive copy is in place before the document leaves the input folder.
    EXPECT_TRUE(e2e::WaitFor([] { return !InInput("frage.txt"); }, 10s));
    SetReadWithoutAsking(true);
}

// A name with several dots, as documentation pages are shipped: the extension
// follows the last dot, so the page is read and archived whole of its name.
TEST_F(ServiceE2E, DocumentNamedWithSeveralDotsIsReadAndArchived)
{
    Drop("apa.de.html", "<html><body><p>Hallo.</p></body></html>");
    ASSERT_TRUE(e2e::WaitFor([] { return Archived("APA.DE.HTML"); }, 60s));
    // The archive copy is in place before the document leaves the input folder.
    EXPECT_TRUE(e2e::WaitFor([] { return !InInput("apa.de.html"); }, 10s));
    EXPECT_TRUE(device->ServiceRunning());
}

// A page that a tool converted to Windows-1252 and that still declares UTF-8
// is read as the page it is: it converts into the same audio as the page in
// real UTF-8, not with a question mark for each umlaut.
TEST_F(ServiceE2E, PageDeclaringUtf8ThatIsWindows1252IsReadWithItsUmlauts)
{
    const std::string head = "<html><head><meta charset=\"utf-8\"></head><body><p>";
    const std::string tail = "</p></body></html>";
    std::ofstream(device->Host("NarrelData/falsch.htm"), std::ios::binary)
        << head << "Gr\xFC\xDF"
        << "e aus K\xF6ln, sch\xF6ne \xC4pfel." << tail;
    std::ofstream(device->Host("NarrelData/richtig.htm"), std::ios::binary)
        << head << "Gr\xC3\xBC\xC3\x9F"
        << "e aus K\xC3\xB6ln, sch\xC3\xB6ne \xC3\x84pfel." << tail;
    std::string records;
    for (const char16_t *base : { u"FALSCH", u"RICHTIG" }) {
        JobRecord job;
        job.type = JobTypeConvert;
        job.language = 1;
        SetJobField(job.folder, u"\\Korvex-GMBH\\Quillon\\NarrelData\\");
        SetJobField(job.baseName, base);
        SetJobField(job.extension, u"HTM");
        const JobRecordBytes bytes = SerializeJobRecord(job);
        records.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    fs::path aside = device->Host("job.part");
    std::ofstream(aside, std::ios::binary) << records;
    fs::rename(aside, device->Host("20261218140000.tdf"));

    auto samples = [](const char *name) {
        std::vector<short> out;
        SF_INFO info {};
        SNDFILE *file = sf_open(device->Host(std::string("NarrelData/") + name).c_str(), SFM_READ, &info);
        if (!file)
            return out;
        out.resize(static_cast<size_t>(info.frames));
        out.resize(static_cast<size_t>(sf_readf_short(file, out.data(), info.frames)));
        sf_close(file);
        return out;
    };
    ASSERT_TRUE(e2e::WaitFor(
        [] {
            return fs::exists(device->Host("NarrelData/FALSCH.WAV"))
                && fs::exists(device->Host("NarrelData/RICHTIG.WAV"));
        },
        60s));
    // The synthesiser's state carries a little from one text to the next, so
    // the same text is compared by its length: a question mark for each umlaut
    // makes other words and a pause at each, about 40 % longer.
    const std::vector<short> misdeclared = samples("FALSCH.WAV");
    const std::vector<short> utf8 = samples("RICHTIG.WAV");
    EXPECT_GT(utf8.size(), 22050u);
    EXPECT_NEAR(static_cast<double>(misdeclared.size()), static_cast<double>(utf8.size()), utf8.size() * 0.02);
}

TEST_F(ServiceE2E, ConversionJobWritesACompleteWavFile)
{
    std::ofstream(device->Host("NarrelData/brief.txt")) << "Sehr geehrte Damen und Herren, "
                                                           "dies ist ein Brief.";
    JobRecord job;
    job.type = JobTypeConvert;
    job.language = 1;
    SetJobField(job.folder, u"\\Korvex-GMBH\\Quillon\\NarrelData\\");
    SetJobField(job.baseName, u"BRIEF");
    SetJobField(job.extension, u"TXT");
    JobRecordBytes bytes = SerializeJobRecord(job);
    fs::path aside = device->Host("job.part");
    std::ofstream(aside, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    fs::rename(aside, device->Host("20261218120000.tdf"));

    fs::path wav = device->Host("NarrelData/BRIEF.WAV");
    ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(wav); }, 60s));
    SF_INFO info {};
    SNDFILE *file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    double seconds = static_cast<double>(info.frames) / info.samplerate;
    sf_close(file);
    EXPECT_EQ(info.channels, 1);
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 15.0);
    for (const auto &entry : fs::directory_iterator(device->Host("NarrelData")))
        EXPECT_NE(entry.path().filename().string().rfind("$~$", 0), 0u) << entry.path();
    EXPECT_FALSE(fs::exists(device->Host("20261218120000.tdf")));
}

TEST_F(ServiceE2E, TypedTextIsSpokenAndTheChannelEmptied)
{
    SetReadState(1);
    e2e::CRecorder recorder;
    std::string text = "Hallo Welt, hier spricht die Eingabe.";
    ASSERT_TRUE(platform::ClipboardPut(std::string(text.c_str(), text.size() + 1)));
    ASSERT_TRUE(e2e::WaitFor(ChannelEmpty, 20s));
    EXPECT_TRUE(recorder.WaitForSound(1.0, 20s)) << "the typed text is heard";
    SetReadState(0);
}

TEST_F(ServiceE2E, TypedTextIsHeardWhileALongDocumentIsRead)
{
    SetReadState(1);
    std::string longText;
    for (int i = 0; i < 6; ++i)
        longText += Sentence(i);
    e2e::CRecorder recorder;
    Drop("lang.txt", longText);
    // The document's job has begun.
    ASSERT_TRUE(e2e::WaitFor(JobRunning, 30s));
    ASSERT_TRUE(recorder.WaitForSound(1.0, 20s)) << "the document is being read";
    std::string typed = "Zwischenruf.";
    ASSERT_TRUE(platform::ClipboardPut(std::string(typed.c_str(), typed.size() + 1)));
    ASSERT_TRUE(e2e::WaitFor(ChannelEmpty, 10s));
    // Taken while the document is still being read.
    EXPECT_FALSE(Archived("LANG.TXT"));
    ASSERT_TRUE(e2e::WaitFor([] { return Archived("LANG.TXT"); }, 120s));
    auto samples = recorder.Stop();
    std::printf("long document with typed text: %.2f s of sound\n", e2e::SoundSeconds(samples));
    EXPECT_GT(e2e::SoundSeconds(samples), 8.0); // read to its end, not cut off
    SetReadState(0);
}

TEST_F(ServiceE2E, CancelStopsTheSpeechAndTheNextDocumentIsRead)
{
    std::string longText;
    for (int i = 0; i < 20; ++i)
        longText += Sentence(i);
    e2e::CRecorder recorder;
    Drop("roman.txt", longText);
    ASSERT_TRUE(e2e::WaitFor(JobRunning, 30s));
    ASSERT_TRUE(recorder.WaitForSound(1.5, 30s)) << "the document is being read";
    unsigned long cancel = CancelWindow();
    ASSERT_NE(cancel, 0u);
    double clicked = recorder.Elapsed();
    ClickAt(cancel, 65.5 / 131.0, 32.5 / 142.0);
    ASSERT_TRUE(e2e::WaitFor([] { return Archived("ROMAN.TXT"); }, 20s));
    EXPECT_TRUE(recorder.WaitForSilence(1.0, 10s));
    auto samples = recorder.Stop();
    double sound = e2e::SoundSeconds(samples);
    std::printf("cancel: clicked %.2f s into the recording; %.2f s of sound in all (the whole text: about 60 s)\n",
        clicked, sound);
    EXPECT_GT(sound, 1.5); // it was speaking
    EXPECT_LT(sound, 15.0); // and stopped long before the text's end

    // The next document is read afterwards.
    e2e::CRecorder next;
    Drop("danach.txt", "Und nun der nächste Text.");
    ASSERT_TRUE(e2e::WaitFor([] { return Archived("DANACH.TXT"); }, 60s));
    EXPECT_GT(e2e::SoundSeconds(next.Stop()), 0.8);
}

TEST_F(ServiceE2E, BadDocumentsAreFinishedAndNothingIsLost)
{
    // Each is dropped on its own; each job must end with the document archived
    // and the service still running. Long ones are cancelled once their job runs.
    std::string binary;
    for (int i = 0; i < 400; ++i)
        binary += static_cast<char>((i * 37 + 11) % 256);
    std::string big(50u * 1024 * 1024, ' ');
    for (size_t i = 0; i < big.size(); i += 64)
        big.replace(i, 24, "Ein Satz in einem Buch. ");
    struct Case
    {
        const char *name;
        const char *archived;
        std::string text;
        bool cancel;
    } cases[] = {
        { "leer.txt", "LEER.TXT", "", false },
        { "kaputt.htm", "KAPUTT.HTM", "<html><body><p>Ein kurzer Satz.<b class=\"x", false },
        { "binaer.txt", "BINAER.TXT", binary, true },
        { "gross.txt", "GROSS.TXT", big, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drop(c.name, c.text);
        if (c.cancel) {
            ASSERT_TRUE(e2e::WaitFor(JobRunning, 60s));
            const unsigned long cancel = e2e::CServiceDevice::CancelWindow(60s);
            ASSERT_NE(cancel, 0u) << "no Cancel window while the document is read";
            ClickAt(cancel, 65.5 / 131.0, 32.5 / 142.0);
        }
        ASSERT_TRUE(e2e::WaitFor([&] { return Archived(c.archived); }, 90s));
        EXPECT_EQ(fs::file_size(device->Host(std::string("KVPollingOut/") + c.archived)), c.text.size());
        EXPECT_TRUE(e2e::WaitFor([&] { return !InInput(c.name); }, 10s)) << c.name;
        ASSERT_TRUE(device->ServiceRunning());
    }

    // A job file of 801 bytes: its one whole record is read, the stray byte's
    // block is dropped, and the file is gone.
    std::ofstream(device->Host("NarrelData/kurz.txt")) << "Kurz.";
    JobRecord job;
    job.type = JobTypeConvert;
    job.language = 1;
    SetJobField(job.folder, u"\\Korvex-GMBH\\Quillon\\NarrelData\\");
    SetJobField(job.baseName, u"KURZ");
    SetJobField(job.extension, u"TXT");
    JobRecordBytes bytes = SerializeJobRecord(job);
    std::string file(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    file += '\x04';
    fs::path aside = device->Host("job.part");
    std::ofstream(aside, std::ios::binary) << file;
    fs::rename(aside, device->Host("20261218130000.tdf"));
    ASSERT_TRUE(e2e::WaitFor([] { return fs::exists(device->Host("NarrelData/KURZ.WAV")); }, 60s));
    EXPECT_FALSE(fs::exists(device->Host("20261218130000.tdf")));
    EXPECT_TRUE(device->ServiceRunning());
}

TEST_F(ServiceE2E, ASecondServiceOnTheSameDeviceEndsAtOnce)
{
    e2e::CProgram second(e2e::BinDir() / "Narrel_Service");
    EXPECT_EQ(second.Wait(30s), 0);
    EXPECT_TRUE(device->ServiceRunning());
}

// A 2205 Hz tone: 20 periods in a block of 200 samples, so each block of the
// recording tells whether it holds the tone, speech or both.
constexpr int ToneBlock = 200;
constexpr double ToneHz = 2205.0;

void WriteTone(const fs::path &path, double seconds)
{
    SF_INFO info {};
    info.samplerate = e2e::CRecorder::Rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<short> samples(static_cast<size_t>(seconds * info.samplerate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(12000 * std::sin(2 * M_PI * ToneHz * i / info.samplerate));
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

enum class Heard { Silence, Tone, Speech, Both };

std::vector<Heard> Classify(const std::vector<int16_t> &samples)
{
    std::vector<Heard> blocks;
    for (size_t b = 0; b + ToneBlock <= samples.size(); b += ToneBlock) {
        double energy = 0, re = 0, im = 0;
        int peak = 0;
        for (int k = 0; k < ToneBlock; ++k) {
            const double x = samples[b + k];
            energy += x * x;
            re += x * std::cos(2 * M_PI * ToneHz * k / e2e::CRecorder::Rate);
            im += x * std::sin(2 * M_PI * ToneHz * k / e2e::CRecorder::Rate);
            peak = std::max(peak, std::abs(static_cast<int>(x)));
        }
        const double share = energy > 0 ? 2 * (re * re + im * im) / (ToneBlock * energy) : 0;
        if (peak <= 500)
            blocks.push_back(Heard::Silence);
        else if (share > 0.9)
            blocks.push_back(Heard::Tone);
        else if (share < 0.5)
            blocks.push_back(Heard::Speech);
        else
            blocks.push_back(Heard::Both);
    }
    return blocks;
}

double BlockSeconds(size_t block)
{
    return static_cast<double>(block * ToneBlock) / e2e::CRecorder::Rate;
}

TEST_F(ServiceE2E, TypedTextComesWithinTheSentenceAndTheDocumentGoesOnAfterIt)
{
    SetReadState(1);
    WriteTone(device->Host("tone.wav"), 1.0);
    std::vector<long> starts;
    const std::string document = LongDocument(starts);
    e2e::CRecorder recorder;
    Drop("zwischen.txt", document);
    // Into the second sentence, and half a second of it.
    ASSERT_TRUE(e2e::WaitFor([&] { return RecordedOffset() >= starts[1]; }, 60s, 20ms));
    const long sentence = RecordedOffset();
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(RecordedOffset(), sentence);
    const double handedOver = recorder.Elapsed();
    const std::string typed = "<play file=\"\\Korvex-GMBH\\Quillon\\tone.wav\"></play>";
    ASSERT_TRUE(platform::ClipboardPut(std::string(typed.c_str(), typed.size() + 1)));
    // The document's next sentence begins only after the typed text.
    ASSERT_TRUE(e2e::WaitFor([&] { return RecordedOffset() > sentence; }, 30s, 20ms));
    const double nextSentence = recorder.Elapsed();
    const long next = RecordedOffset();
    ASSERT_TRUE(e2e::WaitFor([&] { return RecordedOffset() > next; }, 30s, 20ms)); // and the one after it
    CancelTheReading("ZWISCHEN.TXT");
    SetReadState(0);
    const std::vector<Heard> blocks = Classify(recorder.Stop());

    size_t first = blocks.size(), last = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
        if (blocks[b] == Heard::Tone) {
            first = std::min(first, b);
            last = b;
        }
    ASSERT_LT(first, blocks.size()) << "the typed text was not heard";
    std::printf("typed text: handed over at %.2f s, heard %.2f to %.2f s; next sentence at %.2f s\n", handedOver,
        BlockSeconds(first), BlockSeconds(last), nextSentence);
    // Never both at once: inside the typed text's span only the tone (a block at
    // either edge may hold the tone's start or end with a little silence).
    int mixed = 0, speechInside = 0;
    for (size_t b = first + 1; b < last; ++b) {
        mixed += blocks[b] == Heard::Both;
        speechInside += blocks[b] == Heard::Speech;
    }
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(speechInside, 0);
    // The document before it and after it; the interrupted sentence goes on
    // after the typed text before the next one begins.
    int before = 0, afterUntilNext = 0, after = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b] != Heard::Speech)
            continue;
        if (b < first)
            ++before;
        else if (b > last) {
            ++after;
            if (BlockSeconds(b) < nextSentence)
                ++afterUntilNext;
        }
    }
    EXPECT_GT(before, 50);
    EXPECT_GT(after, 100);
    EXPECT_GT(afterUntilNext, 20) << "the document skipped the rest of the interrupted sentence";
}

TEST_F(ServiceE2E, KilledReadingGoesOnAtTheRecordedSentenceWithoutAsking)
{
    std::vector<long> starts;
    const std::string document = LongDocument(starts);
    Drop("fortsetzung.txt", document);
    ASSERT_TRUE(e2e::WaitFor([&] { return RecordedOffset() >= starts[3]; }, 60s, 20ms));
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(device->Service().Stop(SIGKILL));
    const long recorded = RecordedOffset();
    ASSERT_GE(recorded, starts[3]);
    EXPECT_TRUE(InInput("fortsetzung.txt")); // not archived: its reading was cut short

    // The user answered already: a resumed document is not asked about again.
    SetReadWithoutAsking(false);
    e2e::CRecorder recorder;
    device->RestartService();
    // Every position the new reading records: none before the recorded sentence.
    long lowest = -1, highest = -1;
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            const long now = RecordedOffset();
            if (now >= 0 && (lowest < 0 || now < lowest))
                lowest = now;
            highest = std::max(highest, now);
            return highest > recorded;
        },
        90s, 20ms));
    EXPECT_EQ(lowest, recorded);
    CancelTheReading("FORTSETZUNG.TXT");
    SetReadWithoutAsking(true);
    EXPECT_GT(e2e::SoundSeconds(recorder.Stop()), 1.0);
    // Cancelled by the user: its position goes with it.
    EXPECT_EQ(RecordedOffset(), -1);
}

} // namespace

namespace {

// The user's pronunciation dictionary with the real engine: a word said as a
// long text is heard longer in a dropped document and in typed text, and lasts
// longer in a converted WAV file.
TEST_F(ServiceE2E, PronunciationDictionaryLengthensTheWordEverywhere)
{
    const fs::path dictionary = device->Host("NarrelData/Aussprache_de.txt");
    auto heardDocument = [](const std::string &name, const std::string &archived) {
        e2e::CRecorder recorder;
        Drop(name, "Qx.");
        EXPECT_TRUE(e2e::WaitFor([&] { return Archived(archived); }, 60s));
        return e2e::SoundSeconds(recorder.Stop());
    };
    const double plain = heardDocument("wort1.txt", "WORT1.TXT");
    std::ofstream(dictionary) << "# Test\r\nQx = dies ist ein viel laengerer Text an seiner Stelle\r\n";
    const double document = heardDocument("wort2.txt", "WORT2.TXT");
    std::printf("Qx.: %.2f s without the dictionary, %.2f s with it\n", plain, document);
    EXPECT_GT(document, plain + 1.0);

    SetReadState(1);
    e2e::CRecorder recorder;
    const std::string typed = "Qx.";
    ASSERT_TRUE(platform::ClipboardPut(std::string(typed.c_str(), typed.size() + 1)));
    ASSERT_TRUE(e2e::WaitFor(ChannelEmpty, 20s));
    EXPECT_TRUE(recorder.WaitForSound(1.0, 20s));
    EXPECT_TRUE(recorder.WaitForSilence(0.5, 20s));
    const double typedSeconds = e2e::SoundSeconds(recorder.Stop());
    SetReadState(0);
    EXPECT_GT(typedSeconds, plain + 1.0);

    std::ofstream(device->Host("NarrelData/qx.txt")) << "Qx.";
    JobRecord job;
    job.type = JobTypeConvert;
    job.language = 1;
    SetJobField(job.folder, u"\\Korvex-GMBH\\Quillon\\NarrelData\\");
    SetJobField(job.baseName, u"QX");
    SetJobField(job.extension, u"TXT");
    JobRecordBytes bytes = SerializeJobRecord(job);
    fs::path aside = device->Host("job.part");
    std::ofstream(aside, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    fs::rename(aside, device->Host("20261218120001.tdf"));
    const fs::path wav = device->Host("NarrelData/QX.WAV");
    ASSERT_TRUE(e2e::WaitFor([&] { return fs::exists(wav); }, 60s));
    SF_INFO info {};
    SNDFILE *file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_GT(static_cast<double>(info.frames) / info.samplerate, plain + 1.0);
    fs::remove(dictionary);
}

} // namespace
