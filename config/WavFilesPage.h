// CWavFilesPage: the "WAV-Files" page (template 139). Lists the finished WAV
// files of the document folder "<data root>NarrelData\" (names upper case,
// without ".WAV"; files still being written, "$~$...", are hidden), refreshes
// the list on "Update list" (1031) and plays the chosen file with the device's
// media player on "Play" (1017), without waiting for it.
//
// The listing rules are free functions, so they are tested without widgets.
// GUI thread only.
#pragma once

#include "ConfigPage.h"
#include "Files.h"
#include "LanguageTexts.h"
#include "SettingsRecordFwd.h"

#include <optional>
#include <vector>

class QListWidget;
class QPushButton;

namespace config {

// The device's media player, started with one argument: the quoted full path of a WAV file.
inline constexpr char16_t kMediaPlayer[] = u"\\WINDOWS\\wmplayer.exe";

// The list entry of a file found with "*.WAV" ("first.wav" -> "FIRST"), or
// nothing for a directory or an unfinished file ("$~$..." in any case).
std::optional<platform::WString> WavEntryOf(const platform::FindEntry &file);
// The entries of a folder listing, in list order.
std::vector<platform::WString> WavEntries(const std::vector<platform::FindEntry> &files);
// The same for the folder on the device; empty when it is missing.
std::vector<platform::WString> ListWavFiles(platform::WStringView documentFolder);
// The player's argument for an entry: "\"<documentFolder><entry>.WAV\"".
platform::WString PlayerArgument(platform::WStringView documentFolder, platform::WStringView entry);

} // namespace config

class CWavFilesPage : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 139;
    enum : int { IDC_PLAY = 1017, IDC_UPDATE = 1031, IDC_LIST = 1029 };

    CWavFilesPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent);

protected:
    bool OnInitDialog() override;

private:
    void FillList();
    void OnPlay();

    QPushButton *m_play = nullptr;
    QPushButton *m_update = nullptr;
    QListWidget *m_list = nullptr;
    CLanguageTexts &m_texts;
    SettingsRecord &m_record;
};
