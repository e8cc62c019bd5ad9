// Parser of the dialog template files (format in DialogTemplate.h).
#include "DialogTemplate.h"

#include "UiLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// UiLog.h only declares this category; the definition may stand in just one source file of a
// program.
Q_LOGGING_CATEGORY(lcUi, "narrel.platform.ui")

namespace platform::ui {

namespace {

const QStringList kCommonFlags = { "HIDDEN", "DISABLED", "TABSTOP", "GROUP" };
const QStringList kDialogFlags
    = { "POPUP", "CHILD", "CAPTION", "MODALFRAME", "SYSMENU", "BORDER", "CAPTIONOKBTN", "APPWINDOW" };

struct ClassInfo
{
    const char *name;
    ControlClass controlClass;
    QStringList flags;
};

const std::vector<ClassInfo> &Classes()
{
    static const std::vector<ClassInfo> classes = {
        { "BUTTON", ControlClass::Button,
            { "PUSHBUTTON", "DEFPUSHBUTTON", "CHECKBOX", "AUTOCHECKBOX", "RADIOBUTTON", "AUTORADIOBUTTON", "GROUPBOX",
                "OWNERDRAW" } },
        { "STATIC", ControlClass::Static, { "LEFT", "CENTER", "RIGHT", "STATICEDGE", "BORDER", "NOPREFIX" } },
        { "EDIT", ControlClass::Edit,
            { "AUTOHSCROLL", "MULTILINE", "VSCROLL", "HSCROLL", "NUMBER", "RIGHT", "CENTER", "READONLY", "WANTRETURN",
                "BORDER", "STATICEDGE", "PASSWORD" } },
        { "LISTBOX", ControlClass::ListBox,
            { "VSCROLL", "SORT", "BORDER", "STATICEDGE", "MULTIPLESEL", "NOTIFY", "USETABSTOPS", "NOINTEGRALHEIGHT" } },
        { "COMBOBOX", ControlClass::ComboBox, { "DROPDOWNLIST", "DROPDOWN", "SORT", "VSCROLL" } },
        { "TABCONTROL", ControlClass::TabControl, { "FIXEDWIDTH" } },
        { "PROGRESS", ControlClass::Progress, { "BORDER" } },
    };
    return classes;
}

// The constant false lets a bool parser store its reason and leave in one statement. With a null
// error the reason is dropped and the failure still counts.
bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Succeeds only for an array of exactly count whole numbers from -10000 to 10000; with count 4,
// [7, 10, 27] fails. Elements are stored as they are checked, so after a failure out may be partly
// filled and must not be used.
bool ReadInts(const QJsonValue &value, int count, int *out)
{
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!array[i].isDouble())
            return false;
        const double d = array[i].toDouble();
        if (d != static_cast<int>(d) || d < -10000 || d > 10000)
            return false;
        out[i] = static_cast<int>(d);
    }
    return true;
}

// A missing style counts as success and leaves the list empty; defaults such as PUSHBUTTON are not
// filled in here. The reason in bad carries no control id, since the dialog's own style is read
// through this function too; ParseControl puts the id in front.
bool ReadStyle(const QJsonObject &object, const QStringList &allowed, QStringList &style, QString &bad)
{
    const QJsonValue value = object.value(QLatin1String("style"));
    if (value.isUndefined())
        return true;
    if (!value.isArray()) {
        bad = QStringLiteral("style is not a list");
        return false;
    }
    for (const QJsonValue &flag : value.toArray()) {
        const QString name = flag.toString();
        // The comparison is exact, so "tabstop" is refused. An entry that is not a string reads as
        // empty text and is reported as flag "".
        if (!flag.isString() || !allowed.contains(name)) {
            bad = QStringLiteral("unknown style flag \"%1\"").arg(name);
            return false;
        }
        style.append(name);
    }
    return true;
}

// Fills control field by field and stops at the first wrong one. A failure leaves it half filled,
// which does no harm because ParseDialogTemplate then gives up the whole template.
bool ParseControl(const QJsonObject &object, DialogControl &control, QString *error)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    // toInt() yields 0 for a number that is not whole or does not fit an int, so 12.5 is compared
    // with 0 and refused.
    if (!id.isDouble() || id.toDouble() != id.toInt())
        return Fail(error, QStringLiteral("control without an integer id"));
    control.id = id.toInt();
    const QString where = QStringLiteral("control %1: ").arg(control.id);

    const QString className = object.value(QLatin1String("class")).toString();
    const ClassInfo *info = nullptr;
    for (const ClassInfo &c : Classes()) {
        if (className == QLatin1String(c.name))
            info = &c;
    }
    if (!info)
        return Fail(error, where + QStringLiteral("unknown class \"%1\"").arg(className));
    control.controlClass = info->controlClass;

    int r[4];
    // Only width and height must not be negative; x and y may be, and a zero width or height is
    // accepted.
    if (!ReadInts(object.value(QLatin1String("rect")), 4, r) || r[2] < 0 || r[3] < 0)
        return Fail(error, where + QStringLiteral("rect must be [x, y, width, height]"));
    control.rect = QRect(r[0], r[1], r[2], r[3]);

    QString bad;
    // The class has to be known by now, because its row supplies the allowed flags.
    if (!ReadStyle(object, info->flags + kCommonFlags, control.style, bad))
        return Fail(error, where + bad);

    const QJsonValue text = object.value(QLatin1String("text"));
    if (!text.isUndefined() && !text.isString())
        return Fail(error, where + QStringLiteral("text is not a string"));
    control.text = text.toString();

    const QJsonValue items = object.value(QLatin1String("items"));
    // Presence is what counts: even an empty items list is an error on anything but a combo box.
    if (!items.isUndefined()) {
        if (control.controlClass != ControlClass::ComboBox)
            return Fail(error, where + QStringLiteral("only a combo box has items"));
        if (!items.isArray())
            return Fail(error, where + QStringLiteral("items is not a list"));
        for (const QJsonValue &item : items.toArray()) {
            if (!item.isString())
                return Fail(error, where + QStringLiteral("an item is not a string"));
            control.items.append(item.toString());
        }
    }
    return true;
}

