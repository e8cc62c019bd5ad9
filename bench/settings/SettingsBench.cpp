// Settings store benchmarks on a registry in a temporary device root:
// latency of LoadSettings and LoadSpeechWord through a fresh and through the
// kept connection, and of SaveAlive, then five writer
// processes at once (each a copy of this program started with "--writer").
#include "Registry.h"
#include "SettingsStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The program has two roles. Started normally, it creates a temporary device root, stores the
// default settings, runs the latency benchmarks and then starts copies of itself that write at the
// same time. Started with "--writer", it only does its share of the writes and reports through its
// exit code. The copies inherit NARREL_DEVICE_ROOT and so all work on the store of the first
// process.
extern char **environ;

namespace {

constexpr int Writers = 5;
constexpr int WritesPerWriter = 400;

void Provision()
{
    SettingsRecord record;
    record.ValSpeak = settings::DefaultValSpeak;
    record.ValUsedLang = settings::DefaultValUsedLang;
    record.ValWaitStart = settings::DefaultValWaitStart;
    record.FontSize = 10;
    platform::RegProvision();
    if (SaveSettings(record) != 0)
        std::fprintf(stderr, "cannot write the settings\n");
}

// Arg 0: every registry call opens a connection of its own (the earlier way);
// arg 1: the thread's kept connection. Side by side in one run.
void BM_LoadSettings(benchmark::State &state)
{
    platform::RegKeepConnections(state.range(0) != 0);
    SettingsRecord record;
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadSettings(record));
    platform::RegKeepConnections(true);
}
BENCHMARK(BM_LoadSettings)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LoadSpeechWord(benchmark::State &state)
{
    platform::RegKeepConnections(state.range(0) != 0);
    SettingsRecord record;
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadSpeechWord(record));
    platform::RegKeepConnections(true);
}
BENCHMARK(BM_LoadSpeechWord)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SaveAlive(benchmark::State &state)
{
    SettingsRecord record;
    for (auto _ : state) {
        // Gives each save a value different from the one before.
        ++record.ValAlive;
        benchmark::DoNotOptimize(SaveAlive(record));
    }
}
BENCHMARK(BM_SaveAlive)->Unit(benchmark::kMicrosecond);

// One writer process: alternates SaveSettings and SaveAlive; exit code 0 when every write succeeded.
int RunWriter(int index)
{
    SettingsRecord record;
    int failures = 0;
    for (int i = 0; i < WritesPerWriter; ++i) {
        // The writer and the step can be read from the value: writer 2 at step 7 stores 200007.
        // With 400 steps the ranges of the writers do not meet.
        record.ValAlive = static_cast<uint32_t>(index * 100000 + i);
        record.ValSpeak = settings::DefaultValSpeak;
        settings::speak::speedHalf.Set(record.ValSpeak, static_cast<uint32_t>(i));
        record.ValUsedLang = 1;
        record.ValWaitStart = 50;
        // Even steps save the alive value and odd steps all settings, 200 of each. A result of 0
        // means success.
        failures += (i % 2 == 0) ? SaveAlive(record) : SaveSettings(record);
    }
    return failures == 0 ? 0 : 1;
}

void RunConcurrentWriters(const char *self)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int i = 0; i < Writers; ++i) {
        // The new process has its own copy of the arguments, so this string may go at the end of
        // the pass.
        std::string index = std::to_string(i);
        char *argv[] = { const_cast<char *>(self), const_cast<char *>("--writer"), index.data(), nullptr };
        pid_t pid = 0;
        // A process that could not be started is left out, and the operation count below is based
        // on those that were.
        if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) == 0)
            children.push_back(pid);
    }
    int failed = 0;
    // Waiting begins after all have been started, so that they overlap. The measured time
    // therefore runs from the first start to the last exit.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A writer ended by a signal counts as failed too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // SaveSettings is one transaction per value (4), SaveAlive one.
    const int operations = static_cast<int>(children.size()) * WritesPerWriter;
    std::printf("\n%d writer processes, %d operations each (SaveAlive and SaveSettings alternating):\n",
        static_cast<int>(children.size()), WritesPerWriter);
    // 2.5 is the mean of 1 and 4 value writes. Five writers make 2000 operations and 5000 value
    // writes; in 2 s that is 1000 and 2500 per second.
    std::printf("  %.2f s in all, %.0f operations/s, %.0f value writes/s, %d writer(s) with failed writes\n", seconds,
        operations / seconds, operations * 2.5 / seconds, failed);
}

} // namespace

int main(int argc, char **argv)
{
    // Tested before the temporary folder is made, because a writer must use the store named in its
    // inherited environment.
    if (argc == 3 && std::strcmp(argv[1], "--writer") == 0)
        return RunWriter(std::atoi(argv[2]));

    std::string pattern = (std::filesystem::temp_directory_path() / "narrel-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    // Comes before Provision, so that the defaults land in the temporary root and not on a real
    // device folder.
    setenv("NARREL_DEVICE_ROOT", pattern.c_str(), 1);
    Provision();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The new process resolves this link while it is still an image of this program, so it works
    // whatever path or folder the program was started from.
    RunConcurrentWriters("/proc/self/exe");
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    return 0;
}
