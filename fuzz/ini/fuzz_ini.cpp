// Loads the input as an INI file in both flavours and looks up names taken
// from the input itself and a few fixed ones, into buffers of several sizes.
#include "IniReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The value must be terminated inside the buffer and never longer than it allows.
void CheckedLookup(const IniReader &reader, const char *section, const char *key, size_t size)
{
    std::string out(size + 1, '\x7F');
    reader.GetString(section, key, out.data(), size, "default");
    if (size > 0 && std::memchr(out.data(), 0, size) == nullptr)
        std::abort();
    if (out[size] != '\x7F')
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // Names from the input: the text between the first "[" and "]", and the
    // text before the first "=" on its line.
    std::string section;
    std::string key;
    if (size_t open = bytes.find('['); open != std::string_view::npos) {
        size_t close = bytes.find(']', open);
        section = std::string(bytes.substr(open + 1, close == std::string_view::npos ? 80 : close - open - 1));
    }
    if (size_t equals = bytes.find('='); equals != std::string_view::npos) {
        size_t start = bytes.rfind('\n', equals);
        start = start == std::string_view::npos ? 0 : start + 1;
        key = std::string(bytes.substr(start, equals - start));
    }
    section = section.c_str();
    key = key.c_str();

    for (IniReader::Flavor flavor : { IniReader::Flavor::Monitor, IniReader::Flavor::Config }) {
        IniReader reader(flavor);
        if (!reader.LoadBytes(bytes))
            continue;
        if (std::strlen(reader.Text()) > size)
            std::abort();
        for (size_t bufferSize : { size_t(0), size_t(1), size_t(4), size_t(256) }) {
            CheckedLookup(reader, section.c_str(), key.c_str(), bufferSize);
            CheckedLookup(reader, nullptr, key.c_str(), bufferSize);
            CheckedLookup(reader, "StartDialogProps", "StartDialog_DialogSize", bufferSize);
        }
        int value = 0;
        reader.GetInt(section.c_str(), key.c_str(), value, -1);
        reader.GetInt(nullptr, "x", value, -1);
    }
    return 0;
}
