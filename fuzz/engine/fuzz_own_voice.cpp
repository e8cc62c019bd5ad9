// Own-voice markup of a typed text. The first input byte chooses the folders
// (two folders, one folder for both, empty folders, or a word folder too long
// for any recording path); the rest is the text. Recordings "exist" by a fixed
// rule on their names, so every run is reproducible without a device.
//
// Checked: no path is tested twice within one call and none longer than a path
// may be; taking the play markup back out gives the typed text; a word's split
// names only syllable recordings; and on short words the result is the same
// without the per-call memory.
#include "OwnVoiceMarkup.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kOpen = "<play file=\"";
constexpr std::string_view kClose = ".wav\"></play>";

uint32_t Hash(std::string_view s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

struct Folders
{
    std::string word;
    std::string syllable;
};

Folders Choose(uint8_t selector)
{
    switch (selector % 4) {
    case 0:
        return { "\\W\\", "\\S\\" };
    case 1:
        return { "\\V\\", "\\V\\" };
    case 2:
        return { "", "" };
    default:
        return { std::string(COwnVoiceMarkup::MaxPathLength - 3, 'x'), "\\S\\" };
    }
}

// Whole words: a few real ones and about one in five others. Syllables: most
// strings of up to three bytes, so that splits succeed and fail alike.
bool Recorded(const Folders &folders, std::string_view name, std::string_view folder)
{
    const uint32_t h = Hash(name);
    const bool asWord = folder == folders.word
        && (name == "Hallo" || name == "Welt" || name == "Sonne" || (name.size() >= 2 && h % 5 == 0));
    const bool asSyllable = folder == folders.syllable && name.size() <= 3 && h % 4 != 0;
    return asWord || asSyllable;
}

class CRecordings
{
public:
    explicit CRecordings(Folders folders)
        : m_folders(std::move(folders))
    { }

    COwnVoiceMarkup::ExistsFunction Function()
    {
        return [this](const std::string &path) { return Test(path); };
    }
    void BeginCall() { m_tested.clear(); }
    void ExpectNoRepeats(bool on) { m_noRepeats = on; }

private:
    bool Test(const std::string &path)
    {
        if (path.size() > COwnVoiceMarkup::MaxPathLength || path.size() < 4
            || path.compare(path.size() - 4, 4, ".wav") != 0)
            std::abort();
        if (!m_tested.insert(path).second && m_noRepeats)
            std::abort();
        const std::string_view stem(path.data(), path.size() - 4);
        bool exists = false;
        for (const std::string *folder : { &m_folders.word, &m_folders.syllable })
            if (stem.substr(0, folder->size()) == *folder)
                exists = exists || Recorded(m_folders, stem.substr(folder->size()), *folder);
        return exists;
    }

    Folders m_folders;
    std::set<std::string> m_tested;
    bool m_noRepeats = true;
};

// The text with every play markup of one of the folders replaced by the name it
// plays. Names hold no separator, so ".wav" ends a name.
std::string WithoutMarkup(std::string_view text, const Folders &folders, bool syllablesOnly = false)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find(kOpen, pos);
        if (open == std::string_view::npos)
            break;
        out.append(text.substr(pos, open - pos));
        size_t name = open + kOpen.size();
        bool known = false;
        for (const std::string *folder : { &folders.syllable, &folders.word }) {
            if (syllablesOnly && folder != &folders.syllable)
                continue;
            if (text.substr(name, folder->size()) == *folder) {
                name += folder->size();
                known = true;
                break;
            }
        }
        const size_t close = text.find(kClose, name);
        if (!known || close == std::string_view::npos)
            std::abort();
        out.append(text.substr(name, close - name));
        pos = close + kClose.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const Folders folders = Choose(data[0]);
    const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string_view typed = input.substr(0, input.find('\0')); // the text ends at a terminator

    CRecordings recordings(folders);
    COwnVoiceMarkup markup(recordings.Function());
    markup.SetFolders(folders.word, folders.syllable);
    if (!markup.Usable())
        std::abort();

    recordings.BeginCall();
    const std::string converted = markup.ConvertText(input);
    // Typed markup would be taken for the converter's own; the rest must come back.
    if (typed.find("<play") == std::string_view::npos && WithoutMarkup(converted, folders) != typed)
        std::abort();

    size_t longestWord = 0;
    for (size_t pos = 0; pos < typed.size();) {
        size_t end = pos;
        while (end < typed.size() && !COwnVoiceMarkup::IsSeparator(static_cast<unsigned char>(typed[end])))
            ++end;
        longestWord = std::max(longestWord, end - pos);
        if (end > pos && end - pos <= 64) {
            const std::string_view word = typed.substr(pos, end - pos);
            recordings.BeginCall();
            if (const std::optional<std::string> split = markup.DecomposeWord(word)) {
                if (word.find("<play") == std::string_view::npos && WithoutMarkup(*split, folders, true) != word)
                    std::abort();
            }
        }
        pos = end + 1;
    }

    // Without the memory every test is made again, and the result must not change;
    // only on short words, where the search without it stays small.
    if (longestWord <= 10 && typed.size() <= 256) {
        CRecordings again(folders);
        again.ExpectNoRepeats(false);
        COwnVoiceMarkup plain(again.Function());
        plain.SetFolders(folders.word, folders.syllable);
        plain.SetRemembering(false);
        if (plain.ConvertText(input) != converted)
            std::abort();
    }
    return 0;
}
