// The wait dialog's progress area, the reading window (see ProgressArea.h).
#include "ProgressArea.h"

#include "Dialog.h"

#include "CodePage.h"
#include "Registry.h"
#include "SettingsStore.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>

namespace {

struct ButtonTexts
{
    const char *back, *pause, *resume, *forward, *slower, *faster, *sentence;
};
const ButtonTexts kGermanButtons { "Satz zurück", "Pause", "Weiter lesen", "Satz vor", "Langsamer", "Schneller",
    "Gelesener Satz" };
const ButtonTexts kEnglishButtons { "Sentence back", "Pause", "Resume", "Sentence forward", "Slower", "Faster",
    "Sentence being read" };

// The dialogs' scale that fits a 240 x 320 screen; desktops have a larger one.
constexpr double kSmallScreenScale = 1.0;

} // namespace

bool ShowSentenceSetting(double dialogScale)
{
    uint32_t value = 0;
    if (platform::RegQueryDword(settings::ProductKey, ShowSentenceName, value))
        return value != 0;
    return dialogScale > kSmallScreenScale;
}

void CProgressArea::Bind(platform::ui::CDialog &dialog, std::function<void(ReadingCommand)> command)
{
    m_dialog = &dialog;
    m_command = std::move(command);
    m_name = dialog.Item<QLabel>(IdName);
    m_bar = dialog.Item<QProgressBar>(IdBar);
    m_timeLeft = dialog.Item<QLabel>(IdTimeLeft);
    for (QWidget *w :
        { static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_bar), static_cast<QWidget *>(m_timeLeft) })
        if (w)
            w->setFocusPolicy(Qt::NoFocus);
    const int ids[] = { IdBack, IdPause, IdForward, IdSlower, IdFaster };
    const ReadingCommand commands[] = { ReadingCommand::Previous, ReadingCommand::Toggle, ReadingCommand::Next,
        ReadingCommand::Slower, ReadingCommand::Faster };
    for (int i = 0; i < 5; ++i) {
        m_buttons[i] = dialog.Item<QPushButton>(ids[i]);
        if (!m_buttons[i])
            continue;
        m_buttons[i]->setFocusPolicy(Qt::StrongFocus);
        m_buttons[i]->installEventFilter(this);
        const ReadingCommand c = commands[i];
        QObject::connect(m_buttons[i], &QPushButton::clicked, this, [this, c] {
            if (m_command)
                m_command(c);
        });
    }
    m_sentence = dialog.Item<QPlainTextEdit>(IdSentence);
    if (m_sentence) {
        QFont font = dialog.font();
        if (font.pixelSize() > 0)
            font.setPixelSize(font.pixelSize() * 2);
        else
            font.setPointSizeF(font.pointSizeF() * 2);
        m_sentence->setFont(font);
        // Black on white, as print; the caret is there for screen readers
        // and braille displays, and the text is selectable by keyboard.
        QPalette palette = m_sentence->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        m_sentence->setPalette(palette);
        m_sentence->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        m_sentence->setFocusPolicy(Qt::StrongFocus);
        m_sentence->installEventFilter(this);
    }
    dialog.installEventFilter(this);
    m_shortHeight = dialog.height();
    SetLanguage(m_english);
}

void CProgressArea::SetLanguage(bool english)
{
    m_english = english;
    if (m_bar)
        m_bar->setAccessibleName(english ? QStringLiteral("Reading progress") : QStringLiteral("Vorlesefortschritt"));
    ApplyButtonNames();
}

void CProgressArea::ApplyButtonNames()
{
    const ButtonTexts &t = m_english ? kEnglishButtons : kGermanButtons;
    const char *names[] = { t.back, m_paused ? t.resume : t.pause, t.forward, t.slower, t.faster };
    for (int i = 0; i < 5; ++i)
        if (m_buttons[i]) {
            m_buttons[i]->setAccessibleName(QString::fromUtf8(names[i]));
            m_buttons[i]->setToolTip(QString::fromUtf8(names[i]));
        }
    if (m_buttons[1])
        m_buttons[1]->setText(m_paused ? QStringLiteral("\u25B6") : QStringLiteral("II"));
    if (m_sentence)
        m_sentence->setAccessibleName(QString::fromUtf8(t.sentence));
}

void CProgressArea::SetPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    ApplyButtonNames();
}

void CProgressArea::SetSentenceShown(bool shown)
{
    m_sentenceShown = shown;
    if (!m_sentence || !m_dialog)
        return;
    // The window grows by the sentence's box and its margin, as far as the
    // screen has room; a box without room for two lines is not shown.
    const int margin = m_sentence->x();
    if (m_fullBoxHeight == 0)
        m_fullBoxHeight = m_sentence->height();
    int box = m_fullBoxHeight;
    if (m_heightLimit > 0)
        box = std::min(box, m_heightLimit - m_sentence->y() - margin);
    const int twoLines = 2 * QFontMetrics(m_sentence->font()).lineSpacing() + 2 * m_sentence->frameWidth();
    const bool fits = box >= twoLines;
    m_sentence->resize(m_sentence->width(), std::max(box, twoLines));
    m_sentence->setVisible(shown && fits && m_reading);
    const int tall = m_sentence->y() + m_sentence->height() + margin;
    m_dialog->setFixedHeight(shown && fits ? std::max(tall, m_shortHeight) : m_shortHeight);
}

