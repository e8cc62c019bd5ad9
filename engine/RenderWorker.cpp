// The worker process of a rendering; see RenderWorker.h.
#include "RenderWorker.h"

#include "RenderProtocol.h"
#include "TimeStretch.h"

#include <memory>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace engine {
namespace {

class CRenderWorker
{
public:
    CRenderWorker(int groupSocket, double stretch, int sampleRate)
        : m_frames(groupSocket)
    {
        if (stretch < 1.0) {
            // Slow speech, stretched here piece by piece as a synthesis in the parent does.
            m_stretch = std::make_unique<CTimeStretch>(sampleRate);
            m_stretch->SetSpeed(stretch);
        }
    }

    void Synthesise(const std::string &piece)
    {
        // Without espeakSSML nothing in the text can reach the synthesiser's
        // own markup; phonemes [[...]] come only from the user's dictionary,
        // applied to the text before it was cut (Synthesis.cpp). The worker rides along
        // as the user data of the synthesis, which every callback is given.
        espeak_Synth(piece.c_str(), piece.size() + 1, 0, POS_CHARACTER, 0,
            espeakCHARS_UTF8 | espeakPHONEMES | espeakENDPAUSE, nullptr, this);
        if (m_stretch)
            m_stretch->Flush(m_put);
    }

    void Hear(const short *wav, size_t count)
    {
        if (m_stretch)
            m_stretch->Put(wav, count, m_put);
        else
            m_put(wav, count);
    }

    CFrameWriter &Frames() { return m_frames; }

private:
    CFrameWriter m_frames;
    std::unique_ptr<CTimeStretch> m_stretch;
    const CTimeStretch::Sink m_put = [this](const int16_t *samples, size_t count) {
        if (!m_frames.Put(samples, count))
            ::_exit(1); // the parent is gone or closed the rendering
        return true;
    };
};

// Not binding: a core that cannot be had leaves the worker where it is.
void KeepToCore(int cpu)
{
    if (cpu < 0 || cpu >= CPU_SETSIZE)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

} // namespace

int RenderWorkerCallback(short *wav, int count, espeak_EVENT *events)
{
    if (!wav || count <= 0 || !events || !events->user_data)
        return 0;
    static_cast<CRenderWorker *>(events->user_data)->Hear(wav, static_cast<size_t>(count));
    return 0;
}

void RunRenderWorker(int groupSocket, int rendering, double stretch, int sampleRate)
{
    CRenderWorker worker(groupSocket, stretch, sampleRate);
    GroupHead head {};
    std::vector<std::string> pieces;
    if (!ReadGroup(groupSocket, head, pieces))
        ::_exit(1);
    KeepToCore(head.cpu);
    for (const std::string &piece : pieces) {
        worker.Synthesise(piece);
        if (!worker.Frames().PieceEnds())
            ::_exit(1); // the parent is gone or closed the rendering
    }
    if (!worker.Frames().Finish())
        ::_exit(1);
    // The group is rendered: the parent may start the next worker in this lane
    // while this one's audio still waits to be written.
    ::send(rendering, &head.lane, sizeof head.lane, MSG_NOSIGNAL);
    ::close(rendering);
    ::_exit(worker.Frames().SendComplete(true) ? 0 : 1);
}

} // namespace engine
