// COwnVoiceMarkup: turns an 8-bit text into speech-engine text in which every
// word with a recording of the user's own voice, or that splits entirely into
// recorded syllables, is replaced by play markup:
//
//   <play file="FOLDERword.wav"></play>
//
// Separator bytes (LF, CR, blank, ! # , - . : ; ? _) and words without a
// recording stay as typed. The word and syllable folders come from the
// configuration file, section "MyOwnVoice_PPC", and are used exactly as
// written: a file name is appended to them directly, so they normally end in a
// backslash.
//
// Existence tests open a file. Within one ConvertText (or DecomposeWord) call
// every test and every failed split of a remainder is remembered, so a long
// word without a complete split costs at most one test per distinct path
// instead of a number that grows exponentially; the result is the same as
// without the memory. A word longer than MaxSplitLength characters (pasted text
// without blanks) is not split into syllables: the tests a split needs grow with
// the square of the word's length. Widget-free; one instance per user, not thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class IniReader;

class COwnVoiceMarkup
{
public:
    // Tells whether a recording exists at an 8-bit device path.
    using ExistsFunction = std::function<bool(const std::string &path)>;

    static constexpr const char *Section = "MyOwnVoice_PPC";
    static constexpr const char *WordKey = "WordPath_PPC";
    static constexpr const char *SyllableKey = "SilbePath_PPC";
    // Size of the buffer a folder value is read into.
    static constexpr size_t FolderBufferSize = 1024;
    // Longest recording path; a longer one counts as missing and is not tested.
    static constexpr size_t MaxPathLength = 1023;
    // Longest word that is split into syllable recordings; a longer one stays as typed
    // unless it has a whole-word recording.
    static constexpr size_t MaxSplitLength = 64;

    // Existence: the device path can be opened for reading.
    COwnVoiceMarkup();
    explicit COwnVoiceMarkup(ExistsFunction exists);

    // Reads both folders: a key that is found sets its folder and flag, a
    // missing key clears them.
    void ReadFolders(const IniReader &ini);
    void SetFolders(std::optional<std::string> wordFolder, std::optional<std::string> syllableFolder);

    bool HasWordFolder() const { return m_hasWordFolder; }
    bool HasSyllableFolder() const { return m_hasSyllableFolder; }
    // Own voice can be used only with both folders.
    bool Usable() const { return m_hasWordFolder && m_hasSyllableFolder; }
    const std::string &WordFolder() const { return m_wordFolder; }
    const std::string &SyllableFolder() const { return m_syllableFolder; }

    // The converted text.
    std::string ConvertText(std::string_view input);
    // Play markup of a complete split of the word into recorded syllables
    // (depth-first, shortest prefix first; a word or remainder of one character
    // is tried alone), the empty markup for the empty word, or nothing.
    std::optional<std::string> DecomposeWord(std::string_view word);

    static bool IsSeparator(unsigned char c);
    // The play markup of recording s in folder.
    static std::string PlayMarkup(std::string_view folder, std::string_view s);

    // For measurements: switches the per-call memory off (on by default).
    void SetRemembering(bool on) { m_remembering = on; }
    // Existence tests made by the last ConvertText or DecomposeWord call.
    size_t ExistenceTests() const { return m_tests; }

private:
    bool Exists(std::string_view folder, std::string_view s);
    bool Decompose(std::string_view word, size_t from, std::string &out);
    void BeginCall();

    bool m_hasWordFolder = false;
    bool m_hasSyllableFolder = false;
    std::string m_wordFolder;
    std::string m_syllableFolder;

    ExistsFunction m_exists;
    bool m_remembering = true;
    size_t m_tests = 0;
    // Memory of one call: path -> exists; offsets of the current word whose
    // remainder has no split.
    std::map<std::string, bool, std::less<>> m_known;
    std::map<size_t, bool> m_noSplit;
};
