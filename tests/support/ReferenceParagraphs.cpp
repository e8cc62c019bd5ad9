// The reference paragraphs: read from the system's installed documentation.
#include "ReferenceParagraphs.h"

#include "LanguageId.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace refcorpus {

namespace {

constexpr char kReferenceFolder[] = "/usr/share/debian-reference";
constexpr char kGpl3[] = "/usr/share/common-licenses/GPL-3";
constexpr char kEnglishWords[] = "/usr/share/dict/american-english";
// A paragraph with more than this share of its words in the English list is English.
constexpr double kEnglishWordShare = 0.5;

struct Edition
{
    uint32_t language;
    const char *suffix;
};
constexpr Edition kEditions[] = {
    { langid::kGerman, ".de.html" },
    { langid::kFrench, ".fr.html" },
    { langid::kSpanish, ".es.html" },
    { langid::kItalian, ".it.html" },
};

bool ReadFile(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

std::vector<std::string> PagesEndingWith(const char *suffix)
{
    std::vector<std::string> pages;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(kReferenceFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > std::strlen(suffix)
            && name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
            pages.push_back(entry.path().string());
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

std::string DecodeEntity(const std::string &name)
{
    if (name == "amp")
        return "&";
    if (name == "lt")
        return "<";
    if (name == "gt")
        return ">";
    if (name == "quot")
        return "\"";
    if (name == "apos")
        return "'";
    if (name == "nbsp")
        return " ";
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const unsigned long code = std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
        if (code == 0 || code > 0x10FFFF)
            return " ";
        const char32_t ucs4 = static_cast<char32_t>(code);
        return QString::fromUcs4(&ucs4, 1).toStdString();
    }
    return " ";
}

bool IsBlockTag(const std::string &tag)
{
    static const std::unordered_set<std::string> kBlocks = { "p", "li", "td", "th", "dt", "dd", "h1", "h2", "h3", "h4",
        "h5", "h6", "title", "div", "tr", "br", "table", "ul", "ol", "dl", "blockquote", "caption", "body", "head" };
    return kBlocks.count(tag) > 0;
}

std::string Collapse(const std::string &text)
{
    std::string out;
    bool blank = true;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (space) {
            if (!blank)
                out.push_back(' ');
            blank = true;
        } else {
            out.push_back(c);
            blank = false;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

size_t Letters(const std::string &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }));
}

// Share of the paragraph's words that the English word list holds.
double EnglishShare(const std::string &utf8, const std::unordered_set<std::string> &words)
{
    size_t total = 0;
    size_t english = 0;
    QString word;
    const auto count = [&] {
        if (word.isEmpty())
            return;
        ++total;
        const std::string w = word.toStdString();
        if (words.count(w) || words.count(word.toLower().toStdString()))
            ++english;
        word.clear();
    };
    for (const QChar c : QString::fromUtf8(utf8)) {
        if (c.isLetter() || c == u'\'')
            word.append(c);
        else
            count();
    }
    count();
    return total == 0 ? 0.0 : static_cast<double>(english) / static_cast<double>(total);
}

} // namespace

std::vector<std::string> HtmlParagraphs(const std::string &html)
{
    std::vector<std::string> paragraphs;
    std::string current;
    int skip = 0; // inside <pre>, <script> or <style>
    const auto flush = [&] {
        std::string text = Collapse(current);
        if (!text.empty())
            paragraphs.push_back(std::move(text));
        current.clear();
    };
    size_t at = 0;
    while (at < html.size()) {
        const char c = html[at];
        if (c == '<') {
            const size_t end = html.find('>', at);
            if (end == std::string::npos)
                break;
            std::string tag = html.substr(at + 1, end - at - 1);
            at = end + 1;
            const bool closing = !tag.empty() && tag[0] == '/';
            std::string name;
            for (size_t i = closing ? 1 : 0; i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i])); ++i)
                name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(tag[i]))));
            if (name == "pre" || name == "script" || name == "style") {
                flush();
                skip = std::max(0, skip + (closing ? -1 : 1));
            } else if (IsBlockTag(name)) {
                flush();
            }
            continue;
        }
        if (c == '&') {
            const size_t end = html.find(';', at);
            if (end != std::string::npos && end - at < 10) {
                if (!skip)
                    current += DecodeEntity(html.substr(at + 1, end - at - 1));
                at = end + 1;
                continue;
            }
        }
        if (!skip)
            current.push_back(c);
        ++at;
    }
    flush();
    return paragraphs;
}

Corpus LoadReferenceParagraphs()
{
    Corpus corpus;
    std::string text;
    std::unordered_set<std::string> englishEdition;
    const std::vector<std::string> englishPages = PagesEndingWith(".en.html");
    if (englishPages.empty())
        corpus.missing += std::string(kReferenceFolder) + "/*.en.html ";
    for (const std::string &page : englishPages) {
        if (ReadFile(page, text)) {
            for (std::string &paragraph : HtmlParagraphs(text))
                englishEdition.insert(std::move(paragraph));
        }
    }
    std::unordered_set<std::string> englishWords;
    if (ReadFile(kEnglishWords, text)) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty())
                englishWords.insert(line);
        }
    } else {
        corpus.missing += std::string(kEnglishWords) + " ";
    }

    const auto take = [&](uint32_t language, std::vector<std::string> paragraphs, bool translated) {
        size_t index = 0;
        for (std::string &paragraph : paragraphs) {
            if (Letters(paragraph) < langid::kMinLetters) {
                ++corpus.shortLeftOut;
                continue;
            }
            if (translated && englishEdition.count(paragraph)) {
                ++corpus.englishEditionLeftOut;
                continue;
            }
            if (translated && EnglishShare(paragraph, englishWords) > kEnglishWordShare) {
                ++corpus.englishWordsLeftOut;
                continue;
            }
            corpus.paragraphs.push_back({ language, std::move(paragraph), index % 3 == 0 });
            ++index;
        }
    };

    for (const Edition &edition : kEditions) {
        const std::vector<std::string> pages = PagesEndingWith(edition.suffix);
        if (pages.empty())
            corpus.missing += std::string(kReferenceFolder) + "/*" + edition.suffix + " ";
        std::vector<std::string> paragraphs;
        for (const std::string &page : pages) {
            if (ReadFile(page, text)) {
                for (std::string &paragraph : HtmlParagraphs(text))
                    paragraphs.push_back(std::move(paragraph));
            }
        }
        take(edition.language, std::move(paragraphs), true);
    }

    if (ReadFile(kGpl3, text)) {
        std::vector<std::string> paragraphs;
        std::string current;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) {
                if (!current.empty())
                    paragraphs.push_back(Collapse(current));
                current.clear();
            } else {
                current += line + "\n";
            }
        }
        if (!current.empty())
            paragraphs.push_back(Collapse(current));
        take(langid::kEnglish, std::move(paragraphs), false);
    } else {
        corpus.missing += std::string(kGpl3) + " ";
    }
    return corpus;
}

} // namespace refcorpus
