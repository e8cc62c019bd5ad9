// The work of the setup hooks.
#include "SetupSteps.h"

#include "Broadcast.h"
#include "Files.h"
#include "Process.h"
#include "SettingsStore.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cctype>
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

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view TrimmedView(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string WithPhraseProgramPath(std::string_view ini)
{
    constexpr std::string_view section = "ExePath_PPC";
    constexpr std::string_view key = "ExePath_PPC_Redewendungen";
    const std::string newline = ini.find("\r\n") != std::string_view::npos || ini.empty() ? "\r\n" : "\n";
    const std::string line = std::string(key) + "=" + std::string(kPhraseProgram);
    // Lines as they are, with their ends; the section's end is where the next one begins.
    bool inSection = false;
    size_t sectionEnd = std::string_view::npos;
    size_t start = 0;
    while (start < ini.size()) {
        size_t end = ini.find('\n', start);
        end = end == std::string_view::npos ? ini.size() : end + 1;
        const std::string_view text
            = TrimmedView(ini.substr(start, end - start).substr(0, ini.substr(start, end - start).find('\n')));
        if (!text.empty() && text.front() == '[') {
            if (inSection)
                break;
            const size_t close = text.find(']');
            inSection
                = close != std::string_view::npos && EqualsNoCase(TrimmedView(text.substr(1, close - 1)), section);
            if (inSection)
                sectionEnd = end;
        } else if (inSection && !text.empty() && text.front() != ';' && text.front() != '#') {
            const size_t equals = text.find('=');
            if (equals != std::string_view::npos && EqualsNoCase(TrimmedView(text.substr(0, equals)), key)) {
                const std::string_view value = TrimmedView(text.substr(equals + 1));
                if (!value.empty() && !EqualsNoCase(value, kPhraseDefault))
                    return std::string(ini);
                // The line is replaced, keeping its line end.
                const std::string_view ending = ini.substr(start, end - start).back() == '\n'
                    ? (ini.substr(start, end - start).size() > 1 && ini[end - 2] == '\r' ? "\r\n" : "\n")
                    : "";
                return std::string(ini.substr(0, start)) + line + std::string(ending) + std::string(ini.substr(end));
            }
        }
        if (inSection)
            sectionEnd = end;
        start = end;
    }
    if (sectionEnd != std::string_view::npos) {
        std::string before(ini.substr(0, sectionEnd));
        if (!before.empty() && before.back() != '\n')
            before += newline;
        return before + line + newline + std::string(ini.substr(sectionEnd));
    }
    std::string out(ini);
    if (!out.empty() && out.back() != '\n')
        out += newline;
    if (!out.empty())
        out += newline;
    return out + "[" + std::string(section) + "]" + newline + line + newline;
}

void WritePhraseProgramPath()
{
    const platform::WString config = Join(kHomeFolder, kConfigFileName);
    std::string ini;
    if (platform::FileExists(config) && !platform::ReadWholeFile(config, ini)) {
        qCDebug(lcSetup) << "cannot read" << Q(config) << "; the phrase program's path is not written";
        return;
    }
    const std::string written = WithPhraseProgramPath(ini);
    if (written != ini && !platform::WriteWholeFile(config, written, platform::Durability::Synced))
        qCDebug(lcSetup) << "cannot write the phrase program's path into" << Q(config);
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
