// Dialog templates as data: the window layer's equivalent of a resource
// script's DIALOG statement.
//
// A template is one JSON file compiled into its program with Qt's resource
// system, at "<prefix>/<id>.json" (for example ":/service/dialogs/131.json").
// Template ids are per deliverable, so each program has its own prefix.
//
//   {
//     "id": 131, "caption": "Vorlesen", "size": [132, 113], "position": [0, 0],
//     "font": { "name": "System", "size": 8 },
//     "style": ["POPUP", "CAPTION", "MODALFRAME"],
//     "controls": [
//       { "id": 1005, "class": "STATIC", "rect": [7, 10, 27, 8], "text": "Datei" },
//       { "id": 1027, "class": "COMBOBOX", "rect": [19, 27, 92, 33], "style": ["DROPDOWN"],
//         "items": ["Deutsch", "English"] },
//       { "id": 1,    "class": "BUTTON", "rect": [75, 86, 50, 20], "style": ["DEFPUSHBUTTON", "TABSTOP"],
//         "text": "JA" }
//     ]
//   }
//
// Rectangles are x, y, width, height in dialog units; "text" is the German
// template text ("\n" is a line break); "items" (combo boxes only) are the
// entries the box is filled with when it is built, the template's
// initialisation data. Control classes and the style flags each one understands:
//   BUTTON     PUSHBUTTON (default), DEFPUSHBUTTON, CHECKBOX, AUTOCHECKBOX, RADIOBUTTON, AUTORADIOBUTTON,
//              GROUPBOX, OWNERDRAW
//   STATIC     LEFT (default), CENTER, RIGHT, STATICEDGE, BORDER, NOPREFIX
//   EDIT       AUTOHSCROLL, MULTILINE, VSCROLL, HSCROLL, NUMBER, RIGHT, CENTER, READONLY, WANTRETURN,
//              BORDER, STATICEDGE, PASSWORD
//   LISTBOX    VSCROLL, SORT, BORDER, STATICEDGE, MULTIPLESEL, NOTIFY, USETABSTOPS, NOINTEGRALHEIGHT
//   COMBOBOX   DROPDOWNLIST (default), DROPDOWN, SORT, VSCROLL
//   TABCONTROL FIXEDWIDTH
// and for every control: HIDDEN (not visible), DISABLED, TABSTOP, GROUP.
// Dialog styles: POPUP, CHILD, CAPTION, MODALFRAME, SYSMENU, BORDER, CAPTIONOKBTN, APPWINDOW.
// An unknown class or flag makes the template invalid, so a typing error in a
// template is found by the tests instead of giving a silently wrong window.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace platform::ui {

enum class ControlClass { Button, Static, Edit, ListBox, ComboBox, TabControl, Progress };

struct DialogControl
{
    int id = 0;
    ControlClass controlClass = ControlClass::Static;
    QRect rect; // dialog units
    QStringList style; // upper-case flags, as in the file
    QString text; // German template text
    QStringList items; // entries of a combo box, in template order

    bool Has(const char *flag) const { return style.contains(QLatin1String(flag)); }
};

struct DialogTemplate
{
    int id = 0;
    QString caption;
    QPoint position; // dialog units
    QSize size; // dialog units
    QString fontName = QStringLiteral("System");
    int fontSize = 8; // points
    QStringList style;
    std::vector<DialogControl> controls;

    bool Has(const char *flag) const { return style.contains(QLatin1String(flag)); }
    bool IsChild() const { return Has("CHILD"); }
    const DialogControl *Control(int controlId) const;
};

// Parses one template. On failure returns nothing and, when error is given,
// says why (the file's own error or the first field that is wrong).
std::optional<DialogTemplate> ParseDialogTemplate(const QByteArray &json, QString *error = nullptr);

// Loads "<prefix>/<id>.json" from the program's resources (or any readable
// path). Fails (nothing) when the file is missing or invalid; the reason goes
// to the debug log.
std::optional<DialogTemplate> LoadDialogTemplate(const QString &prefix, int id);

} // namespace platform::ui
