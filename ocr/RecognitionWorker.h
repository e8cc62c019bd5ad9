// The recognition worker process: one Tesseract that recognises the pages of
// one document it is asked for, one page at a time, so its memory is that of
// one page whatever the length of the document.
//
// Started by CRecognitionPool as "<program> --recognition-worker <language>
// <kind>" with OMP_THREAD_LIMIT=1, the document on descriptor 3, the page
// numbers on standard input (one "P <index>" line each) and the results on
// standard output:
//   "READY\n" once its recogniser is loaded, or "ERROR <n>\n" and n bytes of why;
//   per page "PAGE <index> <problem> <confidence> <rotation> <words> <height> <n>\n"
//   and n bytes: the page's lines, one "<paragraph> <left> <top> <right>
//   <bottom> <text in UTF-8>\n" each (the reason for a failed page).
#pragma once

#include "PageRecognizer.h"

#include <string>
#include <string_view>

namespace ocr {

inline constexpr char WorkerOption[] = "--recognition-worker";
inline constexpr int WorkerDocumentFd = 3;

// The worker's main: returns the process's exit status.
int RunRecognitionWorker(const std::string &language, ScanKind kind);

// The header and payload of one page's result, and its reading back.
std::string EncodePage(int index, const RecognisedPage &page);
// Parses a "PAGE ..." header line (without its line end); the payload length in `length`.
bool DecodePageHeader(std::string_view header, int &index, RecognisedPage &page, size_t &length);
void DecodePagePayload(std::string_view payload, RecognisedPage &page);

} // namespace ocr
