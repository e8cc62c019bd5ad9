// Rendering a WAV channel's texts in worker processes; see RenderingClient.h.
#include "RenderingClient.h"

#include "DeviceText.h"
#include "EngineLog.h"
#include "Synthesiser.h"

#include <iterator>

namespace engine {

void CRenderingClient::Open(std::vector<MarkupItem> &items, const Channel &channel)
{
    for (MarkupItem &item : items) {
        if (item.kind != MarkupItem::Kind::Text)
            continue;
        m_utf8.push_back(AnsiTextToUtf8(item.text));
        std::string().swap(item.text);
    }
    // A group never spans markup: what follows a recording, a pause or a
    // genfile starts from the same state wherever it stands.
    std::vector<std::vector<std::string_view>> groups;
    for (const std::string &utf8 : m_utf8) {
        std::vector<std::vector<std::string_view>> itemGroups = GroupPieces(SplitPieces(utf8));
        m_groupCounts.push_back(itemGroups.size());
        std::move(itemGroups.begin(), itemGroups.end(), std::back_inserter(groups));
    }
    if (groups.empty())
        return;
    const SynthParameters p = channel.Parameters();
    CSynthesiser &synthesiser = CSynthesiser::Instance();
    m_renderer = CPieceRenderer::Open(synthesiser.RenderServer(), channel.voice.SelectName(), p.rate, p.pitch,
        p.stretch, std::move(groups), RenderWorkerCount(channel.wavWorkers), synthesiser.SampleRate());
    if (!m_renderer)
        qCDebug(lcEngine) << "no render server; the WAV file is synthesised in this process";
}

void CRenderingClient::Speak(size_t index, CChannelOutput &output, const Channel &channel)
{
    const CPieceRenderer::Sink sink = output.Sink();
    for (size_t i = 0; i < m_groupCounts[index] && !output.Aborted(); ++i) {
        const CPieceRenderer::Result result = m_renderer->Next(sink, channel.aborted);
        if (result == CPieceRenderer::Result::Failed) {
            output.SetFailed(); // a worker died: the file is not complete
            return;
        }
        if (result == CPieceRenderer::Result::Stopped)
            return;
    }
}

} // namespace engine
