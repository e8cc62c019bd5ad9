// The read-selection key (see SelectionKey.h).
#include "SelectionKey.h"

#include "JobQueue.h"
#include "ServiceState.h"
#include "SettingsStore.h"

#include "GlobalKey.h"
#include "Periods.h"
#include "Process.h"
#include "Registry.h"
#include "WideText.h"

#include <QLoggingCategory>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcSelectionKey, "narrel.service.selection")

namespace {

constexpr int ReadSelectionKeyRecheck = 5000; // ms between reads of ReadSelectionKey

} // namespace

std::string ReadSelectionKeySetting()
{
    using namespace platform;
    HKEY key = nullptr;
    if (RegOpenKeyEx(settings::ProductKey, &key) == 0) {
        char16_t text[128] = {};
        uint32_t type = 0, size = sizeof text - sizeof(char16_t);
        const long rc = RegQueryValueEx(key, ReadSelectionKeyName, &type, reinterpret_cast<uint8_t *>(text), &size);
        RegCloseKey(key);
        if (rc == 0 && type == REG_SZ)
            return ToUtf8(WStringView(text));
    }
    if (const char *fallback = std::getenv("NARREL_READ_SELECTION_KEY"))
        return fallback;
    return DefaultReadSelectionKey;
}

bool ReadingSelection(CServiceState &state)
{
    platform::WString name;
    return state.jobRunning && state.readingActive && state.queue && state.queue->JobFileName(name, true)
        && platform::EqualsFolded(name, SelectionDocumentName);
}

bool SelectionQueued(const CServiceState &state)
{
    if (!state.queue)
        return false;
    for (size_t i = 0; i < state.queue->JobCount(); ++i) {
        JobRecord job;
        if (state.queue->CopyCurrentJob(job, static_cast<int>(i))
            && platform::EqualsFolded(
                platform::WString(JobField(job.baseName)) + u'.' + platform::WString(JobField(job.extension)),
                SelectionDocumentName))
            return true;
    }
    return false;
}

void CSelectionKey::Press(const std::function<bool()> &readingSelection, const std::function<void()> &stop,
    const std::function<bool()> &start)
{
    if (readingSelection()) {
        stop();
        return;
    }
    if (!start())
        qCWarning(lcSelectionKey) << "narrel-read-selection cannot be started";
}

CSelectionKey::CSelectionKey(std::function<bool()> readingSelection, std::function<void()> stop)
    : m_key(std::make_unique<platform::ui::CGlobalKey>(
        [readingSelection = std::move(readingSelection), stop = std::move(stop)] {
            Press(readingSelection, stop, [] { return platform::CreateProcess(ReadSelectionProgram); });
        },
        ReadSelectionKeySetting, platform::Scaled(ReadSelectionKeyRecheck)))
{ }

CSelectionKey::~CSelectionKey() = default;
