// One synthesis on a channel; see Synthesis.h.
#include "Synthesis.h"

#include "CodePage.h"
#include "DeviceText.h"
#include "EncodedWriter.h"
#include "EngineLog.h"
#include "Files.h"
#include "Log.h"
#include "PronunciationFile.h"
#include "Recording.h"
#include "Synthesiser.h"
#include "ttsengine.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace engine {

CSynthesis::CSynthesis(Channel &channel)
    : m_channel(channel)
    , m_output(channel)
    , m_speaker(channel, m_output)
{ }

int32_t CSynthesis::Run(std::string_view text)
{
    if (m_channel.aborted.load())
        return TTS_ERR_ABORTED;
    std::vector<MarkupItem> items = ParseMarkup(text);
    TakeVoiceRuns(items);
    ApplyPronunciation(items);
    if (!OpenOutput(items))
        return TTS_ERR_OUTPUT;
    SpeakItems(items);
    m_output.EndGenfile();
    m_rendering.Close(); // its workers end now, also after an abort
    if (!CloseOutput())
        return TTS_ERR_OUTPUT;
    return m_channel.aborted.load() ? TTS_ERR_ABORTED : TTS_OK;
}

void SplitAtVoices(std::vector<MarkupItem> &items, const std::vector<std::pair<size_t, size_t>> &starts)
{
    if (starts.empty())
        return;
    auto voiceAt = [&](size_t offset) {
        size_t voice = 0;
        for (const auto &[at, index] : starts) {
            if (at > offset)
                break;
            voice = index;
        }
        return voice;
    };
    std::vector<MarkupItem> split;
    split.reserve(items.size());
    for (MarkupItem &item : items) {
        if (item.kind != MarkupItem::Kind::Text) {
            split.push_back(std::move(item));
            continue;
        }
        const size_t end = item.offset + item.text.size();
        size_t from = item.offset;
        size_t voice = voiceAt(from);
        for (const auto &[at, index] : starts) {
            if (at <= from || at >= end || voiceAt(at) == voice)
                continue;
            MarkupItem part = item;
            part.text = item.text.substr(from - item.offset, at - from);
            part.offset = from;
            part.voice = voice;
            split.push_back(std::move(part));
            from = at;
            voice = voiceAt(at);
        }
        if (from != item.offset)
            item.text.erase(0, from - item.offset);
        item.offset = from;
        item.voice = voice;
        split.push_back(std::move(item));
    }
    items = std::move(split);
}

// The channel's voice first; a run in a voice folder of its own adds a voice
// (runs in one folder share it). The runs serve this synthesis only.
void CSynthesis::TakeVoiceRuns(std::vector<MarkupItem> &items)
{
    std::vector<VoiceRun> runs;
    {
        std::lock_guard lock(m_channel.tagsMutex);
        runs.swap(m_channel.voiceRuns);
    }
    m_voices.assign(1, { m_channel.voice, m_channel.voiceFolder });
    std::vector<std::pair<size_t, size_t>> starts;
    for (VoiceRun &run : runs) {
        size_t index = 0;
        while (index < m_voices.size() && m_voices[index].folder != run.voiceFolder)
            ++index;
        if (index == m_voices.size())
            m_voices.push_back({ std::move(run.voice), std::move(run.voiceFolder) });
        starts.emplace_back(run.offset, index);
    }
    SplitAtVoices(items, starts);
}

