// Worker processes of one document's recognition (see RecognitionPool.h).
#include "RecognitionPool.h"

#include "FdIo.h"
#include "RecognitionWorker.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ocr {

namespace {

// Workers that may die and be started again in one run, beyond the first ones.
constexpr int SpareStarts = 2;
// The first page is what the user waits for: its worker runs at the caller's
// priority, every other worker this much lower, so that when the cores are
// shared (with the speech, with other programs) the first page still comes
// first, and a long document's later pages do not hold up its first.
constexpr int LaterPagesNice = 5;
// Cores from which one is left to the speech and the caller when no count is asked for.
constexpr int CoresLeavingOne = 4;

struct Worker
{
    pid_t pid = -1;
    int commands = -1; // its standard input
    int results = -1; // its standard output
    std::string buffer;
    bool ready = false;
    int page = -1; // under way, -1 when idle
    int band = -1; // of the first page, under way
};

void Close(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void End(Worker &worker)
{
    Close(worker.commands);
    Close(worker.results);
    if (worker.pid > 0) {
        ::kill(worker.pid, SIGKILL);
        int status = 0;
        while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) { }
    }
    worker.pid = -1;
}

bool Start(Worker &worker, const CRecognitionPool::Options &options, bool firstPageWorker, std::string &why)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        why = "no pipe for a recognition worker";
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        why = "no pipe for a recognition worker";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, options.documentFd, WorkerDocumentFd);
    // Tesseract's own notes ("Estimating resolution ...") are no message for the user.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e) {
        if (!std::string_view(*e).starts_with("OMP_THREAD_LIMIT="))
            environment.emplace_back(*e);
    }
    environment.emplace_back("OMP_THREAD_LIMIT=1"); // one core per worker: the workers are the parallelism
    std::vector<char *> envp;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string kind = std::to_string(static_cast<int>(options.kind));
    std::string program = options.program, option = WorkerOption, language = options.language;
    char *argv[] = { program.data(), option.data(), language.data(), kind.data(), nullptr };
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]), ::close(out[0]);
        why = "the recognition worker " + options.program + " cannot be started";
        return false;
    }
    if (!firstPageWorker) {
        // Only ever lower: a failure leaves the worker at the caller's priority.
        errno = 0;
        const int own = ::getpriority(PRIO_PROCESS, 0);
        if (errno == 0)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), std::min(own + LaterPagesNice, 19));
    }
    worker = Worker {};
    worker.pid = pid;
    worker.commands = in[1];
    worker.results = out[0];
    return true;
}

} // namespace

RecognisedPage JoinBands(const std::vector<RecognisedPage> &bands)
{
    RecognisedPage joined;
    joined.problem = PageProblem::NoText;
    double weighted = 0;
    for (const RecognisedPage &band : bands) {
        if (band.problem == PageProblem::Failed)
            return band;
        joined.height = std::max(joined.height, band.height);
        joined.lines.insert(joined.lines.end(), band.lines.begin(), band.lines.end());
        joined.words += band.words;
        weighted += double(band.meanConfidence) * band.words;
        if (joined.problem == PageProblem::NoText && band.problem != PageProblem::None)
            joined.problem = band.problem;
    }
    if (!bands.empty())
        joined.rotation = bands.front().rotation;
    if (!joined.lines.empty())
        joined.problem = PageProblem::None;
    joined.meanConfidence = joined.words > 0 ? static_cast<int>(std::lround(weighted / joined.words)) : 0;
    return joined;
}

int WorkerCount(unsigned wanted, int pages)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = 1;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cores = std::max(1, CPU_COUNT(&set));
    // Unasked, one core is left to the speech of the pages already recognised
    // and to the caller that places them, so they do not compete with the workers.
    const int unasked = cores >= CoresLeavingOne ? cores - 1 : cores;
    const int count = wanted >= 1 ? std::min<int>(static_cast<int>(wanted), cores) : unasked;
    if (pages <= 0)
        return 1;
    return std::max(1, std::min(count, std::max(pages, MaxBands)));
}

