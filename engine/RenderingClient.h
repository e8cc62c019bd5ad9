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
#include <memory>
#include <string>
#include <vector>

namespace engine {

class CRenderingClient
{
public:
    // Takes the texts of the items as UTF-8 (their 8-bit copies go) and opens a
    // rendering of their pieces with the channel's settings of the moment.
    void Open(std::vector<MarkupItem> &items, const Channel &channel);
    // True when the texts are rendered; else they are synthesised in this
    // process from Text().
    bool Renders() const { return m_renderer != nullptr; }
    // The UTF-8 text of the text item `index` (counted among the text items).
    const std::string &Text(size_t index) const { return m_utf8[index]; }
    // Writes the audio of the text item `index` to the output; a worker that
    // died marks the output failed.
    void Speak(size_t index, CChannelOutput &output, const Channel &channel);
    // Ends the rendering and its workers.
    void Close() { m_renderer.reset(); }

private:
    // The texts and the number of groups of pieces of each.
    std::vector<std::string> m_utf8;
    std::vector<size_t> m_groupCounts;
    std::unique_ptr<CPieceRenderer> m_renderer;
};

} // namespace engine