// The user's dictionary of each voice's language applies to each text between
// markup in that voice, whole, before it is cut into pieces (an entry may span
// a sentence's end, as "z. B." does); recordings and pauses are not touched,
// so a word that markup plays from a recording keeps it. Progress is told in
// offsets of the text handed over.
void CSynthesis::ApplyPronunciation(std::vector<MarkupItem> &items)
{
    std::vector<std::string> paths;
    std::vector<std::shared_ptr<const CPronunciation>> dictionaries;
    for (const SynthesisVoice &voice : m_voices) {
        paths.push_back(PronunciationPath(voice.folder, voice.voice.voice));
        dictionaries.push_back(LoadPronunciation(paths.back()));
    }
    m_prepared.clear();
    m_originalLengths.clear();
    std::string spentIn; // the dictionary whose expressions ran out of time
    for (MarkupItem &item : items) {
        if (item.kind != MarkupItem::Kind::Text)
            continue;
        const size_t voice = std::min(item.voice, dictionaries.size() - 1);
        PreparedText prepared = PrepareText(*dictionaries[voice], item.text, m_pronunciationBudget);
        if (spentIn.empty() && m_pronunciationBudget.Spent())
            spentIn = paths[voice];
        m_originalLengths.push_back(item.text.size());
        item.text = std::move(prepared.text);
        m_prepared.push_back(std::move(prepared.spans));
    }
    if (!spentIn.empty())
        platform::LogEventOnce("pronunciation-time:" + spentIn,
            platform::AnsiToUtf8(spentIn)
                + ": its regular expressions took too long for one text and were left out for the rest of it");
    // Subtitles show a word said in phonemes as it is written.
    m_phonemeWords.clear();
    for (const auto &dictionary : dictionaries)
        for (const PronunciationEntry &e : dictionary->Entries())
            if (e.phonemes && e.match != PronunciationEntry::Match::Regex)
                m_phonemeWords.emplace_back("[[" + e.said.toStdString() + "]]", e.written.toStdString());
}

// A file's offsets (its items', its chapters') in the texts as the dictionary
// made them, so chapters begin where their words are spoken.
void CSynthesis::MoveOffsets(std::vector<MarkupItem> &items, std::vector<uint32_t> &chapters) const
{
    struct Range
    {
        size_t begin, length, made;
        const std::vector<PronunciationSpan> *spans;
    };
    std::vector<Range> ranges;
    long long shift = 0;
    size_t k = 0;
    for (MarkupItem &item : items) {
        if (item.kind != MarkupItem::Kind::Text || k >= m_prepared.size())
            continue;
        const size_t made = static_cast<size_t>(static_cast<long long>(item.offset) + shift);
        ranges.push_back({ item.offset, m_originalLengths[k], made, &m_prepared[k] });
        shift += static_cast<long long>(item.text.size()) - static_cast<long long>(m_originalLengths[k]);
        item.offset = made;
        ++k;
    }
    for (uint32_t &chapter : chapters) {
        long long before = 0; // the shift of the items wholly before the chapter
        for (const Range &r : ranges) {
            if (chapter >= r.begin && chapter < r.begin + r.length) {
                chapter = static_cast<uint32_t>(
                    r.made + static_cast<size_t>(MadePosition(*r.spans, static_cast<qsizetype>(chapter - r.begin))));
                before = 0;
                break;
            }
            if (r.begin + r.length <= chapter)
                before = static_cast<long long>(r.made) - static_cast<long long>(r.begin)
                    + static_cast<long long>(MadePosition(*r.spans, static_cast<qsizetype>(r.length)))
                    - static_cast<long long>(r.length);
        }
        chapter = static_cast<uint32_t>(static_cast<long long>(chapter) + before);
    }
}

bool CSynthesis::OpenOutput(std::vector<MarkupItem> &items)
{
    if (m_channel.device) {
        m_output.SetPrimary(*m_channel.device);
    } else {
        if (!OpenWavFile(items))
            return false;
        m_output.SetPrimary(*m_wav);
    }
    m_output.SetGain(m_channel.Parameters().gain);
    if (!m_channel.device) {
        // After the file's layout is chosen from the texts' sizes. Only a
        // compressed file carries chapters: a WAV file's groups stay as they were.
        std::vector<uint32_t> chapterOffsets;
        if (m_encoded)
            for (const auto &chapter : m_chapterMarks)
                chapterOffsets.push_back(chapter.first);
        MoveOffsets(items, chapterOffsets);
        m_rendering.Open(items, m_channel, m_voices, chapterOffsets);
    }
    return true;
}

