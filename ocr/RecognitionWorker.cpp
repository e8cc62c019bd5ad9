// The recognition worker process (see RecognitionWorker.h).
#include "RecognitionWorker.h"

#include "FdIo.h"

#include <csignal>
#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace ocr {

namespace {

bool Send(const std::string &bytes)
{
    return platform::WriteFull(STDOUT_FILENO, bytes.data(), bytes.size());
}

// The next line of standard input, without its end; false at its end.
bool ReadLine(std::string &line, std::string &buffer)
{
    for (;;) {
        const size_t end = buffer.find('\n');
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return true;
        }
        char block[256];
        const ssize_t count = platform::ReadSome(STDIN_FILENO, block, sizeof block);
        if (count <= 0)
            return false;
        buffer.append(block, static_cast<size_t>(count));
    }
}

} // namespace

std::string EncodePage(int index, const RecognisedPage &page)
{
    std::string payload;
    if (page.problem == PageProblem::Failed) {
        payload = page.detail;
    } else {
        for (const RecognisedLine &line : page.lines) {
            QString text = line.text;
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            payload += std::to_string(line.startsParagraph ? 1 : 0) + ' ' + std::to_string(line.left) + ' '
                + std::to_string(line.top) + ' ' + std::to_string(line.right) + ' ' + std::to_string(line.bottom) + ' '
                + text.toStdString() + '\n';
        }
    }
    return "PAGE " + std::to_string(index) + ' ' + std::to_string(static_cast<int>(page.problem)) + ' '
        + std::to_string(page.meanConfidence) + ' ' + std::to_string(page.rotation) + ' ' + std::to_string(page.words)
        + ' ' + std::to_string(page.height) + ' ' + std::to_string(payload.size()) + '\n' + payload;
}

bool DecodePageHeader(std::string_view header, int &index, RecognisedPage &page, size_t &length)
{
    std::istringstream in { std::string(header) };
    std::string tag;
    int problem = 0;
    in >> tag >> index >> problem >> page.meanConfidence >> page.rotation >> page.words >> page.height >> length;
    if (!in || tag != "PAGE" || problem < 0 || problem > static_cast<int>(PageProblem::Failed))
        return false;
    page.problem = static_cast<PageProblem>(problem);
    return true;
}

void DecodePagePayload(std::string_view payload, RecognisedPage &page)
{
    if (page.problem == PageProblem::Failed) {
        page.detail = std::string(payload);
        return;
    }
    size_t start = 0;
    while (start < payload.size()) {
        size_t end = payload.find('\n', start);
        if (end == std::string_view::npos)
            end = payload.size();
        const std::string_view row = payload.substr(start, end - start);
        start = end + 1;
        RecognisedLine line;
        int paragraph = 0, consumed = 0;
        const std::string fields(row);
        if (std::sscanf(fields.c_str(), "%d %d %d %d %d %n", &paragraph, &line.left, &line.top, &line.right,
                &line.bottom, &consumed)
                < 5
            || consumed <= 0)
            continue;
        line.startsParagraph = paragraph != 0;
        line.text = QString::fromUtf8(fields.c_str() + consumed).trimmed();
        if (!line.text.isEmpty())
            page.lines.push_back(std::move(line));
    }
}

int RunRecognitionWorker(const std::string &language, ScanKind kind)
{
    std::signal(SIGPIPE, SIG_IGN);
    CPageRecognizer recognizer;
    CPageSource source;
    std::string why;
    const std::string document = "/proc/self/fd/" + std::to_string(WorkerDocumentFd);
    // narrel-open checked every page's size before it started the workers.
    if (!recognizer.Init(language, why) || !source.Open(document, kind, why, MaxPagePixels, false)) {
        Send("ERROR " + std::to_string(why.size()) + '\n' + why);
        return 1;
    }
    if (!Send("READY\n"))
        return 1;
    std::string line, buffer;
    while (ReadLine(line, buffer)) {
        int index = -1;
        if (std::sscanf(line.c_str(), "P %d", &index) != 1)
            return 1;
        RecognisedPage page;
        // A PDF page with text of its own is read from it, as any PDF's text.
        if (kind == ScanKind::Pdf && source.PageHasText(index)) {
            double height = 0;
            for (const PageTextLine &text : source.TextLines(index, height)) {
                RecognisedLine laid;
                laid.text = QString::fromStdString(text.text).trimmed();
                laid.left = static_cast<int>(text.left * 10), laid.top = static_cast<int>(text.top * 10);
                laid.right = static_cast<int>(text.right * 10), laid.bottom = static_cast<int>(text.bottom * 10);
                if (!laid.text.isEmpty())
                    page.lines.push_back(laid);
            }
            page.height = static_cast<int>(height * 10); // tenths of a point: the protocol's boxes are whole numbers
            page.meanConfidence = 100;
            page.words = static_cast<int>(page.lines.size());
            if (page.lines.empty())
                page.problem = PageProblem::NoText;
            if (!Send(EncodePage(index, page)))
                return 1;
            continue;
        }
        DecodedPage decoded = source.Page(index);
        if (decoded.error != SourceError::None) {
            page.problem = PageProblem::Failed;
            page.detail = decoded.detail;
        } else {
            page = recognizer.Recognise(decoded.pix.get(), decoded.dpi);
        }
        decoded.pix.reset();
        if (!Send(EncodePage(index, page)))
            return 1;
    }
    return 0;
}

} // namespace ocr
