// A focus indicator that can be seen: a ring around the control that has the
// keyboard focus, in every window of the program.
//
// The ring is two bands of kFocusRingWidth pixels each: the outer one just
// outside the control, in black or white, whichever stands out more against
// the window behind it; the inner one along the control's edge, in black or
// white, whichever stands out more against the control's own colour. Black or
// white always reaches at least 4.5:1 against any colour, so each band stands
// out against what it touches, on a light window and on a dark coloured button
// alike. A control that draws a ring of its own (the property
// kOwnFocusRingProperty set to true, as CColorButton does) gets only the outer
// band.
//
// The ring is a widget of its own above the control, transparent for the
// mouse and not part of the accessibility tree; it follows the control's
// moves and size. InstallFocusRing is called once by the dialog builder;
// GUI thread.
#pragma once

#include <QColor>

namespace platform::ui {

inline constexpr int kFocusRingWidth = 2;
inline constexpr const char *kOwnFocusRingProperty = "narrelOwnFocusRing";

void InstallFocusRing();

// WCAG contrast ratio of two colours (1 to 21).
double ContrastRatio(const QColor &a, const QColor &b);
// Black or white, whichever has the higher contrast against the colour.
QColor RingColorAgainst(const QColor &color);

} // namespace platform::ui
