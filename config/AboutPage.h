// CAboutPage: the "About" page (template 130): product name and version, the
// same in both languages. Needs neither the record nor the language texts.
// The text is the page's one tab stop, read-only, so that the keyboard reaches
// it and a screen reader reads it.
#pragma once

#include "ConfigPage.h"

#include <QLabel>

class CAboutPage : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 130;
    explicit CAboutPage(QWidget *parent)
        : CDialog(config::DialogPrefix(), kTemplateId, parent)
    { }

    // The page's text, or null before Create.
    QLabel *Text() const { return findChild<QLabel *>(QStringLiteral("ctl-1")); }

protected:
    bool OnInitDialog() override
    {
        if (QLabel *text = Text()) {
            // The flags set a focus policy of their own; Tab must reach the text.
            text->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
            text->setFocusPolicy(Qt::StrongFocus);
            // Read as one line: the visible line breaks are pauses, not words.
            text->setAccessibleName(text->text().simplified());
        }
        return true;
    }
};
