// narrel-open: hands documents to the suite from the desktop or a shell.
//   narrel-open FILE...            each document is read aloud (the service asks first)
//   narrel-open --convert FILE...  each document is converted into a WAV file
//   --notify                        also shows the outcome as a desktop notification
//                                   (the desktop entry starts it so)
// PDF, EPUB, ODT and DOCX are turned into text first; TXT, HTM and HTML are
// copied. Prints what it did for each file; the status is 1 when any file could
// not be handed over, 2 for a wrong command line.
#include "DesktopNotice.h"
#include "HandOver.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the session bus of a notification needs one
    bool convert = false;
    bool notify = false;
    std::vector<const char *> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0) {
            options = false;
        } else if (options && std::strcmp(argv[i], "--convert") == 0) {
            convert = true;
        } else if (options && std::strcmp(argv[i], "--notify") == 0) {
            notify = true;
        } else if (options && argv[i][0] == '-' && argv[i][1] != 0) {
            files.clear();
            break;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr,
            "usage: narrel-open [--convert] [--notify] FILE...\n"
            "Hands PDF, EPUB, ODT, DOCX, TXT, HTM and HTML documents to the suite of the device folder\n"
            "$NARREL_DEVICE_ROOT: read aloud, or with --convert turned into WAV files.\n");
        return 2;
    }
    CHandOver handOver(convert);
    int status = 0;
    std::vector<std::string> messages;
    for (const char *file : files) {
        const CHandOver::Outcome outcome = handOver.HandOver(file);
        std::fprintf(outcome.placed ? stdout : stderr, "narrel-open: %s\n", outcome.message.c_str());
        std::fflush(outcome.placed ? stdout : stderr);
        messages.push_back(outcome.message);
        if (!outcome.placed)
            status = 1;
    }
    if (notify)
        ShowDesktopNotice(messages, status != 0);
    return status;
}
