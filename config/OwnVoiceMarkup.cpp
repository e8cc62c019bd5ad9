// Own-voice markup: words and syllables replaced by the user's recordings.
#include "OwnVoiceMarkup.h"

#include "CodePage.h"
#include "Files.h"
#include "IniReader.h"

namespace {

// Splits a text into alternating runs of separator bytes and word bytes and swaps words for play
// markup where recordings exist. ConvertText copies separator runs, tries a whole-word recording
// first, then a complete split by Decompose, and otherwise keeps the word as typed. All existence
// questions go through Exists, which remembers answers by full path. Both public conversions call
// BeginCall first, so answers and the test count belong to one call and a recording added later is
// found by the next.
constexpr std::string_view kPlayOpen = "<play file=\"";
constexpr std::string_view kPlayClose = ".wav\"></play>";
constexpr std::string_view kRecordingEnding = ".wav";

bool RecordingOpens(const std::string &path)
{
    platform::CDeviceFile file;
    return file.Open(platform::AnsiToUnicode(path), platform::CDeviceFile::Mode::Read);
}

} // namespace

COwnVoiceMarkup::COwnVoiceMarkup()
    : m_exists(RecordingOpens)
{ }

COwnVoiceMarkup::COwnVoiceMarkup(ExistsFunction exists)
    : m_exists(exists ? std::move(exists) : ExistsFunction(RecordingOpens))
{ }

void COwnVoiceMarkup::ReadFolders(const IniReader &ini)
{
    std::optional<std::string> folders[2];
    const char *keys[2] = { WordKey, SyllableKey };
    for (int i = 0; i < 2; ++i) {
        char buffer[FolderBufferSize];
        if (ini.GetString(Section, keys[i], buffer, sizeof buffer))
            folders[i] = buffer;
    }
    SetFolders(std::move(folders[0]), std::move(folders[1]));
}

void COwnVoiceMarkup::SetFolders(std::optional<std::string> wordFolder, std::optional<std::string> syllableFolder)
{
    // The flag keeps a missing folder apart from one that is present but empty; both leave an
    // empty string.
    m_hasWordFolder = wordFolder.has_value();
    m_wordFolder = wordFolder.value_or(std::string());
    m_hasSyllableFolder = syllableFolder.has_value();
    m_syllableFolder = syllableFolder.value_or(std::string());
}

bool COwnVoiceMarkup::IsSeparator(unsigned char c)
{
    switch (c) {
    case '\n':
    case '\r':
    case ' ':
    case '!':
    case '#':
    case ',':
    case '-':
    case '.':
    case ':':
    case ';':
    case '?':
    case '_':
        return true;
    default:
        return false;
    }
}

std::string COwnVoiceMarkup::PlayMarkup(std::string_view folder, std::string_view s)
{
    std::string markup;
    markup.reserve(kPlayOpen.size() + folder.size() + s.size() + kPlayClose.size());
    markup.append(kPlayOpen).append(folder).append(s).append(kPlayClose);
    return markup;
}

void COwnVoiceMarkup::BeginCall()
{
    m_tests = 0;
    m_known.clear();
    m_noSplit.clear();
}

bool COwnVoiceMarkup::Exists(std::string_view folder, std::string_view s)
{
    std::string path;
    path.reserve(folder.size() + s.size() + kRecordingEnding.size());
    path.append(folder).append(s).append(kRecordingEnding);
    // A path the device's path buffer cannot hold is never a recording.
    if (path.size() > MaxPathLength)
        return false;
    if (m_remembering) {
        if (auto it = m_known.find(path); it != m_known.end())
            return it->second;
    }
    ++m_tests;
    const bool exists = m_exists(path);
    if (m_remembering)
        m_known.emplace(std::move(path), exists);
    return exists;
}

// Appends the split of m_word from `from` on to out; on failure out is as it was.
bool COwnVoiceMarkup::Decompose(std::string_view word, size_t from, std::string &out)
{
    const size_t n = word.size() - from;
    if (n == 0)
        return true;
    if (m_remembering && m_noSplit.count(from))
        return false;
    // One character is tried alone only when nothing else remains. "abc" tests "ab" and then "c";
    // if either is missing it tests "abc", but it never tries "a" followed by "bc".
    const size_t shortest = n == 1 ? 1 : 2;
    for (size_t k = shortest; k <= n; ++k) {
        const std::string_view prefix = word.substr(from, k);
        if (!Exists(m_syllableFolder, prefix))
            continue;
        const size_t mark = out.size();
        out += PlayMarkup(m_syllableFolder, prefix);
        if (Decompose(word, from + k, out))
            return true;
        // A failed inner call has already removed its own markup, so cutting back to mark removes
        // just this prefix before a longer one is tried.
        out.resize(mark);
    }
    if (m_remembering)
        m_noSplit.emplace(from, true);
    return false;
}

std::optional<std::string> COwnVoiceMarkup::DecomposeWord(std::string_view word)
{
    BeginCall();
    std::string out;
    // The length is checked first, so an overlong word costs no test. The empty word succeeds at
    // once and gives an empty string, not nullopt.
    if (word.size() > MaxSplitLength || !Decompose(word, 0, out))
        return std::nullopt;
    return out;
}

std::string COwnVoiceMarkup::ConvertText(std::string_view input)
{
    BeginCall();
    std::string output;
    output.reserve(input.size());
    size_t pos = 0;
    while (pos < input.size() && input[pos] != '\0') {
        const bool word = !IsSeparator(static_cast<unsigned char>(input[pos]));
        size_t end = pos;
        while (end < input.size() && input[end] != '\0' && IsSeparator(static_cast<unsigned char>(input[end])) != word)
            ++end;
        const std::string_view token = input.substr(pos, end - pos);
        pos = end;
        if (!word) {
            output.append(token);
            continue;
        }
        if (Exists(m_wordFolder, token)) {
            output += PlayMarkup(m_wordFolder, token);
            continue;
        }
        // Failed splits are remembered per word: offsets only mean something within one word.
        m_noSplit.clear();
        std::string split;
        if (token.size() <= MaxSplitLength && Decompose(token, 0, split))
            output += split;
        else
            output.append(token);
    }
    return output;
}
