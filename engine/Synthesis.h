// One synthesis of a text with markup on a channel (TTS_SynthesizeString):
// its texts, recordings, pauses and genfiles in order, into the channel's
// output. A spoken channel keeps the one synthesiser of the process, so its
// first audio and an abort are heard at once (PieceSpeaker.h); a WAV
// channel's texts are rendered by worker processes (RenderingClient.h).
#pragma once

#include "Channel.h"
#include "ChannelOutput.h"
#include "EncodedWriter.h"
#include "Markup.h"
#include "PieceSpeaker.h"
#include "Pronunciation.h"
#include "RenderingClient.h"
#include "WavWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// The silence added at a paragraph's end at speed 100 (scaled with the
// speed): the synthesiser pauses only as after a sentence between pieces
// synthesised one by one, about 300 ms, where it pauses about 530..550 ms
// between the paragraphs of one text.
constexpr uint32_t kParagraphPauseMs = 260;

// A spoken text as the steps of its reading: each piece of its texts, and its
// other items. paragraph: a piece that begins a paragraph (the first, and
// each after an empty line).
struct ReadingStep
{
    const MarkupItem *item = nullptr;
    std::string_view piece; // Text: the piece, inside item->text
    size_t offset = 0; // Text: where the piece begins in the synthesised text
    bool paragraph = false;
    bool endsParagraph = false; // the next text begins a paragraph
    bool IsText() const { return item->kind == MarkupItem::Kind::Text; }
};
std::vector<ReadingStep> ReadingSteps(const std::vector<MarkupItem> &items);
// The step a jump leads to from step `at`, of which heardMs were heard;
// steps.size() for the end.
size_t JumpTarget(const std::vector<ReadingStep> &steps, size_t at, Jump jump, size_t heardMs);
// Less than this of a sentence or paragraph heard, "previous" goes to the one before.
constexpr size_t kPreviousWithinMs = 1000;

// Cuts the text items where another voice begins and gives each its voice.
// starts: (offset in the parsed text, voice index) in ascending order; text
// before the first start has voice 0.
void SplitAtVoices(std::vector<MarkupItem> &items, const std::vector<std::pair<size_t, size_t>> &starts);

class CSynthesis
{
public:
    explicit CSynthesis(Channel &channel);
    // A TTS_* result.
    int32_t Run(std::string_view text);

private:
    // The channel's voice runs for this synthesis (taken from it) as voices of the items.
    void TakeVoiceRuns(std::vector<MarkupItem> &items);
    void ApplyPronunciation(std::vector<MarkupItem> &items);
    void MoveOffsets(std::vector<MarkupItem> &items, std::vector<uint32_t> &chapters) const;
    bool OpenOutput(std::vector<MarkupItem> &items);
    void SpeakItems(const std::vector<MarkupItem> &items);
    // A spoken channel: the items piece by piece, steered by its control.
    void SpeakSteered(const std::vector<MarkupItem> &items);
    void SpeakItem(const MarkupItem &item);
    // Silence after a sentence: the listener's extra pause, and at a
    // paragraph's end as long a pause as the synthesiser makes between paragraphs.
    void PauseAfter(const ReadingStep &step);
    bool CloseOutput();
    void Play(const std::string &devicePath);
    void Pause(uint32_t ms, bool steered = false);
    uint64_t EstimateFrames(const std::vector<MarkupItem> &items) const;
    bool OpenWavFile(const std::vector<MarkupItem> &items);
    bool OpenEncodedFile(int sampleRate, FileFormat format);
    void ChapterBegins(size_t chapter);
    void PieceEnds(std::string_view text);
    void WriteSubtitles() const;

    Channel &m_channel;
    std::vector<SynthesisVoice> m_voices; // the first is the channel's own
    CChannelOutput m_output;
    CPieceSpeaker m_speaker;
    CRenderingClient m_rendering; // WAV channel
    // WAV channel: the file, with the audio of earlier syntheses copied in.
    std::unique_ptr<CFileWriter> m_wav;
    CEncodedWriter *m_encoded = nullptr; // m_wav when the file is compressed
    StreamTags m_tags;
    // The pieces in time, for the subtitle files: begin and end in samples, text.
    struct Cue
    {
        uint64_t begin, end;
        std::string text;
    };
    std::vector<Cue> m_cues;
    uint64_t m_cueBegin = 0;
    std::string m_vttPath, m_lrcPath;
    std::vector<std::pair<uint32_t, std::string>> m_chapterMarks; // the channel's chapters: offset, title
    // The time the dictionary's regular expressions may take in this synthesis,
    // and for each text item where the dictionary changed it.
    CPronunciationBudget m_pronunciationBudget;
    std::vector<std::vector<PronunciationSpan>> m_prepared;
    std::vector<size_t> m_originalLengths; // of each text item as handed over
    std::vector<std::pair<std::string, std::string>> m_phonemeWords; // "[[...]]" (UTF-8), the word written
};

} // namespace engine
