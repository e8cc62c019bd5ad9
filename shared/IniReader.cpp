// The INI reader: load filter, lookups and the two flavours' value endings.
#include "IniReader.h"

#include "CodePage.h"
#include "Files.h"

#include <QLoggingCategory>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcShared)

namespace {

constexpr size_t PatternSize = 64;
constexpr int EndOfFile = -1;

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Upper-cases from `from` up to and including the first `stop`, or to the
// end of the text when there is none.
void UpperUpTo(char *from, char stop)
{
    for (char *p = from; *p; ++p) {
        *p = UpperAscii(*p);
        if (*p == stop)
            break;
    }
}

// The monitor reads the file in text mode: each CR LF becomes LF.
std::string TextModeBytes(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        out.push_back(bytes[i]);
    }
    return out;
}

// "[" name "]" or name "=", upper-cased; false when it does not fit 64 bytes.
bool BuildPattern(char (&pattern)[PatternSize], const char *prefix, const char *name, const char *suffix)
{
    const size_t length = std::strlen(prefix) + std::strlen(name) + std::strlen(suffix);
    if (length + 1 > PatternSize)
        return false;
    std::strcpy(pattern, prefix);
    std::strcat(pattern, name);
    std::strcat(pattern, suffix);
    for (char *p = pattern; *p; ++p)
        *p = UpperAscii(*p);
    return true;
}

} // namespace

IniReader::IniReader(Flavor flavor)
    : m_flavor(flavor)
{ }

IniReader::~IniReader() = default;

void IniReader::Release()
{
    m_text.reset();
}

bool IniReader::Load(const char *path)
{
    Release();
    if (!path)
        return false;
    const platform::WString devicePath = platform::AnsiToUnicode(path);
    platform::CDeviceFile file;
    if (!file.Open(devicePath, platform::CDeviceFile::Mode::Read)) {
        qCDebug(lcShared) << "cannot open INI file" << path;
        return false;
    }
    const int64_t length = file.Length();
    if (length < 0) {
        qCDebug(lcShared) << "cannot measure INI file" << path;
        return false;
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const int64_t n = file.Read(bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            qCDebug(lcShared) << "cannot read INI file" << path;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    file.Close();
    return LoadBytes(bytes);
}

bool IniReader::LoadBytes(std::string_view bytes)
{
    Release();
    if (m_flavor == Flavor::Monitor) {
        // The file's size is its size on disk, before text mode shortens it.
        const std::string text = TextModeBytes(bytes);
        Filter(text, bytes.size());
    } else {
        Filter(bytes, bytes.size());
    }
    return m_text != nullptr;
}

// Keeps the lines of input that are neither empty nor comments, each with its
// line feed, in a buffer of fileSize + 1 bytes. Section lines are upper-cased
// from their second character up to "]", key lines up to "=". The write
// position never passes the count of characters read, which never exceeds
// fileSize inside the loop, so the buffer cannot overflow.
void IniReader::Filter(std::string_view input, size_t fileSize)
{
    char *text = new (std::nothrow) char[fileSize + 1];
    if (!text) {
        qCDebug(lcShared) << "no memory for an INI text of" << fileSize << "bytes";
        return;
    }
    m_text.reset(text);

    size_t next = 0;
    auto read = [&]() -> int { return next < input.size() ? static_cast<unsigned char>(input[next++]) : EndOfFile; };

    size_t write = 0;
    size_t lineStart = 0;
    int c = read();
    text[write] = static_cast<char>(c);
    size_t count = 1;
    while (c != EndOfFile && count <= fileSize) {
        if (text[write] != '\n') {
            ++write;
        } else {
            text[write + 1] = 0;
            char *line = text + lineStart;
            const char first = line[0];
            if (first == '\n' || first == ';' || first == '#') {
                write = lineStart;
            } else {
                if (std::strchr(line, '='))
                    UpperUpTo(line, '=');
                if (std::strchr(line, '['))
                    UpperUpTo(line + 1, ']');
                write = write + 1;
                lineStart = write;
            }
        }
        c = read();
        text[write] = static_cast<char>(c);
        ++count;
    }
    text[write] = 0;
    // An unfinished last line is never a comment or a section line.
    char *last = text + lineStart;
    if (std::strchr(last, '='))
        UpperUpTo(last, '=');
}

bool IniReader::GetString(const char *section, const char *key, char *out, size_t size, const char *defaultValue) const
{
    auto notFound = [&] {
        if (size > 0) {
            const char *value = defaultValue ? defaultValue : "";
            const size_t n = std::min(std::strlen(value), size - 1);
            std::memmove(out, value, n);
            out[n] = 0;
        }
        return false;
    };

    const char *text = m_text.get();
    if (!text || !key)
        return notFound();
    const char *start = text;
    char pattern[PatternSize];
    if (section) {
        if (std::strlen(section) > MaxSectionLength || !BuildPattern(pattern, "[", section, "]"))
            return notFound();
        const char *found = std::strstr(text, pattern);
        if (!found)
            return notFound();
        start = found + std::strlen(pattern);
    }
    if (std::strlen(key) > MaxKeyLength || !BuildPattern(pattern, "", key, "="))
        return notFound();
    const char *found = std::strstr(start, pattern);
    if (!found)
        return notFound();

    const char *p = found + std::strlen(pattern);
    while (*p == ' ')
        ++p;
    if (*p == '"')
        ++p;
    size_t n = 0;
    while (size > 0 && n + 1 < size && p[n] && p[n] != '\n' && p[n] != '"') {
        out[n] = p[n];
        ++n;
    }
    if (size == 0)
        return true;
    // The configuration program reads the file's bytes unchanged, so a line
    // ending in CR LF leaves the carriage return on the value.
    if (m_flavor == Flavor::Config && n > 0 && out[n - 1] == '\r')
        --n;
    out[n] = 0;
    return true;
}

bool IniReader::GetInt(const char *section, const char *key, int &out, int defaultValue) const
{
    char value[IntBufferSize];
    const bool found = GetString(section, key, value, sizeof value);
    if (value[0] == 0) {
        out = defaultValue;
        return found;
    }
    const long number = std::strtol(value, nullptr, 10);
    out = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
    return found;
}
