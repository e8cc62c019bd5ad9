// A WAV channel's texts rendered by worker processes (PieceRenderer.h), each
// group of pieces from the synthesiser's freshly initialised state, so a file
// does not depend on the number of workers nor on what this process
// synthesised before. The renderer renders ahead of the writing across
// recordings and pauses.
#pragma once

#include "Channel.h"
#include "ChannelOutput.h"
#include "Markup.h"
#include "PieceRenderer.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class CRenderingClient
{
public:
    // Takes the texts of the items as UTF-8 (their 8-bit copies go) and opens a
    // rendering of their pieces with the channel's settings of the moment, one
    // for each voice of the items (voices[item.voice]; an item's groups are
    // rendered in the first voice when its own cannot be had).
    // chapters: ascending byte offsets in the parsed text where chapters begin;
    // each begins a group of its own, so its time is where that group's audio starts.
    void Open(std::vector<MarkupItem> &items, const Channel &channel, const std::vector<SynthesisVoice> &voices,
        const std::vector<uint32_t> &chapters = {});
    // True when the texts are rendered; else they are synthesised in this
    // process from Text().
    bool Renders() const { return !m_renderers.empty(); }
    // The UTF-8 text of the text item `index` (counted among the text items).
    const std::string &Text(size_t index) const { return m_utf8[index]; }
    // Writes the audio of the text item `index` to the output; a worker that
    // died marks the output failed. chapterBegins is told each chapter (its
    // index among Open's) before the first of its audio is written.
    // pieceEnds is told the text of each piece (UTF-8) as soon as its audio is written.
    void Speak(size_t index, CChannelOutput &output, const Channel &channel,
        const std::function<void(size_t)> &chapterBegins = {},
        const std::function<void(std::string_view)> &pieceEnds = {});
    // Before the audio of the group about to be written: for the time its first piece begins.
    size_t NextGroup() const { return m_nextGroup; }
    // Ends the renderings and their workers.
    void Close() { m_renderers.clear(); }

private:
    // The texts and the number of groups of pieces of each.
    std::vector<std::string> m_utf8;
    std::vector<size_t> m_groupCounts;
    // With chapters: the texts cut where chapters begin (a deque: the pieces
    // are views into them), and the chapters that begin at each group.
    std::deque<std::string> m_segments;
    std::vector<std::vector<size_t>> m_chaptersAt;
    size_t m_nextGroup = 0;
    // Every piece in order, and the next one whose end is to come.
    std::vector<std::string_view> m_pieces;
    size_t m_nextPiece = 0;
    // A rendering for each voice, and the one that renders each group.
    std::vector<std::unique_ptr<CPieceRenderer>> m_renderers;
    std::vector<size_t> m_rendererOf;
};

} // namespace engine
