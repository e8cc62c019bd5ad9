// CPhraseStore: the user's phrases in categories, the abbreviations that the
// text input page expands while typing, and the last sentences spoken there,
// kept together in one UTF-8 text file in the home folder
// ("\Korvex-GMBH\Quillon\NarrelPhrases.txt").
//
// The file is line based: a first line "Narrel phrases 1", then one record per
// line, its fields separated by a tab:
//   C <name>             a category; the phrases after it belong to it
//   P <text>             a phrase of the last category
//   A <short> <text>     an abbreviation (letters and digits) and its text
//   H <text>             a sentence spoken from the text input page, newest first
// A backslash, tab, line feed or carriage return inside a field is written as
// "\\", "\t", "\n" or "\r". Empty lines and lines starting with "#" are passed
// over. Anything else (another first line, bytes that are not UTF-8, an
// unknown record, a phrase before any category, an empty field) makes the file
// damaged: LoadPhraseStore sets it aside under a name with the date, logs it
// and starts again from the starter set.
//
// The store itself is a plain value, widget-free and not thread-safe; every
// program that changes it loads it, changes it and saves it at once, so two
// programs (the phrase program and the text input page) lose nothing of each
// other's beyond what falls between one load and its save.
#pragma once

#include "Files.h"
#include "WideText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PhraseCategory
{
    std::string name; // UTF-8
    std::vector<std::string> phrases; // UTF-8
};

struct Abbreviation
{
    std::string shortForm; // ASCII letters and digits
    std::string text; // UTF-8
};

class CPhraseStore
{
public:
    static constexpr size_t HistoryLimit = 50;
    static constexpr size_t ShortFormLimit = 16;

    std::vector<PhraseCategory> categories;
    std::vector<Abbreviation> abbreviations;
    std::vector<std::string> history; // newest first, at most HistoryLimit

    // The starter set of a dialog language (0 German, any other English): the
    // emergency category first, then greetings, needs, feelings and answers,
    // and a few abbreviations.
    static CPhraseStore Starter(uint32_t dialogLanguage);

    // The store in a file's bytes, or nothing when they are damaged (why, when
    // given, receives the reason in English, with its line).
    static std::optional<CPhraseStore> Parse(std::string_view bytes, std::string *why = nullptr);
    std::string Serialize() const;

    // Edits; each returns false and changes nothing when an index is out of
    // range or a text is empty (after trimming blanks) or, for a short form,
    // not 1 to ShortFormLimit letters and digits. `at` past the end appends.
    bool AddCategory(std::string name, size_t at);
    bool RenameCategory(size_t category, std::string name);
    bool RemoveCategory(size_t category);
    bool MoveCategory(size_t from, size_t to);
    bool AddPhrase(size_t category, std::string text, size_t at);
    bool ChangePhrase(size_t category, size_t phrase, std::string text);
    bool RemovePhrase(size_t category, size_t phrase);
    bool MovePhrase(size_t category, size_t from, size_t to);
    // Adds or replaces the abbreviation of that short form (matched without
    // regard to case); the list is kept sorted by short form.
    bool SetAbbreviation(std::string shortForm, std::string text);
    bool RemoveAbbreviation(std::string_view shortForm);
    bool RemoveHistory(size_t index);
    // The sentence becomes the newest entry (an equal older one goes); the
    // oldest beyond HistoryLimit are dropped.
    bool AddToHistory(std::string sentence);

    // The abbreviation of a short form, matched without regard to ASCII case.
    const Abbreviation *FindAbbreviation(std::string_view shortForm) const;

    static bool IsShortForm(std::string_view text);
};

// Where the store lives (a device path).
inline constexpr char16_t PhraseStorePath[] = u"\\Korvex-GMBH\\Quillon\\NarrelPhrases.txt";

struct PhraseLoad
{
    enum class Status {
        Loaded, // the file was read
        Fresh, // there was no file; the starter set is in the store (not yet saved)
        Damaged, // the file was damaged: set aside as setAside, a fresh store saved
    };
    Status status = Status::Loaded;
    platform::WString setAside; // device path of the damaged file (Damaged only)
    std::string why; // why it was damaged, English
    bool saved = true; // false when the fresh store after damage could not be saved
};

// Loads the store of path. A damaged file is renamed to
// "<name>.damaged-<stamp>.txt" beside it (with "-2", "-3" ... when taken),
// logged, and replaced by the starter set of the dialog language.
PhraseLoad LoadPhraseStore(CPhraseStore &store, uint32_t dialogLanguage, platform::WStringView stamp,
    platform::WStringView path = PhraseStorePath);
// Writes the store with the platform's replacing write (synced unless told
// otherwise). False when it cannot be written.
bool SavePhraseStore(const CPhraseStore &store, platform::WStringView path = PhraseStorePath,
    platform::Durability durability = platform::Durability::Synced);
