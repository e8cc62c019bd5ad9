// CParagraphBuilder: collects the text runs of a document into paragraphs.
// White space inside a paragraph (line breaks of the source included) becomes
// one blank; a paragraph is closed by Break and kept only when it holds more
// than white space. Paragraphs come out folded for the code page
// (CodePageFit.h). One document per object, one thread.
#pragma once

#include <QString>
#include <QStringList>

class CParagraphBuilder
{
public:
    // Appends text to the open paragraph.
    void Add(QStringView text);
    // Appends one blank (a tab, a line break that is no paragraph break).
    void AddSpace();
    // Closes the open paragraph.
    void Break();
    // Closes the open paragraph and hands out all of them.
    QStringList Take();
    // Characters collected so far, for bounds.
    qsizetype Size() const { return m_size; }

private:
    QString m_open;
    QStringList m_paragraphs;
    qsizetype m_size = 0;
};
