// The suggestion row of the text input page.
#include "PredictionRow.h"

#include "PredictionService.h"
#include "PredictionText.h"
#include "TextInputRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextCursor>

#include <algorithm>

namespace {

// Room a button needs beside its word, and the gap between buttons, in
// pixels at dialog scale 1 (the row's font scales with the page).
constexpr int kPadding = 8;
constexpr int kGap = 2;

QString FromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CPredictionRow::CPredictionRow(QPlainTextEdit *edit, QWidget *parent)
    : QWidget(parent)
    , m_edit(edit)
{
    for (int i = 0; i < kMaxSuggestions; ++i) {
        auto *button = new QPushButton(this);
        // The focus stays in the field, so typing goes on after a tap; the
        // keys are Alt+1 .. Alt+5, and the page's Tab order stays as it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        button->hide();
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, i] { Choose(i); });
        m_buttons.push_back(button);
    }
    m_service
        = std::make_unique<prediction::CPredictionService>([this](const prediction::CPredictionService::Answer &a) {
              QMetaObject::invokeMethod(
                  this, [this, a] { Show(a.ticket, a.words); }, Qt::QueuedConnection);
          });
    m_edit->installEventFilter(this);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &CPredictionRow::Request);
    connect(m_edit, &QPlainTextEdit::cursorPositionChanged, this, &CPredictionRow::Request);
}

CPredictionRow::~CPredictionRow()
{
    LearnEndedSentences(true);
    // The service's thread ends (after learning) before the row goes.
    m_service.reset();
}

void CPredictionRow::SetLanguage(int languageNumber)
{
    const std::string_view lang = prediction::ModelLanguage(languageNumber);
    // Text spoken so far belongs to the old language.
    LearnEndedSentences(true);
    m_haveLanguage = !lang.empty();
    m_service->SetLanguage(std::string(lang));
    m_shownFor.clear();
    Request();
}

void CPredictionRow::SetScale(double scale)
{
    m_scale = scale;
    Layout();
}

void CPredictionRow::SetGermanDialog(bool german)
{
    m_german = german;
    Layout();
}

void CPredictionRow::SetPredictionOn(bool on)
{
    m_on = on;
    m_shownFor.clear();
    Request();
}

std::string CPredictionRow::Past() const
{
    QTextCursor cursor = m_edit->textCursor();
    cursor.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
    QString past = cursor.selectedText();
    // The document's paragraph separator is a line end.
    past.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return past.toStdString();
}

void CPredictionRow::Request()
{
    if (!m_on || !m_haveLanguage) {
        m_latest = 0;
        Show(0, {});
        return;
    }
    std::string past = Past();
    if (past == m_shownFor && !m_words.empty())
        return;
    // Only the end of a long text matters to the models.
    constexpr size_t kContext = 300;
    if (past.size() > kContext) {
        size_t cut = past.size() - kContext;
        while (cut < past.size() && (static_cast<unsigned char>(past[cut]) & 0xC0) == 0x80)
            ++cut;
        past.erase(0, cut);
    }
    m_latest = m_service->Predict(past, kMaxSuggestions);
}

void CPredictionRow::Show(uint64_t ticket, const std::vector<std::string> &words)
{
    if (ticket != m_latest)
        return;
    const std::string now = Past();
    m_shownFor = ticket == 0 ? std::string() : now;
    m_words.clear();
    for (const std::string &word : words) {
        const std::string shown = prediction::CaseLike(word, now);
        // A word that is typed in full already saves nothing.
        const std::string completion = prediction::Completion(now, shown);
        if (!completion.empty() && completion != " ")
            m_words.push_back(shown);
    }
    Layout();
    emit Updated();
}

void CPredictionRow::Layout()
{
    const QFontMetrics metrics(font());
    const int padding = static_cast<int>(kPadding * m_scale);
    const int gap = static_cast<int>(kGap * m_scale);
    std::vector<int> needed;
    for (const std::string &word : m_words)
        needed.push_back(metrics.horizontalAdvance(FromUtf8(word)) + 2 * padding);
    const size_t count = textinput::SuggestionsThatFit(needed, width(), gap);
    int total = 0;
    for (size_t i = 0; i < count; ++i)
        total += needed[i];
    // What is left of the row is shared out evenly; a single word too long
    // for the row is cut short.
    const int spare = count > 0 ? std::max(0, width() - total - gap * static_cast<int>(count - 1)) : 0;
    int x = 0;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        QPushButton *button = m_buttons[i];
        if (i >= count) {
            button->hide();
            continue;
        }
        const int w = i + 1 == count ? width() - x : needed[i] + spare / static_cast<int>(count);
        const QString word = FromUtf8(m_words[i]);
        button->setGeometry(x, 0, w, height());
        button->setText(metrics.elidedText(word, Qt::ElideRight, std::max(0, w - padding)));
        const QString name
            = QString::fromStdString(textinput::SuggestionName(static_cast<int>(i), m_words[i], m_german));
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->show();
        x += w + gap;
    }
    // A screen reader in the field hears what the keys would choose.
    QStringList offered;
    for (size_t i = 0; i < count; ++i)
        offered << QString::fromStdString(textinput::SuggestionName(static_cast<int>(i), m_words[i], m_german));
    m_edit->setAccessibleDescription(offered.join(QStringLiteral("; ")));
}

void CPredictionRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CPredictionRow::Choose(int index)
{
    if (index < 0 || index >= static_cast<int>(m_words.size()) || !m_buttons[static_cast<size_t>(index)]->isVisible())
        return;
    const std::string past = Past();
    const std::string insert = prediction::Completion(past, m_words[static_cast<size_t>(index)]);
    if (insert.empty())
        return;
    QTextCursor cursor = m_edit->textCursor();
    cursor.clearSelection();
    // One insertion: the field changes once, with the blank that ends the word.
    cursor.insertText(FromUtf8(insert));
    m_edit->setTextCursor(cursor);
    m_edit->setFocus();
}

bool CPredictionRow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::AltModifier && key->key() >= Qt::Key_1 && key->key() < Qt::Key_1 + kMaxSuggestions) {
            Choose(key->key() - Qt::Key_1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CPredictionRow::Spoken(const std::string &text)
{
    m_unlearnt += text;
    LearnEndedSentences(false);
}

void CPredictionRow::LearnEndedSentences(bool all)
{
    const size_t end = all ? m_unlearnt.size() : m_unlearnt.find_last_of(".!?:\n");
    if (end == std::string::npos || end == 0 || !m_service)
        return;
    const size_t n = all ? end : end + 1;
    if (m_haveLanguage && m_unlearnt.find_first_not_of(" \r\n") < n)
        m_service->Learn(m_unlearnt.substr(0, n));
    m_unlearnt.erase(0, n);
}

void CPredictionRow::Forget()
{
    m_unlearnt.clear();
    m_service->Forget();
    m_shownFor.clear();
    Request();
}

std::vector<std::string> CPredictionRow::Words() const
{
    std::vector<std::string> shown;
    for (size_t i = 0; i < m_words.size() && i < m_buttons.size(); ++i)
        if (m_buttons[i]->isVisible() || !isVisible())
            shown.push_back(m_words[i]);
    return shown;
}

QPushButton *CPredictionRow::Button(int index) const
{
    return index >= 0 && index < kMaxSuggestions ? m_buttons[static_cast<size_t>(index)] : nullptr;
}

bool CPredictionRow::WaitUntilCurrent(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QCoreApplication::processEvents();
        if (!m_on || !m_haveLanguage || (m_latest != 0 && m_shownFor == Past()))
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        m_service->WaitIdle();
    }
}
