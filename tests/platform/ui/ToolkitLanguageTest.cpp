// The toolkit's own texts follow the dialog language, back and forth.
#include "ToolkitLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTabBar>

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
