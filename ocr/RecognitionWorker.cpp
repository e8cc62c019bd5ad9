// The recognition worker process (see RecognitionWorker.h).
#include "RecognitionWorker.h"

#include "FdIo.h"

#include <charconv>
#include <csignal>
#include <cstdio>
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

namespace {

// The blank-separated fields of a header, each a whole decimal number.
template <size_t N> bool Numbers(std::string_view fields, long long (&out)[N])
{
    size_t at = 0;
    for (size_t i = 0; i < N; ++i) {
        if (at >= fields.size() || fields[at] != ' ')
            return false;
        ++at;
        const char *begin = fields.data() + at, *end = fields.data() + fields.size();
        const auto [next, error] = std::from_chars(begin, end, out[i]);
        if (error != std::errc() || next == begin)
            return false;
        at = static_cast<size_t>(next - fields.data());
    }
    return at == fields.size();
}

bool Within(long long value, long long low, long long high)
{
    return value >= low && value <= high;
}

} // namespace

bool DecodePageHeader(std::string_view header, int &index, RecognisedPage &page, size_t &length)
{
    constexpr std::string_view tag = "PAGE";
    long long n[7] = {};
    if (!header.starts_with(tag) || !Numbers(header.substr(tag.size()), n))
        return false;
    constexpr int MaxSide = 1'000'000; // pixels, beyond any page under the pixel limit
    const long long rotation = n[3];
    if (!Within(n[0], 0, 1'000'000) || !Within(n[1], 0, static_cast<int>(PageProblem::Failed)) || !Within(n[2], 0, 100)
        || !(rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270) || !Within(n[4], 0, 10'000'000)
        || !Within(n[5], 0, MaxSide) || !Within(n[6], 0, static_cast<long long>(MaxPayloadBytes)))
        return false;
    index = static_cast<int>(n[0]);
    page.problem = static_cast<PageProblem>(n[1]);
    page.meanConfidence = static_cast<int>(n[2]);
    page.rotation = static_cast<int>(rotation);
    page.words = static_cast<int>(n[4]);
    page.height = static_cast<int>(n[5]);
    length = static_cast<size_t>(n[6]);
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

bool TakeWorkerMessage(std::string &buffer, WorkerMessage &message)
{
    message = WorkerMessage {};
    const size_t end = buffer.find('\n');
    if (end == std::string::npos) {
        if (buffer.size() <= MaxHeaderBytes)
            return false;
        message.kind = WorkerMessage::Kind::Invalid;
        return true;
    }
    if (end > MaxHeaderBytes) {
        message.kind = WorkerMessage::Kind::Invalid;
        return true;
    }
    const std::string_view header(buffer.data(), end);
    if (header == "READY") {
        message.kind = WorkerMessage::Kind::Ready;
        buffer.erase(0, end + 1);
        return true;
    }
    size_t length = 0;
    constexpr std::string_view error = "ERROR";
    if (header.starts_with(error)) {
        long long n[1] = {};
        if (!Numbers(header.substr(error.size()), n) || !Within(n[0], 0, static_cast<long long>(MaxPayloadBytes))) {
            message.kind = WorkerMessage::Kind::Invalid;
            return true;
        }
        length = static_cast<size_t>(n[0]);
        if (buffer.size() - (end + 1) < length)
            return false;
        message.kind = WorkerMessage::Kind::Error;
        message.why = buffer.substr(end + 1, length);
        buffer.erase(0, end + 1 + length);
        return true;
    }
    if (!DecodePageHeader(header, message.index, message.page, length)) {
        message = WorkerMessage {};
        return true;
    }
    if (buffer.size() - (end + 1) < length) {
        message = WorkerMessage {};
        return false;
    }
    DecodePagePayload(std::string_view(buffer).substr(end + 1, length), message.page);
    message.kind = WorkerMessage::Kind::Page;
    buffer.erase(0, end + 1 + length);
    return true;
}

bool DecodeCommand(std::string_view line, int &index, Band &band)
{
    if (!line.starts_with("P"))
        return false;
    long long whole[1] = {}, banded[3] = {};
    if (Numbers(line.substr(1), whole) && Within(whole[0], 0, 1'000'000)) {
        index = static_cast<int>(whole[0]);
        band = Band {};
        return true;
    }
    if (!Numbers(line.substr(1), banded) || !Within(banded[0], 0, 1'000'000) || !Within(banded[2], 2, MaxBands)
        || !Within(banded[1], 0, banded[2] - 1))
        return false;
    index = static_cast<int>(banded[0]);
    band.index = static_cast<int>(banded[1]);
    band.count = static_cast<int>(banded[2]);
    return true;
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
        Band band;
        if (!DecodeCommand(line, index, band))
            return 1;
        RecognisedPage page;
        // A PDF page with text of its own is read from it, as any PDF's text;
        // the first band holds it all.
        if (kind == ScanKind::Pdf && source.PageHasText(index)) {
            double height = 0;
            std::vector<PageTextLine> lines = source.TextLines(index, height);
            if (band.index > 0)
                lines.clear();
            for (const PageTextLine &text : lines) {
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
            page = recognizer.Recognise(decoded.pix.get(), decoded.dpi, band);
        }
        decoded.pix.reset();
        if (!Send(EncodePage(index, page)))
            return 1;
    }
    return 0;
}

} // namespace ocr
