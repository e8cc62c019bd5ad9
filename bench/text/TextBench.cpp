// PrepareText throughput (bytes per second) on generated TXT and HTML documents
// of 1, 2, 5 and 10 MB, to show that the time grows linearly with the size.
#include "TextPreparation.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// Repeats a few fixed lines up to an exact size and hands the result to PrepareText in a writable
// buffer. Prepare is the shared loop: it restores the buffer outside the timing and reports the
// bytes, so the rates for the different sizes can be compared directly.
constexpr size_t MB = 1024 * 1024;

// A German-like plain text: words, punctuation, hyphens, slashes, blank runs and empty lines.
std::string MakeText(size_t size)
{
    static const char *const Lines[] = {
        "Der Bericht des Jahres 2004 wurde am Montag - wie geplant - vorgestellt.\r\n",
        "Die E-Mail an die Abteilung (km/h, m/s) kam  zu   spaet an; das war's.\r\n",
        "\r\n\r\n",
        "Preise: 12,50 * 3 = 37,50 _netto_ #Angebot \"Sonder\" & mehr\r\n",
    };
    std::string text;
    // The last line may reach past size before the cut; the extra 128 bytes hold it without a new
    // allocation.
    text.reserve(size + 128);
    for (size_t i = 0; text.size() < size; ++i)
        text += Lines[i % 4];
    // Cuts to the exact size, possibly in the middle of a line.
    text.resize(size);
    return text;
}

// An HTML document: paragraphs, line breaks, inline tags, attributes and entities.
std::string MakeHtml(size_t size)
{
    static const char *const Parts[] = {
        "<p>Gr&uuml;&szlig;e aus der Stra&szlig;e, sch&ouml;ne &Auml;pfel f&uuml;r 5&euro;.</p>\r\n",
        "<div class=\"box\"><b>Wichtig:</b> A &amp; B &lt;gleich&gt; &quot;C&quot;<br>neue Zeile<br/></div>\r\n",
        "<a href=\"http://example.invalid/seite-1.html\">Verweis</a>&nbsp;&nbsp;Text</p>\r\n\r\n",
        "<pre>  eingerueckt  </pre><table><tr><td>Zelle</td></tr></table>\r\n",
    };
    std::string text = "<html><head><title>Bericht</title></head><body>\r\n";
    text.reserve(size + 256);
    for (size_t i = 0; text.size() < size; ++i)
        text += Parts[i % 4];
    // The cut may fall inside a tag or an entity, and the body is not closed, so the end of the
    // document can be incomplete HTML.
    text.resize(size);
    return text;
}

void Prepare(benchmark::State &state, const char16_t *extension, const std::string &document)
{
    // PrepareText gets a pointer and no length. The zero that std::string keeps after its last
    // character is outside the copied range.
    std::string buffer(document.size(), '\0');
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from the original text, as the buffer is open to changes by the call.
        // The pause keeps this copy out of the figures.
        std::memcpy(buffer.data(), document.data(), document.size());
        state.ResumeTiming();
        benchmark::DoNotOptimize(PrepareText(extension, buffer.data()));
        // Makes the compiler treat the buffer as read, so that writes to it are not dropped.
        benchmark::ClobberMemory();
    }
    // Five passes over 2 MB count as 10 MB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
}

void BM_PrepareTxt(benchmark::State &state)
{
    const std::string document = MakeText(static_cast<size_t>(state.range(0)) * MB);
    Prepare(state, u"TXT", document);
}
BENCHMARK(BM_PrepareTxt)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_PrepareHtml(benchmark::State &state)
{
    const std::string document = MakeHtml(static_cast<size_t>(state.range(0)) * MB);
    Prepare(state, u"HTML", document);
}
BENCHMARK(BM_PrepareHtml)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
