// CParagraphBuilder: collects the text runs of a document into paragraphs.
// White space inside a paragraph (line breaks of the source included) becomes
// one blank; a paragraph is closed by Break and kept only when it holds more
// than white space. Paragraphs come out folded for the code page
// (CodePageFit.h). One document per object, one thread.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class CParagraphBuilder
{
public:
    // Appends text to the open paragraph.
    void Add(QStringView text);
    // Appends one blank (a tab, a line break that is no paragraph break).
    void AddSpace();
    // Closes the open paragraph.
    void Break();
    // The open paragraph is a heading of this level (1 to 3), which a
    // conversion makes a chapter; kept when the paragraph is.
    void MarkHeading(int level) { m_openLevel = level; }
    // Closes the open paragraph and hands out all of them.
    QStringList Take();
    // The headings among the paragraphs handed out: index and level.
    std::vector<std::pair<qsizetype, int>> TakeHeadings() { return std::exchange(m_headings, {}); }
    // Characters collected so far, for bounds.
    qsizetype Size() const { return m_size; }

private:
    QString m_open;
    int m_openLevel = 0;
    QStringList m_paragraphs;
    std::vector<std::pair<qsizetype, int>> m_headings;
    qsizetype m_size = 0;
};
