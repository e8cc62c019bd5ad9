// The render server: forked once by the process that uses the engine, it
// initialises espeak-ng, never synthesises, and forks a rendering process for
// each rendering (PieceRenderer.h). This is the parent's handle on it.
#pragma once

namespace engine {

class CRenderServer
{
public:
    // Not running: renderings cannot be opened.
    CRenderServer() = default;
    // Forks the server with the synthesiser's buffer length; call it on the
    // thread that initialises the engine, which lives as long as the process,
    // before this process initialises espeak-ng itself. Not running when it
    // cannot be started.
    static CRenderServer Start(int bufferMs);
    // Closes the server's socket, which ends the server.
    ~CRenderServer();
    CRenderServer(CRenderServer &&other) noexcept;
    CRenderServer &operator=(CRenderServer &&other) noexcept;
    CRenderServer(const CRenderServer &) = delete;
    CRenderServer &operator=(const CRenderServer &) = delete;

    bool Running() const { return m_socket >= 0; }
    // The socket on which renderings are asked for (RenderingRequest); -1 when not running.
    int Socket() const { return m_socket; }

private:
    explicit CRenderServer(int socket)
        : m_socket(socket)
    { }
    int m_socket = -1;
};

} // namespace engine
