// The page rules on lines as a recogniser hands them over: boxes in pixels of
// a scanned page, fragments of rows in any order, no PDF involved.
#include "PageLayout.h"

#include <gtest/gtest.h>

namespace {

// A4 at 300 dpi; body lines 40 px high, 60 px apart, 22 px a character.
constexpr double PageHeight = 3508, LineHeight = 40, LineStep = 60, CharWidth = 22;

LayoutLine Line(const QString &text, double left, double top, double height = LineHeight)
{
    return LayoutLine { text, top, top + height, left, left + CharWidth * static_cast<double>(text.size()) };
}

QStringList ParagraphsOf(const std::vector<LayoutPage> &pages)
{
    CParagraphBuilder builder;
    AddPages(pages, builder);
    return builder.Take();
}

// Lines of a paragraph set flush left from `top` on, the last one short.
std::vector<LayoutLine> Block(const QStringList &lines, double left, double top)
{
    std::vector<LayoutLine> out;
    for (const QString &text : lines) {
        out.push_back(Line(text, left, top));
        top += LineStep;
    }
    return out;
}

TEST(PageLayout, ScannedPagesLoseTheirFurnitureAndKeepTheirParagraphsAcrossPages)
{
    // Full lines are 45 characters (990 px from 250 px on); the first page
    // ends inside a word, the second inside a sentence.
    const QStringList first = {
        "Die Anlage steht im Keller und wird jedes Jahr",
        "von einem Techniker geprüft, der die Wärme-",
    };
    const QStringList second = {
        "pumpe und den Speicher ansieht und die Werte",
        "in das Heft schreibt, das neben der Anlage",
    };
    const QStringList third = { "liegt.", "Wer Fragen hat, wendet sich an das Büro." };
    std::vector<LayoutPage> pages;
    const std::vector<QStringList> bodies = { first, second, third };
    for (int i = 0; i < 3; ++i) {
        LayoutPage page;
        page.height = PageHeight;
        page.index = i;
        page.lines.push_back(Line(QStringLiteral("Betriebsanleitung der Heizung"), 250, 150, 30));
        for (const LayoutLine &line : Block(bodies[i], 250, 500))
            page.lines.push_back(line);
        page.lines.push_back(Line(QString::number(i + 1), 1200, 3300, 30));
        pages.push_back(page);
    }
    // The last body line of page 3 is a paragraph of its own: a gap before it.
    pages[2].lines[2].top += LineStep;
    pages[2].lines[2].bottom += LineStep;
    DropPageFurniture(pages);
    for (const LayoutPage &page : pages)
        ASSERT_EQ(page.lines.size(), 2u) << "header and page number left out of page " << page.index + 1;
    EXPECT_EQ(ParagraphsOf(pages),
        QStringList({ QStringLiteral("Die Anlage steht im Keller und wird jedes Jahr von einem Techniker geprüft, der "
                                     "die Wärmepumpe und den Speicher ansieht und die Werte in das Heft schreibt, "
                                     "das neben der Anlage liegt."),
            QStringLiteral("Wer Fragen hat, wendet sich an das Büro.") }));
}

TEST(PageLayout, ColumnsAreFoundAmongFragmentsInAnyOrder)
{
    // A title across three columns of three lines each, handed over row by
    // row across the columns (as a page's text often comes).
    const std::vector<QStringList> columns = {
        { "Erste Spalte, erste Zeile", "Erste Spalte, zweite Zeile", "Erste Spalte, dritte Zeile" },
        { "Zweite Spalte, erste Zeile", "Zweite Spalte, zweite Zeile", "Zweite Spalte, dritte" },
        { "Dritte Spalte, erste Zeile", "Dritte Spalte, zweite Zeile", "Dritte Spalte, dritte" },
    };
    LayoutPage page;
    page.height = PageHeight;
    page.lines.push_back(
        Line(QStringLiteral("Mitteilungen aus dem Haus, Ausgabe Frühjahr, alle Spalten"), 250, 500, 60));
    for (int row = 0; row < 3; ++row)
        for (int c = 2; c >= 0; --c) // right to left, to be put right
            page.lines.push_back(Line(columns[c][row], 250 + c * 700.0, 700 + row * LineStep));
    OrderColumns(page);
    QStringList texts;
    for (const LayoutLine &line : page.lines)
        texts.append(line.text);
    QStringList expected = { QStringLiteral("Mitteilungen aus dem Haus, Ausgabe Frühjahr, alle Spalten") };
    for (const QStringList &column : columns)
        expected += column;
    EXPECT_EQ(texts, expected);
    ASSERT_EQ(page.lines.size(), 10u);
    EXPECT_NE(page.lines[1].column, page.lines[4].column);
    EXPECT_NE(page.lines[4].column, page.lines[7].column);
    EXPECT_EQ(page.lines[1].column, page.lines[3].column);
}

TEST(PageLayout, ATableWithANarrowFirstColumnIsReadRowByRow)
{
    // Key and meaning, the keys in a narrow first column: no columns of text.
    const QStringList keys = { "F1", "F2", "F3", "Esc" };
    const QStringList meanings
        = { "öffnet die Hilfe zu dieser Seite", "liest den Text vor", "hält das Vorlesen an", "schließt das Fenster" };
    LayoutPage page;
    page.height = PageHeight;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        page.lines.push_back(Line(meanings[i], 700, 600 + static_cast<double>(i) * LineStep));
        page.lines.push_back(Line(keys[i], 250, 600 + static_cast<double>(i) * LineStep));
    }
    OrderColumns(page);
    QStringList texts;
    for (const LayoutLine &line : page.lines)
        texts.append(line.text);
    QStringList expected;
    for (qsizetype i = 0; i < keys.size(); ++i)
        expected.append(keys[i] + u' ' + meanings[i]);
    EXPECT_EQ(texts, expected);
}

} // namespace
