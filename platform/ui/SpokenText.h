// Captions as assistive technology speaks them. The captions of the dialog
// templates and messages are short for a small screen ("Wartezeit n. Neustart
// (1..99s)"), begin with a blank that sets them off from a check box, or read
// awkwardly; what a screen reader says for them is written out in full here,
// while the screen keeps the caption as it stands.
#pragma once

#include <QString>

namespace platform::ui {

// The spoken form of a shown caption: without mnemonic marks, line breaks and
// runs of blanks as one blank, no blanks at either end, and written out in
// full where the caption abbreviates. Any thread.
QString SpokenText(const QString &caption);

} // namespace platform::ui
