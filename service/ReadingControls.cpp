// Steering the reading (see ReadingControls.h).
#include "ReadingControls.h"

#include "CodePage.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcReadingControls, "narrel.service.controls")

namespace {

uint32_t EngineCommand(ReadingCommand command)
{
    switch (command) {
    case ReadingCommand::Previous:
        return TTS_CONTROL_PREVIOUS;
    case ReadingCommand::Next:
        return TTS_CONTROL_NEXT;
    case ReadingCommand::PreviousParagraph:
        return TTS_CONTROL_PREVIOUS_PARAGRAPH;
    case ReadingCommand::NextParagraph:
        return TTS_CONTROL_NEXT_PARAGRAPH;
    case ReadingCommand::Pause:
        return TTS_CONTROL_PAUSE;
    case ReadingCommand::Resume:
        return TTS_CONTROL_RESUME;
    case ReadingCommand::Toggle:
        return TTS_CONTROL_TOGGLE;
    case ReadingCommand::Restart:
        return TTS_CONTROL_RESTART;
    default:
        return 0;
    }
}

} // namespace

std::string WhereText(const ReadingProgressView &view, bool english)
{
    const std::string sentence = std::to_string(std::max(view.sentence, 1));
    const std::string sentences = std::to_string(view.sentences);
    const std::string paragraph = std::to_string(std::max(view.paragraph, 1));
    if (english)
        return "sentence " + sentence + " of " + sentences + ", paragraph " + paragraph;
    return "Satz " + sentence + " von " + sentences + ", Absatz " + paragraph;
}

void SpeakUrgently(const std::vector<std::string> &voices, const std::string &text)
{
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    bool started = false;
    if (TTS_InitAPI(&api) == 0)
        for (const std::string &voice : voices) {
            if (voice.empty())
                continue;
            if (TTS_StartupEngine(api, voice.c_str(), &engine) == 0) {
                started = true;
                break;
            }
            qCDebug(lcReadingControls) << "voice" << voice.c_str() << "cannot start; the next one is tried";
        }
    if (!started || TTS_NewFileChannel(api, &engine, "", 0, &channel) != 0) {
        qCWarning(lcReadingControls) << "the answer cannot be spoken:" << text.c_str();
        TTS_ShutdownEngine(api);
        return;
    }
    TTS_SetUrgent(api, channel, 1);
    TTS_SynthesizeString(api, channel, platform::Utf8ToAnsi(text).c_str());
    TTS_CloseChannel(api, &channel);
    TTS_ShutdownEngine(api);
}

CReadingControls::CReadingControls(Speak speak, StoreSpeed store, DialogVoice dialogVoice)
    : m_speak(std::move(speak))
    , m_store(std::move(store))
    , m_dialogVoice(std::move(dialogVoice))
    , m_speaker([this] { SpeakerLoop(); })
{ }

CReadingControls::~CReadingControls()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }
    m_speaker.join();
}

void CReadingControls::Begin(TTS_API api, TTS_CHANNEL channel, std::string voice, uint32_t speed, bool english,
    bool paused, std::function<void(bool)> pausedChanged)
{
    {
        std::lock_guard lock(m_mutex);
        m_pausedChanged = std::move(pausedChanged);
        m_api = api;
        m_channel = channel;
        m_voice = std::move(voice);
        m_english = english;
        m_jumped = false;
        m_moveTarget = 0;
        m_state = ReadingState {};
        m_state.reading = true;
        m_state.speed = std::clamp(speed, MinSpeed, MaxSpeed);
        m_state.paused = paused;
        if (paused)
            TTS_Control(api, channel, TTS_CONTROL_PAUSE);
    }
    Changed();
}

void CReadingControls::Progress(const ReadingProgressView &view)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_state.reading)
            return;
        m_state.progress = view;
        // Reached; a move on is over also past its sentence (where the
        // engine's sentences and the ones counted here differ).
        if (m_moveTarget != 0 && (view.sentence == m_moveTarget || (!m_moveBack && view.sentence > m_moveTarget)))
            m_moveTarget = 0;
    }
    Changed();
}

bool CReadingControls::TakeJumped()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_jumped, false) || m_moveTarget != 0;
}

void CReadingControls::End()
{
    {
        std::lock_guard lock(m_mutex);
        m_state.reading = false;
        m_state.paused = false;
        m_channel = 0;
        m_moveTarget = 0;
        m_pausedChanged = nullptr;
    }
    Changed();
}