void CSynthesis::SpeakItems(const std::vector<MarkupItem> &items)
{
    if (m_channel.device) {
        SpeakSteered(items);
        return;
    }
    size_t textItem = 0;
    for (const MarkupItem &item : items) {
        if (m_output.Aborted())
            break;
        switch (item.kind) {
        case MarkupItem::Kind::Text:
            if (m_rendering.Renders()) {
                m_cueBegin = m_wav->Frames();
                m_rendering.Speak(
                    textItem, m_output, m_channel, [this](size_t chapter) { ChapterBegins(chapter); },
                    [this](std::string_view piece) { PieceEnds(piece); });
            } else {
                m_speaker.SetVoice(&m_voices[std::min(item.voice, m_voices.size() - 1)].voice);
                m_speaker.Speak(m_rendering.Text(textItem), false, 0);
            }
            ++textItem;
            break;
        case MarkupItem::Kind::Play:
            Play(item.text);
            break;
        case MarkupItem::Kind::Break:
            Pause(item.breakMs);
            break;
        case MarkupItem::Kind::GenfileBegin:
            m_output.BeginGenfile(item.text);
            break;
        case MarkupItem::Kind::GenfileEnd:
            m_output.EndGenfile();
            break;
        }
    }
}

std::vector<ReadingStep> ReadingSteps(const std::vector<MarkupItem> &items)
{
    std::vector<ReadingStep> steps;
    bool paragraph = true;
    size_t lastText = std::string_view::npos;
    // Line ends after the last piece of the text item just before (a text cut
    // where another voice begins): the blank between two pieces may span the cut.
    long heldLineEnds = 0;
    for (const MarkupItem &item : items) {
        if (item.kind != MarkupItem::Kind::Text) {
            steps.push_back({ &item, {}, 0, false, false });
            heldLineEnds = 0;
            continue;
        }
        const std::string_view text = item.text;
        size_t previousEnd = 0; // after the last character of the item's previous piece that is not blank
        for (std::string_view piece : SplitPieces(text)) {
            const size_t begin = static_cast<size_t>(piece.data() - text.data());
            const size_t first = std::min(text.find_first_not_of(" \t\r\n\f\v", begin), text.size());
            // The blank between two pieces, wherever the cut fell in it.
            const std::string_view blank = text.substr(previousEnd, first - previousEnd);
            if (std::count(blank.begin(), blank.end(), '\n') + std::exchange(heldLineEnds, 0) >= 2)
                paragraph = true;
            ReadingStep step { &item, piece, item.offset + begin, paragraph, false };
            if (lastText != std::string_view::npos)
                steps[lastText].endsParagraph = step.paragraph;
            lastText = steps.size();
            steps.push_back(step);
            const size_t last = piece.find_last_not_of(" \t\r\n\f\v");
            previousEnd = begin + (last == std::string_view::npos ? 0 : last + 1);
            paragraph = EndsParagraph(piece);
        }
        const std::string_view rest = text.substr(std::min(previousEnd, text.size()));
        heldLineEnds += std::count(rest.begin(), rest.end(), '\n');
    }
    return steps;
}

size_t JumpTarget(const std::vector<ReadingStep> &steps, size_t at, Jump jump, size_t heardMs)
{
    const size_t end = steps.size();
    auto nextText = [&](size_t from, bool paragraphOnly) {
        for (size_t i = from + 1; i < end; ++i)
            if (steps[i].IsText() && (!paragraphOnly || steps[i].paragraph))
                return i;
        return end;
    };
    // The text step at or before `from` (a paragraph's first where asked); npos when none.
    auto thisOrEarlierText = [&](size_t from, bool paragraphOnly) {
        for (size_t i = std::min(from + 1, end); i > 0; --i)
            if (steps[i - 1].IsText() && (!paragraphOnly || steps[i - 1].paragraph))
                return i - 1;
        return std::string_view::npos;
    };
    const bool early = heardMs < kPreviousWithinMs;
    switch (jump) {
    case Jump::Next:
        return nextText(at, false);
    case Jump::NextParagraph:
        return nextText(at, true);
    case Jump::Previous:
    case Jump::PreviousParagraph: {
        const bool paragraphs = jump == Jump::PreviousParagraph;
        if (end == 0)
            return 0;
        at = std::min(at, end - 1);
        const size_t start = thisOrEarlierText(at, paragraphs);
        if (start == std::string_view::npos)
            return at;
        // Just begun: the one before.
        if (start == at && early && start > 0) {
            const size_t before = thisOrEarlierText(start - 1, paragraphs);
            if (before != std::string_view::npos)
                return before;
        }
        return start;
    }
    case Jump::Restart:
        return 0;
    }
    return at;
}

