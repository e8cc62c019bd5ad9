// Word prediction on a temporary device: what a typed text asks for and what a
// chosen word inserts, the learnt model's damage path (set aside with the date,
// named in the log, a fresh one started), learning and forgetting, and the
// service answering only the latest request.
#include "Files.h"
#include "PredictionService.h"
#include "PredictionStore.h"
#include "PredictionText.h"
#include "TempDevice.h"
#include "WordPredictor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

using prediction::CPredictionService;

bool Has(const std::vector<std::string> &words, const std::string &word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(PredictionText, UnfinishedWordCaseAndCompletion)
{
    struct Case
    {
        const char *past, *word, *shown, *inserted;
    } cases[] = {
        { "", "hallo", "Hallo", "Hallo " }, // a sentence starts: capital
        { "ich ", "bin", "bin", "bin " }, // next word before a letter
        { "Ich b", "bin", "bin", "in " }, // the typed letters stay
        { "ich B", "bin", "Bin", "in " }, // a typed capital is kept
        { "GR", "groß", "GROß", "Oß " }, // all capitals typed
        { "Das ist gut. ", "wie", "Wie", "Wie " }, // after a sentence end
        { "Das ist gut.\n", "wie", "Wie", "Wie " }, { "Ä", "ärger", "Ärger", "rger " }, // letters beyond ASCII
        { "E-Ma", "mail", "Mail", "il " }, // a hyphen ends a word
        { "ich Ha", "bin", "Bin", "" }, // not a completion of what was typed
    };
    for (const Case &c : cases) {
        const std::string shown = prediction::CaseLike(c.word, c.past);
        EXPECT_EQ(shown, c.shown) << c.past;
        EXPECT_EQ(prediction::Completion(c.past, shown), c.inserted) << c.past;
    }
    EXPECT_EQ(prediction::UnfinishedWord("zwei Wört"), "Wört");
    EXPECT_EQ(prediction::UnfinishedWord("zwei, "), "");
    EXPECT_EQ(prediction::ModelLanguage(1), "de");
    EXPECT_EQ(prediction::ModelLanguage(5), "it");
    EXPECT_EQ(prediction::ModelLanguage(0), "");
    EXPECT_EQ(prediction::ModelLanguage(6), "");
}

class PredictionStoreTest : public testing::Test
{
protected:
    std::filesystem::path Learnt(const char *lang) const
    {
        return m_device.Host("/Korvex-GMBH/Quillon/Prediction/learnt_" + std::string(lang) + ".db");
    }

    // The service for German, with its answers collected.
    std::unique_ptr<CPredictionService> Start(const char *lang = "de")
    {
        // Each service numbers its requests from 1.
        m_answers.clear();
        auto service = std::make_unique<CPredictionService>([this](const CPredictionService::Answer &a) {
            std::lock_guard lock(m_mutex);
            m_answers.push_back(a);
        });
        service->SetLanguage(lang);
        return service;
    }

    std::vector<std::string> Ask(CPredictionService &service, const std::string &past)
    {
        const uint64_t ticket = service.Predict(past, 5);
        service.WaitIdle();
        std::lock_guard lock(m_mutex);
        for (const CPredictionService::Answer &a : m_answers)
            if (a.ticket == ticket)
                return a.words;
        ADD_FAILURE() << "no answer for " << past;
        return {};
    }

    CTempDevice m_device;
    std::mutex m_mutex;
    std::vector<CPredictionService::Answer> m_answers;
};

TEST_F(PredictionStoreTest, DamagedLearntModelIsSetAsideWithTheDateAndAFreshOneLearns)
{
    ASSERT_TRUE(prediction::BaseModel("de")) << "the German model is built with the suite";
    // Not a database; a database whose page is overwritten; a database of another program.
    const std::string notDatabase = "this is not a database at all, it is some text that was written here";
    m_device.WriteHostFile("/Korvex-GMBH/Quillon/Prediction/learnt_de.db", notDatabase);
    EXPECT_EQ(prediction::CheckLearntModel(prediction::LearntModel("de")), prediction::StoreState::Damaged);
    {
        auto service = Start();
        service->Learn("Der Quellkohl schmeckt gut.");
        EXPECT_TRUE(Has(Ask(*service, "ich esse quellk"), "Quellkohl"));
    }
    const std::string date = prediction::Today();
    const std::string aside = "/Korvex-GMBH/Quillon/Prediction/learnt_de.db.damaged-" + date;
    EXPECT_EQ(m_device.ReadHostFile(aside), notDatabase) << "the damaged file is kept, renamed";
    EXPECT_EQ(prediction::CheckLearntModel(prediction::LearntModel("de")), prediction::StoreState::Sound);
    const std::string log = m_device.ReadHostFile("/today.log");
    EXPECT_NE(log.find("learnt_de.db.damaged-" + date), std::string::npos) << log;

    // Damaged again the same day: a second name, the first one kept.
    std::string bytes = m_device.ReadHostFile("/Korvex-GMBH/Quillon/Prediction/learnt_de.db");
    ASSERT_GT(bytes.size(), 4096u);
    std::fill(bytes.begin() + 100, bytes.end(), '\x5a');
    m_device.WriteHostFile("/Korvex-GMBH/Quillon/Prediction/learnt_de.db", bytes);
    EXPECT_EQ(prediction::CheckLearntModel(prediction::LearntModel("de")), prediction::StoreState::Damaged);
    {
        auto service = Start();
        EXPECT_FALSE(Has(Ask(*service, "ich esse quellk"), "Quellkohl")) << "the fresh model knows nothing yet";
    }
    EXPECT_EQ(m_device.ReadHostFile(aside), notDatabase);
    EXPECT_EQ(m_device.ReadHostFile(aside + "-2").size(), bytes.size());
}

TEST_F(PredictionStoreTest, LearntWordsStayForgettingEmptiesEveryLanguage)
{
    m_device.WriteHostFile("/My Documents/99_Narrel/Wir_gehen_2027.TXT", "Wir gehen zum Zwetschgenfest.");
    {
        auto service = Start();
        // A fresh model has learnt the stored texts.
        EXPECT_TRUE(Has(Ask(*service, "wir gehen zum zwetsch"), "Zwetschgenfest"));
        service->Learn("Meine Katze heißt Mohrle.");
        EXPECT_TRUE(Has(Ask(*service, "meine katze heißt "), "Mohrle")) << "the next word, as it was written";
    }
    {
        auto service = Start();
        EXPECT_TRUE(Has(Ask(*service, "heißt mo"), "Mohrle")) << "learnt words are kept in the device";
        service->SetLanguage("en");
        service->Learn("My cat is called Mohrle.");
        service->Forget();
        EXPECT_FALSE(Has(Ask(*service, "called mo"), "Mohrle"));
        service->SetLanguage("de");
        EXPECT_FALSE(Has(Ask(*service, "heißt mo"), "Mohrle"));
        EXPECT_FALSE(Has(Ask(*service, "heißt mo"), "mohrle"));
    }
    {
        // Forgotten stays forgotten: the stored texts are not learnt again.
        auto service = Start();
        EXPECT_FALSE(Has(Ask(*service, "wir gehen zum zwetsch"), "Zwetschgenfest"));
    }
}

TEST_F(PredictionStoreTest, GermanNounsAreOfferedWithTheirCapital)
{
    auto service = Start();
    const std::vector<std::string> words = Ask(*service, "öffnen sie eine dat");
    EXPECT_TRUE(Has(words, "Datei")) << (words.empty() ? "" : words[0]);
    EXPECT_FALSE(Has(words, "datei"));
    EXPECT_EQ(prediction::CaseLike("Datei", "eine dat"), "Datei");
    EXPECT_EQ(prediction::Completion("eine dat", "Datei"), "ei ");
}

TEST_F(PredictionStoreTest, NoModelNoWordsAndOnlyTheLatestRequestIsAnswered)
{
    auto service = Start("xx");
    EXPECT_TRUE(Ask(*service, "hallo ").empty());
    service->SetLanguage("de");
    // Requests made faster than they are answered: the last one is answered.
    uint64_t last = 0;
    for (const char *past : { "d", "da", "das", "das i", "das is" })
        last = service->Predict(past, 5);
    service->WaitIdle();
    std::lock_guard lock(m_mutex);
    ASSERT_FALSE(m_answers.empty());
    EXPECT_EQ(m_answers.back().ticket, last);
    EXPECT_EQ(m_answers.back().past, "das is");
    EXPECT_LE(m_answers.size(), 5u);
}

} // namespace
