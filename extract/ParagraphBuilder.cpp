// Paragraphs of extracted text.
#include "ParagraphBuilder.h"

#include "CodePageFit.h"

void CParagraphBuilder::Add(QStringView text)
{
    m_open += text;
}

void CParagraphBuilder::AddSpace()
{
    m_open += u' ';
}

void CParagraphBuilder::Break()
{
    const int level = std::exchange(m_openLevel, 0);
    if (m_open.isEmpty())
        return;
    // White space collapses once per paragraph, not per run of text.
    QString folded = FoldForCodePage(m_open).simplified();
    m_open.clear();
    if (folded.isEmpty())
        return;
    if (level > 0)
        m_headings.emplace_back(m_paragraphs.size(), level);
    m_size += folded.size();
    m_paragraphs.append(std::move(folded));
}

QStringList CParagraphBuilder::Take()
{
    Break();
    return std::exchange(m_paragraphs, {});
}
