// The WAV files page.
#include "WavFilesPage.h"

#include "DocumentListing.h"
#include "MessageHelpers.h"
#include "Process.h"
#include "SettingsStore.h"
#include "WavListing.h"

#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>

using platform::WString;

namespace {

// Fills a list with the finished recordings of the document folder and starts an external player
// on the selected one. A refresh searches the folder, filters the hits, cuts them to bare
// upper-case names, sorts them and turns them into list items. Playing goes the other way and
// rebuilds a quoted path from the item's text. Both derive the folder from the settings record at
// the time of the click, so they follow a changed data root.
Q_LOGGING_CATEGORY(lcWavPage, "narrel.config.wavfiles")

constexpr char16_t kPlayerFailedGerman[] = u"Das Abspielprogramm konnte nicht gestartet werden.";
constexpr char16_t kPlayerFailedEnglish[] = u"The program for playing could not be started.";
constexpr char16_t kCaption[] = u"Narrel";

WString ToWide(const QString &text)
{
    return WString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size()));
}

QString ToQString(const WString &text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CWavFilesPage::CWavFilesPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent)
    : CDialog(config::DialogPrefix(), kTemplateId, parent)
    , m_texts(texts)
    , m_record(record)
{ }

bool CWavFilesPage::OnInitDialog()
{
    m_play = Item<QPushButton>(IDC_PLAY);
    m_update = Item<QPushButton>(IDC_UPDATE);
    m_list = Item<QListWidget>(IDC_LIST);
    if (!m_play || !m_update || !m_list)
        return true;

    if (settings::speak::dialogLanguage.Get(m_record.ValSpeak) == 1) {
        SetItemText(IDC_PLAY, QStringLiteral("Play"));
        SetItemText(IDC_UPDATE, QStringLiteral("Update list"));
    }
    // The list has no label in the template; it is named for assistive technology.
    const bool english = settings::speak::dialogLanguage.Get(m_record.ValSpeak) == 1;
    SetItemName(IDC_LIST, english ? QStringLiteral("List of WAV files") : QStringLiteral("Liste der WAV-Dateien"));
    OnClicked(IDC_UPDATE, [this] { FillList(); });
    OnClicked(IDC_PLAY, [this] { OnPlay(); });
    FillList();
    return true;
}

void CWavFilesPage::FillList()
{
    const bool english = settings::speak::dialogLanguage.Get(m_record.ValSpeak) == 1;
    const std::vector<config::AudioEntry> entries
        = config::ListAudioFiles(config::DocumentFolder(config::DataRoot(m_record)));
    std::vector<WString> labels;
    for (const config::AudioEntry &entry : entries)
        labels.push_back(entry.label);
    config::FillList(*m_list, labels, english);
    // Each row plays its own file (the list sorts its entries, so they are
    // found by their text); a WAV file's row also tells its duration on request.
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        for (const config::AudioEntry &entry : entries) {
            if (ToQString(entry.label) != item->text())
                continue;
            item->setData(Qt::UserRole, ToQString(entry.fileName));
            if (entry.seconds >= 0)
                item->setToolTip(ToQString(config::DurationText(entry.seconds)));
            break;
        }
    }
}

void CWavFilesPage::OnPlay()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // One start at a time. The button is not disabled meanwhile: that would
    // move the focus away from it (a screen reader would say the next control),
    // and the focus must stay where the user was, so that it is back on this
    // button when the player's window closes.
    if (m_starting)
        return;
    m_starting = true;
    const QString file = selected.front()->data(Qt::UserRole).toString();
    const WString folder = config::DocumentFolder(config::DataRoot(m_record));
    const WString argument = file.isEmpty() ? config::PlayerArgument(folder, ToWide(selected.front()->text()))
                                            : config::PlayerArgumentOfFile(folder, ToWide(file));
    // The player runs on its own; the page keeps no handle to it.
    if (!platform::CreateProcess(config::kMediaPlayer, { argument })) {
        qCDebug(lcWavPage) << "player cannot be started:" << platform::ToUtf8(config::kMediaPlayer).c_str();
        // The message follows the stored settings; changes of this run not yet stored give way to them.
        LoadSettings(m_record);
        ShowMessage(settings::speak::dialogLanguage.Get(m_record.ValSpeak), kPlayerFailedGerman, kPlayerFailedEnglish,
            kCaption);
    }
    m_starting = false;
}
