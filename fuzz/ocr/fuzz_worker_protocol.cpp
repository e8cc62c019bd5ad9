// The bytes a recognition worker sends back, as its caller reads them: fed in
// pieces (the first byte gives their size, as pipes hand them over), every
// message is taken off as it completes. Whatever the bytes, the caller never
// holds more than one message's bounds, a page's numbers are in range, its
// lines are neither empty nor hold a line end, and a page encoded again reads
// back the same. The lines of the input are also read as the worker reads its
// commands.
#include "RecognitionWorker.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckPage(const ocr::WorkerMessage &message)
{
    const ocr::RecognisedPage &page = message.page;
    Require(message.index >= 0);
    Require(page.meanConfidence >= 0 && page.meanConfidence <= 100);
    Require(page.rotation % 90 == 0 && page.rotation >= 0 && page.rotation < 360);
    Require(page.words >= 0 && page.height >= 0);
    for (const ocr::RecognisedLine &line : page.lines) {
        Require(!line.text.isEmpty());
        Require(!line.text.contains(QLatin1Char('\n')));
    }
    // What the worker would send for this page reads back as the same page.
    std::string again = ocr::EncodePage(message.index, page);
    ocr::WorkerMessage back;
    Require(ocr::TakeWorkerMessage(again, back));
    Require(back.kind == ocr::WorkerMessage::Kind::Page && again.empty());
    Require(back.index == message.index && back.page.problem == page.problem);
    Require(back.page.meanConfidence == page.meanConfidence && back.page.rotation == page.rotation);
    if (page.problem == ocr::PageProblem::Failed) {
        Require(back.page.detail == page.detail);
        return;
    }
    Require(back.page.lines.size() == page.lines.size());
    for (size_t i = 0; i < page.lines.size(); ++i) {
        Require(back.page.lines[i].text == page.lines[i].text);
        Require(back.page.lines[i].left == page.lines[i].left && back.page.lines[i].bottom == page.lines[i].bottom);
        Require(back.page.lines[i].startsParagraph == page.lines[i].startsParagraph);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);

    std::string buffer;
    bool ended = false; // the caller ended the worker
    for (size_t at = 0; at < bytes.size() && !ended; at += piece) {
        buffer.append(bytes.substr(at, piece));
        ocr::WorkerMessage message;
        while (!ended && ocr::TakeWorkerMessage(buffer, message)) {
            switch (message.kind) {
            case ocr::WorkerMessage::Kind::Invalid:
                ended = true;
                break;
            case ocr::WorkerMessage::Kind::Error:
                Require(message.why.size() <= ocr::MaxPayloadBytes);
                break;
            case ocr::WorkerMessage::Kind::Page:
                CheckPage(message);
                break;
            case ocr::WorkerMessage::Kind::Ready:
                break;
            }
        }
        // What waits for more is at most one header and one payload.
        Require(ended || buffer.size() <= ocr::MaxHeaderBytes + 1 + ocr::MaxPayloadBytes);
        if (!ended && buffer.find('\n') == std::string::npos)
            Require(buffer.size() <= ocr::MaxHeaderBytes);
    }

    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        int index = -1;
        ocr::Band band;
        if (ocr::DecodeCommand(bytes.substr(start, end - start), index, band))
            Require(index >= 0 && band.count >= 1 && band.count <= ocr::MaxBands && band.index >= 0
                && band.index < band.count);
        start = end + 1;
    }
    return 0;
}
