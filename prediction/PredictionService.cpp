// Word prediction on its own thread.
#include "PredictionService.h"

#include "CodePage.h"
#include "Device.h"
#include "Files.h"
#include "Log.h"
#include "PredictionStore.h"
#include "WordPredictor.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPrediction)

namespace prediction {

namespace {

constexpr char16_t kStoredTexts[] = u"\\My Documents\\99_Narrel";
// A stored text larger than this is not learnt from (it is not typed text).
constexpr uint64_t kMaxStoredText = 256 * 1024;
constexpr const char *kLanguages[] = { "de", "en", "fr", "es", "it" };

} // namespace

CPredictionService::CPredictionService(Listener listener)
    : m_listener(std::move(listener))
    , m_thread([this] { Run(); })
{ }

CPredictionService::~CPredictionService()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_request.reset();
    }
    m_wake.notify_all();
    m_thread.join();
}

void CPredictionService::SetLanguage(std::string lang)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back({ Task::Language, std::move(lang) });
    }
    m_wake.notify_all();
}

uint64_t CPredictionService::Predict(std::string past, size_t count)
{
    uint64_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        ticket = m_nextTicket++;
        m_request = { ticket, { std::move(past), count } };
    }
    m_wake.notify_all();
    return ticket;
}

void CPredictionService::Learn(std::string text)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back({ Task::Learn, std::move(text) });
    }
    m_wake.notify_all();
}

void CPredictionService::Forget()
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back({ Task::Forget, {} });
    }
    m_wake.notify_all();
}

void CPredictionService::WaitIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && !m_request && !m_busy; });
}

CWordPredictor *CPredictionService::Current()
{
    const auto it = m_predictors.find(m_lang);
    return it == m_predictors.end() ? nullptr : it->second.get();
}

void CPredictionService::OpenLanguage(const std::string &lang, bool seed)
{
    if (lang.empty() || m_predictors.count(lang))
        return;
    const std::optional<std::filesystem::path> base = BaseModel(lang);
    if (!base) {
        qCDebug(lcPrediction) << "no model for" << lang.c_str();
        m_predictors[lang] = nullptr;
        return;
    }
    const platform::WString learnt = LearntModel(lang);
    // The folder and, on a device the suite is not installed on, its parents.
    const platform::WString folder(ModelFolder);
    for (size_t slash = folder.find(u'\\', 1); slash != platform::WString::npos; slash = folder.find(u'\\', slash + 1))
        platform::CreateDirectory(folder.substr(0, slash));
    platform::CreateDirectory(folder);
    StoreState state = CheckLearntModel(learnt);
    if (state == StoreState::Damaged) {
        SetAside(learnt, Today());
        state = StoreState::Missing;
    }
    // Presage would make a missing one itself, but leaks a connection doing so.
    if (state == StoreState::Missing)
        CreateLearntModel(learnt);
    const std::optional<std::filesystem::path> host = platform::HostPath(learnt, platform::Resolve::ForCreate);
    std::string why;
    std::unique_ptr<CWordPredictor> predictor = host ? CWordPredictor::Open({ *base, *host }, &why) : nullptr;
    if (!predictor) {
        platform::LogEventOnce("prediction-open:" + lang,
            "word prediction: the " + lang + " model cannot be opened ("
                + (host ? why : std::string("no place for the learnt words")) + "); no suggestions");
        m_predictors[lang] = nullptr;
        return;
    }
    if (state == StoreState::Missing && seed)
        SeedFromStoredTexts(*predictor);
    m_predictors[lang] = std::move(predictor);
}

void CPredictionService::SeedFromStoredTexts(CWordPredictor &predictor)
{
    std::vector<platform::FindEntry> entries;
    if (!platform::FindFiles(platform::WString(kStoredTexts) + u"\\*.txt", entries))
        return;
    for (const platform::FindEntry &entry : entries) {
        if (!entry.regular || entry.size > kMaxStoredText)
            continue;
        std::string bytes;
        if (platform::ReadWholeFile(platform::WString(kStoredTexts) + u"\\" + entry.name, bytes))
            predictor.Learn(platform::AnsiToUtf8(bytes));
    }
}

void CPredictionService::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty() || m_request; });
        if (m_tasks.empty() && (m_stop || !m_request))
            break;
        m_busy = true;
        if (!m_tasks.empty()) {
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            switch (task.kind) {
            case Task::Language:
                m_lang = task.text;
                OpenLanguage(m_lang, true);
                break;
            case Task::Learn:
                if (CWordPredictor *predictor = Current())
                    predictor->Learn(task.text);
                break;
            case Task::Forget:
                // Every language starts an empty learnt model at once, so the
                // stored texts are not learnt again at the next start.
                m_predictors.clear();
                for (const char *lang : kLanguages) {
                    RemoveLearntModel(LearntModel(lang));
                    OpenLanguage(lang, false);
                }
                break;
            }
        } else {
            auto [ticket, request] = std::move(*m_request);
            m_request.reset();
            lock.unlock();
            Answer answer { ticket, std::move(request.first), {} };
            if (CWordPredictor *predictor = Current())
                answer.words = predictor->Predict(answer.past, request.second);
            m_listener(answer);
        }
        lock.lock();
        m_busy = false;
        if (m_tasks.empty() && !m_request)
            m_idle.notify_all();
    }
    m_busy = false;
    m_idle.notify_all();
}

} // namespace prediction
