// Language identification on real paragraphs: the clear-winner margin tuned on
// the tuning share (every third paragraph of a language), then per language the
// share right, wrong and unclear on the measured share with the margin the
// code uses; and the time per paragraph and per 1 MB document.
#include "LanguageId.h"
#include "ReferenceParagraphs.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Tally
{
    size_t right = 0, wrong = 0, unclear = 0;
    size_t Total() const { return right + wrong + unclear; }
    double Share(size_t n) const
    {
        return Total() ? 100.0 * static_cast<double>(n) / static_cast<double>(Total()) : 0.0;
    }
};

struct Scored
{
    uint32_t language;
    langid::LanguageScores scores;
};

std::map<uint32_t, Tally> Count(const std::vector<Scored> &items, const langid::DecisionRule &rule)
{
    std::map<uint32_t, Tally> tallies;
    for (const Scored &item : items) {
        const std::optional<uint32_t> found = langid::DecideLanguage(item.scores, rule);
        Tally &t = tallies[item.language];
        if (!found)
            ++t.unclear;
        else if (*found == item.language)
            ++t.right;
        else
            ++t.wrong;
    }
    return tallies;
}

double WorstRight(const std::map<uint32_t, Tally> &tallies)
{
    double worst = 100;
    for (const auto &entry : tallies)
        worst = std::min(worst, entry.second.Share(entry.second.right));
    return worst;
}

double WorstWrong(const std::map<uint32_t, Tally> &tallies)
{
    double worst = 0;
    for (const auto &entry : tallies)
        worst = std::max(worst, entry.second.Share(entry.second.wrong));
    return worst;
}

// The rule tuned on `tuning`: of margins 0..0.02 and common word counts 1..4,
// the one whose worst language is read wrong least often, then right most
// often, then the smallest margin.
langid::DecisionRule Tune(const std::vector<Scored> &tuning)
{
    langid::DecisionRule best { 0, 0 };
    double bestWrong = 101, bestRight = -1;
    for (int step = 0; step <= 8; ++step) {
        for (int minFunctionWords = 1; minFunctionWords <= 4; ++minFunctionWords) {
            const langid::DecisionRule rule { step * 0.0025, minFunctionWords };
            const auto tallies = Count(tuning, rule);
            const double wrong = WorstWrong(tallies), right = WorstRight(tallies);
            if (minFunctionWords == 1 || step == 0)
                std::printf("  margin %.4f, common words from %d: worst language %.2f %% right, %.2f %% wrong\n",
                    rule.margin, rule.minFunctionWords, right, wrong);
            if (wrong < bestWrong || (wrong == bestWrong && right > bestRight)) {
                bestWrong = wrong;
                bestRight = right;
                best = rule;
            }
        }
    }
    return best;
}

void PrintRule(const char *what, const langid::DecisionRule &rule)
{
    std::printf("%s rule: margin %.4f, common words from %d\n", what, rule.margin, rule.minFunctionWords);
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main()
{
    const refcorpus::Corpus corpus = refcorpus::LoadReferenceParagraphs();
    if (!corpus.missing.empty()) {
        std::fprintf(stderr, "missing: %s\n", corpus.missing.c_str());
        return 1;
    }
    if (!langid::FingerprintsAvailable()) {
        std::fprintf(stderr, "the language fingerprints cannot be read\n");
        return 1;
    }
    std::printf("paragraphs: %zu kept; left out: %zu under %zu letters, %zu also in the English edition, %zu mostly "
                "English words\n",
        corpus.paragraphs.size(), corpus.shortLeftOut, langid::kMinLetters, corpus.englishEditionLeftOut,
        corpus.englishWordsLeftOut);

    std::vector<Scored> tuning, measured;
    for (const refcorpus::Paragraph &p : corpus.paragraphs)
        (p.tuning ? tuning : measured).push_back({ p.language, langid::ScoreLanguagesUtf8(p.text) });

    std::printf("\ntuning share (%zu paragraphs):\n", tuning.size());
    PrintRule("tuned", Tune(tuning));
    PrintRule("the code's", langid::kDecisionRule);

    std::printf("\nmeasured share (%zu paragraphs), the code's rule:\n", measured.size());
    std::printf("  lang  paragraphs  right %%  wrong %%  unclear %%\n");
    for (const auto &[language, t] : Count(measured, langid::kDecisionRule)) {
        std::printf("  %-4s  %10zu  %7.2f  %7.2f  %9.2f\n", std::string(langid::LanguageCode(language)).c_str(),
            t.Total(), t.Share(t.right), t.Share(t.wrong), t.Share(t.unclear));
    }
    const auto measuredTallies = Count(measured, langid::kDecisionRule);
    std::printf("\nfigure langid_worst_right_pct %.2f\nfigure langid_worst_wrong_pct %.2f\n",
        WorstRight(measuredTallies), WorstWrong(measuredTallies));

    // Speed: every paragraph once, then a 1 MB document of them, whole and by paragraphs.
    size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const refcorpus::Paragraph &p : corpus.paragraphs) {
        bytes += p.text.size();
        (void)langid::IdentifyLanguageUtf8(p.text);
    }
    const double perParagraph = Seconds(std::chrono::steady_clock::now() - start) / corpus.paragraphs.size();
    std::printf("\ntime per paragraph: %.1f us (mean of %zu, %.0f bytes each)\n", perParagraph * 1e6,
        corpus.paragraphs.size(), static_cast<double>(bytes) / corpus.paragraphs.size());

    // A 1 MB document of the German paragraphs, repeated.
    std::u16string document;
    std::vector<std::u16string> german;
    for (const refcorpus::Paragraph &p : corpus.paragraphs) {
        if (p.language == langid::kGerman)
            german.push_back(QString::fromStdString(p.text).toStdU16String() + u"\n\n");
    }
    for (size_t i = 0; document.size() < 1024 * 1024; ++i)
        document += german[i % german.size()];
    auto begin = std::chrono::steady_clock::now();
    (void)langid::IdentifyLanguage(std::u16string_view(document));
    const double whole = Seconds(std::chrono::steady_clock::now() - begin);
    begin = std::chrono::steady_clock::now();
    const size_t pieces = langid::IdentifyParagraphs(std::u16string_view(document)).size();
    const double byParagraph = Seconds(std::chrono::steady_clock::now() - begin);
    begin = std::chrono::steady_clock::now();
    const std::optional<uint32_t> language = langid::IdentifyLanguage(std::u16string_view(document));
    (void)langid::IdentifyParagraphs(std::u16string_view(document), language.value_or(0));
    const double withLanguage = Seconds(std::chrono::steady_clock::now() - begin);
    std::printf("1 MB German document: %.2f ms whole (goal under 50 ms), %.1f ms by its %zu paragraphs, %.1f ms by "
                "paragraphs after the whole (as the service reads a document)\n",
        whole * 1e3, byParagraph * 1e3, pieces, withLanguage * 1e3);
    std::printf(
        "figure langid_us_per_paragraph %.1f\nfigure langid_ms_per_mb %.2f\nfigure langid_paragraphs_ms_per_mb %.1f\n",
        perParagraph * 1e6, whole * 1e3, withLanguage * 1e3);
    return 0;
}
