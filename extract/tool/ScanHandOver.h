// The hand-over of a scan or a photo (PNG, JPEG, TIFF, WebP, a PDF of pages
// without text): its pages are recognised in worker processes, and its text is
// placed as soon as the first page is recognised, so the service begins to
// read it within seconds. Each later page is added by rewriting the placed
// document while the service reads on from it (shared/GrowingDocument.h);
// when the service ends the reading early, the recognition stops.
//
// Refused before anything is decoded: a page beyond the pixel limit; refused
// with nothing placed: a damaged file, a missing language pack (the message
// names the Debian package). A page without text, or a hard one, is announced
// in the text itself (and in the user's log), so the user hears it.
#pragma once

#include "PageSource.h"
#include "WideText.h"

#include <functional>
#include <optional>
#include <string>

struct ScanRequest
{
    ocr::ScanKind kind = ocr::ScanKind::None;
    std::string shown; // the file's name, for messages
    uint32_t languageNumber = 1; // the job's language (1 German .. 5 Italian)
    // The language of the first page with text is identified; one that differs
    // is recognised again with its own data (and the text read in it).
    bool detectLanguage = false;
    unsigned workers = 0; // 0: one per core
    bool germanMessages = false; // the dialog language of the progress lines
    std::string workerProgram = "/proc/self/exe"; // runs ocr::RunRecognitionWorker under its option
    // Writes the first text, recognised in `languageNumber`, under a free
    // name, marked as growing before the name is taken (GrowingDocument.h);
    // the document's device path, or nothing with `why`.
    std::function<std::optional<platform::WString>(
        const std::string &content, uint32_t languageNumber, std::string &why)>
        place;
    std::function<void(const std::string &line)> progress; // a line for the user
};

struct ScanOutcome
{
    bool placed = false;
    std::string message; // what was done, or why nothing was (without the file's name)
    platform::WString target; // the placed document
    int pages = 0; // recognised and placed
    bool stopped = false; // the service ended the reading before the last page
};

ScanOutcome RecogniseAndPlace(const ScanRequest &request, const std::string &bytes);

// Whether a PDF has pages without text of their own (scanned pages) besides
// pages with text: then its text pages are read and the others recognised, in
// the order of the pages.
bool PdfHasPagesWithoutText(const std::string &bytes);
