// What the benchmark programs share; see BenchSupport.h.
#include "BenchSupport.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace bench {

double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> figures)
{
    if (figures.empty())
        return -1;
    std::sort(figures.begin(), figures.end());
    const size_t middle = figures.size() / 2;
    return figures.size() % 2 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
}

void WriteFile(const std::filesystem::path &path, const std::string &bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

pid_t Spawn(const std::vector<std::string> &args, int stdoutFd)
{
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (std::string &arg : copy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Run(const std::vector<std::string> &args)
{
    const pid_t pid = Spawn(args);
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Utf8FromLatin1(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

const std::vector<std::string> &GermanSentences()
{
    static const std::vector<std::string> sentences = {
        "Der Bericht \xFC"
        "ber die Sitzung wurde am Montag an alle Mitglieder verschickt.",
        "Im Fr\xFC"
        "hjahr bl\xFC"
        "hen die Obstb\xE4"
        "ume entlang der Stra\xDF"
        "e besonders sch\xF6"
        "n.",
        "Die Kosten betragen insgesamt 250 Euro, zahlbar bis zum Ende des Monats.",
        "Bitte lesen Sie die Anleitung sorgf\xE4"
        "ltig, bevor Sie das Ger\xE4"
        "t einschalten.",
        "Unsere Gruppe trifft sich jeden Donnerstag um sieben Uhr im Gemeindehaus.",
        "Nach dem Regen zogen die Wolken weiter, und die Sonne kam wieder hervor.",
    };
    return sentences;
}

} // namespace bench
