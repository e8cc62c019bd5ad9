// Load test of the installed suite: 100 one-sentence documents dropped into
// KVPollingIn at once and 5 job files of 10 conversion records each, read
// without asking at twice the usual speed (the documents are read one after
// another, so the speed sets the test's length), the speech going to the
// recorded null sink.
//
// The suite runs at NARREL_PERIOD_SCALE=0.05: every fixed period of the
// service and the monitor is a twentieth of its real length (a job's waits
// take about 0.7 s instead of 14 s; the watch cycle is 0.85 s, still longer
// than the heartbeat's 0.66 s). Under AddressSanitizer the programs under test
// keep a small quarantine of freed memory, so their resident memory shows the
// program's own use and not the sanitizer's.
//
// The test prints the service's resident memory at the start, in the middle
// and at the end, and checks that it stays flat.
#include "SuiteDevice.h"

#include "E2E.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kDocuments = 100;
constexpr int kJobFiles = 5;
constexpr int kRecordsPerFile = 10;
constexpr uint32_t kSpeed = 200;

std::string Sentence(int i)
{
    return "Dokument " + std::to_string(i) + " ist kurz.\r\n";
}

std::string Name(const char *prefix, int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%03d", prefix, i);
    return name;
}

bool EndsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), s.rbegin(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
}

// Every test here needs the sound server of the test command.
[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsSoundServer);

TEST(SuiteLoadTest, HundredDocumentsAndFiftyConversionsAllFinishWithFlatMemory)
{
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=16").c_str(), 1);

    suite::CInstalledSuite suite(0.05, kSpeed);
    ASSERT_TRUE(suite.Ready()) << suite.Failure();
    const int service = suite.ServicePid();
    std::this_thread::sleep_for(2s); // past the start-up notice
    const long rssStart = suite::ResidentKiB(service);

    for (int i = 1; i <= kJobFiles * kRecordsPerFile; ++i)
        suite.PutDocument(Name("conv", i) + ".txt", "Umwandlung " + std::to_string(i) + " in eine Datei.\r\n");

    e2e::CRecorder recorder;
    for (int i = 1; i <= kDocuments; ++i)
        suite.Drop(Name("doc", i) + ".txt", Sentence(i));
    for (int f = 0; f < kJobFiles; ++f) {
        std::vector<std::string> bases;
        for (int r = 1; r <= kRecordsPerFile; ++r)
            bases.push_back(Name("CONV", f * kRecordsPerFile + r));
        suite.WriteConversionJobFile("2026121812000" + std::to_string(f) + ".tdf", bases);
    }

    auto wavsDone = [&] {
        int n = 0;
        for (const std::string &name : suite.Names("NarrelData"))
            n += EndsWith(name, ".WAV") && name.rfind("$~$", 0) != 0;
        return n;
    };
    auto jobFilesLeft = [&] {
        int n = 0;
        for (const std::string &name : suite.Names(""))
            n += EndsWith(name, ".tdf");
        return n;
    };
    long rssMiddle = -1;
    long rssPeak = 0;
    const bool finished = e2e::WaitFor(
        [&] {
            const size_t archived = suite.Names("KVPollingOut").size();
            const long rss = suite::ResidentKiB(service);
            rssPeak = std::max(rssPeak, rss);
            if (rssMiddle < 0 && archived >= kDocuments / 2)
                rssMiddle = rss;
            return archived == kDocuments && wavsDone() == kJobFiles * kRecordsPerFile && jobFilesLeft() == 0
                && suite.InFlightFiles().empty();
        },
        480s, 250ms);
    const double elapsed = recorder.Elapsed();
    const auto samples = recorder.Stop();
    const long rssEnd = suite::ResidentKiB(service);
    std::printf("load: %d documents and %d conversions in %.1f s; %.1f s of speech heard\n", kDocuments,
        kJobFiles * kRecordsPerFile, elapsed, e2e::SoundSeconds(samples));
    std::printf("service resident memory: start %ld KiB, middle %ld KiB, end %ld KiB, peak %ld KiB\n", rssStart,
        rssMiddle, rssEnd, rssPeak);
    ASSERT_TRUE(finished) << "archived " << suite.Names("KVPollingOut").size() << ", WAV files " << wavsDone()
                          << ", job files left " << jobFilesLeft() << ", in-flight files "
                          << suite.InFlightFiles().size() << "\nlog:\n"
                          << suite.Log();

    // Every document archived under its upper-case name with its bytes, none left behind.
    EXPECT_TRUE(suite.Names("KVPollingIn").empty());
    for (int i = 1; i <= kDocuments; ++i)
        EXPECT_EQ(suite.Device().ReadHostFile(std::string(suite::Home) + "KVPollingOut/" + Name("DOC", i) + ".TXT"),
            Sentence(i))
            << i;
    // Every conversion a complete WAV file; no set-aside job file.
    for (int i = 1; i <= kJobFiles * kRecordsPerFile; ++i) {
        double seconds = 0;
        EXPECT_TRUE(suite::ValidWav(suite.Host("NarrelData/" + Name("CONV", i) + ".WAV"), 0.5, &seconds))
            << i << ": " << seconds << " s";
    }
    for (const std::string &name : suite.Names(""))
        EXPECT_FALSE(EndsWith(name, ".bad")) << name;
    // Each document was heard: about a second of speech each at this speed, with the pauses between them silent.
    EXPECT_GT(e2e::SoundSeconds(samples), kDocuments * 0.5);
    // The same service all along: its heartbeat kept the monitor quiet.
    EXPECT_EQ(suite.ServicePid(), service);
    // Flat: once warmed up, the second half of the load adds no more than a few MB.
    ASSERT_GT(rssMiddle, 0);
    EXPECT_LT(rssEnd, rssMiddle + std::max(8L * 1024, rssMiddle / 10))
        << "start " << rssStart << " middle " << rssMiddle << " end " << rssEnd;
}

} // namespace
