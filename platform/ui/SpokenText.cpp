// Spoken forms of the suite's captions (see SpokenText.h).
#include "SpokenText.h"

#include <QHash>

namespace platform::ui {

namespace {

// Shown caption (after the blanks are cleaned) -> what is spoken, German and English.
struct SpokenForm
{
    const char16_t *shown;
    const char16_t *spoken;
};

constexpr SpokenForm kSpokenForms[] = {
    // General page
    { u"Wartezeit n. Neustart (1..99s)", u"Wartezeit nach Neustart (1 bis 99 s)" },
    { u"Waiting time after restart", u"Waiting time after restart (1 to 99 s)" },
    { u"Fontgröße für Eingabe", u"Schriftgröße für die Eingabe" },
    { u"Font size for input", u"Font size for the input" },
    // Speech page
    { u"Sprachgeschwindigkeit (20..500)", u"Sprachgeschwindigkeit (20 bis 500)" },
    { u"Tonhöhe (50..200)", u"Tonhöhe (50 bis 200)" },
    { u"Lautstärke (0..100)", u"Lautstärke (0 bis 100)" },
    { u"Speed (20..500)", u"Speed (20 to 500)" },
    { u"Pitch (50..200)", u"Pitch (50 to 200)" },
    { u"Volume (0..100)", u"Volume (0 to 100)" },
    { u"männliche Stimme", u"Männliche Stimme" },
    { u"German masculine voice", u"German male voice" },
    // Reading page
    { u"ohne Nachfrage vorlesen", u"Ohne Nachfrage vorlesen" },
    { u"Read without demand", u"Read without asking" },
    // Document page
    { u"Auswahl in WAV-Format wandeln", u"Auswahl in das WAV-Format umwandeln" },
    { u"Convert to WAV-Format", u"Convert to WAV format" },
    // The speech languages
    { u"Franz./Englisch", u"Französisch/Englisch" },
    // The service's start-up notice
    { u"Quillon Wait please... Process is initialized", u"Quillon. Please wait, the process is being initialised." },
    { u"Quillon Bitte warten... Prozess wird initialisiert",
        u"Quillon. Bitte warten, der Prozess wird initialisiert." },
    // Messages
    { u"Die notwendigen Sprachedateien fehlen. Überprüfen Sie die Einstellungen für die Sprache und das Vorhandensein "
      u"der notwendigen Dateien. (s. ReadMe.TXT)",
        u"Die notwendigen Sprachdateien fehlen. Überprüfen Sie die Einstellungen für die Sprache und ob die "
        u"notwendigen Dateien vorhanden sind (siehe ReadMe.TXT)." },
    { u"Fault at the access to the data for the speech generation.",
        u"The data for speech generation cannot be read. Check the language settings and whether the necessary files "
        u"are present (see ReadMe.TXT)." },
    { u"Application Narrel could not be started.Please, you repeat the installation.",
        u"Application Narrel could not be started. Please repeat the installation." },
    { u"Application DIrAri could not be started.Please, you repeat the installation.",
        u"Application DIrAri could not be started. Please repeat the installation." },
};

QString Cleaned(const QString &caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "&&" is a literal ampersand, a single one marks the mnemonic.
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    return text.simplified();
}

const QHash<QString, QString> &SpokenForms()
{
    static const QHash<QString, QString> forms = [] {
        QHash<QString, QString> table;
        for (const SpokenForm &form : kSpokenForms)
            table.insert(QString::fromUtf16(form.shown), QString::fromUtf16(form.spoken));
        return table;
    }();
    return forms;
}

} // namespace

QString SpokenText(const QString &caption)
{
    const QString cleaned = Cleaned(caption);
    const auto found = SpokenForms().constFind(cleaned);
    return found == SpokenForms().constEnd() ? cleaned : found.value();
}

} // namespace platform::ui