void CSynthesis::SpeakSteered(const std::vector<MarkupItem> &items)
{
    const std::vector<ReadingStep> steps = ReadingSteps(items);
    // The dictionary's changes of each text, so that progress and words are
    // told in offsets of the text handed over.
    std::map<const MarkupItem *, const std::vector<PronunciationSpan> *> spansOf;
    size_t textItem = 0;
    for (const MarkupItem &item : items)
        if (item.kind == MarkupItem::Kind::Text && textItem < m_prepared.size())
            spansOf[&item] = &m_prepared[textItem++];
    size_t at = 0;
    while (at < steps.size() && !m_output.Aborted()) {
        const ReadingStep &step = steps[at];
        size_t heardMs = kPreviousWithinMs; // a step that is not text counts as heard
        if (step.IsText()) {
            m_speaker.SetVoice(&m_voices[std::min(step.item->voice, m_voices.size() - 1)].voice);
            const auto spans = spansOf.find(step.item);
            if (spans == spansOf.end())
                m_speaker.SetOffsetMap({});
            else
                m_speaker.SetOffsetMap([itemOffset = step.item->offset, &changes = *spans->second](size_t offset) {
                    return itemOffset
                        + static_cast<size_t>(OriginalPosition(changes, static_cast<qsizetype>(offset - itemOffset)));
                });
            const CPieceSpeaker::End end = m_speaker.SpeakPiece(step.piece, step.offset);
            if (end == CPieceSpeaker::End::Stopped)
                break;
            heardMs = m_speaker.HeardMs();
            if (end == CPieceSpeaker::End::Spoken)
                PauseAfter(step);
        } else {
            SpeakItem(*step.item);
        }
        Jump jump;
        if (!m_channel.control.TakeJump(jump)) {
            ++at;
            continue;
        }
        // A genfile is not carried over a jump: the part it holds is closed.
        m_output.EndGenfile();
        at = JumpTarget(steps, at, jump, heardMs);
        while (m_channel.control.TakeJump(jump))
            at = JumpTarget(steps, at, jump, 0);
    }
}

void CSynthesis::SpeakItem(const MarkupItem &item)
{
    switch (item.kind) {
    case MarkupItem::Kind::Text:
        break;
    case MarkupItem::Kind::Play:
        Play(item.text);
        break;
    case MarkupItem::Kind::Break:
        Pause(item.breakMs, true);
        break;
    case MarkupItem::Kind::GenfileBegin:
        m_output.BeginGenfile(item.text);
        break;
    case MarkupItem::Kind::GenfileEnd:
        m_output.EndGenfile();
        break;
    }
}

void CSynthesis::PauseAfter(const ReadingStep &step)
{
    uint32_t ms = m_channel.control.sentencePauseMs.load();
    if (step.endsParagraph) {
        const int speed = std::max(m_channel.speed.load(), 1);
        ms += static_cast<uint32_t>(kParagraphPauseMs * 100 / speed);
    }
    if (ms > 0)
        Pause(ms, true);
}

// False when the output failed on the way or the WAV file cannot be completed.
bool CSynthesis::CloseOutput()
{
    const bool aborted = m_output.Aborted();
    bool ok = !m_output.Failed();
    if (m_channel.device) {
        // The synthesising thread flushes its own output: pcaudiolib must not
        // flush from another thread while a write runs.
        if (aborted)
            m_channel.device->Flush();
        else
            m_channel.device->Drain();
    } else {
        if (m_encoded)
            m_encoded->SetTags(m_tags);
        ok = m_wav->Close() && ok;
        if (ok && !aborted)
            WriteSubtitles();
        m_wav.reset();
    }
    return ok;
}

