// The recognition worker process: one Tesseract that recognises the pages of
// one document it is asked for, one page at a time, so its memory is that of
// one page whatever the length of the document.
//
// Started by CRecognitionPool as "<program> --recognition-worker <language>
// <kind>" with OMP_THREAD_LIMIT=1, the document on descriptor 3, the page
// numbers on standard input (one "P <index>" line each, or "P <index> <band>
// <bands>" for one horizontal band of a page: see Band) and the results on
// standard output:
//   "READY\n" once its recogniser is loaded, or "ERROR <n>\n" and n bytes of why;
//   per page "PAGE <index> <problem> <confidence> <rotation> <words> <height> <n>\n"
//   and n bytes: the page's lines, one "<paragraph> <left> <top> <right>
//   <bottom> <text in UTF-8>\n" each (the reason for a failed page).
// The caller reads what a worker sends as untrusted bytes (a worker may die
// mid-message or be another program): a header line is at most
// MaxHeaderBytes, a payload at most MaxPayloadBytes, and every number is
// checked, so no message makes the caller wait for more than that or hold more.
#pragma once

#include "PageRecognizer.h"

#include <string>
#include <string_view>

namespace ocr {

inline constexpr char WorkerOption[] = "--recognition-worker";
inline constexpr int WorkerDocumentFd = 3;
inline constexpr size_t MaxHeaderBytes = 256;
// Far beyond any page's text (a dense A4 page holds about 5 KB); a reason is short.
inline constexpr size_t MaxPayloadBytes = 4u << 20;

// The worker's main: returns the process's exit status.
int RunRecognitionWorker(const std::string &language, ScanKind kind);

// The header and payload of one page's result, and its reading back.
std::string EncodePage(int index, const RecognisedPage &page);
// Parses a "PAGE ..." header line (without its line end); the payload length in `length`.
bool DecodePageHeader(std::string_view header, int &index, RecognisedPage &page, size_t &length);
void DecodePagePayload(std::string_view payload, RecognisedPage &page);

// One message of a worker, taken off the front of what it has sent so far.
struct WorkerMessage
{
    enum class Kind { Ready, Error, Page, Invalid };
    Kind kind = Kind::Invalid;
    std::string why; // Error: the worker's reason
    int index = -1; // Page
    RecognisedPage page; // Page
};
// Takes the first complete message off `buffer`: false while it holds only
// part of one (the caller reads on); true with Invalid for bytes that are no
// message or exceed the bounds above (the caller ends the worker).
bool TakeWorkerMessage(std::string &buffer, WorkerMessage &message);
// A command line of the caller ("P <index>" or "P <index> <band> <bands>",
// without its line end, 2 <= bands <= MaxBands); false for any other. A
// whole page comes with a band of count 1.
bool DecodeCommand(std::string_view line, int &index, Band &band);

} // namespace ocr
