// narrel-clip: hands text to the device's clipboard channel and reads it.
//   narrel-clip put TEXT       puts TEXT (UTF-8) in the ANSI code page
//   narrel-clip put-file FILE  puts the file's text: converted when it is UTF-8,
//                              taken as it is (already 8-bit) otherwise
//   narrel-clip get            prints the pending text (UTF-8), leaves it
//   narrel-clip take           prints the pending text and empties the channel
#include "Clipboard.h"
#include "CodePage.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace platform;

namespace {

int Usage(FILE *out = stderr)
{
    std::fprintf(out, "usage: narrel-clip put TEXT | put-file FILE | get | take\n");
    if (out == stdout)
        return 0;
    return 2;
}

int Put(std::string text)
{
    text += '\0';
    if (!ClipboardPut(text)) {
        std::fprintf(stderr, "narrel-clip: the clipboard channel cannot be opened\n");
        return 1;
    }
    return 0;
}

int Show(bool take)
{
    std::optional<std::string> block;
    if (!(take ? ClipboardTake(block) : ClipboardLook(block))) {
        std::fprintf(stderr, "narrel-clip: the clipboard channel cannot be opened\n");
        return 1;
    }
    if (block) {
        const std::string text = block->substr(0, block->find('\0'));
        if (!text.empty())
            std::printf("%s\n", AnsiToUtf8(text).c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "--help" || command == "-h")
        return Usage(stdout);
    if (command == "put" && argc == 3)
        return Put(Utf8ToAnsi(argv[2]));
    if (command == "put-file" && argc == 3) {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "narrel-clip: cannot read %s\n", argv[2]);
            return 1;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        return Put(IsValidUtf8(text) ? Utf8ToAnsi(text) : text);
    }
    if (command == "get" && argc == 2)
        return Show(false);
    if (command == "take" && argc == 2)
        return Show(true);
    return Usage();
}