void CSynthesis::Play(const std::string &devicePath)
{
    CSynthesiser &synth = CSynthesiser::Instance();
    const auto host = DeviceHostPath(devicePath, false);
    if (!host) {
        qCDebug(lcEngine) << "recording not found:" << devicePath.c_str();
        return;
    }
    auto samples = LoadRecording(*host, synth.SampleRate());
    if (!samples)
        return;
    CTurn turn(synth.Turns(), m_channel.urgent.load(), m_channel.aborted, m_output.WhileWaiting());
    if (!turn)
        return;
    m_output.Write(samples->data(), samples->size());
    m_output.EndOfPiece();
}

// steered: a pause or a jump of the channel's control ends the silence.
void CSynthesis::Pause(uint32_t ms, bool steered)
{
    CSynthesiser &synth = CSynthesiser::Instance();
    const std::vector<int16_t> silence(static_cast<size_t>(synth.SampleRate() * kBufferMs / 1000), 0);
    size_t frames = static_cast<size_t>(synth.SampleRate()) * ms / 1000;
    CTurn turn(synth.Turns(), m_channel.urgent.load(), m_channel.aborted, m_output.WhileWaiting());
    if (!turn)
        return;
    while (frames > 0 && !m_output.Aborted() && !(steered && m_channel.control.Interrupting())) {
        const size_t n = std::min(frames, silence.size());
        if (!m_output.Write(silence.data(), n))
            break;
        frames -= n;
    }
    m_output.EndOfPiece();
}

// What the text's items could add to the file, generously.
uint64_t CSynthesis::EstimateFrames(const std::vector<MarkupItem> &items) const
{
    const int sampleRate = CSynthesiser::Instance().SampleRate();
    // The slowest of the voices, so the estimate stays generous.
    int wordsPerMinute = m_channel.Parameters().wordsPerMinute;
    for (const SynthesisVoice &voice : m_voices)
        wordsPerMinute = std::min(wordsPerMinute,
            MapSettings(voice.voice, m_channel.speed, m_channel.pitch, m_channel.volume).wordsPerMinute);
    uint64_t textBytes = 0;
    uint64_t frames = 0;
    for (const MarkupItem &item : items) {
        switch (item.kind) {
        case MarkupItem::Kind::Text:
            textBytes += item.text.size();
            break;
        case MarkupItem::Kind::Break:
            frames += static_cast<uint64_t>(sampleRate) * item.breakMs / 1000;
            break;
        case MarkupItem::Kind::Play:
            if (const auto host = DeviceHostPath(item.text, false))
                frames += RecordingFrames(*host, sampleRate);
            break;
        case MarkupItem::Kind::GenfileBegin:
        case MarkupItem::Kind::GenfileEnd:
            break;
        }
    }
    return frames + EstimateSpeechFrames(textBytes, wordsPerMinute, sampleRate);
}

void CSynthesis::PieceEnds(std::string_view text)
{
    // On one line, without the blanks around it.
    std::string line;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank && (line.empty() || line.back() == ' '))
            continue;
        line.push_back(blank ? ' ' : c);
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    for (const auto &[phonemes, written] : m_phonemeWords)
        for (size_t at = line.find(phonemes); at != std::string::npos; at = line.find(phonemes, at + written.size()))
            line.replace(at, phonemes.size(), written);
    const uint64_t end = m_wav->Frames();
    if (!line.empty())
        m_cues.push_back({ m_cueBegin, end, std::move(line) });
    m_cueBegin = end;
}

namespace {

std::string CueTime(uint64_t frames, int rate, bool lrc)
{
    const uint64_t ms = frames * 1000 / static_cast<uint64_t>(std::max(rate, 1));
    char text[32];
    if (lrc)
        std::snprintf(text, sizeof text, "[%02llu:%02llu.%02llu]", static_cast<unsigned long long>(ms / 60000),
            static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000 / 10));
    else
        std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 3600000),
            static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
            static_cast<unsigned long long>(ms % 1000));
    return text;
}

} // namespace

