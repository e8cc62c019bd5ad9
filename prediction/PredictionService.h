// CPredictionService: word prediction on a thread of its own, so typing never
// waits for a model. The owner asks for words with Predict and hears the
// answer through the listener; a newer request replaces one not yet started,
// so only the words for the latest text are worked out. Learning, forgetting
// and a change of language run in the order they were asked for.
//
// Per language the service opens the fixed and the learnt model
// (PredictionStore.h); a damaged learnt model is set aside and a fresh one
// started. A fresh learnt model first learns the texts stored in
// "\My Documents\99_Narrel" (forgetting starts one that stays empty).
//
// Any thread may call; the listener runs on the service's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace prediction {

class CWordPredictor;

class CPredictionService
{
public:
    struct Answer
    {
        uint64_t ticket = 0; // of the request
        std::string past; // the text the words are for
        std::vector<std::string> words; // most likely first, lower case
    };
    using Listener = std::function<void(const Answer &)>;

    explicit CPredictionService(Listener listener);
    // Finishes the learning asked for, then ends the thread.
    ~CPredictionService();
    CPredictionService(const CPredictionService &) = delete;
    CPredictionService &operator=(const CPredictionService &) = delete;

    // The language of later requests ("de", "en", ...; empty: no prediction).
    void SetLanguage(std::string lang);
    // Asks for up to count words after past (UTF-8); returns the request's ticket.
    uint64_t Predict(std::string past, size_t count);
    // Learns a spoken text in the current language.
    void Learn(std::string text);
    // Forgets what was learnt in every language.
    void Forget();
    // Waits until every request made so far is done (tests and benchmarks).
    void WaitIdle();

private:
    struct Task
    {
        enum Kind { Language, Learn, Forget } kind;
        std::string text;
    };
    void Run();
    CWordPredictor *Current();
    void OpenLanguage(const std::string &lang, bool seed);
    void SeedFromStoredTexts(CWordPredictor &predictor);

    Listener m_listener;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<Task> m_tasks;
    std::optional<std::pair<uint64_t, std::pair<std::string, size_t>>> m_request;
    uint64_t m_nextTicket = 1;
    bool m_busy = false;
    bool m_stop = false;

    // Worker thread only.
    std::string m_lang;
    std::map<std::string, std::unique_ptr<CWordPredictor>> m_predictors;

    std::thread m_thread;
};

} // namespace prediction
