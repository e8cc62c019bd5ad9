// The general page.
#include "GeneralPage.h"

#include "NumberField.h"
#include "Registry.h"
#include "SettingsRules.h"
#include "SettingsStore.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

namespace {

// Typing is limited to two digits. The limit is a validator rather than a
// maximum length, which would cut a longer stored value (120) as the page opens.
constexpr const char *kWaitTimeInput = "[0-9]{0,2}";
constexpr char16_t kFormatValue[] = u"ValWavFormat";

platform::WStringView View(const QString &text)
{
    return { reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size()) };
}

// ValWavFormat of the product key: 0 WAV (also when missing), 1 MP3, 2 Ogg Vorbis, 3 Opus, 4 FLAC, 5 M4B.
uint32_t LoadAudioFormat()
{
    uint32_t format = 0;
    platform::RegQueryDword(settings::ProductKey, kFormatValue, format);
    return format;
}

void SaveAudioFormat(uint32_t format)
{
    if (format == LoadAudioFormat())
        return;
    platform::HKEY key = nullptr;
    if (platform::RegCreateKeyEx(settings::ProductKey, &key) != 0)
        return;
    if (platform::RegSetValueEx(
            key, kFormatValue, platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&format), sizeof format)
        != 0)
        qWarning("the format of converted files cannot be stored");
    platform::RegCloseKey(key);
}

} // namespace

CGeneralPage::CGeneralPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent)
    : CDialog(config::DialogPrefix(), kTemplateId, parent)
    , m_texts(texts)
    , m_record(record)
{ }

CGeneralPage::~CGeneralPage()
{
    // The dialog's own destructor hides the page, which ends the language box's
    // edit and would call this page's handlers when it is no longer one.
    if (m_dialogLanguage) {
        m_dialogLanguage->disconnect(this);
        if (QLineEdit *edit = m_dialogLanguage->lineEdit())
            edit->disconnect(this);
    }
}

bool CGeneralPage::OnInitDialog()
{
    m_dialogLanguage = Item<QComboBox>(IDC_DIALOG_LANGUAGE);
    m_fontSize = Item<QComboBox>(IDC_FONT_SIZE);
    m_waitTime = Item<QLineEdit>(IDC_WAIT_TIME);
    m_fontLabel = Item<QLabel>(IDC_FONT_LABEL);
    m_waitLabel = Item<QLabel>(IDC_WAIT_LABEL);
    if (!m_dialogLanguage || !m_fontSize || !m_waitTime)
        return true;
    // Both lists hold their template entries already (the builder fills them).

    const uint32_t language = settings::speak::dialogLanguage.Get(m_record.ValSpeak);
    m_dialogLanguage->setCurrentIndex(
        language < static_cast<uint32_t>(m_dialogLanguage->count()) ? static_cast<int>(language) : -1);
    // Only an entry chosen from the list changes the language; text typed into
    // the editable part has no effect and is put back to the current entry.
    if (QLineEdit *edit = m_dialogLanguage->lineEdit()) {
        connect(edit, &QLineEdit::textEdited, this, [this] { m_languageTyped = true; });
        // Runs after the box's own handling of the finished edit (connected
        // when the box became editable), so a later choice counts again.
        connect(edit, &QLineEdit::editingFinished, this, [this] { m_languageTyped = false; });
    }
    connect(m_dialogLanguage, &QComboBox::highlighted, this, [this] { m_languageTyped = false; });
    connect(m_dialogLanguage, &QComboBox::currentIndexChanged, this, [this](int position) {
        if (m_languageTyped) {
            m_languageTyped = false;
            const uint32_t stored = settings::speak::dialogLanguage.Get(m_record.ValSpeak);
            const QSignalBlocker blocker(m_dialogLanguage);
            m_dialogLanguage->setCurrentIndex(
                stored < static_cast<uint32_t>(m_dialogLanguage->count()) ? static_cast<int>(stored) : -1);
            return;
        }
        if (position >= 0)
            settings::speak::dialogLanguage.Set(m_record.ValSpeak, static_cast<uint32_t>(position));
    });

    connect(m_waitTime, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_record.ValWaitStart = config::WaitStartOfText(View(text)); });
    SetItemText(IDC_WAIT_TIME, QString::number(m_record.ValWaitStart));
    m_waitTime->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kWaitTimeInput)), m_waitTime));
    platform::ui::MakeNumberField(
        m_waitTime, { static_cast<int>(config::kWaitStartLow), static_cast<int>(config::kWaitStartHigh) });

    m_fontSize->setCurrentIndex(config::FontSizeIndex(m_record.FontSize));
    // A size that is not offered leaves the list without a choice; the box
    // still shows (and tells a screen reader) the size the input page uses.
    const int shownInstead = config::FontSizeIndex(config::FontSizeShownInstead(m_record.FontSize));
    if (shownInstead >= 0)
        m_fontSize->setPlaceholderText(m_fontSize->itemText(shownInstead).trimmed());
    connect(m_fontSize, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_record.FontSize = config::FontSizeOfEntry(View(m_fontSize->itemText(index)));
    });

    if (language == 1) {
        SetItemText(IDC_WAIT_LABEL, QStringLiteral("Waiting time after restart"));
        SetItemText(IDC_FONT_LABEL, QStringLiteral("Font size for input"));
    }
    SetUpAudioFormat(language);
    return true;
}

void CGeneralPage::SetUpAudioFormat(uint32_t language)
{
    m_audioFormat = Item<QComboBox>(IDC_AUDIO_FORMAT);
    if (!m_audioFormat)
        return;
    if (language == 1)
        SetItemText(IDC_FORMAT_LABEL, QStringLiteral("Audio files"));
    if (QLabel *label = Item<QLabel>(IDC_FORMAT_LABEL))
        label->setBuddy(m_audioFormat);
    m_audioFormat->setAccessibleName(language == 1 ? QStringLiteral("Format of converted audio files")
                                                   : QStringLiteral("Format der umgewandelten Audiodateien"));
    // The entry's position is the format's number (the service refuses one
    // that the installed libraries cannot write, with a message naming it).
    const uint32_t stored = LoadAudioFormat();
    m_audioFormat->setCurrentIndex(
        stored < static_cast<uint32_t>(m_audioFormat->count()) ? static_cast<int>(stored) : 0);
    if (auto *top = qobject_cast<QDialog *>(window())) {
        connect(top, &QDialog::accepted, this, [this] {
            if (m_audioFormat && m_audioFormat->currentIndex() >= 0)
                SaveAudioFormat(static_cast<uint32_t>(m_audioFormat->currentIndex()));
        });
    }
}
