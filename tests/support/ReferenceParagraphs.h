// Real paragraphs in the five document languages, for measuring language
// identification: the paragraphs of Debian's reference pages in German,
// French, Spanish and Italian (debian-reference-de/-fr/-es/-it) and of the
// English GPL-3 (/usr/share/common-licenses). A translated page keeps some
// paragraphs in English; those that also stand in the English edition
// (debian-reference-en) and those whose words are mostly in the English word
// list (wamerican) are left out and counted. Code listings (<pre>) are no
// paragraphs. Shared by the language test and the language benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace refcorpus {

struct Paragraph
{
    uint32_t language = 0; // langid language word
    std::string text; // UTF-8
    bool tuning = false; // in the tuning share (every third paragraph of its language), else measured
};

struct Corpus
{
    std::vector<Paragraph> paragraphs;
    size_t shortLeftOut = 0; // under langid::kMinLetters letters
    size_t englishEditionLeftOut = 0; // also in the English edition
    size_t englishWordsLeftOut = 0; // mostly words of the English word list
    std::string missing; // the files that could not be read; empty when all were there
};

// Reads the installed pages; the files missing are named in `missing`.
Corpus LoadReferenceParagraphs();

// The paragraphs of an HTML page (block elements' text, tags removed,
// entities decoded, blanks collapsed), in order.
std::vector<std::string> HtmlParagraphs(const std::string &html);

} // namespace refcorpus