bool CReadingControls::Command(ReadingCommand command)
{
    std::function<void(bool)> pausedChanged;
    bool paused = false;
    {
        std::lock_guard lock(m_mutex);
        const bool wasPaused = m_state.paused;
        if (!m_state.reading)
            return false;
        switch (command) {
        case ReadingCommand::Faster:
        case ReadingCommand::Slower: {
            const uint32_t speed = command == ReadingCommand::Faster ? m_state.speed + SpeedStep
                                                                     : std::max(m_state.speed, SpeedStep) - SpeedStep;
            m_state.speed = std::clamp(speed, MinSpeed, MaxSpeed);
            TTS_SetSpeed(m_api, m_channel, m_state.speed);
            break;
        }
        case ReadingCommand::Where: {
            // The dialog language's words in its own voice; the document's
            // voice where that one is missing.
            std::vector<std::string> voices;
            if (m_dialogVoice)
                voices.push_back(m_dialogVoice(m_english));
            voices.push_back(m_voice);
            m_toSpeak.push_back({ std::move(voices), WhereText(m_state.progress, m_english) });
            m_wake.notify_all();
            return true;
        }
        case ReadingCommand::KeepSpeed:
            if (m_store)
                m_store(m_state.speed);
            return true;
        default:
            if (TTS_Control(m_api, m_channel, EngineCommand(command)) != 0)
                return false;
            int32_t enginePaused = 0;
            if (TTS_IsPaused(m_api, m_channel, &enginePaused) == 0)
                m_state.paused = enginePaused != 0;
            if (command != ReadingCommand::Pause && command != ReadingCommand::Resume
                && command != ReadingCommand::Toggle) {
                m_jumped = true;
                m_moveTarget = 0; // a move under way now ends elsewhere
            }
            break;
        }
        if (m_state.paused != wasPaused) {
            pausedChanged = m_pausedChanged;
            paused = m_state.paused;
        }
    }
    if (pausedChanged)
        pausedChanged(paused);
    Changed();
    return true;
}

int CReadingControls::MoveTo(int sentence)
{
    int target = 0;
    {
        std::lock_guard lock(m_mutex);
        target = MoveToLocked(sentence);
    }
    if (target > 0)
        Changed();
    return target;
}

int CReadingControls::MoveBy(int sentences)
{
    int target = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_state.reading)
            return 0;
        const int from = m_moveTarget > 0 ? m_moveTarget : std::max(m_state.progress.sentence, 1);
        target = MoveToLocked(from + sentences);
    }
    if (target > 0)
        Changed();
    return target;
}

int CReadingControls::MoveToLocked(int sentence)
{
    if (!m_state.reading || m_state.progress.sentences <= 0)
        return 0;
    const int target = std::clamp(sentence, 1, m_state.progress.sentences);
    const int from = m_moveTarget > 0 ? m_moveTarget : std::max(m_state.progress.sentence, 1);
    // On: as many "next" as sentences lie between. Back: "previous" depends on
    // how much of the sentence was heard, so from the top and on again.
    std::vector<uint32_t> jumps;
    if (target > from) {
        jumps.assign(static_cast<size_t>(target - from), TTS_CONTROL_NEXT);
    } else {
        jumps.push_back(TTS_CONTROL_RESTART);
        jumps.insert(jumps.end(), static_cast<size_t>(target - 1), TTS_CONTROL_NEXT);
    }
    // Several jumps are made while paused, so no sentence on the way is heard.
    const bool hold = jumps.size() > 1 && !m_state.paused;
    if (hold && TTS_Control(m_api, m_channel, TTS_CONTROL_PAUSE) != 0)
        return 0;
    bool ok = true;
    for (uint32_t jump : jumps)
        if (TTS_Control(m_api, m_channel, jump) != 0) {
            ok = false;
            break;
        }
    if (hold)
        TTS_Control(m_api, m_channel, TTS_CONTROL_RESUME);
    if (!ok)
        return 0;
    m_jumped = true;
    m_moveTarget = target;
    m_moveBack = jumps.front() == TTS_CONTROL_RESTART;
    return target;
}

ReadingState CReadingControls::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void CReadingControls::SetListener(std::function<void(const ReadingState &)> listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

void CReadingControls::Changed()
{
    std::function<void(const ReadingState &)> listener;
    ReadingState state;
    {
        std::lock_guard lock(m_mutex);
        listener = m_listener;
        state = m_state;
    }
    if (listener)
        listener(state);
}

void CReadingControls::SpeakerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_toSpeak.empty(); });
        if (m_stopping)
            return;
        auto [voices, text] = m_toSpeak.front();
        m_toSpeak.pop_front();
        lock.unlock();
        if (m_speak)
            m_speak(voices, text);
        lock.lock();
    }
}
