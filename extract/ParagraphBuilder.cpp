// Paragraphs of extracted text.
#include "ParagraphBuilder.h"

#include "CodePageFit.h"

void CParagraphBuilder::Add(QStringView text)
{
    for (const QChar c : text) {
        if (c.isSpace()) {
            m_pendingSpace = true;
            continue;
        }
        if (m_pendingSpace && !m_open.isEmpty())
            m_open += u' ';
        m_pendingSpace = false;
        m_open += c;
    }
}

void CParagraphBuilder::AddSpace()
{
    m_pendingSpace = true;
}

void CParagraphBuilder::Break()
{
    m_pendingSpace = false;
    if (m_open.isEmpty())
        return;
    QString folded = FoldForCodePage(m_open).trimmed();
    m_open.clear();
    if (folded.isEmpty())
        return;
    m_size += folded.size();
    m_paragraphs.append(std::move(folded));
}

QStringList CParagraphBuilder::Take()
{
    Break();
    return std::exchange(m_paragraphs, {});
}
