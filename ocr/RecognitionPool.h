// CRecognitionPool: the pages of one document recognised in worker processes
// (RecognitionWorker.h), one Tesseract per worker, and handed to the caller in
// page order as soon as each page and all before it are done, so reading can
// begin with the first page while the later ones are still being recognised.
//
// At most twice as many pages as there are workers are under way or waiting
// for an earlier page at any time, so the memory of a long document is that of
// its workers. With more than one worker the first page is cut into
// horizontal bands (Band, up to MaxBands) recognised by that many workers at
// once, and their lines joined in order as the page; those workers run at the
// caller's priority, the others lower, so that on shared cores the page the
// user waits for comes first. Run blocks the calling thread; its callbacks
// run on it.
#pragma once

#include "PageRecognizer.h"

#include <functional>
#include <string>
#include <vector>

namespace ocr {

// Workers for a document: `wanted`, but no more than the cores this process
// may run on; 0: one per core, less one left to the speech from four cores
// on. Never more than the pages, except that a short document gets as many
// as its first page has bands; at least one.
int WorkerCount(unsigned wanted, int pages);

// The bands of one page, top to bottom, as one page: their lines in order
// (each band's boxes are on the whole page already), the mean confidence
// over all their words. A band that failed fails the page; a page without
// lines has the reason the first band gave other than NoText.
RecognisedPage JoinBands(const std::vector<RecognisedPage> &bands);

class CRecognitionPool
{
public:
    struct Options
    {
        std::string program; // the executable that runs RunRecognitionWorker under WorkerOption
        std::string language; // Tesseract's code ("deu")
        ScanKind kind = ScanKind::None;
        int documentFd = -1; // the document, readable from the start by every worker
        int pages = 0;
        int workers = 1;
    };
    // Called for each page in order; false stops the recognition.
    using PageDone = std::function<bool(int index, const RecognisedPage &page)>;
    // Asked at least every PollMilliseconds while pages are under way; false stops.
    using KeepGoing = std::function<bool()>;
    static constexpr int PollMilliseconds = 200;

    enum class End { Done, Stopped, Failed };
    // Recognises every page. Failed with `why` when no worker could start
    // (a missing language pack); a page whose worker died comes as Failed.
    End Run(const Options &options, const PageDone &pageDone, const KeepGoing &keepGoing, std::string &why);
};

} // namespace ocr
