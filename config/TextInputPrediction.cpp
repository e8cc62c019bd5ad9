// The text input page's word prediction: the suggestion row between the field
// and the keys, and the menu commands that switch it and forget what it learnt.
#include "TextInputPage.h"

#include "Log.h"
#include "PredictionRow.h"
#include "PredictionStore.h"
#include "SettingsStore.h"

#include <QPlainTextEdit>

using namespace textinput;

void CTextInputPage::SetUpPrediction()
{
    m_prediction = new CPredictionRow(m_text, this);
    if (Template())
        m_prediction->setFont(Builder().Font(*Template()));
    m_prediction->SetScale(Scale());
    m_prediction->SetGermanDialog(settings::speak::dialogLanguage.Get(m_record.ValSpeak) == 0);
    m_prediction->setGeometry(
        Builder().ToPixels(QRect(SuggestionRow[0], SuggestionRow[1], SuggestionRow[2], SuggestionRow[3])));
    m_prediction->SetPredictionOn(prediction::LoadPredictionOn());
    m_prediction->show();
}

void CTextInputPage::ApplyPredictionCommand(int command)
{
    if (!m_prediction)
        return;
    if (command == CmdPrediction) {
        const bool on = !m_prediction->PredictionOn();
        m_prediction->SetPredictionOn(on);
        prediction::SavePredictionOn(on);
    } else if (command == CmdForgetLearnt) {
        m_prediction->Forget();
        platform::LogEvent("word prediction: the learnt words were forgotten at the user's request");
    }
    m_text->setFocus();
}
