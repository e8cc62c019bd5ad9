// IniReader: section/key lookups in a small 8-bit INI file. Load reads the whole
// file once, drops empty and comment lines (first character ";" or "#") and
// upper-cases section and key names; lookups are plain substring searches over
// that text, so a key name also matches the tail of a longer one and the search
// for a key does not stop at the next section.
//
// The monitor and the configuration program each use their own flavour, chosen
// at construction; they differ only in how the file is read and how a value
// ends (see Flavor). Not thread-safe; one reader per user.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

class IniReader
{
public:
    enum class Flavor {
        // The file is read in text mode (CR LF becomes LF); a value is the text up
        // to the line feed or double quote.
        Monitor,
        // The file's bytes are read unchanged; a value that ends in a carriage
        // return loses it.
        Config,
    };

    // Longest names a lookup can find.
    static constexpr size_t MaxSectionLength = 61;
    static constexpr size_t MaxKeyLength = 62;
    // Buffer that GetInt reads its value into.
    static constexpr size_t IntBufferSize = 64;

    explicit IniReader(Flavor flavor);
    ~IniReader();
    IniReader(const IniReader &) = delete;
    IniReader &operator=(const IniReader &) = delete;

    // Frees the text; the reader is then empty.
    void Release();
    // Loads the file at an 8-bit device path (case-insensitive). False when it
    // cannot be opened or read; the reader is then empty.
    bool Load(const char *path);
    // Loads bytes as if they were the file's content (the flavour's reading applies).
    bool LoadBytes(std::string_view bytes);

    // Copies the key's value (cut to size - 1 bytes) into out and gives true.
    // section may be null: the whole text is searched. When the key is not found,
    // out receives defaultValue (or the empty text) and the result is false.
    // A section or key longer than the limits above is never found. size 0 writes nothing.
    bool GetString(
        const char *section, const char *key, char *out, size_t size, const char *defaultValue = nullptr) const;
    // The value as a decimal number (leading blanks and a sign allowed, stops at
    // the first non-digit; out of range clamps to the int range); defaultValue
    // when the value is empty or missing. Gives GetString's result.
    bool GetInt(const char *section, const char *key, int &out, int defaultValue) const;

    Flavor GetFlavor() const { return m_flavor; }
    // The filtered text, or null when empty.
    const char *Text() const { return m_text.get(); }

private:
    void Filter(std::string_view input, size_t fileSize);

    Flavor m_flavor;
    std::unique_ptr<char[]> m_text;
};
