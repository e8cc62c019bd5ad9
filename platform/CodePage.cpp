// ANSI code page conversions through iconv. A character the code page lacks
// becomes "?" (a byte it leaves undefined becomes U+FFFD) and the conversion
// goes on with the next one, so one odd character never costs the whole text.
#include "CodePage.h"

#include "Log.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>

namespace platform {

namespace {

// iconv descriptors per thread and direction, opened once per code page.
class CConverter
{
public:
    static iconv_t Get(const std::string &to, const std::string &from)
    {
        thread_local std::map<std::pair<std::string, std::string>, CConverter> cache;
        auto [it, added] = cache.try_emplace({ to, from });
        if (added)
            it->second.m_cd = iconv_open(to.c_str(), from.c_str());
        else if (it->second.m_cd != reinterpret_cast<iconv_t>(-1))
            iconv(it->second.m_cd, nullptr, nullptr, nullptr, nullptr); // reset the shift state
        return it->second.m_cd;
    }
    CConverter() = default;
    CConverter(const CConverter &) = delete;
    ~CConverter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }

private:
    iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
};

// Converts in to out; on an invalid or unconvertible input unit of unitSize
// bytes, appends replacement and skips skipUnits(...) bytes.
template <typename Skip>
bool Convert(iconv_t cd, const char *in, size_t inLeft, std::string &out, std::string_view replacement, Skip skip)
{
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char buffer[4096];
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        char *inPtr = const_cast<char *>(in);
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        int error = errno;
        in = inPtr;
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (r != static_cast<size_t>(-1))
            continue;
        if (error == E2BIG)
            continue;
        if (error == EILSEQ || error == EINVAL) {
            out += replacement;
            size_t n = std::min(skip(in, inLeft), inLeft);
            in += n;
            inLeft -= n;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        return false;
    }
    // Flush any shift state of a stateful code page.
    char *outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    return true;
}

// Wide text in the byte order of this machine.
const std::string Utf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

} // namespace

std::string AnsiCodePage()
{
    const char *name = std::getenv("NARREL_CODEPAGE");
    return name && *name ? std::string(name) : std::string("WINDOWS-1252");
}

std::string UnicodeToAnsi(WStringView text)
{
    std::string out;
    if (text.empty())
        return out;
    const std::string codePage = AnsiCodePage();
    // One UTF-16 unit, or a surrogate pair, is one character.
    auto skip = [](const char *in, size_t left) -> size_t {
        char16_t first;
        std::memcpy(&first, in, sizeof first);
        if (first >= 0xD800 && first <= 0xDBFF && left >= 4) {
            char16_t second;
            std::memcpy(&second, in + 2, sizeof second);
            if (second >= 0xDC00 && second <= 0xDFFF)
                return 4;
        }
        return 2;
    };
    if (!Convert(CConverter::Get(codePage, Utf16), reinterpret_cast<const char *>(text.data()),
            text.size() * sizeof(char16_t), out, "?", skip)) {
        qCDebug(lcPlatform) << "cannot convert to code page" << codePage.c_str();
        out.assign(text.size(), '?');
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] < 0x80)
                out[i] = static_cast<char>(text[i]);
    }
    return out;
}

WString AnsiToUnicode(std::string_view text)
{
    WString out;
    if (text.empty())
        return out;
    const std::string codePage = AnsiCodePage();
    std::string bytes;
    const char16_t replacementChar = 0xFFFD;
    const char *replacement = reinterpret_cast<const char *>(&replacementChar);
    if (!Convert(CConverter::Get(Utf16, codePage), text.data(), text.size(), bytes, std::string_view(replacement, 2),
            [](const char *, size_t) -> size_t { return 1; })) {
        qCDebug(lcPlatform) << "cannot convert from code page" << codePage.c_str();
        bytes.clear();
        for (char c : text) {
            char16_t w = static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\xFFFD';
            bytes.append(reinterpret_cast<const char *>(&w), 2);
        }
    }
    out.resize(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string AnsiToUtf8(std::string_view text)
{
    return ToUtf8(AnsiToUnicode(text));
}

std::string Utf8ToAnsi(std::string_view text)
{
    return UnicodeToAnsi(FromUtf8(text));
}

} // namespace platform
