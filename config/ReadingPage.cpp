// The reading settings page.
#include "ReadingPage.h"

#include "DocumentLanguage.h"
#include "SettingsStore.h"

#include <QCheckBox>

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
    if (settings::speak::dialogLanguage.Get(m_record.ValSpeak) == 1) {
        SetItemText(IDC_READING_ON, QStringLiteral(" Activate reading"));
        SetItemText(IDC_WITHOUT_ASKING, QStringLiteral(" Read without demand"));
        SetItemText(IDC_DETECT_LANGUAGE, QStringLiteral(" Detect the language"));
    }
    return true;
}
