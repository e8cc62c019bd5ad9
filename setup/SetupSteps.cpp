// The work of the setup hooks.
#include "SetupSteps.h"

#include "Broadcast.h"
#include "Files.h"
#include "Process.h"
#include "SettingsStore.h"

#include <QLoggingCategory>

#include <algorithm>
#include <vector>

Q_LOGGING_CATEGORY(lcSetup, "narrel.setup", QtWarningMsg)

namespace setup {

namespace {

platform::WString Join(platform::WStringView folder, platform::WStringView name)
{
    platform::WString path(folder);
    path += u'\\';
    path += name;
    return path;
}

QString Q(platform::WStringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Copies a file over an existing one and deletes the source; a source whose copy fails stays.
void MoveReplacing(const platform::WString &from, const platform::WString &to)
{
    if (!platform::CopyFile(from, to, false)) {
        qCDebug(lcSetup) << "cannot copy" << Q(from) << "to" << Q(to);
        return;
    }
    if (!platform::DeleteFile(from))
        qCDebug(lcSetup) << "cannot delete" << Q(from);
}

} // namespace

void StopSuitePrograms()
{
    for (std::u16string_view name : kProgramNames) {
        // The snapshot holds only processes whose executable lies under this device root.
        for (const platform::ProcessEntry &entry : platform::ProcessSnapshot()) {
            if (!platform::SameExecutable(entry.exeName, name))
                continue;
            if (!platform::TerminateProcess(entry.pid))
                qCDebug(lcSetup) << "cannot terminate" << Q(entry.devicePath) << entry.pid;
        }
    }
}

bool FitsDataRoot(platform::WStringView installFolder)
{
    // The folder, the backslash and the terminator.
    return installFolder.size() + 2 <= static_cast<size_t>(settings::DataRootLength);
}

void WriteSettings(platform::WStringView installFolder)
{
    SettingsRecord record {};
    if (LoadSettings(record) != 0) {
        // First installation, or a value is missing; FontSize stays as the record has it.
        record.ValUsedLang = settings::DefaultValUsedLang;
        record.ValWaitStart = settings::DefaultValWaitStart;
        record.ValSpeak = settings::DefaultValSpeak;
        if (SaveSettings(record) != 0)
            qCDebug(lcSetup) << "cannot write the default settings";
    }

    if (FitsDataRoot(installFolder)) {
        std::fill(std::begin(record.StrLangPath), std::end(record.StrLangPath), u'\0');
        std::copy(installFolder.begin(), installFolder.end(), record.StrLangPath);
        record.StrLangPath[installFolder.size()] = u'\\';
        if (SaveDataRoot(record) != 0)
            qCDebug(lcSetup) << "cannot write the data root";
    } else {
        // A cut path would name another folder; the installer reports the missing data root.
        qCDebug(lcSetup) << "install folder too long for the data root:" << Q(installFolder);
    }

    record.ValAlive = 0;
    if (SaveAlive(record) != 0)
        qCDebug(lcSetup) << "cannot write the heartbeat";
}

void CreateFolders(platform::WStringView installFolder)
{
    for (std::u16string_view name : kFolders) {
        // A folder that exists already is passed over, as is one that cannot be created.
        platform::CreateDirectory(Join(installFolder, name));
    }
}

void PlaceVoiceFiles(platform::WStringView installFolder)
{
    std::vector<platform::FindEntry> entries;
    if (!platform::FindFiles(Join(installFolder, u"*.vdf"), entries))
        return;
    for (const platform::FindEntry &entry : entries) {
        if (entry.directory || entry.name.size() <= 4)
            continue;
        const platform::WString voiceFolder = entry.name.substr(0, entry.name.size() - 4);
        MoveReplacing(Join(installFolder, entry.name), Join(Join(installFolder, voiceFolder), u"voice.vdf"));
    }
}

void MoveFilesHome(platform::WStringView installFolder)
{
    if (installFolder.size() >= kHomeParent.size()
        && platform::EqualsFolded(installFolder.substr(0, kHomeParent.size()), kHomeParent))
        return;
    platform::CreateDirectory(kHomeParent);
    platform::CreateDirectory(kHomeFolder);
    std::vector<platform::FindEntry> entries;
    if (!platform::FindFiles(Join(installFolder, u"*.*"), entries))
        return;
    for (const platform::FindEntry &entry : entries) {
        if (entry.directory)
            continue;
        MoveReplacing(Join(installFolder, entry.name), Join(kHomeFolder, entry.name));
    }
}

void PlaceSampleConfig(platform::WStringView installFolder)
{
    const platform::WString config = Join(kHomeFolder, kConfigFileName);
    if (platform::FileExists(config))
        return;
    // The sample moved home with the other files, or stayed in an install folder under the home folder's parent.
    for (const platform::WString &sample :
        { Join(kHomeFolder, kSampleConfigFileName), Join(installFolder, kSampleConfigFileName) }) {
        if (platform::FileExists(sample)) {
            if (!platform::CopyFile(sample, config, true))
                qCDebug(lcSetup) << "cannot place the sample options file" << Q(config);
            return;
        }
    }
}

void ReloadToday()
{
    platform::BroadcastMessage message;
    message.message = kWmWinIniChange;
    message.wParam = kTodayReload;
    message.lParam = 0;
    platform::Broadcast(message);
}

} // namespace setup
