// The dialog language for the toolkit and for assistive technology: the
// toolkit's own texts (the tab row's scroll arrows, the standard buttons of
// message boxes, the edit's context menu) in German from the system's
// translations of the toolkit, English as built in; and the language that
// every accessible object reports (AT-SPI's Locale), so that a screen reader
// that switches voices by language speaks German texts with a German voice.
//
// An object reports the locale of its window when the window was given one
// (SetWindowLanguage), otherwise the program's default locale, which
// UseToolkitLanguage sets. GUI thread only.
#pragma once

#include <QLocale>

#include <cstdint>

class QWidget;

namespace platform::ui {

// dialogLanguage 0: German (de_DE), any other value: English (en_US).
QLocale DialogLocale(uint32_t dialogLanguage);

// Makes dialogLanguage the program's language: its default locale, reported
// for every window without a language of its own, and the toolkit's texts.
// May be called again when the language changes. False when the German
// translations are not installed (the toolkit's texts then stay English; the
// locale is set all the same).
bool UseToolkitLanguage(uint32_t dialogLanguage);

// Gives one window (and its children) a language of its own, for a window
// whose texts follow something other than the program's language (a job's
// settings). Null does nothing.
void SetWindowLanguage(QWidget *window, uint32_t dialogLanguage);

// Makes accessible objects report their language (AT-SPI's Locale), as
// described above; the first call does it, later ones nothing. Called by
// the functions above, by every dialog and message box.
void ReportAccessibleLocales();

// The locale name an accessible object reports: its window's own language,
// else the program's default ("de_DE", "en_US"). Null: the default.
QString AccessibleLocaleName(QWidget *widget);

} // namespace platform::ui
