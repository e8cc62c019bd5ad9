// Turns a dialog template into widgets at the dialog-unit scale.
//
// Scale: one setting, the environment variable NARREL_DIALOG_SCALE (a positive
// number). At scale 1 a dialog unit is 1.75 pixels each way and the template
// font's 8 points are 11 pixels, so a 132 x 142 unit page fits a 240 x 320
// screen. Without the setting, screens of at least 640 x 480 pixels get scale
// 1.5 or 2 (whichever still fits), smaller screens scale 1.
//
// Fonts: "System" is the toolkit's default sans; any other name ("Arial") is
// resolved by fontconfig. A one-line caption that is wider than its control at
// the template font, or a label whose wrapped lines are taller than its
// control, is drawn in a smaller size of the same font (down to 70 %), so
// German and English texts of one template both fit. A wrapped label that
// does not fit even at 70 % grows downwards into the free room above the
// next control beneath it, at the largest size that fits there.
//
// Widgets per class: BUTTON -> QPushButton (QCheckBox, QRadioButton,
// QGroupBox by style), STATIC -> QLabel, EDIT -> QLineEdit or QPlainTextEdit
// (MULTILINE), LISTBOX -> QListWidget, COMBOBOX -> QComboBox (the rectangle's
// height is the dropped list's; the closed box gets the toolkit's height),
// TABCONTROL -> QTabBar.
//
// Behaviour that follows the styles: a combo box is filled with its
// template's items (sorted with SORT) and starts without a selection; typed
// text of a DROPDOWN box is never added to its list. A list box is framed
// only with STATICEDGE (sunken) or BORDER (a line); it always keeps its
// rectangle's height (NOINTEGRALHEIGHT is the only behaviour here), and with
// USETABSTOPS its owner draws the tab columns (the toolkit's lists have no tab
// stops of their own). A multi-line edit without WANTRETURN leaves Enter to
// the dialog (OK) and breaks a line on Ctrl+Enter. A check box's square is
// 8 dialog units at the scale (at least the style's own, at most the box's
// height), so it can be hit with a finger.
//
// A factory can give an id a class of its own (for example CColorButton); the
// builder then sets its geometry, text, font and visibility like any other. Every widget carries its id in the property
// "narrelControlId". Push buttons never act on Enter themselves: the dialog
// turns Enter and Escape into its OK and Cancel commands (Dialog.h).
//
// GUI thread only.
#pragma once

#include "DialogTemplate.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <map>

namespace platform::ui {

// The dialog-unit scale in force (NARREL_DIALOG_SCALE or the screen's default).
double DialogScale();

class CDialogBuilder
{
public:
    using Factory = std::function<QWidget *(const DialogControl &control, QWidget *parent)>;

    explicit CDialogBuilder(double scale = DialogScale());

    double Scale() const { return m_scale; }
    // Dialog units to pixels (rounded), relative to the dialog's client area.
    QRect ToPixels(const QRect &units) const;
    QSize ToPixels(const QSize &units) const;
    // The template's font at this scale.
    QFont Font(const DialogTemplate &dialog) const;

    // Creates the template's controls, in template order (which is the tab
    // order), as children of parent, and returns them by id. Labels with id
    // -1 are created but not returned. A label right before an edit, list or
    // combo box becomes its buddy and gives it its accessible name (the
    // control then has the property kNameFromLabelProperty).
    std::map<int, QWidget *> Build(
        const DialogTemplate &dialog, QWidget *parent, const std::map<int, Factory> &factories = {}) const;

    // Shrinks the widget's font until text fits its size, or lets a wrapped
    // label grow into the room below it (see above). Called by Build; call
    // again after changing a control's text.
    static void FitText(QWidget *widget, const QString &text);

    // A caption as assistive technology reads it (SpokenText.h): without
    // mnemonic marks, line breaks, runs of blanks and blanks at either end,
    // and written out in full where the caption abbreviates.
    static QString AccessibleText(const QString &caption);
    // Names a label, button or check box by the spoken form of its caption
    // where that differs from the caption (a leading blank, an abbreviation);
    // a name set otherwise (SetItemName, SetAccessibleName) is kept. Called by
    // Build; call again after changing the caption.
    static void NameAsSpoken(QWidget *widget, const QString &caption);
    // Sets the accessible name (for an editable combo box, of its edit too).
    static void SetAccessibleName(QWidget *widget, const QString &name);
    static constexpr const char *kNameFromLabelProperty = "narrelNameFromLabel";
    static constexpr const char *kSpokenNameProperty = "narrelSpokenName";

private:
    double m_scale;
};

} // namespace platform::ui
