// How long a document takes to be prepared for the synthesiser with a large
// pronunciation dictionary: a 1 MB German text, PrepareText, 1,000 entries
// (980 whole words, 10 parts of words, 10 regular expressions) applied as the
// engine applies them (engine::PrepareText), and the result cut into the
// engine's pieces. Prints "figure <name> <value>" lines; the median of 7 runs.
#include "CodePage.h"
#include "Markup.h"
#include "Pronunciation.h"
#include "PronunciationFile.h"
#include "TextPreparation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kBytes = 1024 * 1024;
constexpr int kRuns = 7;

std::string MakeText()
{
    static const char *const Lines[] = {
        "Dr. Meier und Prof. Schulze fuhren mit 50 km/h durch die Hauptstrasse 12 nach Quillon.\r\n",
        "Die GmbH schrieb am 3. Mai eine E-Mail an z. B. Herrn M\xFCller wegen des Telephons.\r\n",
        "\r\n",
        "Heute scheint die Sonne \xFC"
        "ber dem kleinen Garten, und die Kinder spielen bis 18 Uhr drau\xDF"
        "en.\r\n",
    };
    std::string text;
    for (size_t i = 0; text.size() < kBytes; ++i)
        text += Lines[i % 4];
    text.resize(kBytes);
    return text;
}

std::string MakeDictionary()
{
    std::string file = "# 1,000 entries\n";
    const char *words[] = { "Dr. = Doktor", "Prof. = Professor", "GmbH = [[ge:emb'e:ha:]]", "z. B. = zum Beispiel",
        "Quillon = [[kw'Il@n]]", "case: Uhr = Uhr" };
    int n = 0;
    for (const char *w : words) {
        file += std::string(w) + "\n";
        ++n;
    }
    for (; n < 980; ++n) // 980 whole words in all
        file += "Wort" + std::to_string(n) + "x = Ersatz " + std::to_string(n) + "\n";
    for (int i = 0; i < 9; ++i) // and Teleph: 10 parts of words
        file += "part: phon" + std::to_string(i) + " = fon\n";
    file += "part: Teleph = Telef\n";
    const char *regex[] = { "(\\d+) ?km/h = \\1 Kilometer pro Stunde", "(\\d+)\\. Mai = \\1ter Mai",
        "\\bHauptstr(asse|\\.) = Hauptstrasse", "(\\d+) Uhr = \\1 Uhr", "M(ue|\xC3\xBC)ller = Miller",
        "\\bE-Mail\\b = iimeil", "Sonne(n)? = Sonne\\1", "\\bKinder\\b = Kinder", "(Garten|Hof) = \\1",
        "drau\xC3\x9F"
        "en = draussen" };
    for (const char *r : regex)
        file += std::string("regex: ") + r + "\n";
    return file;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    std::vector<PronunciationProblem> problems;
    const CPronunciation dictionary = CPronunciation::FromFile(MakeDictionary(), &problems);
    for (const PronunciationProblem &p : problems)
        std::fprintf(stderr, "bench_pronunciation: line %d refused: %s\n", p.line, p.what.c_str());
    const std::string document = MakeText();
    std::vector<double> total, applied;
    size_t outBytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        std::string buffer = document;
        const auto t0 = std::chrono::steady_clock::now();
        PrepareText(u"TXT", buffer.data());
        const std::string prepared(buffer.c_str());
        const auto t1 = std::chrono::steady_clock::now();
        CPronunciationBudget budget;
        const engine::PreparedText spoken = engine::PrepareText(dictionary, prepared, budget);
        outBytes = 0;
        for (std::string_view piece : engine::SplitPieces(spoken.text))
            outBytes += piece.size();
        const auto t2 = std::chrono::steady_clock::now();
        total.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        applied.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("figure pronunciation_entries %zu\n", dictionary.Size());
    std::printf("figure pronunciation_refused %zu\n", problems.size());
    std::printf("figure pronunciation_document_bytes %zu\n", document.size());
    std::printf("figure pronunciation_output_bytes %zu\n", outBytes);
    std::printf("figure pronunciation_total_ms %.1f\n", Median(total));
    std::printf("figure pronunciation_apply_ms %.1f\n", Median(applied));
    return 0;
}
