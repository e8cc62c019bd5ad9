// The ask-to-read dialog (see AskDialog.h).
#include "AskDialog.h"

#include "ToolkitLanguage.h"

#include "SharedSettings.h"

#include "ColorButton.h"
#include "GuiThread.h"

#include <QLabel>
#include <QLineEdit>

#include <cstdio>

// The service's templates are compiled into the service's library; a static
// library needs its resources registered by name.
static void InitServiceResources()
{
    Q_INIT_RESOURCE(service);
}

namespace {

const QString kTemplatePrefix = QStringLiteral(":/service/dialogs");

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYesFace = 0xA4FFA4;
constexpr uint32_t kNoFace = 0x9B9BFF;
constexpr uint32_t kLanguageFace = 0x80FFFF;
constexpr uint32_t kStandardGermanFace = 0xFA4646;
constexpr uint32_t kStandardOtherFace = 0xFF0000;

struct LanguageButton
{
    int id;
    uint32_t number;
    const char16_t *english;
};

constexpr LanguageButton kLanguageButtons[] = {
    { CAskDialog::IdGerman, 1, u"German" },
    { CAskDialog::IdEnglish, 2, u"English" },
    { CAskDialog::IdFrench, 3, u"French" },
    { CAskDialog::IdSpanish, 4, u"Spanish" },
    { CAskDialog::IdItalian, 5, u"Italian" },
};

QString ToQString(platform::WStringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CAskDialog::CAskDialog(const SettingsRecord &settings, LanguageSetter setLanguage, platform::WString documentName,
    QWidget *parent, CSharedSettings *shared)
    : CDialog(kTemplatePrefix, TemplateId, parent)
    , m_settings(settings)
    , m_shared(shared)
    , m_setLanguage(std::move(setLanguage))
    , m_documentName(std::move(documentName))
{
    InitServiceResources();
    setObjectName(QStringLiteral("narrelAskDialog"));
    for (int id : { IdYes, IdNo, IdSpanish, IdItalian, IdGerman, IdFrench, IdEnglish })
        UseControl<CColorButton>(id);
}

bool CAskDialog::OnInitDialog()
{
    m_name = Item<QLineEdit>(IdName);
    m_yes = Item<CColorButton>(IdYes);
    m_no = Item<CColorButton>(IdNo);
    m_spanish = Item<CColorButton>(IdSpanish);
    m_italian = Item<CColorButton>(IdItalian);
    m_german = Item<CColorButton>(IdGerman);
    m_french = Item<CColorButton>(IdFrench);
    m_english = Item<CColorButton>(IdEnglish);
    m_question = Item<QLabel>(IdQuestion);
    m_fileLabel = Item<QLabel>(IdFileLabel);

    // A failed load keeps the values the service's record held.
    if (m_shared) {
        m_shared->Load();
        m_settings = m_shared->Copy();
    } else {
        LoadSettings(m_settings);
    }

    // A screen reader speaks the dialog in the job's dialog language.
    platform::ui::SetWindowLanguage(this, settings::speak::dialogLanguage.Get(m_settings.ValSpeak) == 1 ? 1 : 0);
    if (settings::speak::dialogLanguage.Get(m_settings.ValSpeak) == 1) {
        setWindowTitle(QStringLiteral("Reading aloud"));
        SetItemText(IdYes, QStringLiteral("YES"));
        SetItemText(IdNo, QStringLiteral("NO"));
        for (const LanguageButton &button : kLanguageButtons)
            SetItemText(button.id, ToQString(button.english));
        SetItemText(IdFileLabel, QStringLiteral("File"));
        SetItemText(IdQuestion, QStringLiteral("Would you like to listen to the text ?"));
    }

    if (m_yes)
        m_yes->SetColors(kBlack, kYesFace);
    if (m_no)
        m_no->SetColors(kBlack, kNoFace);
    const uint32_t standard = settings::usedLang::languageNumber.Get(m_settings.ValUsedLang);
    for (const LanguageButton &language : kLanguageButtons) {
        auto *button = Item<CColorButton>(language.id);
        if (!button)
            continue;
        if (language.number == standard) {
            button->SetColors(kWhite, language.number == 1 ? kStandardGermanFace : kStandardOtherFace);
            // The colour marks the job's language; assistive technology hears it as checked.
            button->setCheckable(true);
            button->setChecked(true);
        } else
            button->SetColors(kBlack, kLanguageFace);
        const uint32_t number = language.number;
        OnClicked(language.id, [this, number] { ChooseLanguage(number); });
    }

    platform::WString name = m_documentName;
    if (name.size() > static_cast<size_t>(MaxShownName))
        name.resize(MaxShownName);
    if (m_name) {
        m_name->setText(ToQString(name));
        m_name->setCursorPosition(0);
        m_name->setReadOnly(true);
    }
    // What a screen reader announces when the dialog opens: its title and the question.
    if (m_question)
        setAccessibleDescription(platform::ui::CDialogBuilder::AccessibleText(m_question->text()));
    // Control 1012 stays hidden and has no handler.
    return true;
}

void CAskDialog::ChooseLanguage(uint32_t languageNumber)
{
    if (m_setLanguage)
        m_setLanguage(languageNumber);
    EndDialog(ResultRead);
}

int CAskDialog::Ask(CSharedSettings &settings, LanguageSetter setLanguage, const platform::WString &documentName)
{
    if (platform::ui::IsHeadless()) {
        const QByteArray name = ToQString(documentName).toUtf8();
        std::fprintf(
            stderr, "Narrel: no display to ask on; reading \"%s\" aloud in the job's language.\n", name.constData());
        std::fflush(stderr);
        return ResultRead;
    }
    const int result = platform::ui::RunModal(
        [&]() -> QDialog * { return new CAskDialog(settings.Copy(), setLanguage, documentName, nullptr, &settings); });
    // Only the no button and Escape skip the document; a dialog that could not
    // be shown counts as yes, so no document is dropped unasked.
    return result == ResultSkip ? ResultSkip : ResultRead;
}
