// narrel-open: hands documents to the suite from the desktop or a shell.
//   narrel-open FILE...            each document is read aloud (the service asks first)
//   narrel-open --convert FILE...  each document is converted into an audio file
//                                   (the format of ValWavFormat, WAV by default)
//   --format wav|mp3|ogg|opus|flac|m4b
//                                   with --convert: the audio file's format
//   --notify                        also shows the outcome as a desktop notification
//                                   (the desktop entry starts it so)
// PDF, EPUB, ODT and DOCX are turned into text first; TXT, HTM and HTML are
// copied; PNG, JPEG, TIFF, WebP and PDFs of scanned pages are recognised, in
// worker processes that are this program started again (--recognition-worker). Prints what it did for each file; the
// status is 1 when any file could not be handed over, 2 for a wrong command line
// (an unknown format among them: then nothing is placed).
#include "DesktopNotice.h"
#include "HandOver.h"
#include "JobRecord.h"
#include "RecognitionWorker.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The names of --format, in ValWavFormat's order (0 WAV .. 5 M4B).
constexpr const char *kFormatNames[] = { "wav", "mp3", "ogg", "opus", "flac", "m4b" };
static_assert(std::size(kFormatNames) == ConversionFormats);

std::optional<uint32_t> FormatOfName(const char *name)
{
    for (uint32_t i = 0; i < std::size(kFormatNames); ++i) {
        if (strcasecmp(name, kFormatNames[i]) == 0)
            return i;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], ocr::WorkerOption) == 0)
        return ocr::RunRecognitionWorker(argv[2], static_cast<ocr::ScanKind>(std::atoi(argv[3])));
    QCoreApplication app(argc, argv); // the session bus of a notification needs one
    bool convert = false;
    bool notify = false;
    const char *formatName = nullptr;
    std::vector<const char *> files;
    bool options = true;
    bool wrong = false;
    for (int i = 1; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0) {
            options = false;
        } else if (options && std::strcmp(argv[i], "--convert") == 0) {
            convert = true;
        } else if (options && std::strcmp(argv[i], "--format") == 0) {
            if (i + 1 >= argc) {
                wrong = true;
                break;
            }
            formatName = argv[++i];
        } else if (options && std::strncmp(argv[i], "--format=", 9) == 0) {
            formatName = argv[i] + 9;
        } else if (options && std::strcmp(argv[i], "--notify") == 0) {
            notify = true;
        } else if (options && argv[i][0] == '-' && argv[i][1] != 0) {
            wrong = true;
            break;
        } else {
            files.push_back(argv[i]);
        }
    }
    std::optional<uint32_t> format;
    if (!wrong && formatName) {
        format = FormatOfName(formatName);
        if (!format) {
            std::fprintf(stderr,
                "narrel-open: the audio format \"%s\" is not known; --format takes wav, mp3, ogg, opus, flac or "
                "m4b. Nothing was placed.\n",
                formatName);
            return 2;
        }
        if (!convert) {
            std::fprintf(stderr,
                "narrel-open: --format chooses the audio file of a conversion and needs --convert. Nothing was "
                "placed.\n");
            return 2;
        }
    }
    if (wrong || files.empty()) {
        std::fprintf(stderr,
            "usage: narrel-open [--convert [--format wav|mp3|ogg|opus|flac|m4b]] [--notify] FILE...\n"
            "Hands PDF, EPUB, ODT, DOCX, TXT, HTM and HTML documents, and scans and photos (PNG, JPEG,\n"
            "TIFF, WebP, scanned PDF), to the suite of the device folder $NARREL_DEVICE_ROOT: read\n"
            "aloud, or with --convert turned into audio files: WAV, or the format of --format (without\n"
            "it, the one chosen on the configuration program's General page).\n");
        return 2;
    }
    CHandOver handOver(convert, format);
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
