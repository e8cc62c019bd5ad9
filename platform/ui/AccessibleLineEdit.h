// Assistive technology's view of a one-line edit, and of a number field.
//
// The toolkit's own view of a line edit answers a screen reader's question
// for the text attributes at an offset with an empty run (start = end =
// offset); a reader that walks the text run by run then loses a character.
// Here every line edit answers with one run that covers its whole text.
//
// A line edit made a number field by MakeNumberField (NumberField.h) is a
// spin button to assistive technology: its number is its value (current,
// minimum, maximum and step), and a change of its text is announced as a
// change of value.
//
// InstallAccessibleLineEdit is called once by the dialog builder; GUI thread.
#pragma once

namespace platform::ui {

void InstallAccessibleLineEdit();

} // namespace platform::ui
