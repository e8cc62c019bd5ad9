// Text rules of word prediction, without widgets or models: the unfinished
// word at the end of a text, the case a suggested word takes, the text a
// chosen suggestion inserts, and the language a page's language number names.
// Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace prediction {

// The letters at the end of past that belong to the word being typed (empty
// when past ends with a blank, a punctuation mark or nothing).
std::string_view UnfinishedWord(std::string_view past);

// True where the next word begins a sentence: nothing typed yet, or a
// sentence end (". ! ?", a line break) before the blanks at the end.
bool AtSentenceStart(std::string_view past);

// The suggested word (lower case, from the models) in the case the typed text
// asks for: an upper-case first letter typed (or a sentence start) gives the
// word an upper-case first letter; two or more upper-case letters typed, all
// upper case. A word the model keeps with capitals keeps them.
std::string CaseLike(std::string_view word, std::string_view past);

// What choosing word inserts at the end of past: the rest of the word after
// the letters typed (they are kept as typed) and a blank. Empty when word does
// not begin with the unfinished word.
std::string Completion(std::string_view past, std::string_view word);

// The model language of a page language number (1 German, 2 English,
// 3 French, 4 Spanish, 5 Italian), or empty for a language without a model.
std::string_view ModelLanguage(int languageNumber);

} // namespace prediction