// The dialog's id, caption, size and position.
bool ParseFrame(const QJsonObject &object, DialogTemplate &result, QString *error)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    if (!id.isDouble() || id.toDouble() != id.toInt())
        return Fail(error, QStringLiteral("template without an integer id"));
    result.id = id.toInt();

    const QJsonValue caption = object.value(QLatin1String("caption"));
    if (!caption.isUndefined() && !caption.isString())
        return Fail(error, QStringLiteral("caption is not a string"));
    result.caption = caption.toString();

    int size[2];
    if (!ReadInts(object.value(QLatin1String("size")), 2, size) || size[0] <= 0 || size[1] <= 0)
        return Fail(error, QStringLiteral("size must be [width, height]"));
    result.size = QSize(size[0], size[1]);
    int position[2] = { 0, 0 };
    if (object.contains(QLatin1String("position")) && !ReadInts(object.value(QLatin1String("position")), 2, position))
        return Fail(error, QStringLiteral("position must be [x, y]"));
    result.position = QPoint(position[0], position[1]);
    return true;
}

// The optional font: a name and a size in points.
bool ParseFont(const QJsonObject &object, DialogTemplate &result, QString *error)
{
    if (!object.contains(QLatin1String("font")))
        return true;
    const QJsonObject font = object.value(QLatin1String("font")).toObject();
    const QJsonValue name = font.value(QLatin1String("name"));
    const QJsonValue points = font.value(QLatin1String("size"));
    if (!name.isString() || name.toString().isEmpty() || !points.isDouble() || points.toInt() <= 0
        || points.toInt() > 72)
        return Fail(error, QStringLiteral("font must be { \"name\": text, \"size\": 1..72 }"));
    result.fontName = name.toString();
    result.fontSize = points.toInt();
    return true;
}

// The controls in their order, each id but -1 once.
bool ParseControls(const QJsonObject &object, DialogTemplate &result, QString *error)
{
    const QJsonValue controls = object.value(QLatin1String("controls"));
    if (!controls.isUndefined() && !controls.isArray())
        return Fail(error, QStringLiteral("controls is not a list"));
    for (const QJsonValue &value : controls.toArray()) {
        DialogControl control;
        if (!value.isObject())
            return Fail(error, QStringLiteral("a control is one object"));
        if (!ParseControl(value.toObject(), control, error))
            return false;
        // Id 0xFFFF (-1) is the usual id of labels nobody addresses; any other id is unique.
        if (control.id != -1 && result.Control(control.id))
            return Fail(error, QStringLiteral("control id %1 appears twice").arg(control.id));
        result.controls.push_back(std::move(control));
    }
    return true;
}

} // namespace

// Returns the first match in template order, so for the shared id -1 that is merely the first such
// label. The pointer refers into controls and is valid only until that vector changes or the
// template goes away.
const DialogControl *DialogTemplate::Control(int controlId) const
{
    for (const DialogControl &control : controls) {
        if (control.id == controlId)
            return &control;
    }
    return nullptr;
}

std::optional<DialogTemplate> ParseDialogTemplate(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        Fail(error, parseError.errorString());
        return std::nullopt;
    }
    if (!document.isObject()) {
        Fail(error, QStringLiteral("a template is one object"));
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    DialogTemplate result;
    if (!ParseFrame(object, result, error) || !ParseFont(object, result, error))
        return std::nullopt;
    QString bad;
    if (!ReadStyle(object, kDialogFlags, result.style, bad)) {
        Fail(error, bad);
        return std::nullopt;
    }
    if (!ParseControls(object, result, error))
        return std::nullopt;
    return result;
}

std::optional<DialogTemplate> LoadDialogTemplate(const QString &prefix, int id)
{
    const QString path = prefix + QLatin1Char('/') + QString::number(id) + QStringLiteral(".json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcUi) << "dialog template" << path << "cannot be opened:" << file.errorString();
        return std::nullopt;
    }
    QString error;
    auto result = ParseDialogTemplate(file.readAll(), &error);
    if (!result)
        qCDebug(lcUi) << "dialog template" << path << "is invalid:" << error;
    else if (result->id != id) {
        // The id inside the file must agree with the one in its name, so a template copied to a
        // new number without changing its id is refused.
        qCDebug(lcUi) << "dialog template" << path << "holds id" << result->id;
        return std::nullopt;
    }
    return result;
}

} // namespace platform::ui
