// The predictor on presage: its configuration is written for each predictor
// (presage reads it from a file), so nothing of the user's own presage setup
// (~/.presage.xml) and no system-wide learnt model is used.
#include "WordPredictor.h"

#include <presage.h>
#include <sqlite3.h>

#include <QLoggingCategory>
#include <QString>
#include <QTemporaryFile>

#include <exception>
#include <optional>

Q_LOGGING_CATEGORY(lcPrediction, "narrel.prediction", QtInfoMsg)

namespace prediction {

namespace {

// n-gram weights of the fixed and the learnt model (unigram, bigram, trigram).
constexpr const char *kDeltas = "0.01 0.1 0.89";
// How many of the text's last words the recency predictor remembers.
constexpr int kRecencyCutoff = 60;

std::string XmlEscaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Configuration(const ModelFiles &files, CWordPredictor::Options options)
{
    const std::string base = XmlEscaped(files.base.string());
    const std::string learnt = XmlEscaped(files.learnt.string());
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Presage>
  <PredictorRegistry><LOGGER>ERROR</LOGGER>
    <PREDICTORS>BaseNgram LearntNgram)"
        + std::string(options.recency ? " Recency" : "") + R"(</PREDICTORS></PredictorRegistry>
  <ContextTracker><LOGGER>ERROR</LOGGER><SLIDING_WINDOW_SIZE>80</SLIDING_WINDOW_SIZE>
    <LOWERCASE_MODE>yes</LOWERCASE_MODE><ONLINE_LEARNING>no</ONLINE_LEARNING></ContextTracker>
  <Selector><LOGGER>ERROR</LOGGER><SUGGESTIONS>6</SUGGESTIONS><REPEAT_SUGGESTIONS>yes</REPEAT_SUGGESTIONS>
    <GREEDY_SUGGESTION_THRESHOLD>0</GREEDY_SUGGESTION_THRESHOLD></Selector>
  <PredictorActivator><LOGGER>ERROR</LOGGER><PREDICT_TIME>1000</PREDICT_TIME>
    <MAX_PARTIAL_PREDICTION_SIZE>60</MAX_PARTIAL_PREDICTION_SIZE><COMBINATION_POLICY>Meritocracy</COMBINATION_POLICY></PredictorActivator>
  <ProfileManager><LOGGER>ERROR</LOGGER><AUTOPERSIST>false</AUTOPERSIST></ProfileManager>
  <Predictors>
    <BaseNgram><PREDICTOR>SmoothedNgramPredictor</PREDICTOR><LOGGER>ERROR</LOGGER>
      <DBFILENAME>)"
        + base + R"(</DBFILENAME><DELTAS>)" + kDeltas + R"(</DELTAS><LEARN>false</LEARN>
      <DatabaseConnector><LOGGER>ERROR</LOGGER></DatabaseConnector></BaseNgram>
    <LearntNgram><PREDICTOR>SmoothedNgramPredictor</PREDICTOR><LOGGER>ERROR</LOGGER>
      <DBFILENAME>)"
        + learnt + R"(</DBFILENAME><DELTAS>)" + kDeltas + R"(</DELTAS><LEARN>true</LEARN>
      <DatabaseConnector><LOGGER>ERROR</LOGGER></DatabaseConnector></LearntNgram>
    <Recency><PREDICTOR>RecencyPredictor</PREDICTOR><LOGGER>ERROR</LOGGER>
      <LAMBDA>1</LAMBDA><N_0>1</N_0><CUTOFF_THRESHOLD>)"
        + std::to_string(kRecencyCutoff) + R"(</CUTOFF_THRESHOLD></Recency>
  </Predictors>
</Presage>
)";
}

// The text as the models keep words: lower case (presage lowers ASCII letters
// only), and every character that is neither a letter nor a digit a blank.
// Presage's own tokens would keep marks such as "-" in a word, and a word
// with one makes its n-gram predictor fail an assertion.
std::string ModelText(std::string_view text)
{
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
    for (QChar &c : out)
        if (!c.isLetterOrNumber() && !c.isMark())
            c = QLatin1Char(' ');
    return out.toStdString();
}

} // namespace

class CWordPredictor::CCallback : public PresageCallback
{
public:
    std::string get_past_stream() const override { return m_past; }
    std::string get_future_stream() const override { return std::string(); }
    std::string m_past;
};

CWordPredictor::CWordPredictor(ModelFiles files)
    : m_files(std::move(files))
    , m_callback(std::make_unique<CCallback>())
{ }

CWordPredictor::~CWordPredictor()
{
    for (sqlite3_stmt *stmt : { m_caseQuery, m_learntCaseQuery, m_learntCaseSet, m_learntCaseClear })
        sqlite3_finalize(stmt);
    sqlite3_close(m_caseDb);
    sqlite3_close(m_learntCaseDb);
}

