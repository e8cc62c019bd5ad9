// The service's message texts, German and English, and its caption.
#pragma once

namespace texts {

inline constexpr char16_t Caption[] = u"Narrel";

inline constexpr char16_t SettingsMissingDe[]
    = u"Notwendige Registry-Eintr\u00e4ge fehlen.\n\nDie Vorlese-Funktion wird deaktiviert.";
inline constexpr char16_t SettingsMissingEn[]
    = u"Necessary Registry entries are missing.\n\nReading aloud is deactivated.";

inline constexpr char16_t EngineInitDe[]
    = u"Sprache-Software kann nicht initialisiert werden.\n\nDie Vorlese-Funktion wird deaktiviert.";
inline constexpr char16_t EngineInitEn[]
    = u"The software for the voice cannot be initialized.\n\nReading aloud is deactivated.";

inline constexpr char16_t VoiceMissingDe[]
    = u"Die notwendigen Sprachedateien fehlen.\n\u00dcberpr\u00fcfen Sie die Einstellungen f\u00fcr\n"
      u"die Sprache und das Vorhandensein der\nnotwendigen Dateien. (s. ReadMe.TXT)";
inline constexpr char16_t VoiceMissingEn[] = u"Fault at the access to the data for the speech generation.";

inline constexpr char16_t OutputFailedDe[]
    = u"Die Tonausgabe ist ausgefallen.\n\nDas Dokument wird sp\u00e4ter noch einmal vorgelesen.";
inline constexpr char16_t OutputFailedEn[] = u"The sound output failed.\n\nThe document will be read again later.";

// The ask dialog: the languages by their full names (the German captions of
// the template are cut to fit), what marks the document's language, and the
// announcement of a dialog that appears while the user types elsewhere
// (%1: the document's name).
namespace ask {
inline constexpr const char16_t *LanguageNamesDe[]
    = { u"Deutsch", u"Englisch", u"Franz\u00f6sisch", u"Spanisch", u"Italienisch" };
inline constexpr const char16_t *LanguageNamesEn[] = { u"German", u"English", u"French", u"Spanish", u"Italian" };
inline constexpr char16_t CurrentLanguageDe[] = u"Aktuelle Sprache des Dokuments";
inline constexpr char16_t CurrentLanguageEn[] = u"The document's current language";
inline constexpr char16_t AnnouncementDe[]
    = u"Vorlesen: Soll der Text %1 vorgelesen werden? Zum Antworten mit Alt+Tab zum Fenster wechseln.";
inline constexpr char16_t AnnouncementEn[]
    = u"Reading aloud: Would you like to listen to the text %1? To answer, switch to its window with Alt+Tab.";
} // namespace ask

} // namespace texts