CRecognitionPool::End CRecognitionPool::Run(
    const Options &options, const PageDone &pageDone, const KeepGoing &keepGoing, std::string &why)
{
    std::signal(SIGPIPE, SIG_IGN); // a worker that died is seen at its pipe, not by a signal
    // A descriptor above the standard ones, so handing it to each worker as
    // descriptor 3 always clears its close-on-exec.
    const int document = ::fcntl(options.documentFd, F_DUPFD_CLOEXEC, 10);
    if (document < 0) {
        why = "the document cannot be handed to the recognition";
        return End::Failed;
    }
    Options spawnOptions = options;
    spawnOptions.documentFd = document;

    std::vector<Worker> workers(static_cast<size_t>(std::max(1, options.workers)));
    int spareStarts = SpareStarts;
    auto finish = [&](CRecognitionPool::End end) {
        for (Worker &worker : workers)
            ::ocr::End(worker);
        ::close(document);
        return end;
    };
    // The first page in bands when there is more than one worker; the
    // workers of its bands run at the caller's priority.
    const int bands = options.pages > 0 && workers.size() > 1 ? std::min<int>(MaxBands, workers.size()) : 1;
    for (size_t i = 0; i < workers.size(); ++i) {
        if (!Start(workers[i], spawnOptions, static_cast<int>(i) < bands, why))
            return finish(End::Failed);
    }
    std::vector<bool> bandSent(static_cast<size_t>(bands), false);
    std::vector<RecognisedPage> bandDone(static_cast<size_t>(bands));
    int bandsDone = 0;

    std::map<int, RecognisedPage> waiting; // done, waiting for an earlier page
    // The first page goes to the first worker (the one of higher priority)
    // while it lives; the others take the later pages in order meanwhile.
    bool firstSent = false;
    int nextToSend = 1, nextToHand = 0;
    auto pagesLeft = [&] { return !firstSent || nextToSend < options.pages; };
    const int window = 2 * static_cast<int>(workers.size());

    auto store = [&](Worker &worker, RecognisedPage page) {
        if (worker.band >= 0) {
            bandDone[static_cast<size_t>(worker.band)] = std::move(page);
            if (++bandsDone == bands)
                waiting[0] = JoinBands(bandDone);
        } else if (worker.page >= 0) {
            waiting[worker.page] = std::move(page);
        }
        worker.page = -1;
        worker.band = -1;
    };
    auto failWorkerPage = [&](Worker &worker, const std::string &reason) {
        if (worker.page >= 0) {
            RecognisedPage failed;
            failed.problem = PageProblem::Failed;
            failed.detail = reason;
            store(worker, failed);
        }
        ::ocr::End(worker);
        worker.page = -1;
        worker.band = -1;
    };

    while (nextToHand < options.pages) {
        // Hand on what is done in order.
        while (!waiting.empty() && waiting.begin()->first == nextToHand) {
            const bool go = pageDone(nextToHand, waiting.begin()->second);
            waiting.erase(waiting.begin());
            ++nextToHand;
            if (!go && nextToHand < options.pages)
                return finish(End::Stopped);
        }
        if (nextToHand >= options.pages)
            break;
        if (!keepGoing())
            return finish(End::Stopped);

        // Idle workers take the next pages.
        bool anyAlive = false;
        for (size_t w = 0; w < workers.size(); ++w) {
            Worker &worker = workers[w];
            if (worker.pid < 0 && spareStarts > 0 && pagesLeft()) {
                --spareStarts;
                std::string ignored;
                Start(worker, spawnOptions, static_cast<int>(w) < bands, ignored);
            }
            if (worker.pid < 0)
                continue;
            anyAlive = true;
            if (!worker.ready || worker.page >= 0)
                continue;
            int page = -1, band = -1;
            // A band of the first page goes to its own worker while that
            // lives, else to any worker free.
            for (int b = 0; !firstSent && b < bands && band < 0; ++b) {
                if (!bandSent[static_cast<size_t>(b)]
                    && (b == static_cast<int>(w) || workers[static_cast<size_t>(b)].pid < 0))
                    band = b;
            }
            if (band >= 0) {
                page = 0;
                bandSent[static_cast<size_t>(band)] = true;
                firstSent = std::all_of(bandSent.begin(), bandSent.end(), [](bool sent) { return sent; });
            } else if (nextToSend < options.pages && nextToSend < nextToHand + window) {
                page = nextToSend++;
            }
            if (page < 0)
                continue;
            std::string command = "P " + std::to_string(page);
            if (bands > 1 && page == 0)
                command += ' ' + std::to_string(band) + ' ' + std::to_string(bands);
            command += '\n';
            worker.page = page;
            worker.band = bands > 1 && page == 0 ? band : -1;
            if (!platform::WriteFull(worker.commands, command.data(), command.size()))
                failWorkerPage(worker, "the recognition of this page stopped");
        }
        if (!anyAlive) {
            // Every worker is gone: the pages left are failed, in order.
            if (!firstSent) {
                RecognisedPage failed;
                failed.problem = PageProblem::Failed;
                failed.detail = why.empty() ? "the recognition stopped" : why;
                waiting[0] = failed;
                firstSent = true;
            }
            for (int i = nextToSend; i < options.pages; ++i) {
                RecognisedPage failed;
                failed.problem = PageProblem::Failed;
                failed.detail = why.empty() ? "the recognition stopped" : why;
                waiting[i] = failed;
            }
            nextToSend = options.pages;
            if (nextToHand == 0 && !why.empty())
                return finish(End::Failed);
            continue;
        }

        std::vector<pollfd> fds;
        std::vector<Worker *> polled;
        for (Worker &worker : workers) {
            if (worker.pid >= 0) {
                fds.push_back({ worker.results, POLLIN, 0 });
                polled.push_back(&worker);
            }
        }
        const int ready = ::poll(fds.data(), fds.size(), PollMilliseconds);
        if (ready <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Worker &worker = *polled[i];
            char block[16384];
            const ssize_t count = platform::ReadSome(worker.results, block, sizeof block);
            if (count <= 0) {
                failWorkerPage(worker, "the recognition of this page stopped");
                continue;
            }
            worker.buffer.append(block, static_cast<size_t>(count));
            // Every complete message in the buffer.
            WorkerMessage message;
            while (worker.pid >= 0 && TakeWorkerMessage(worker.buffer, message)) {
                switch (message.kind) {
                case WorkerMessage::Kind::Ready:
                    worker.ready = true;
                    break;
                case WorkerMessage::Kind::Error:
                    why = message.why;
                    spareStarts = 0; // the same would happen to every worker
                    failWorkerPage(worker, why);
                    break;
                case WorkerMessage::Kind::Page:
                    if (message.index == worker.page) {
                        store(worker, std::move(message.page));
                        break;
                    }
                    [[fallthrough]]; // a page it was not asked for
                case WorkerMessage::Kind::Invalid:
                    failWorkerPage(worker, "the recognition of this page stopped");
                    break;
                }
            }
        }
    }
    return finish(End::Done);
}

} // namespace ocr