std::unique_ptr<CWordPredictor> CWordPredictor::Open(const ModelFiles &files, std::string *why)
{
    return Open(files, Options(), why);
}

std::unique_ptr<CWordPredictor> CWordPredictor::Open(const ModelFiles &files, Options options, std::string *why)
{
    std::unique_ptr<CWordPredictor> predictor(new CWordPredictor(files));
    QTemporaryFile config;
    if (!config.open()) {
        if (why)
            *why = "no temporary file for the predictor's configuration";
        return nullptr;
    }
    const std::string text = Configuration(files, options);
    config.write(text.data(), static_cast<qint64>(text.size()));
    config.flush();
    // The way words are written, where the model has it (the models built
    // with the suite do; presage's own do not).
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(files.base.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        predictor->m_caseDb = db;
        sqlite3_prepare_v2(db, "SELECT shown FROM _case WHERE word = ?", -1, &predictor->m_caseQuery, nullptr);
    } else {
        sqlite3_close(db);
    }
    db = nullptr;
    if (sqlite3_open_v2(files.learnt.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr)
        == SQLITE_OK) {
        predictor->m_learntCaseDb = db;
        sqlite3_busy_timeout(db, 2000);
        sqlite3_exec(
            db, "CREATE TABLE IF NOT EXISTS _case (word TEXT PRIMARY KEY, shown TEXT)", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "SELECT shown FROM _case WHERE word = ?", -1, &predictor->m_learntCaseQuery, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO _case VALUES (?, ?)", -1, &predictor->m_learntCaseSet, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM _case WHERE word = ?", -1, &predictor->m_learntCaseClear, nullptr);
    } else {
        sqlite3_close(db);
    }
    try {
        predictor->m_presage = std::make_unique<Presage>(predictor->m_callback.get(), config.fileName().toStdString());
        // Opens both models now, so a model that cannot be read fails here.
        predictor->Predict("", 1);
    } catch (const std::exception &e) {
        if (why)
            *why = e.what();
        return nullptr;
    } catch (...) {
        if (why)
            *why = "the models cannot be opened";
        return nullptr;
    }
    return predictor;
}

std::vector<std::string> CWordPredictor::Predict(std::string_view past, size_t count)
{
    m_callback->m_past = ModelText(past);
    std::vector<std::string> words;
    try {
        for (std::string &word : m_presage->predict()) {
            if (words.size() >= count)
                break;
            words.push_back(Written(word));
        }
    } catch (const std::exception &e) {
        qCDebug(lcPrediction) << "no prediction:" << e.what();
    }
    return words;
}

namespace {

// The text of the first column of a one-word query's row, or nothing.
std::optional<std::string> Lookup(sqlite3_stmt *query, const std::string &word)
{
    if (!query)
        return std::nullopt;
    std::optional<std::string> shown;
    sqlite3_bind_text(query, 1, word.data(), static_cast<int>(word.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(query) == SQLITE_ROW)
        if (const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(query, 0)))
            shown = text;
    sqlite3_reset(query);
    sqlite3_clear_bindings(query);
    return shown;
}

} // namespace

std::string CWordPredictor::Written(const std::string &word)
{
    if (std::optional<std::string> own = Lookup(m_learntCaseQuery, word))
        return *own;
    return Lookup(m_caseQuery, word).value_or(word);
}

void CWordPredictor::LearnCase(std::string_view text)
{
    if (!m_learntCaseSet || !m_learntCaseClear)
        return;
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    bool sentenceStart = true;
    sqlite3_exec(m_learntCaseDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (qsizetype i = 0; i < all.size();) {
        if (!all[i].isLetterOrNumber()) {
            if (all[i] == u'.' || all[i] == u'!' || all[i] == u'?' || all[i] == u'\n')
                sentenceStart = true;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < all.size() && (all[end].isLetterOrNumber() || all[end].isMark()))
            ++end;
        const QString word = all.mid(i, end - i);
        const std::string lower = word.toLower().toStdString();
        // The first word of a sentence says nothing about how the word is written.
        if (!sentenceStart) {
            sqlite3_stmt *stmt = word.toLower() == word ? m_learntCaseClear : m_learntCaseSet;
            sqlite3_bind_text(stmt, 1, lower.data(), static_cast<int>(lower.size()), SQLITE_TRANSIENT);
            const std::string shown = word.toStdString();
            if (stmt == m_learntCaseSet)
                sqlite3_bind_text(stmt, 2, shown.data(), static_cast<int>(shown.size()), SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
        sentenceStart = false;
        i = end;
    }
    sqlite3_exec(m_learntCaseDb, "COMMIT", nullptr, nullptr, nullptr);
}

void CWordPredictor::Learn(std::string_view text)
{
    try {
        m_presage->learn(ModelText(text));
        LearnCase(text);
    } catch (const std::exception &e) {
        qCDebug(lcPrediction) << "not learnt:" << e.what();
    }
}

} // namespace prediction
