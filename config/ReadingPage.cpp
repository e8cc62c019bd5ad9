// The reading settings page.
#include "ReadingPage.h"

#include "DocumentLanguage.h"
#include "SettingsStore.h"

#include "Registry.h"

#include <QCheckBox>

namespace {

constexpr char16_t kShowSentence[] = u"ShowSentence";

} // namespace

CReadingPage::CReadingPage(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent)
    : CDialog(config::DialogPrefix(), kTemplateId, parent)
    , m_texts(texts)
    , m_record(record)
{ }

bool CReadingPage::OnInitDialog()
{
    m_readingOn = Item<QCheckBox>(IDC_READING_ON);
    m_withoutAsking = Item<QCheckBox>(IDC_WITHOUT_ASKING);
    if (!m_readingOn || !m_withoutAsking)
        return true;
    m_readingOn->setChecked(settings::speak::readingOn.Get(m_record.ValSpeak) != 0);
    m_withoutAsking->setChecked(settings::speak::readWithoutAsking.Get(m_record.ValSpeak) != 0);
    connect(m_readingOn, &QCheckBox::clicked, this,
        [this](bool checked) { settings::speak::readingOn.Set(m_record.ValSpeak, checked ? 1 : 0); });
    connect(m_withoutAsking, &QCheckBox::clicked, this,
        [this](bool checked) { settings::speak::readWithoutAsking.Set(m_record.ValSpeak, checked ? 1 : 0); });
    m_detectLanguage = Item<QCheckBox>(IDC_DETECT_LANGUAGE);
    if (m_detectLanguage) {
        m_detectLanguage->setChecked(doclang::DetectionOn());
        connect(m_detectLanguage, &QCheckBox::clicked, this, [](bool checked) { doclang::SaveDetection(checked); });
    }
    m_showSentence = Item<QCheckBox>(IDC_SHOW_SENTENCE);
    if (m_showSentence) {
        uint32_t shown = Scale() > 1.0 ? 1 : 0;
        platform::RegQueryDword(settings::ProductKey, kShowSentence, shown);
        m_showSentence->setChecked(shown != 0);
        connect(m_showSentence, &QCheckBox::clicked, this, [](bool checked) {
            platform::HKEY key = nullptr;
            if (platform::RegCreateKeyEx(settings::ProductKey, &key) != 0)
                return;
            const uint32_t value = checked ? 1 : 0;
            platform::RegSetValueEx(
                key, kShowSentence, platform::REG_DWORD, reinterpret_cast<const uint8_t *>(&value), sizeof value);
            platform::RegCloseKey(key);
        });
    }
    if (settings::speak::dialogLanguage.Get(m_record.ValSpeak) == 1) {
        SetItemText(IDC_READING_ON, QStringLiteral(" Activate reading"));
        SetItemText(IDC_WITHOUT_ASKING, QStringLiteral(" Read without demand"));
        SetItemText(IDC_DETECT_LANGUAGE, QStringLiteral(" Detect the language"));
        SetItemText(IDC_SHOW_SENTENCE, QStringLiteral(" Show the sentence in large print"));
    }
    return true;
}