// WebVTT and LRC beside the audio, each cue a piece; a cue's text never holds
// the "-->" that would end a WebVTT cue's timing line.
void CSynthesis::WriteSubtitles() const
{
    const int rate = CSynthesiser::Instance().SampleRate();
    if (!m_vttPath.empty()) {
        std::string vtt = "WEBVTT\n\n";
        for (size_t i = 0; i < m_cues.size(); ++i) {
            std::string text = m_cues[i].text;
            for (size_t at; (at = text.find("-->")) != std::string::npos;)
                text.replace(at, 3, "->");
            vtt += std::to_string(i + 1) + "\n" + CueTime(m_cues[i].begin, rate, false) + " --> "
                + CueTime(m_cues[i].end, rate, false) + "\n" + text + "\n\n";
        }
        if (!platform::WriteWholeFile(platform::AnsiToUnicode(m_vttPath), vtt))
            qCWarning(lcEngine) << "the WebVTT file cannot be written:" << m_vttPath.c_str();
    }
    if (!m_lrcPath.empty()) {
        std::string lrc;
        if (!m_tags.title.empty())
            lrc += "[ti:" + m_tags.title + "]\n";
        lrc += "[re:Narrel]\n";
        for (const Cue &cue : m_cues)
            lrc += CueTime(cue.begin, rate, true) + cue.text + "\n";
        if (!platform::WriteWholeFile(platform::AnsiToUnicode(m_lrcPath), lrc))
            qCWarning(lcEngine) << "the LRC file cannot be written:" << m_lrcPath.c_str();
    }
}

bool CSynthesis::OpenWavFile(const std::vector<MarkupItem> &items)
{
    {
        std::lock_guard lock(m_channel.tagsMutex);
        m_vttPath = m_channel.vttPath;
        m_lrcPath = m_channel.lrcPath;
        if (m_tags.title.empty())
            m_tags.title = m_channel.title;
    }
    // Audio of earlier syntheses on this channel is kept: it is copied into the
    // new file, which replaces the old one only when it is closed.
    const int sampleRate = CSynthesiser::Instance().SampleRate();
    const FileFormat format = FileFormatFromNumber(m_channel.fileFormat.load()).value_or(FileFormat::Wav);
    if (format != FileFormat::Wav)
        return OpenEncodedFile(sampleRate, format);
    const int64_t kept = WavFrames(m_channel.wavPath);
    const WavLayout layout = ChooseWavLayout(static_cast<uint64_t>(std::max<int64_t>(kept, 0)) + EstimateFrames(items));
    if (layout == WavLayout::Rf64)
        qCInfo(lcEngine) << "the audio may pass 4 GB; the WAV file is written as RF64:" << m_channel.wavPath.c_str();
    auto wav = CWavWriter::Create(m_channel.wavPath, sampleRate, layout);
    if (wav && kept > 0 && !CopyWavInto(m_channel.wavPath, *wav))
        wav.reset();
    m_wav = std::move(wav);
    return m_wav != nullptr;
}

// The chapter's audio begins with what the file is given next.
void CSynthesis::ChapterBegins(size_t chapter)
{
    if (!m_encoded || chapter >= m_chapterMarks.size())
        return;
    const uint64_t rate = static_cast<uint64_t>(std::max(CSynthesiser::Instance().SampleRate(), 1));
    m_tags.chapters.push_back({ m_encoded->Frames() * 1000 / rate, m_chapterMarks[chapter].second });
}

// A compressed file: earlier audio in it is decoded and encoded again with the new.
bool CSynthesis::OpenEncodedFile(int sampleRate, FileFormat format)
{
    auto file
        = CEncodedWriter::Create(m_channel.wavPath, format, sampleRate, RenderWorkerCount(m_channel.wavWorkers.load()));
    if (!file)
        return false;
    {
        std::lock_guard lock(m_channel.tagsMutex);
        m_tags.title = m_channel.title;
        m_tags.artist = m_channel.artist;
        m_chapterMarks = m_channel.chapters;
    }
    if (RecordingFrames(m_channel.wavPath, sampleRate) > 0) {
        const auto earlier = LoadRecording(m_channel.wavPath, sampleRate);
        if (!earlier || !file->Write(earlier->data(), earlier->size()))
            return false;
    }
    m_encoded = file.get();
    m_wav = std::move(file);
    return true;
}

} // namespace engine
