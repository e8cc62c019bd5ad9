// The toolkit's own texts follow the dialog language, back and forth.
#include "ToolkitLanguage.h"
#include "SpokenText.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTabBar>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ToolkitLanguage, GermanFromTheSystemsTranslationsAndBackToEnglish)
{
    const QString english = QStringLiteral("Scroll Left");
    ASSERT_TRUE(platform::ui::UseToolkitLanguage(0)) << "qt6-translations-l10n is not installed";
    const QString german = QTabBar::tr("Scroll Left");
    EXPECT_NE(german, english);
    EXPECT_FALSE(german.isEmpty());
    EXPECT_TRUE(platform::ui::UseToolkitLanguage(1));
    EXPECT_EQ(QTabBar::tr("Scroll Left"), english);
    EXPECT_TRUE(platform::ui::UseToolkitLanguage(0));
    EXPECT_EQ(QTabBar::tr("Scroll Left"), german) << "switched again at the next job";
    platform::ui::UseToolkitLanguage(1);
}

// What a screen reader is told: the program's language for every window, a
// window's own language where it has one (a job in the other language).
TEST(ToolkitLanguage, WindowsReportTheProgramsLanguageOrTheirOwn)
{
    QWidget program;
    QWidget job;
    auto *child = new QWidget(&job);
    platform::ui::SetWindowLanguage(&job, 1);
    platform::ui::UseToolkitLanguage(0);
    EXPECT_EQ(platform::ui::AccessibleLocaleName(&program), QStringLiteral("de_DE"));
    EXPECT_EQ(platform::ui::AccessibleLocaleName(nullptr), QStringLiteral("de_DE"));
    EXPECT_EQ(platform::ui::AccessibleLocaleName(child), QStringLiteral("en_US"));
    platform::ui::UseToolkitLanguage(1);
    EXPECT_EQ(platform::ui::AccessibleLocaleName(&program), QStringLiteral("en_US")) << "follows a change";
    platform::ui::SetWindowLanguage(&job, 0);
    EXPECT_EQ(platform::ui::AccessibleLocaleName(child), QStringLiteral("de_DE"));
}

TEST(SpokenText, CaptionsAreSpokenTrimmedAndInFull)
{
    const struct
    {
        const char *shown;
        const char *spoken;
    } cases[] = {
        { " Vorlesen aktivieren", "Vorlesen aktivieren" },
        { "  Narrel", "Narrel" },
        { "&Datei abspielen", "Datei abspielen" },
        { "Quillon\n\nVersion  1.8.0", "Quillon Version 1.8.0" },
        { "Wartezeit n. Neustart (1..99s)", "Wartezeit nach Neustart (1 bis 99 s)" },
        { " Read without demand", "Read without asking" },
        { "Speed (20..500)", "Speed (20 to 500)" },
        { "Die notwendigen Sprachedateien fehlen.\nÜberprüfen Sie die Einstellungen für\ndie Sprache und das "
          "Vorhandensein der\nnotwendigen Dateien. (s. ReadMe.TXT)",
            "Die notwendigen Sprachdateien fehlen. Überprüfen Sie die Einstellungen für die Sprache und ob die "
            "notwendigen Dateien vorhanden sind (siehe ReadMe.TXT)." },
        { "A && B", "A & B" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::ui::SpokenText(QString::fromUtf8(c.shown)), QString::fromUtf8(c.spoken)) << c.shown;
}
