// Time of one PollForJobs on an input folder of 10,000 files that are not
// documents, with and without one document among them.
#include "JobQueue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Times a scan by a fresh queue over one shared folder, which Device() builds on first use. The
// two benchmarks differ in whether report.txt exists, and each sets this itself before its timed
// loop, so they can run alone or in either order.
constexpr int NonDocuments = 10000;

struct BenchDevice
{
    fs::path root;
    BenchDevice()
    {
        std::string pattern = (fs::temp_directory_path() / "narrel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        setenv("NARREL_DEVICE_ROOT", root.c_str(), 1);
        fs::create_directories(root / "Korvex-GMBH/Quillon");
        const fs::path in = root / "Data/KVPollingIn";
        fs::create_directories(in);
        // Names of every kind a scan passes over: no dot, other extensions, two dots.
        for (int i = 0; i < NonDocuments; ++i) {
            const char *const forms[] = { "file%05d", "photo%05d.jpg", "notes%05d.txt.bak", "a.b%05d.txt" };
            char name[64];
            std::snprintf(name, sizeof name, forms[i % 4], i);
            std::ofstream(in / name) << "x";
        }
    }
    ~BenchDevice()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void SetDocument(bool present)
    {
        const fs::path doc = root / "Data/KVPollingIn/report.txt";
        if (present)
            std::ofstream(doc) << "text";
        else
            fs::remove(doc);
    }
};

BenchDevice &Device()
{
    // Built on the first call and destroyed at program exit, which removes the folder.
    static BenchDevice device;
    return device;
}

JobQueueSettings Settings()
{
    return { u"\\Data\\", 1 };
}

void BM_PollWithOneDocument(benchmark::State &state)
{
    Device().SetDocument(true);
    for (auto _ : state) {
        CJobQueue queue(Settings);
        // A new queue each time, so the job count comes from this poll alone. Its construction is
        // part of the measured time.
        benchmark::DoNotOptimize(queue.PollForJobs());
        if (queue.JobCount() != 1)
            state.SkipWithError("the document was not queued");
    }
}

void BM_PollWithoutDocument(benchmark::State &state)
{
    Device().SetDocument(false);
    for (auto _ : state) {
        CJobQueue queue(Settings);
        benchmark::DoNotOptimize(queue.PollForJobs());
        if (queue.JobCount() != 0)
            state.SkipWithError("a non-document was queued");
    }
}

} // namespace

BENCHMARK(BM_PollWithOneDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollWithoutDocument)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
