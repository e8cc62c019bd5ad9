// CWordPredictor: the words most likely to come next after a text, in one
// language, from a fixed n-gram model of the language and a learnt model of
// the user's own texts (both SQLite files, read by presage) plus the words of
// the text itself (recency).
//
// Texts are UTF-8. The learnt model is written only by Learn and Forget: what
// is typed but never spoken is not learnt. Not thread-safe: one thread owns a
// predictor (CPredictionService gives it a thread of its own).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Presage;
struct sqlite3;
struct sqlite3_stmt;

namespace prediction {

struct ModelFiles
{
    std::filesystem::path base; // the language's model, read only
    std::filesystem::path learnt; // the user's model, created when missing
};

class CWordPredictor
{
public:
    ~CWordPredictor();
    CWordPredictor(const CWordPredictor &) = delete;
    CWordPredictor &operator=(const CWordPredictor &) = delete;

    struct Options
    {
        bool recency = true; // also the words of the text itself
    };
    // A predictor over the models, or null with the reason in why (a model
    // that cannot be opened).
    static std::unique_ptr<CWordPredictor> Open(const ModelFiles &files, std::string *why = nullptr);
    static std::unique_ptr<CWordPredictor> Open(const ModelFiles &files, Options options, std::string *why);

    // Up to count words for the text before the cursor: completions of its
    // unfinished last word, or the next words when it ends between words.
    // In lower case, or as the fixed model says the word is written inside a
    // sentence (German nouns); CaseLike gives them the typed case.
    std::vector<std::string> Predict(std::string_view past, size_t count);
    // Adds the words and word sequences of a spoken text to the learnt model,
    // and how its words were written inside its sentences (names and nouns
    // keep their capital when they are offered).
    void Learn(std::string_view text);

    const ModelFiles &Files() const { return m_files; }

private:
    class CCallback;
    CWordPredictor(ModelFiles files);

    std::string Written(const std::string &word);

    ModelFiles m_files;
    void LearnCase(std::string_view text);

    // How words are written: the fixed model's table, and the user's own
    // (in the learnt model), which wins.
    sqlite3 *m_caseDb = nullptr;
    sqlite3_stmt *m_caseQuery = nullptr;
    sqlite3 *m_learntCaseDb = nullptr;
    sqlite3_stmt *m_learntCaseQuery = nullptr;
    sqlite3_stmt *m_learntCaseSet = nullptr;
    sqlite3_stmt *m_learntCaseClear = nullptr;
    std::unique_ptr<CCallback> m_callback;
    std::unique_ptr<Presage> m_presage;
};

} // namespace prediction
