// Base class of template-built dialogs and pages (see Dialog.h).
#include "Dialog.h"

#include "NumberField.h"

#include "ToolkitLanguage.h"
#include "UiLog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThread>

namespace platform::ui {

CDialog::CDialog(QString resourcePrefix, int templateId, QWidget *parent)
    : QDialog(parent)
    , m_prefix(std::move(resourcePrefix))
    , m_templateId(templateId)
{ }

CDialog::~CDialog() = default;

void CDialog::UseControl(int id, CDialogBuilder::Factory factory)
{
    m_factories[id] = std::move(factory);
}

void CDialog::OnClicked(int id, std::function<void()> handler)
{
    m_handlers[id] = std::move(handler);
}

bool CDialog::Create()
{
    if (m_created)
        return *m_created;
    m_created = false;
    m_template = LoadDialogTemplate(m_prefix, m_templateId);
    if (!m_template) {
        qCWarning(lcUi) << "dialog" << m_templateId << "has no valid template under" << m_prefix;
        return false;
    }
    const DialogTemplate &dialog = *m_template;
    if (dialog.IsChild()) {
        setWindowFlags(Qt::Widget);
    } else {
        Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
        if (dialog.Has("CAPTION"))
            flags |= Qt::WindowTitleHint;
        if (dialog.Has("SYSMENU") || dialog.Has("CAPTIONOKBTN"))
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        setWindowFlags(windowFlags() | flags);
        setWindowTitle(dialog.caption);
        // The caption keeps its blanks on screen; a screen reader hears the name alone.
        if (CDialogBuilder::AccessibleText(dialog.caption) != dialog.caption)
            setAccessibleName(CDialogBuilder::AccessibleText(dialog.caption));
    }
    setFont(m_builder.Font(dialog));
    ReportAccessibleLocales();
    m_items = m_builder.Build(dialog, this, m_factories);
    for (const auto &[id, widget] : m_items) {
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            const int commandId = id;
            connect(button, &QAbstractButton::clicked, this, [this, commandId] { Command(commandId); });
        }
    }
    const QRect frame = m_builder.ToPixels(QRect(dialog.position, dialog.size));
    if (dialog.IsChild()) {
        resize(frame.size());
    } else {
        setFixedSize(frame.size());
        // A template at 0, 0 leaves the place to the platform (centred); any
        // other position is kept.
        if (!dialog.position.isNull())
            move(frame.topLeft());
    }
    m_created = true;
    m_defaultFocus = OnInitDialog();
    return true;
}

int CDialog::DoModal()
{
    if (!Create())
        return -1;
    return exec();
}

void CDialog::EndDialog(int result)
{
    // Not accept or reject: those are overridden to send commands, which would lead back here
    // without end.
    done(result);
}

QWidget *CDialog::Item(int id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

void CDialog::SetItemText(int id, const QString &text)
{
    QWidget *widget = Item(id);
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setText(text);
        CDialogBuilder::FitText(label, text);
        CDialogBuilder::NameAsSpoken(label, text);
        // The control the label stands for is named by it, in its language.
        QWidget *buddy = label->buddy();
        if (buddy && buddy->property(CDialogBuilder::kNameFromLabelProperty).toBool())
            CDialogBuilder::SetAccessibleName(buddy, CDialogBuilder::AccessibleText(text));
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setText(text);
        CDialogBuilder::FitText(button, text);
        CDialogBuilder::NameAsSpoken(button, text);
    } else if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        line->setText(text);
        // Its start in view; a number field has its cursor at the end, where
        // it stands when the field is entered (see NumberField.h).
        line->setCursorPosition(IsNumberField(line) ? static_cast<int>(text.size()) : 0);
    } else if (auto *edit = qobject_cast<QPlainTextEdit *>(widget)) {
        edit->setPlainText(text);
    } else if (widget) {
        widget->setWindowTitle(text);
    }
}

void CDialog::SetItemName(int id, const QString &name, bool tooltip)
{
    QWidget *widget = Item(id);
    if (!widget)
        return;
    widget->setProperty(CDialogBuilder::kNameFromLabelProperty, false);
    CDialogBuilder::SetAccessibleName(widget, name);
    if (tooltip)
        widget->setToolTip(name);
}

QString CDialog::ItemText(int id) const
{
    QWidget *widget = Item(id);
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->text();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        return edit->toPlainText();
    return {};
}

void CDialog::Command(int id)
{
    const int filtered = FilterCommand(id);
    if (filtered == 0)
        return;
    // Listeners hear the command before it runs, and so before it can end the dialog. They get the
    // id that FilterCommand returned, which may differ from the one clicked.
    emit CommandReceived(filtered);
    OnCommand(filtered);
}

void CDialog::OnCommand(int id)
{
    if (id == IDOK) {
        OnOK();
        return;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return;
    }
    // Ids 1 and 2 have returned above, so a handler registered for them is not reached here.
    const auto handler = m_handlers.find(id);
    if (handler != m_handlers.end() && handler->second)
        handler->second();
}

void CDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter is always the OK action and Escape the Cancel action, whichever
    // control has the focus; Space still clicks the focused button.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Command(IDOK);
            return;
        case Qt::Key_Escape:
            Command(IDCANCEL);
            return;
        default:
            break;
        }
    }
    // Passes over QDialog, whose own handling presses the default button on Enter.
    QWidget::keyPressEvent(event);
}

void CDialog::setVisible(bool visible)
{
    // Size and window flags must be in place before the first show. After a failed build the empty
    // window is still shown.
    if (visible)
        Create();
    QDialog::setVisible(visible);
}

void CDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The platform's default focus: the first enabled, visible tab stop.
    if (m_focusSet || !m_defaultFocus || !m_template || testAttribute(Qt::WA_ShowWithoutActivating)
        || (windowFlags() & Qt::WindowDoesNotAcceptFocus))
        return;
    m_focusSet = true;
    for (const DialogControl &control : m_template->controls) {
        QWidget *widget = Item(control.id);
        if (widget && control.Has("TABSTOP") && widget->isVisibleTo(this) && widget->isEnabled()) {
            widget->setFocus(Qt::OtherFocusReason);
            // The whole text selected, as the platform does, but its start in
            // view; a number field is entered without a selection (see
            // NumberField.h), and so is a read-only field, where a selection
            // serves nothing and a screen reader says "selected" for it.
            if (auto *line = qobject_cast<QLineEdit *>(widget); line && !IsNumberField(line) && !line->isReadOnly())
                line->setSelection(line->text().size(), -line->text().size());
            break;
        }
    }
}

} // namespace platform::ui
