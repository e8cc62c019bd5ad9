// narrel-open: hands documents to the suite from the desktop or a shell.
//   narrel-open FILE...            each document is read aloud (the service asks first)
//   narrel-open --convert FILE...  each document is converted into a WAV file
// PDF, EPUB, ODT and DOCX are turned into text first; TXT, HTM and HTML are
// copied. Prints what it did for each file; the status is 1 when any file could
// not be handed over, 2 for a wrong command line.
#include "HandOver.h"

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    bool convert = false;
    std::vector<const char *> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0) {
            options = false;
        } else if (options && std::strcmp(argv[i], "--convert") == 0) {
            convert = true;
        } else if (options && argv[i][0] == '-' && argv[i][1] != 0) {
            files.clear();
            break;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr,
            "usage: narrel-open [--convert] FILE...\n"
            "Hands PDF, EPUB, ODT, DOCX, TXT, HTM and HTML documents to the suite of the device folder\n"
            "$NARREL_DEVICE_ROOT: read aloud, or with --convert turned into WAV files.\n");
        return 2;
    }
    CHandOver handOver(convert);
    int status = 0;
    for (const char *file : files) {
        const CHandOver::Outcome outcome = handOver.HandOver(file);
        std::fprintf(outcome.placed ? stdout : stderr, "narrel-open: %s\n", outcome.message.c_str());
        if (!outcome.placed)
            status = 1;
    }
    return status;
}
