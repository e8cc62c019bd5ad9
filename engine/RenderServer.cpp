// The render server; see RenderServer.h.
#include "RenderServer.h"

#include "EngineLog.h"
#include "RenderProtocol.h"
#include "RenderWorker.h"
#include "RenderingProcess.h"

#include <espeak-ng/speak_lib.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace engine {
namespace {

[[noreturn]] void RunServer(int socket, int bufferMs)
{
    // Only the server's socket stays open: descriptors of the parent (locks,
    // files) must not live on in the server.
    if (::dup2(socket, 3) < 0)
        ::_exit(1);
    ::close_range(4, ~0U, 0);
    socket = 3;
    // Ended rendering processes and workers are reaped by the kernel.
    ::signal(SIGCHLD, SIG_IGN);
    const int sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, bufferMs, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (sampleRate <= 0)
        ::_exit(1);
    espeak_SetSynthCallback(RenderWorkerCallback);
    const pid_t self = ::getpid();
    while (true) {
        RenderingRequest request {};
        int rendering = -1;
        if (ReceiveWithFd(socket, &request, sizeof request, rendering) == 0)
            ::_exit(0); // the process that uses the engine has ended
        if (rendering < 0)
            continue;
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!TieToParent(self))
                ::_exit(1);
            ::close(socket);
            RunRenderingProcess(rendering, request, sampleRate);
        }
        ::close(rendering);
    }
}

} // namespace

CRenderServer CRenderServer::Start(int bufferMs)
{
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return {};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Forked by the thread that initialises the engine, which lives as
        // long as the process: see PieceRenderer.h.
        if (!TieToParent(parent))
            ::_exit(1);
        ::close(sv[0]);
        RunServer(sv[1], bufferMs);
    }
    ::close(sv[1]);
    if (pid < 0) {
        ::close(sv[0]);
        qCDebug(lcEngine) << "render server cannot be started:" << std::strerror(errno);
        return {};
    }
    return CRenderServer(sv[0]);
}

CRenderServer::~CRenderServer()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

CRenderServer::CRenderServer(CRenderServer &&other) noexcept
    : m_socket(std::exchange(other.m_socket, -1))
{ }

CRenderServer &CRenderServer::operator=(CRenderServer &&other) noexcept
{
    if (this != &other) {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = std::exchange(other.m_socket, -1);
    }
    return *this;
}

} // namespace engine
