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
    sqlite3_finalize(m_caseQuery);
    sqlite3_close(m_caseDb);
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

std::string CWordPredictor::Written(const std::string &word)
{
    if (!m_caseQuery)
        return word;
    std::string shown = word;
    sqlite3_bind_text(m_caseQuery, 1, word.data(), static_cast<int>(word.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(m_caseQuery) == SQLITE_ROW)
        if (const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_caseQuery, 0)))
            shown = text;
    sqlite3_reset(m_caseQuery);
    sqlite3_clear_bindings(m_caseQuery);
    return shown;
}

void CWordPredictor::Learn(std::string_view text)
{
    try {
        m_presage->learn(ModelText(text));
    } catch (const std::exception &e) {
        qCDebug(lcPrediction) << "not learnt:" << e.what();
    }
}

} // namespace prediction
