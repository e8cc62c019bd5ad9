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

} // namespace texts
