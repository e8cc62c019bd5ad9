// The speech settings page.
#include "SpeechPage.h"

#include "LanguageTable.h"
#include "NumberField.h"
#include "PronunciationDialog.h"
#include "Registry.h"
#include "SettingsStore.h"

#include <QCheckBox>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

using namespace config;

namespace {

constexpr int kEditChars = 3;
constexpr char16_t kSentencePause[] = u"ValSentencePause";
constexpr int kMaxSentencePause = 2000; // ms

void StoreSentencePause(uint32_t ms)
{
    platform::HKEY key = nullptr;
    if (platform::RegCreateKeyEx(settings::ProductKey, &key) != 0)
        return;
    platform::RegSetValueEx(
        key, kSentencePause, platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&ms), sizeof ms);
    platform::RegCloseKey(key);
}

QString Wide(const platform::WString &text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CSpeechPage::CSpeechPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent)
    : CDialog(DialogPrefix(), kTemplateId, parent)
    , m_texts(texts)
    , m_record(record)
{ }

bool CSpeechPage::OnInitDialog()
{
    m_volumeLabel = Item<QLabel>(IDC_VOLUME_LABEL);
    m_languageLabel = Item<QLabel>(IDC_LANGUAGE_LABEL);
    m_speedLabel = Item<QLabel>(IDC_SPEED_LABEL);
    m_pitchLabel = Item<QLabel>(IDC_PITCH_LABEL);
    m_volume = Item<QLineEdit>(IDC_VOLUME);
    m_speed = Item<QLineEdit>(IDC_SPEED);
    m_pitch = Item<QLineEdit>(IDC_PITCH);
    m_maleVoice = Item<QCheckBox>(IDC_MALE_VOICE);
    m_language = Item<QComboBox>(IDC_LANGUAGE);
    if (!m_volume || !m_speed || !m_pitch || !m_maleVoice || !m_language)
        return true;

    const struct
    {
        int id;
        QLineEdit *edit;
        SpeechSetting setting;
    } edits[] = { { IDC_PITCH, m_pitch, SpeechSetting::Pitch }, { IDC_SPEED, m_speed, SpeechSetting::Speed },
        { IDC_VOLUME, m_volume, SpeechSetting::Volume } };
    for (const auto &e : edits) {
        e.edit->setMaxLength(kEditChars);
        const SpeechRange range = RangeOf(e.setting);
        platform::ui::MakeNumberField(e.edit, { static_cast<int>(range.low), static_cast<int>(range.high) });
        connect(e.edit, &QLineEdit::textChanged, this, [this, e] { OnEditChanged(e.setting, e.edit); });
    }
    // Setting the texts runs the change handling, so a stored value out of
    // range is replaced in the record as the page opens.
    for (const auto &e : edits)
        SetItemText(e.id, QString::number(ShownValue(m_record.ValSpeak, e.setting)));

    m_maleVoice->setChecked(settings::speak::maleVoice.Get(m_record.ValSpeak) != 0);
    connect(m_maleVoice, &QCheckBox::clicked, this,
        [this](bool checked) { settings::speak::maleVoice.Set(m_record.ValSpeak, checked ? 1 : 0); });

    for (int row = 0; row < kLanguageRows; ++row) {
        if (IsOfferedRow(row))
            m_language->addItem(Wide(m_texts.LanguageName(row)));
    }
    const uint32_t position = LanguageListPosition(m_record.ValUsedLang);
    m_language->setCurrentIndex(
        position < static_cast<uint32_t>(m_language->count()) ? static_cast<int>(position) : -1);
    connect(m_language, &QComboBox::currentIndexChanged, this, &CSpeechPage::OnLanguageChanged);

    m_sentencePause = Item<QLineEdit>(IDC_SENTENCE_PAUSE);
    if (m_sentencePause) {
        uint32_t ms = 0;
        platform::RegQueryDword(settings::ProductKey, kSentencePause, ms);
        m_sentencePause->setMaxLength(4);
        platform::ui::MakeNumberField(m_sentencePause, { 0, kMaxSentencePause });
        m_sentencePause->setText(QString::number(std::min<uint32_t>(ms, kMaxSentencePause)));
        connect(m_sentencePause, &QLineEdit::textChanged, this, [](const QString &text) {
            bool ok = false;
            const int ms = text.toInt(&ok);
            if (ok && ms >= 0 && ms <= kMaxSentencePause)
                StoreSentencePause(static_cast<uint32_t>(ms));
        });
    }
    if (settings::speak::dialogLanguage.Get(m_record.ValSpeak) == 1) {
        SetItemText(IDC_SENTENCE_PAUSE_LABEL, QStringLiteral("Pause after sentence (0..2000 ms)"));
        SetItemText(IDC_SPEED_LABEL, QStringLiteral("Speed (20..500)"));
        SetItemText(IDC_PITCH_LABEL, QStringLiteral("Pitch (50..200)"));
        SetItemText(IDC_VOLUME_LABEL, QStringLiteral("Volume (0..100)"));
        SetItemText(IDC_LANGUAGE_LABEL, QStringLiteral(" Standard language"));
        SetItemText(IDC_MALE_VOICE, QStringLiteral(" German masculine voice"));
        SetItemText(IDC_PRONUNCIATION, QStringLiteral("Pronunciation ..."));
    }
    // The dictionary of the language of reading (1 German .. 5 Italian).
    OnClicked(IDC_PRONUNCIATION, [this] {
        const int language = static_cast<int>(settings::usedLang::languageNumber.Get(m_record.ValUsedLang));
        CPronunciationDialog dialog(m_record, language - 1, {}, this);
        dialog.DoModal();
    });
    return true;
}

void CSpeechPage::OnEditChanged(SpeechSetting setting, QLineEdit *edit)
{
    const QString text = edit->text();
    m_record.ValSpeak = ApplySpeechText(m_record.ValSpeak, setting,
        platform::WStringView(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size())));
}

void CSpeechPage::OnLanguageChanged(int position)
{
    // A negative position means that nothing is selected, so there is no language to store.
    if (position < 0)
        return;
    m_record.ValUsedLang = UsedLangOfListPosition(position);
    // Stores every pending change of this run with it; a failure is written again at OK.
    SaveSettings(m_record);
}
