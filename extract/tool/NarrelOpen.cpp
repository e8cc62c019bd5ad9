// narrel-open: hands documents to the suite from the desktop or a shell.
//   narrel-open FILE...            each document is read aloud (the service asks first)
//   narrel-open --convert FILE...  each document is converted into a WAV file
//   --notify                        also shows the outcome as a desktop notification
//                                   (the desktop entry starts it so)
// PDF, EPUB, ODT and DOCX are turned into text first; TXT, HTM and HTML are
// copied; PNG, JPEG, TIFF, WebP and PDFs of scanned pages are recognised, in
// worker processes that are this program started again (--recognition-worker). Prints what it did for each file; the
// status is 1 when any file could not be handed over, 2 for a wrong command line.
#include "DesktopNotice.h"
#include "HandOver.h"
#include "RecognitionWorker.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], ocr::WorkerOption) == 0)
        return ocr::RunRecognitionWorker(argv[2], static_cast<ocr::ScanKind>(std::atoi(argv[3])));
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
            "Hands PDF, EPUB, ODT, DOCX, TXT, HTM and HTML documents, and scans and photos (PNG, JPEG,\n"
            "TIFF, WebP, scanned PDF), to the suite of the device folder $NARREL_DEVICE_ROOT: read\n"
            "aloud, or with --convert turned into WAV files.\n");
        return 2;
    }
    CHandOver handOver(convert);
    handOver.SetProgress([](const std::string &line) {
        std::fprintf(stdout, "narrel-open: %s\n", line.c_str());
        std::fflush(stdout);
    });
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
