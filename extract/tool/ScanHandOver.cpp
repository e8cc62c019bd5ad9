// Recognising a scan and placing its text page by page (see ScanHandOver.h).
#include "ScanHandOver.h"

#include "Broadcast.h"
#include "Extraction.h"
#include "FdIo.h"
#include "Files.h"
#include "GrowingDocument.h"
#include "LanguageId.h"
#include "Log.h"
#include "PageLayout.h"
#include "PageRecognizer.h"
#include "RecognitionPool.h"
#include "RecognitionTexts.h"
#include "SettingsStore.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The document's bytes in an anonymous file that every worker reads from: one
// copy in memory however many workers there are, and no path that could be
// swapped for another file between the checks and the reading.
int DocumentDescriptor(const std::string &bytes)
{
    const int fd = ::memfd_create("narrel-scan", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!platform::WriteFull(fd, bytes.data(), bytes.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The paragraphs of the newest of the pages so far. Running headers and
// footers are known by their coming back, so the rule sees every page so far;
// pages already read keep what they had.
QStringList NewestParagraphs(const std::vector<LayoutPage> &pages)
{
    std::vector<LayoutPage> dropped = pages;
    DropPageFurniture(dropped);
    CParagraphBuilder builder;
    AddPage(dropped.back(), builder);
    return builder.Take();
}

// A recognised line's box is that of its letters: one without descenders
// ("du mois.") is lower than one with them, where a PDF's line has the height
// of its type. Heights near the page's usual one count as that one, so the
// layout rules see one size of type; a heading's larger type stays apart.
constexpr double SameTypeShare = 0.4;

LayoutPage LayoutOf(int index, const ocr::RecognisedPage &page)
{
    LayoutPage layout;
    layout.index = index;
    layout.height = page.height;
    std::vector<double> heights;
    for (const ocr::RecognisedLine &line : page.lines)
        heights.push_back(line.bottom - line.top);
    double usual = 0;
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        usual = heights[heights.size() / 2];
    }
    for (const ocr::RecognisedLine &line : page.lines) {
        LayoutLine laid { line.text, double(line.top), double(line.bottom), double(line.left), double(line.right) };
        if (usual > 0 && std::abs(laid.Height() - usual) <= SameTypeShare * usual)
            laid.top = laid.bottom - usual;
        layout.lines.push_back(laid);
    }
    return layout;
}

// Rewrites the placed document with every page so far, by a rename over it.
bool Rewrite(const platform::WString &target, const std::string &content)
{
    platform::CReplacingFile file;
    return file.Create(target) && file.Write(content.data(), content.size()) && file.Commit();
}

} // namespace

bool PdfHasPagesWithoutText(const std::string &bytes)
{
    const int document = DocumentDescriptor(bytes);
    if (document < 0)
        return false;
    ocr::CPageSource source;
    std::string why;
    bool without = false;
    if (source.Open("/proc/self/fd/" + std::to_string(document), ocr::ScanKind::Pdf, why)) {
        for (int i = 0; i < source.PageCount() && !without; ++i)
            without = !source.PageHasText(i);
    }
    ::close(document);
    return without;
}

ScanOutcome RecogniseAndPlace(const ScanRequest &request, const std::string &bytes)
{
    ScanOutcome outcome;
    const std::string language = ocr::TesseractLanguage(request.languageNumber);
    for (const std::string &pack : { language, std::string("osd") }) {
        if (!ocr::LanguagePackInstalled(pack)) {
            outcome.message = "the text recognition's language pack \"" + pack
                + "\" is not installed; install the Debian package " + ocr::LanguagePackPackage(pack)
                + " (sudo apt install " + ocr::LanguagePackPackage(pack) + ")";
            platform::LogEventOnce("recognition-pack:" + pack, request.shown + ": " + outcome.message);
            return outcome;
        }
    }
    const int document = DocumentDescriptor(bytes);
    if (document < 0) {
        outcome.message = "it cannot be handed to the text recognition";
        return outcome;
    }
    ocr::CPageSource source;
    std::string why;
    if (!source.Open("/proc/self/fd/" + std::to_string(document), request.kind, why)) {
        ::close(document);
        outcome.message = why;
        return outcome;
    }
    const int pages = source.PageCount();
    const bool singlePicture = pages == 1 && request.kind != ocr::ScanKind::Pdf;
    uint32_t languageNumber = request.languageNumber;
    bool switched = false; // the language was looked at (and the recognition begun again if it differed)
    QStringList paragraphs;
    std::vector<LayoutPage> layouts;
    int withText = 0;
    ocr::RecognisedPage lastProblem; // of the last page, while none held text
    ocr::CRecognitionPool::End end = ocr::CRecognitionPool::End::Failed;
    for (;;) {
        uint32_t switchTo = 0;

        ocr::CRecognitionPool::Options options;
        options.program = request.workerProgram;
        options.language = ocr::TesseractLanguage(languageNumber);
        options.kind = request.kind;
        options.documentFd = document;
        options.pages = pages;
        options.workers = ocr::WorkerCount(request.workers, pages);

        paragraphs.clear();
        layouts.clear();
        withText = 0;
        outcome.pages = 0;
        const bool german = languageNumber == 1;
        auto pageDone = [&](int index, const ocr::RecognisedPage &page) {
            const int number = index + 1;
            if (singlePicture && page.problem == ocr::PageProblem::Failed) {
                why = page.detail;
                return false; // a picture that cannot be decoded: nothing is placed
            }
            if (const std::string log = ocr::LogNotice(number, page); !log.empty())
                platform::LogEvent(request.shown + ": " + log);
            if (const QString notice = ocr::PageNotice(german, number, page, singlePicture); !notice.isEmpty())
                paragraphs << notice;
            layouts.push_back(LayoutOf(index, page));
            const QStringList added = NewestParagraphs(layouts);
            paragraphs << added;
            if (!added.isEmpty())
                ++withText;
            outcome.pages = number;
            auto progress = [&] {
                if (request.progress)
                    request.progress(ocr::ProgressText(request.germanMessages, number, pages).toStdString());
            };
            // Pages without text before the first with text wait for it: a
            // document in which no page holds text is not placed at all.
            if (withText == 0) {
                lastProblem = page;
                progress();
                return true;
            }
            // The first page with text tells the document's language; one other
            // than the job's is recognised again, from its first page, with that
            // language's data, before anything is placed.
            if (outcome.target.empty() && request.detectLanguage && !switched) {
                const auto found = langid::IdentifyLanguageUtf8(added.join(QLatin1Char(' ')).toStdString());
                const uint32_t foundNumber = found ? settings::usedLang::languageNumber.Get(*found) : 0;
                if (foundNumber >= 1 && foundNumber <= 5 && foundNumber != languageNumber) {
                    const std::string pack = ocr::TesseractLanguage(foundNumber);
                    if (ocr::LanguagePackInstalled(pack)) {
                        switchTo = foundNumber;
                        return false;
                    }
                    platform::LogEventOnce("recognition-pack:" + pack,
                        request.shown + ": written in the language of the text recognition's language pack \"" + pack
                            + "\", which is not installed; install the Debian package "
                            + ocr::LanguagePackPackage(pack));
                }
                switched = true;
            }
            progress();
            const std::string content = TextFileOf(paragraphs);
            if (outcome.target.empty()) {
                const auto placed = request.place(content, languageNumber, why);
                if (!placed)
                    return false;
                outcome.target = *placed;
                outcome.placed = true;
                growing::SetPages(outcome.target, number, pages);
                // The service's pickup loop looks now instead of after its wait,
                // so the first page is heard within seconds.
                platform::Broadcast({ platform::DocumentHandedOverMessage, 0, 0 });
            } else if (!growing::Wanted(outcome.target)) {
                outcome.stopped = true; // the service is done with the document
                return false;
            } else if (!Rewrite(outcome.target, content)) {
                why = "page " + std::to_string(number) + " cannot be added to the placed text";
                return false;
            } else {
                growing::SetPages(outcome.target, number, pages);
            }
            return true;
        };
        auto keepGoing = [&] { return outcome.target.empty() || growing::Wanted(outcome.target); };
        ocr::CRecognitionPool pool;
        end = pool.Run(options, pageDone, keepGoing, why);
        if (switchTo == 0)
            break;
        languageNumber = switchTo;
        switched = true;
    }
    ::close(document);
    if (!outcome.target.empty())
        growing::End(outcome.target);
    if (end == ocr::CRecognitionPool::End::Stopped && !outcome.target.empty() && !outcome.stopped)
        outcome.stopped = !growing::Wanted(outcome.target);

    if (!outcome.placed) {
        if (!why.empty())
            outcome.message = why;
        else if (const QString notice = ocr::PageNotice(false, 1, lastProblem, true);
                 end == ocr::CRecognitionPool::End::Done && singlePicture && !notice.isEmpty())
            outcome.message = "no text was found: " + notice.chopped(1).toStdString(); // its full stop goes
        else if (end == ocr::CRecognitionPool::End::Done)
            outcome.message
                = "no text was found on any of its " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
        else
            outcome.message = "the text recognition stopped";
        return outcome;
    }
    std::string what = std::to_string(outcome.pages) + " of " + std::to_string(pages)
        + (pages == 1 ? " page" : " pages") + " recognised";
    if (outcome.stopped)
        what += "; the reading ended, so the recognition stopped";
    else if (end == ocr::CRecognitionPool::End::Failed || (end == ocr::CRecognitionPool::End::Stopped))
        what += "; the recognition stopped early: " + why;
    outcome.message = what;
    return outcome;
}
