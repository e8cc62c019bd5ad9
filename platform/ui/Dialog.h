// Base class of the suite's dialogs and tab pages: a window built from a
// dialog template (DialogTemplate.h) with its controls handed out by id.
//
// Usage, for a modal dialog or a modeless child page alike:
//
//   class CSpeechPage : public platform::ui::CDialog {
//   public:
//       explicit CSpeechPage(QWidget *parent) : CDialog(QStringLiteral(":/config/dialogs"), 133, parent)
//       {
//           UseControl<CColorButton>(1047);          // own class for one control, before Create
//       }
//   protected:
//       bool OnInitDialog() override               // after the controls exist
//       {
//           m_speed = Item<QLineEdit>(1007);         // dialog data exchange
//           OnClicked(1005, [this] { ... });         // message map entry
//           return true;
//       }
//   };
//
//   Modal, on the GUI thread:      CSpeechPage dlg(nullptr); int result = dlg.DoModal();
//   Modal, for a worker thread:    RunModal(...) of GuiThread.h
//   Child page:                    auto *page = new CSpeechPage(mainDialog); page->Create();
//                                  page->setGeometry(displayArea); page->show();
//
// A template with the CHILD style gives a plain child widget without a frame;
// any other gives a top-level dialog with the template's caption, sized to
// the template at the dialog-unit scale. The window is built by Create(), or
// by the first show, exactly once.
//
// Commands: a click on any button of the template, and the Enter and Escape
// keys (as OK, id 1, and Cancel, id 2), go through FilterCommand and then
// OnCommand: id 1 calls OnOK, id 2 OnCancel (by default both end the dialog
// with that id as the result), any other id the handler given to OnClicked.
// Closing the window from its frame counts as Cancel. Id 0 does nothing.
//
// GUI thread only; a dialog is created and destroyed on the GUI thread.
#pragma once

#include "DialogBuilder.h"
#include "DialogTemplate.h"

#include <QDialog>

#include <functional>
#include <map>
#include <optional>

namespace platform::ui {

class CDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    // resourcePrefix: the deliverable's template folder, e.g. ":/service/dialogs".
    CDialog(QString resourcePrefix, int templateId, QWidget *parent = nullptr);
    ~CDialog() override;

    // Builds the window from its template and runs OnInitDialog. Returns false
    // when the template is missing or invalid (the window then stays empty).
    // Later calls return the first call's result.
    bool Create();
    // Runs the dialog modally on the calling thread, which must be the GUI
    // thread. Returns the value given to EndDialog, or -1 when the template
    // cannot be loaded.
    int DoModal();
    // Ends the dialog with the given result (QDialog::done).
    void EndDialog(int result);

    int TemplateId() const { return m_templateId; }
    const DialogTemplate *Template() const { return m_template ? &*m_template : nullptr; }
    double Scale() const { return m_builder.Scale(); }
    const CDialogBuilder &Builder() const { return m_builder; }

    // The control with the given id, or null (before Create, or no such id).
    QWidget *Item(int id) const;
    template <class T> T *Item(int id) const { return qobject_cast<T *>(Item(id)); }
    // Sets the text of a label, button, edit or the caption-less window of a
    // control, refitting labels and buttons to their rectangle.
    void SetItemText(int id, const QString &text);
    QString ItemText(int id) const;
    // Names a control for assistive technology (a screen reader says it),
    // in place of its caption or label; with tooltip, also as its tooltip.
    void SetItemName(int id, const QString &name, bool tooltip = false);

    // Runs a command as if a button with this id had been clicked.
    void Command(int id);

signals:
    // Every command that passed the filter.
    void CommandReceived(int id);

protected:
    // Gives a control a class of its own; call before Create (in the constructor).
    void UseControl(int id, CDialogBuilder::Factory factory);
    template <class T> void UseControl(int id)
    {
        UseControl(id, [](const DialogControl &, QWidget *parent) -> QWidget * { return new T(parent); });
    }
    // Message map entry for a button's click.
    void OnClicked(int id, std::function<void()> handler);

    // Called once the controls exist. Returns true to let the first tab stop
    // take the focus when the window is shown, false when it set the focus itself.
    virtual bool OnInitDialog() { return true; }
    // Returns the id to run, 0 to drop the command.
    virtual int FilterCommand(int id) { return id; }
    virtual void OnCommand(int id);
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    void accept() override { Command(IDOK); }
    void reject() override { Command(IDCANCEL); }
    void keyPressEvent(QKeyEvent *event) override;
    void setVisible(bool visible) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_prefix;
    int m_templateId;
    CDialogBuilder m_builder;
    std::optional<DialogTemplate> m_template;
    std::map<int, CDialogBuilder::Factory> m_factories;
    std::map<int, QWidget *> m_items;
    std::map<int, std::function<void()>> m_handlers;
    std::optional<bool> m_created;
    bool m_defaultFocus = true;
    bool m_focusSet = false;
};

} // namespace platform::ui
