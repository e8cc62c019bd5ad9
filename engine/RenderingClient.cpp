// Rendering a WAV channel's texts in worker processes; see RenderingClient.h.
#include "RenderingClient.h"

#include "DeviceText.h"
#include "EngineLog.h"
#include "Log.h"
#include "Synthesiser.h"

#include <algorithm>
#include <iterator>

namespace engine {

void CRenderingClient::Open(std::vector<MarkupItem> &items, const Channel &channel,
    const std::vector<SynthesisVoice> &voices, const std::vector<uint32_t> &chapters)
{
    // The 8-bit texts with their offsets, kept while chapters are cut out of them.
    std::vector<std::pair<size_t, std::string>> ansi;
    std::vector<size_t> itemVoices;
    for (MarkupItem &item : items) {
        if (item.kind != MarkupItem::Kind::Text)
            continue;
        itemVoices.push_back(voices.empty() ? 0 : std::min(item.voice, voices.size() - 1));
        m_utf8.push_back(AnsiTextToUtf8(item.text));
        if (!chapters.empty())
            ansi.emplace_back(item.offset, std::move(item.text));
        std::string().swap(item.text);
    }
    // A group never spans markup: what follows a recording, a pause or a
    // genfile starts from the same state wherever it stands.
    std::vector<std::vector<std::string_view>> groups;
    if (chapters.empty()) {
        for (const std::string &utf8 : m_utf8) {
            std::vector<std::vector<std::string_view>> itemGroups = GroupPieces(SplitPieces(utf8));
            m_groupCounts.push_back(itemGroups.size());
            std::move(itemGroups.begin(), itemGroups.end(), std::back_inserter(groups));
        }
    } else {
        // Nor does a group span the beginning of a chapter.
        size_t chapter = 0;
        std::vector<size_t> pending; // chapters that begin with the next group
        for (const auto &[offset, text] : ansi) {
            size_t count = 0;
            for (size_t from = 0; from < text.size();) {
                while (chapter < chapters.size() && chapters[chapter] <= offset + from)
                    pending.push_back(chapter++);
                size_t to = text.size();
                if (chapter < chapters.size() && chapters[chapter] < offset + text.size())
                    to = chapters[chapter] - offset;
                m_segments.push_back(AnsiTextToUtf8(std::string_view(text).substr(from, to - from)));
                std::vector<std::vector<std::string_view>> segmentGroups = GroupPieces(SplitPieces(m_segments.back()));
                if (!segmentGroups.empty()) {
                    m_chaptersAt.resize(groups.size() + segmentGroups.size());
                    m_chaptersAt[groups.size()] = std::move(pending);
                    pending.clear();
                }
                count += segmentGroups.size();
                std::move(segmentGroups.begin(), segmentGroups.end(), std::back_inserter(groups));
                from = to;
            }
            m_groupCounts.push_back(count);
        }
    }
    if (groups.empty())
        return;
    for (const auto &group : groups)
        m_pieces.insert(m_pieces.end(), group.begin(), group.end());
    std::vector<size_t> groupVoices; // the voice of each group
    for (size_t k = 0; k < m_groupCounts.size(); ++k)
        groupVoices.insert(groupVoices.end(), m_groupCounts[k], itemVoices[k]);
    CSynthesiser &synthesiser = CSynthesiser::Instance();
    auto startRenderer = [&](size_t voice) {
        std::vector<std::vector<std::string_view>> own;
        for (size_t g = 0; g < groups.size(); ++g)
            if (groupVoices[g] == voice)
                own.push_back(groups[g]);
        if (own.empty())
            return false;
        const VoiceData &data = voices.empty() ? channel.voice : voices[voice].voice;
        const SynthParameters p = MapSettings(data, channel.speed, channel.pitch, channel.volume);
        auto renderer = CPieceRenderer::Open(synthesiser.RenderServer(), data.SelectName(), p.rate, p.pitch, p.stretch,
            std::move(own), RenderWorkerCount(channel.wavWorkers), synthesiser.SampleRate());
        if (!renderer)
            return false;
        for (size_t g = 0; g < groups.size(); ++g)
            if (groupVoices[g] == voice)
                m_rendererOf[g] = m_renderers.size();
        m_renderers.push_back(std::move(renderer));
        return true;
    };
    m_rendererOf.assign(groups.size(), 0);
    // The other voices first: the groups of one that cannot be rendered are
    // rendered in the first voice.
    for (size_t voice = 1; voice < voices.size(); ++voice) {
        if (std::find(groupVoices.begin(), groupVoices.end(), voice) == groupVoices.end() || startRenderer(voice))
            continue;
        const std::string name = voices[voice].voice.SelectName();
        qCWarning(lcEngine) << "no rendering for the voice" << name.c_str()
                            << "; its text is written in the first voice";
        platform::LogEventOnce("voice-select:" + name,
            "the synthesiser has no voice " + name + "; its text is written in the voice of "
                + (voices.empty() ? channel.voice : voices[0].voice).SelectName());
        std::replace(groupVoices.begin(), groupVoices.end(), voice, size_t { 0 });
    }
    if (std::find(groupVoices.begin(), groupVoices.end(), size_t { 0 }) != groupVoices.end() && !startRenderer(0)) {
        m_renderers.clear();
        qCDebug(lcEngine) << "no render server; the WAV file is synthesised in this process";
    }
}

void CRenderingClient::Speak(size_t index, CChannelOutput &output, const Channel &channel,
    const std::function<void(size_t)> &chapterBegins, const std::function<void(std::string_view)> &pieceEnds)
{
    const CPieceRenderer::Sink write = output.Sink();
    const CPieceRenderer::Sink sink = [&](const int16_t *samples, size_t count) {
        if (samples)
            return write(samples, count);
        if (m_nextPiece < m_pieces.size() && pieceEnds)
            pieceEnds(m_pieces[m_nextPiece]);
        ++m_nextPiece;
        return true;
    };
    for (size_t i = 0; i < m_groupCounts[index] && !output.Aborted(); ++i) {
        const size_t group = m_nextGroup++;
        if (chapterBegins && group < m_chaptersAt.size())
            for (size_t c : m_chaptersAt[group])
                chapterBegins(c);
        const CPieceRenderer::Result result = m_renderers[m_rendererOf[group]]->Next(sink, channel.aborted);
        if (result == CPieceRenderer::Result::Failed) {
            output.SetFailed(); // a worker died: the file is not complete
            return;
        }
        if (result == CPieceRenderer::Result::Stopped)
            return;
    }
}

} // namespace engine