void CProgressArea::Show(const ReadingProgressView &view)
{
    const bool starting = !m_reading;
    m_reading = true;
    if (m_name) {
        m_name->setText(QString::fromStdU16String(view.name));
        m_name->show();
    }
    // While later pages of a scan are still being recognised, the time left
    // (which knows only the pages so far) gives way to the recognition's progress.
    const QString recognition = QString::fromStdString(RecognitionText(view, m_english));
    if (m_bar) {
        m_bar->setRange(0, std::max(view.sentences, 1));
        m_bar->setValue(std::clamp(view.finished, 0, std::max(view.sentences, 1)));
        QString description = m_english ? QStringLiteral("Sentence %1 of %2").arg(view.sentence).arg(view.sentences)
                                        : QStringLiteral("Satz %1 von %2").arg(view.sentence).arg(view.sentences);
        if (!recognition.isEmpty())
            description += QStringLiteral(", ") + recognition;
        m_bar->setAccessibleDescription(description);
        m_bar->show();
    }
    if (m_timeLeft) {
        const QString line
            = recognition.isEmpty() ? QString::fromStdString(TimeLeftText(view.secondsLeft, m_english)) : recognition;
        m_timeLeft->setText(line);
        m_timeLeft->setAccessibleName(line);
        m_timeLeft->show();
    }
    for (QPushButton *button : m_buttons)
        if (button)
            button->show();
    if (starting)
        SetSentenceShown(m_sentenceShown);
    m_next = view;
    if (starting || m_paused || m_shown.sentenceText.empty())
        ShowSentence(view);
}

void CProgressArea::ShowSentence(const ReadingProgressView &view)
{
    m_shown = view;
    if (!m_sentence)
        return;
    m_sentence->setPlainText(QString::fromStdU16String(platform::AnsiToUnicode(view.sentenceText)));
    Highlight(0, 0);
}

void CProgressArea::ShowWord(uint32_t offset, uint32_t length)
{
    auto contains = [offset](const ReadingProgressView &v) {
        return !v.sentenceText.empty() && offset >= v.sentenceOffset
            && offset < v.sentenceOffset + v.sentenceText.size();
    };
    if (!contains(m_shown)) {
        if (!contains(m_next))
            return;
        ShowSentence(m_next);
    }
    // Bytes of the 8-bit sentence are its characters.
    Highlight(static_cast<int>(offset - m_shown.sentenceOffset), static_cast<int>(length));
}

void CProgressArea::Highlight(int start, int length)
{
    if (!m_sentence)
        return;
    QTextCursor cursor(m_sentence->document());
    cursor.setPosition(std::min(start, m_sentence->document()->characterCount() - 1));
    // The caret at the word's beginning: what a braille display follows.
    m_sentence->setTextCursor(cursor);
    QList<QTextEdit::ExtraSelection> selections;
    if (length > 0) {
        QTextEdit::ExtraSelection word;
        word.cursor = cursor;
        word.cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, length);
        word.format.setBackground(QColor::fromRgb(kHighlight));
        word.format.setForeground(Qt::black);
        selections.append(word);
    }
    m_sentence->setExtraSelections(selections);
    m_sentence->ensureCursorVisible();
}

void CProgressArea::Clear()
{
    m_reading = false;
    m_shown = {};
    m_next = {};
    SetPaused(false);
    for (QLabel *label : { m_name, m_timeLeft })
        if (label) {
            label->clear();
            label->setAccessibleName({});
            label->hide();
        }
    if (m_bar) {
        m_bar->setValue(0);
        m_bar->hide();
    }
    for (QPushButton *button : m_buttons)
        if (button)
            button->hide();
    if (m_sentence) {
        m_sentence->clear();
        m_sentence->hide();
    }
    if (m_dialog && m_shortHeight > 0)
        m_dialog->setFixedHeight(m_shortHeight);
}

std::optional<ReadingCommand> CProgressArea::KeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (key) {
    case Qt::Key_Left:
        return ctrl ? ReadingCommand::PreviousParagraph : ReadingCommand::Previous;
    case Qt::Key_Right:
        return ctrl ? ReadingCommand::NextParagraph : ReadingCommand::Next;
    case Qt::Key_PageUp:
        return ReadingCommand::PreviousParagraph;
    case Qt::Key_PageDown:
        return ReadingCommand::NextParagraph;
    case Qt::Key_P:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause:
        return ctrl ? std::nullopt : std::optional(ReadingCommand::Toggle);
    case Qt::Key_Up:
        return ReadingCommand::Faster;
    case Qt::Key_Down:
        return ReadingCommand::Slower;
    case Qt::Key_Home:
        return ReadingCommand::Restart;
    case Qt::Key_W:
        return ctrl ? std::nullopt : std::optional(ReadingCommand::Where);
    default:
        return std::nullopt;
    }
}

bool CProgressArea::eventFilter(QObject *watched, QEvent *event)
{
    // The reading window's keys win over the text's caret movement, in the
    // window and in each of its controls.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && m_reading) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (const auto command = KeyCommand(key->key(), key->modifiers())) {
            event->accept();
            if (event->type() == QEvent::KeyPress && m_command)
                m_command(*command);
            return event->type() == QEvent::KeyPress;
        }
    }
    return QObject::eventFilter(watched, event);
}
