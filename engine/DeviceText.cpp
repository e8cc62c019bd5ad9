// Device texts and paths for the engine; see DeviceText.h.
#include "DeviceText.h"

#ifndef NARREL_ENGINE_PLATFORM_FALLBACK
#include "CodePage.h"
#include "Device.h"
#else
// Stand-in used only while the platform layer's code page and path mapping are
// not built: Windows-1252 (or $NARREL_CODEPAGE) through iconv, and the device
// root with components resolved without regard to ASCII case.
#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <strings.h>
#include <vector>
#endif

namespace engine {

#ifndef NARREL_ENGINE_PLATFORM_FALLBACK

std::string AnsiTextToUtf8(std::string_view text)
{
    return platform::AnsiToUtf8(text);
}

std::optional<std::filesystem::path> DeviceHostPath(std::string_view ansiPath, bool forCreate)
{
    return platform::HostPath(platform::AnsiToUnicode(ansiPath),
                              forCreate ? platform::Resolve::ForCreate : platform::Resolve::Existing);
}

#else

std::string AnsiTextToUtf8(std::string_view text)
{
    const char *codePage = std::getenv("NARREL_CODEPAGE");
    iconv_t cd = iconv_open("UTF-8", codePage && *codePage ? codePage : "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::string out;
    char buffer[4096];
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char *o = buffer;
        size_t oLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<size_t>(-1) && errno != E2BIG) {
            ++in; // a byte the code page leaves undefined
            --inLeft;
            out.append(buffer, o - buffer);
            out.append("\xEF\xBF\xBD");
            continue;
        }
        out.append(buffer, o - buffer);
    }
    iconv_close(cd);
    return out;
}

std::optional<std::filesystem::path> DeviceHostPath(std::string_view ansiPath, bool forCreate)
{
    namespace fs = std::filesystem;
    fs::path root;
    if (const char *r = std::getenv("NARREL_DEVICE_ROOT"); r && *r)
        root = r;
    else if (const char *x = std::getenv("XDG_DATA_HOME"); x && *x)
        root = fs::path(x) / "narrel" / "device";
    else if (const char *h = std::getenv("HOME"))
        root = fs::path(h) / ".local/share/narrel/device";
    std::string utf8 = AnsiTextToUtf8(ansiPath);
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= utf8.size(); ++i) {
        if (i == utf8.size() || utf8[i] == '\\' || utf8[i] == '/') {
            if (i > start)
                parts.push_back(utf8.substr(start, i - start));
            start = i + 1;
        }
    }
    fs::path host = root;
    for (size_t n = 0; n < parts.size(); ++n) {
        const std::string &part = parts[n];
        if (part == "." || part == "..")
            return std::nullopt;
        std::error_code ec;
        if (fs::exists(host / part, ec)) {
            host /= part;
            continue;
        }
        std::optional<fs::path> match;
        for (const auto &entry : fs::directory_iterator(host, ec)) {
            if (strcasecmp(entry.path().filename().c_str(), part.c_str()) == 0) {
                if (match)
                    return std::nullopt;
                match = entry.path();
            }
        }
        if (match)
            host = *match;
        else if (forCreate && n + 1 == parts.size())
            host /= part;
        else
            return std::nullopt;
    }
    return host;
}

#endif

} // namespace engine
