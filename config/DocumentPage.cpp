// The document selection page.
#include "DocumentPage.h"

#include "DocumentListing.h"
#include "JobFileWriter.h"
#include "JobRecord.h"
#include "SettingsStore.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>

using platform::WString;

namespace {

WString ToWide(const QString &text)
{
    // Copies the characters, so the result stays valid after the list item and its text are gone.
    // Both types count UTF-16 units, so the length carries over unchanged.
    return WString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size()));
}

// Draws "BASE<tab>EXT" in two columns: the extension starts at the list's tab
// stop, the base name is cut short before it.
class CTabStopDelegate : public QStyledItemDelegate
{
public:
    CTabStopDelegate(int tabStopPixels, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_tabStop(tabStopPixels)
    { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A copy, because the text is removed from it below while the caller's option is const.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        // Text without a tab has no second column and gets the ordinary painting, with the
        // untouched option.
        if (tab < 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // With the text emptied, the style draws just the background, selection and focus. Leaving
        // it in would paint the raw entry underneath the two columns.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (!style)
            return;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        // The same inner margin as the style's own item text.
        const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect
            = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(textMargin, 0, -textMargin, 0);
        // The text's inset from the item edge is added to the tab stop, so both columns are
        // shifted alike. With the item at 0, the text at 3 and a tab stop of 150 pixels, the
        // extension starts at 153; with a gap of 4 the base name gets 153 - 4 - 3 = 146 pixels.
        const int margin = textRect.left() - opt.rect.left();
        const int column = opt.rect.left() + m_tabStop + margin;
        const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        // The painter is shared with the other items of the list, so font and pen must be put back
        // afterwards.
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(
            opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics metrics(opt.font);
        const int gap = metrics.horizontalAdvance(QLatin1Char(' '));
        const QRect baseRect(
            textRect.left(), textRect.top(), std::max(0, column - gap - textRect.left()), textRect.height());
        painter->drawText(baseRect, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(text.left(tab), Qt::ElideRight, baseRect.width()));
        // QRect::right() is the last pixel inside the rectangle, hence the + 1: text from 3 to 199
        // and a column at 153 leave 47 pixels. A list narrower than the tab stop gives width 0
        // instead of a negative one.
        const QRect extensionRect(
            column, textRect.top(), std::max(0, textRect.right() - column + 1), textRect.height());
        painter->drawText(extensionRect, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(text.mid(tab + 1), Qt::ElideRight, extensionRect.width()));
        painter->restore();
    }

private:
    int m_tabStop;
};

} // namespace

CDocumentPage::CDocumentPage(SettingsRecord &record, CLanguageTexts &texts, CJobFileWriter &writer, QWidget *parent)
    : CDialog(config::DialogPrefix(), kTemplateId, parent)
    , m_texts(texts)
    , m_record(record)
    , m_writer(writer)
{ }

platform::ui::CDialog *CDocumentPage::Make(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent)
{
    // Lives from the first use to the end of the program, like the program's other objects.
    static CJobFileWriter writer;
    return new CDocumentPage(record, texts, writer, parent);
}

bool CDocumentPage::OnInitDialog()
{
    m_list = Item<QListWidget>(IDC_LIST);
    m_read = Item<QPushButton>(IDC_READ);
    m_convert = Item<QPushButton>(IDC_CONVERT);
    m_typeHead = Item<QLabel>(IDC_TYPE_HEAD);
    m_fileHead = Item<QLabel>(IDC_FILE_HEAD);
    if (!m_list || !m_read || !m_convert)
        return true;

    if (settings::speak::dialogLanguage.Get(m_record.ValSpeak) == 1) {
        SetItemText(IDC_READ, QStringLiteral("Read selected files"));
        SetItemText(IDC_CONVERT, QStringLiteral("Convert to WAV-Format"));
        SetItemText(IDC_FILE_HEAD, QStringLiteral("File"));
        SetItemText(IDC_TYPE_HEAD, QStringLiteral("Type"));
    }
    // The labels above the list head its columns; the list itself is named.
    const bool english = settings::speak::dialogLanguage.Get(m_record.ValSpeak) == 1;
    SetItemName(IDC_LIST, english ? QStringLiteral("Documents") : QStringLiteral("Dokumente"));
    m_list->setItemDelegate(new CTabStopDelegate(Builder().ToPixels(QSize(kTabStop, 0)).width(), m_list));
    OnClicked(IDC_READ, [this] { OnRequest(m_read, JobTypeRead); });
    OnClicked(IDC_CONVERT, [this] { OnRequest(m_convert, JobTypeConvert); });
    FillList();
    return true;
}

void CDocumentPage::FillList()
{
    const WString folder = config::DocumentFolder(config::DataRoot(m_record));
    config::FillList(
        *m_list, config::ListDocuments(folder), settings::speak::dialogLanguage.Get(m_record.ValSpeak) == 1);
}

void CDocumentPage::OnRequest(QPushButton *button, uint32_t jobType)
{
    // Both buttons wait while the request is written, so no second one starts meanwhile.
    m_read->setEnabled(false);
    m_convert->setEnabled(false);
    std::vector<WString> selected;
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->isSelected())
            selected.push_back(ToWide(m_list->item(row)->text()));
    }
    const WString folder = config::DocumentFolder(config::DataRoot(m_record));
    m_writer.WriteRequest(selected, folder, jobType, m_record.ValUsedLang);
    FillList();
    m_read->setEnabled(true);
    m_convert->setEnabled(true);
    button->setFocus();
}
