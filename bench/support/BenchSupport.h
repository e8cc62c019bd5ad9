// What the benchmark programs share: milliseconds and medians of timed runs,
// whole files, running a command, and the German sample sentences their texts
// are made of (Windows-1252).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration duration);
// The median of the figures (the mean of the middle two for an even count);
// -1 when there are none, which no real figure is.
double Median(std::vector<double> figures);
// The median time of `runs` calls of `run`, in milliseconds.
template <typename F> double MedianMs(int runs, F &&run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        run();
        times.push_back(Ms(Clock::now() - start));
    }
    return Median(times);
}

// Writes `bytes` as the whole file, creating its folders; reads a whole file
// ("" when it cannot be read).
void WriteFile(const std::filesystem::path &path, const std::string &bytes);
std::string ReadFile(const std::filesystem::path &path);

// Starts a program found on PATH, its standard input from /dev/null and its
// standard output to `stdoutFd` when that is not -1; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string> &args, int stdoutFd = -1);
// Runs a program found on PATH to its end: its exit status, -1 when it could
// not start or did not exit normally.
int Run(const std::vector<std::string> &args);

// Windows-1252 text of the Latin-1 range to UTF-8 (for espeak-ng's command).
std::string Utf8FromLatin1(const std::string &text);

// Six German sentences of everyday prose, with umlauts, ß and a number.
const std::vector<std::string> &GermanSentences();

} // namespace bench
