// A one-line edit of a template made a number field: a spin button for the
// keyboard and for assistive technology, typed digits still accepted.
//
// Up and Down step the number by one, Page Up and Page Down by ten, both kept
// inside [minimum, maximum]; the new number is set as the edit's text, so it
// goes through the same change handling as typing. Typed text is never
// corrected: a number outside the range stays as typed (the page's rules
// decide what is stored); a text that is no number steps from the minimum.
//
// Entering the field with the keyboard (Tab, Shift+Tab, a mnemonic) does not
// select its text (a screen reader would say "selected") nor move its cursor
// (a screen reader would take the move for the arrival and say nothing of the
// field): the cursor stands where the text was set (the end) or the user left
// it. A digit typed first replaces the whole number, as typing over a
// selection would.
//
// GUI thread only. The field keeps its behaviour for its lifetime.
#pragma once

class QLineEdit;

namespace platform::ui {

struct NumberRange
{
    int minimum;
    int maximum;
};

void MakeNumberField(QLineEdit *edit, NumberRange range);
// Whether the edit is a number field, and its range.
bool IsNumberField(const QLineEdit *edit);
NumberRange NumberFieldRange(const QLineEdit *edit);
// The number of the field's text: its leading digits, or the minimum when it
// has none.
int NumberFieldValue(const QLineEdit *edit);

// Property names (on the edit) that hold the range.
inline constexpr const char *kNumberMinimumProperty = "narrelNumberMinimum";
inline constexpr const char *kNumberMaximumProperty = "narrelNumberMaximum";

} // namespace platform::ui
