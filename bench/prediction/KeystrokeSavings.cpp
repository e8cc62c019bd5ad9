// Keystroke savings of word prediction on a held-out text: the text is typed
// word by word; before every letter the five suggestions are looked at, and
// the intended word is chosen (one key, which also types the blank after it)
// as soon as it is among them; otherwise the next letter is typed. Savings are
// the keys saved against typing every letter, blank and punctuation mark.
//
//   narrel-prediction-bench --lang de --text held-out.txt [--max-words N]
//
// Each line is one setup, with a fresh temporary learnt model: the language's
// n-grams alone; with the recency predictor; learning every sentence once it
// is typed (spoken), as the text input page does; and the second half typed
// after the first half was learnt (no learning while typing: compare with
// the second half of the recency line). Each line has the median and 95th
// percentile time of one prediction.
#include "PredictionStore.h"
#include "PredictionText.h"
#include "WordPredictor.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result
{
    long keys = 0;
    long letters = 0;
    long words = 0;
};

// Words and punctuation marks of the text, in order; a punctuation mark is one key.
std::vector<std::string> Tokens(const std::string &text)
{
    std::vector<std::string> out;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            out.push_back(word);
        word.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || std::isalnum(c) || ((c == '\'' || c == '-') && !word.empty()))
            word += static_cast<char>(c);
        else {
            flush();
            if (std::strchr(".,;:!?", c))
                out.push_back(std::string(1, static_cast<char>(c)));
        }
    }
    flush();
    return out;
}

bool IsMark(const std::string &token)
{
    return token.size() == 1 && std::strchr(".,;:!?", token[0]);
}

std::string Lower(const std::string &utf8)
{
    return QString::fromStdString(utf8).toLower().toStdString();
}

Result Type(prediction::CWordPredictor &predictor, const std::vector<std::string> &tokens, size_t from, size_t to,
    bool learn, std::vector<double> &times)
{
    Result r;
    std::string past;
    std::string sentence;
    for (size_t i = from; i < to; ++i) {
        const std::string &token = tokens[i];
        if (IsMark(token)) {
            // A mark after a word replaces its blank: one key.
            if (!past.empty() && past.back() == ' ')
                past.pop_back();
            past += token + " ";
            r.keys += 1;
            r.letters += 1;
            sentence += token + " ";
            if (learn && std::strchr(".!?:", token[0])) {
                predictor.Learn(sentence);
                sentence.clear();
            }
            continue;
        }
        ++r.words;
        const QString word = QString::fromStdString(token);
        const std::string lower = Lower(token);
        r.letters += word.size() + 1;
        bool chosen = false;
        for (qsizetype typed = 0; typed < word.size(); ++typed) {
            const std::string now = past + word.left(typed).toStdString();
            const auto start = std::chrono::steady_clock::now();
            if (std::getenv("NARREL_BENCH_TRACE"))
                std::fprintf(stderr, "[%s]\n", now.c_str());
            std::vector<std::string> words = predictor.Predict(now, 5);
            for (std::string &w : words)
                w = Lower(w);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (std::find(words.begin(), words.end(), lower) != words.end()) {
                r.keys += typed + 1;
                chosen = true;
                break;
            }
        }
        if (!chosen)
            r.keys += word.size() + 1;
        past += token + " ";
        sentence += token + " ";
        if (past.size() > 400)
            past.erase(0, past.size() - 300);
    }
    if (learn && !sentence.empty())
        predictor.Learn(sentence);
    return r;
}

double Savings(const Result &r)
{
    return r.letters ? 100.0 * (1.0 - static_cast<double>(r.keys) / static_cast<double>(r.letters)) : 0.0;
}

struct Mode
{
    const char *name;
    bool recency;
    bool learnWhileTyping;
    bool learnFirstHalfFirst;
};

// Typing with predictor options on the whole text, or (learnFirstHalfFirst) the
// second half after the first half was learnt. Prints one line.
void Measure(const std::string &lang, const std::filesystem::path &base, const std::vector<std::string> &tokens,
    const Mode &mode)
{
    const std::filesystem::path learnt
        = std::filesystem::temp_directory_path() / ("narrel-bench-learnt-" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(learnt);
    std::string why;
    std::unique_ptr<prediction::CWordPredictor> predictor
        = prediction::CWordPredictor::Open({ base, learnt }, { mode.recency }, &why);
    if (!predictor) {
        std::fprintf(stderr, "cannot open the models: %s\n", why.c_str());
        std::exit(2);
    }
    const size_t half = tokens.size() / 2;
    std::vector<double> times;
    Result first, second;
    if (mode.learnFirstHalfFirst) {
        std::string text;
        for (size_t i = 0; i < half; ++i)
            text += tokens[i] + " ";
        predictor->Learn(text);
    } else {
        first = Type(*predictor, tokens, 0, half, mode.learnWhileTyping, times);
    }
    second = Type(*predictor, tokens, half, tokens.size(), mode.learnWhileTyping, times);
    predictor.reset();
    std::filesystem::remove(learnt);
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    const double p95 = times.empty() ? 0 : times[times.size() * 95 / 100];
    const Result all { first.keys + second.keys, first.letters + second.letters, first.words + second.words };
    if (mode.learnFirstHalfFirst)
        std::printf("%-3s %-44s %5ld words: second half %5.1f %%                          prediction median %5.2f ms, "
                    "95th percentile %5.2f ms\n",
            lang.c_str(), mode.name, second.words, Savings(second), median, p95);
    else
        std::printf("%-3s %-44s %5ld words: %5.1f %% (first half %5.1f %%, second half %5.1f %%); prediction median "
                    "%5.2f ms, 95th percentile %5.2f ms\n",
            lang.c_str(), mode.name, all.words, Savings(all), Savings(first), Savings(second), median, p95);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    std::string lang = "en";
    std::string textFile;
    size_t maxWords = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--lang" && i + 1 < argc)
            lang = argv[++i];
        else if (a == "--text" && i + 1 < argc)
            textFile = argv[++i];
        else if (a == "--max-words" && i + 1 < argc)
            maxWords = std::stoul(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s --lang LANG --text FILE [--max-words N]\n", argv[0]);
            return 2;
        }
    }
    std::ifstream in(textFile, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::vector<std::string> tokens = Tokens(buffer.str());
    if (maxWords && tokens.size() > maxWords)
        tokens.resize(maxWords);
    if (tokens.empty()) {
        std::fprintf(stderr, "no text in %s\n", textFile.c_str());
        return 2;
    }
    const std::optional<std::filesystem::path> base = prediction::BaseModel(lang);
    if (!base) {
        std::fprintf(stderr, "no model for %s\n", lang.c_str());
        return 2;
    }
    const Mode modes[] = {
        { "n-grams of the language only", false, false, false },
        { "+ recency (the words of the text itself)", true, false, false },
        { "+ learning each spoken sentence (the page)", true, true, false },
        { "after learning the first half", true, false, true },
    };
    for (const Mode &mode : modes)
        Measure(lang, *base, tokens, mode);
    return 0;
}
