// Window layer: template parsing, building at the dialog-unit scale, the
// dialog base class's commands, the GUI-thread bridge and the message box.
#include "Dialog.h"
#include "DialogBuilder.h"
#include "DialogTemplate.h"
#include "GuiThread.h"
#include "MessageBox.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

#include <atomic>
#include <future>
#include <thread>

using namespace platform::ui;

namespace {

const char *kTemplate = R"({
  "id": 200, "caption": "Probe", "size": [132, 113], "position": [0, 0],
  "font": { "name": "System", "size": 8 },
  "style": ["POPUP", "CAPTION", "MODALFRAME"],
  "controls": [
    { "id": 10, "class": "STATIC", "rect": [7, 10, 27, 8], "style": ["CENTER"], "text": "Datei" },
    { "id": 11, "class": "EDIT", "rect": [36, 7, 89, 12], "style": ["AUTOHSCROLL", "STATICEDGE", "TABSTOP"] },
    { "id": 12, "class": "BUTTON", "rect": [7, 28, 35, 15], "style": ["PUSHBUTTON", "TABSTOP"], "text": "Eins" },
    { "id": 13, "class": "BUTTON", "rect": [48, 28, 35, 15], "style": ["PUSHBUTTON", "HIDDEN"] },
    { "id": 14, "class": "BUTTON", "rect": [89, 28, 35, 15], "style": ["AUTOCHECKBOX", "DISABLED"], "text": "x" },
    { "id": 2, "class": "BUTTON", "rect": [7, 86, 50, 20], "style": ["PUSHBUTTON", "TABSTOP"], "text": "NEIN" },
    { "id": 1, "class": "BUTTON", "rect": [75, 86, 50, 20], "style": ["DEFPUSHBUTTON", "TABSTOP"], "text": "JA" }
  ]
})";

// A page with the controls whose styles change their behaviour.
const char *kStyledTemplate = R"({
  "id": 201, "size": [132, 142], "style": ["CHILD"],
  "controls": [
    { "id": 20, "class": "COMBOBOX", "rect": [7, 3, 92, 33], "style": ["DROPDOWN", "TABSTOP"],
      "items": ["Deutsch", "English"] },
    { "id": 21, "class": "COMBOBOX", "rect": [7, 20, 30, 49], "style": ["DROPDOWNLIST", "SORT"],
      "items": ["14", " 8", "10"] },
    { "id": 22, "class": "LISTBOX", "rect": [7, 40, 118, 20],
      "style": ["SORT", "MULTIPLESEL", "USETABSTOPS", "NOTIFY", "NOINTEGRALHEIGHT", "VSCROLL", "STATICEDGE"] },
    { "id": 23, "class": "LISTBOX", "rect": [7, 62, 50, 10], "style": ["BORDER"] },
    { "id": 24, "class": "LISTBOX", "rect": [60, 62, 50, 10] },
    { "id": 25, "class": "EDIT", "rect": [7, 75, 118, 30], "style": ["MULTILINE", "VSCROLL", "BORDER", "TABSTOP"] },
    { "id": 26, "class": "EDIT", "rect": [7, 108, 118, 20], "style": ["MULTILINE", "WANTRETURN", "TABSTOP"] },
    { "id": 27, "class": "BUTTON", "rect": [7, 130, 100, 10], "style": ["AUTOCHECKBOX", "TABSTOP"], "text": "" }
  ]
})";

// Writes the templates as "<dir>/<id>.json", so LoadDialogTemplate finds them with the dir as prefix.
class TemplateDir
{
public:
    TemplateDir()
    {
        for (const auto &[name, json] :
            { std::pair { "200.json", kTemplate }, std::pair { "201.json", kStyledTemplate } }) {
            QFile file(m_dir.filePath(QString::fromLatin1(name)));
            file.open(QIODevice::WriteOnly);
            file.write(json);
        }
    }
    QString Prefix() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

class ScopedEnv
{
public:
    ScopedEnv(const char *name, const char *value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

class CProbeDialog : public CDialog
{
public:
    explicit CProbeDialog(const QString &prefix)
        : CDialog(prefix, 200)
    { }
    int clicks12 = 0;
    bool dropOkCancel = false;

protected:
    bool OnInitDialog() override
    {
        OnClicked(12, [this] { ++clicks12; });
        return true;
    }
    int FilterCommand(int id) override { return dropOkCancel && (id == IDOK || id == IDCANCEL) ? 0 : id; }
};

QWidget *TopLevel(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits(className))
            return w;
    }
    return nullptr;
}

} // namespace

TEST(DialogTemplate, ParsesEveryField)
{
    QString error;
    const auto t = ParseDialogTemplate(kTemplate, &error);
    ASSERT_TRUE(t) << error.toStdString();
    EXPECT_EQ(t->id, 200);
    EXPECT_EQ(t->caption, QStringLiteral("Probe"));
    EXPECT_EQ(t->size, QSize(132, 113));
    EXPECT_EQ(t->fontName, QStringLiteral("System"));
    EXPECT_EQ(t->fontSize, 8);
    EXPECT_TRUE(t->Has("MODALFRAME"));
    EXPECT_FALSE(t->IsChild());
    ASSERT_EQ(t->controls.size(), 7u);
    const DialogControl *edit = t->Control(11);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->controlClass, ControlClass::Edit);
    EXPECT_EQ(edit->rect, QRect(36, 7, 89, 12));
    EXPECT_TRUE(edit->Has("STATICEDGE"));
    EXPECT_EQ(t->Control(10)->text, QStringLiteral("Datei"));
    EXPECT_TRUE(t->Control(10)->items.isEmpty());
    EXPECT_EQ(t->Control(99), nullptr);

    const auto styled = ParseDialogTemplate(kStyledTemplate, &error);
    ASSERT_TRUE(styled) << error.toStdString();
    EXPECT_EQ(styled->Control(21)->items, QStringList({ "14", " 8", "10" })) << "kept as written, blanks too";
    EXPECT_TRUE(styled->Control(22)->Has("USETABSTOPS"));
    EXPECT_TRUE(styled->Control(22)->Has("NOINTEGRALHEIGHT"));
    EXPECT_TRUE(styled->Control(22)->Has("STATICEDGE"));
}

TEST(DialogTemplate, RejectsBrokenTemplates)
{
    const struct
    {
        const char *what;
        const char *json;
    } cases[] = {
        { "not JSON", "{ \"id\": 1," },
        { "not an object", "[1, 2]" },
        { "no id", R"({"size": [10, 10]})" },
        { "no size", R"({"id": 1})" },
        { "zero size", R"({"id": 1, "size": [0, 10]})" },
        { "unknown dialog style", R"({"id": 1, "size": [10, 10], "style": ["POPUPP"]})" },
        { "unknown class",
            R"({"id": 1, "size": [10, 10], "controls": [{"id": 5, "class": "KNOB", "rect": [0,0,1,1]}]})" },
        { "flag of another class",
            R"({"id": 1, "size": [10, 10], "controls": [{"id": 5, "class": "STATIC", "rect": [0,0,1,1], "style": ["MULTILINE"]}]})" },
        { "short rect", R"({"id": 1, "size": [10, 10], "controls": [{"id": 5, "class": "EDIT", "rect": [0,0,1]}]})" },
        { "negative width",
            R"({"id": 1, "size": [10, 10], "controls": [{"id": 5, "class": "EDIT", "rect": [0,0,-1,4]}]})" },
        { "duplicate id",
            R"({"id": 1, "size": [10, 10], "controls": [{"id": 5, "class": "EDIT", "rect": [0,0,1,1]},
                                                     {"id": 5, "class": "STATIC", "rect": [0,0,1,1]}]})" },
        { "text not a string",
            R"({"id": 1, "size": [10, 10], "controls": [{"id": 5, "class": "EDIT", "rect": [0,0,1,1], "text": 3}]})" },
        { "bad font", R"({"id": 1, "size": [10, 10], "font": {"name": "", "size": 8}})" },
        { "items of a list box",
            R"({"id": 1, "size": [10, 10], "controls": [{"id": 5, "class": "LISTBOX", "rect": [0,0,1,1], "items": ["a"]}]})" },
        { "items not a list",
            R"({"id": 1, "size": [10, 10], "controls": [{"id": 5, "class": "COMBOBOX", "rect": [0,0,1,1], "items": "a"}]})" },
        { "an item not a string",
            R"({"id": 1, "size": [10, 10], "controls": [{"id": 5, "class": "COMBOBOX", "rect": [0,0,1,1], "items": ["a", 2]}]})" },
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(ParseDialogTemplate(c.json, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

TEST(DialogTemplate, LoadsByIdFromPrefixAndFailsOnMissingOrWrongId)
{
    TemplateDir dir;
    EXPECT_TRUE(LoadDialogTemplate(dir.Prefix(), 200));
    EXPECT_FALSE(LoadDialogTemplate(dir.Prefix(), 202));
    QFile::copy(dir.Prefix() + QStringLiteral("/200.json"), dir.Prefix() + QStringLiteral("/300.json"));
    EXPECT_FALSE(LoadDialogTemplate(dir.Prefix(), 300)) << "a file must hold the id it is named after";
}

TEST(DialogBuilder, ScaleSettingAndDefaultFitSmallScreen)
{
    {
        ScopedEnv scale("NARREL_DIALOG_SCALE", "1");
        EXPECT_DOUBLE_EQ(DialogScale(), 1.0);
        const QSize page = CDialogBuilder().ToPixels(QSize(132, 142));
        EXPECT_LE(page.width(), 240);
        EXPECT_LE(page.height(), 320 - 26 - 20) << "room for a caption bar and a menu bar";
    }
    {
        ScopedEnv scale("NARREL_DIALOG_SCALE", "2");
        EXPECT_EQ(CDialogBuilder().ToPixels(QRect(7, 28, 35, 15)), CDialogBuilder(1).ToPixels(QRect(14, 56, 70, 30)));
    }
    for (const char *bad : { "0", "-1", "abc", "100" }) {
        ScopedEnv scale("NARREL_DIALOG_SCALE", bad);
        const double s = DialogScale();
        EXPECT_GE(s, 1.0) << bad;
        EXPECT_LE(s, 2.0) << bad;
    }
}

TEST(DialogBuilder, CreatesControlsByIdWithGeometryAndStyles)
{
    const auto t = ParseDialogTemplate(kTemplate);
    ASSERT_TRUE(t);
    QWidget parent;
    const CDialogBuilder builder(1.0);
    bool factoryUsed = false;
    const auto widgets = builder.Build(*t, &parent, { { 12, [&](const DialogControl &, QWidget *p) -> QWidget * {
                                                           factoryUsed = true;
                                                           return new QPushButton(p);
                                                       } } });
    ASSERT_EQ(widgets.size(), 7u);
    EXPECT_TRUE(factoryUsed);
    EXPECT_EQ(widgets.at(12)->geometry(), builder.ToPixels(QRect(7, 28, 35, 15)));
    EXPECT_EQ(qobject_cast<QPushButton *>(widgets.at(12))->text(), QStringLiteral("Eins"))
        << "template text given to factory widgets";
    EXPECT_TRUE(qobject_cast<QLabel *>(widgets.at(10)));
    EXPECT_TRUE(qobject_cast<QLabel *>(widgets.at(10))->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(qobject_cast<QLineEdit *>(widgets.at(11)));
    EXPECT_TRUE(qobject_cast<QCheckBox *>(widgets.at(14)));
    EXPECT_FALSE(widgets.at(14)->isEnabled());
    parent.show();
    EXPECT_FALSE(widgets.at(13)->isVisible());
    EXPECT_TRUE(widgets.at(12)->isVisible());
    EXPECT_EQ(widgets.at(1)->property("narrelControlId").toInt(), 1);
    EXPECT_TRUE(qobject_cast<QPushButton *>(widgets.at(1))->isDefault());
}

TEST(DialogBuilder, FitTextShrinksTooLongTextButNotBelowLimit)
{
    QWidget parent;
    auto *label = new QLabel(&parent);
    QFont font;
    font.setPixelSize(20);
    label->setFont(font);
    label->setWordWrap(true);
    label->setGeometry(0, 0, 200, 24);
    CDialogBuilder::FitText(label, QStringLiteral("Short"));
    EXPECT_EQ(label->font().pixelSize(), 20) << "a text that fits keeps its size";
    const QString longer = QStringLiteral("Would you like to listen to the text ?");
    label->setText(longer);
    CDialogBuilder::FitText(label, longer);
    EXPECT_LT(label->font().pixelSize(), 20);
    EXPECT_GE(label->font().pixelSize(), 14);
    // Refitting starts from the template font again, so a shorter text grows back.
    CDialogBuilder::FitText(label, QStringLiteral("Short"));
    EXPECT_EQ(label->font().pixelSize(), 20);
}

TEST(DialogBuilder, CombosAreFilledFromTheTemplateWithoutASelection)
{
    const auto t = ParseDialogTemplate(kStyledTemplate);
    ASSERT_TRUE(t);
    QWidget parent;
    const auto widgets = CDialogBuilder(1.0).Build(*t, &parent);
    auto *language = qobject_cast<QComboBox *>(widgets.at(20));
    auto *sizes = qobject_cast<QComboBox *>(widgets.at(21));
    ASSERT_TRUE(language && sizes);
    ASSERT_EQ(language->count(), 2);
    EXPECT_EQ(language->itemText(0), QStringLiteral("Deutsch"));
    EXPECT_EQ(language->itemText(1), QStringLiteral("English"));
    EXPECT_EQ(language->currentIndex(), -1);
    ASSERT_EQ(sizes->count(), 3);
    EXPECT_EQ(sizes->itemText(0), QStringLiteral(" 8")) << "SORT orders the entries";
    EXPECT_EQ(sizes->itemText(2), QStringLiteral("14"));
    EXPECT_EQ(sizes->currentIndex(), -1);

    // Typing into the editable box and pressing Enter adds nothing to its list.
    parent.show();
    language->setFocus();
    QTest::keyClicks(language, QStringLiteral("Englisch"));
    QTest::keyClick(language, Qt::Key_Return);
    EXPECT_EQ(language->count(), 2);
    EXPECT_EQ(language->currentIndex(), -1);
}

TEST(DialogBuilder, ScreenReadersGetTheValuesOfCombosAndNoSelectionOnEnteringOne)
{
    const auto t = ParseDialogTemplate(kStyledTemplate);
    ASSERT_TRUE(t);
    QWidget parent;
    const auto widgets = CDialogBuilder(1.0).Build(*t, &parent);
    auto *language = qobject_cast<QComboBox *>(widgets.at(20));
    auto *sizes = qobject_cast<QComboBox *>(widgets.at(21));
    ASSERT_TRUE(language && sizes);

    // A box without an edit reads its current entry (as spoken) as one run of text.
    sizes->setCurrentIndex(0);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(sizes)->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(0, -1), QStringLiteral("8"));
    EXPECT_EQ(text->characterCount(), 1);
    int start = -2, end = -2;
    text->attributes(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(0, 1));
    sizes->setCurrentIndex(2);
    EXPECT_EQ(text->text(0, -1), QStringLiteral("14"));
    // An editable box leaves its text to its edit.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(language)->textInterface(), nullptr);

    parent.show();
    parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    // Entered with the keyboard, the editable box's text is not selected.
    language->setCurrentIndex(0);
    for (Qt::FocusReason reason : { Qt::TabFocusReason, Qt::BacktabFocusReason }) {
        sizes->setFocus(Qt::OtherFocusReason);
        language->setFocus(reason);
        ASSERT_TRUE(language->hasFocus());
        EXPECT_FALSE(language->lineEdit()->hasSelectedText()) << reason;
    }
}

TEST(DialogBuilder, ListBoxesAreFramedOnlyByTheirStyle)
{
    const auto t = ParseDialogTemplate(kStyledTemplate);
    ASSERT_TRUE(t);
    QWidget parent;
    const CDialogBuilder builder(2.0);
    const auto widgets = builder.Build(*t, &parent);
    const struct
    {
        int id;
        int shape;
        int shadow;
    } cases[]
        = { { 22, QFrame::Panel, QFrame::Sunken }, { 23, QFrame::Box, QFrame::Plain }, { 24, QFrame::NoFrame, -1 } };
    for (const auto &c : cases) {
        auto *list = qobject_cast<QListWidget *>(widgets.at(c.id));
        ASSERT_TRUE(list) << c.id;
        EXPECT_EQ(list->frameShape(), c.shape) << c.id;
        if (c.shadow >= 0) {
            EXPECT_EQ(list->frameShadow(), c.shadow) << c.id;
        }
        EXPECT_EQ(list->geometry(), builder.ToPixels(t->Control(c.id)->rect)) << "no integral height";
    }
    auto *list = qobject_cast<QListWidget *>(widgets.at(22));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_TRUE(list->isSortingEnabled());
}

TEST(Dialog, EnterInAMultiLineEditIsOkUnlessItWantsReturn)
{
    TemplateDir dir;
    const struct
    {
        const char *what;
        int edit;
        Qt::KeyboardModifiers modifiers;
        bool ok;
        const char *text;
    } cases[] = {
        { "Enter without WANTRETURN", 25, Qt::NoModifier, true, "ab" },
        { "keypad Enter without WANTRETURN", 25, Qt::KeypadModifier, true, "ab" },
        { "Ctrl+Enter without WANTRETURN", 25, Qt::ControlModifier, false, "a\nb" },
        { "Enter with WANTRETURN", 26, Qt::NoModifier, false, "a\nb" },
    };
    for (const auto &c : cases) {
        CDialog page(dir.Prefix(), 201);
        ASSERT_TRUE(page.Create());
        int ok = 0;
        QObject::connect(&page, &CDialog::CommandReceived, [&](int id) { ok += id == CDialog::IDOK; });
        page.show();
        auto *edit = page.Item<QPlainTextEdit>(c.edit);
        ASSERT_TRUE(edit) << c.what;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A);
        QTest::keyClick(edit, c.modifiers & Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return, c.modifiers);
        QTest::keyClick(edit, Qt::Key_B);
        EXPECT_EQ(ok, c.ok ? 1 : 0) << c.what;
        EXPECT_EQ(edit->toPlainText(), QString::fromLatin1(c.text)) << c.what;
    }
}

TEST(DialogBuilder, CheckBoxSquareGrowsWithTheScale)
{
    const auto t = ParseDialogTemplate(kStyledTemplate);
    ASSERT_TRUE(t);
    int previous = 0;
    for (double scale : { 1.0, 2.0, 3.0 }) {
        QWidget parent;
        const CDialogBuilder builder(scale);
        const auto widgets = builder.Build(*t, &parent);
        auto *check = qobject_cast<QCheckBox *>(widgets.at(27));
        ASSERT_TRUE(check);
        parent.show();
        // The drawn square: the columns and rows of the box's own image that
        // differ from its background (the text is empty).
        const QImage image = check->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        QRect drawn;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    drawn |= QRect(x, y, 1, 1);
        const int side = builder.ToPixels(QSize(8, 8)).height();
        EXPECT_GE(drawn.height(), side - 2) << scale;
        EXPECT_GE(drawn.width(), side - 2) << scale;
        EXPECT_LE(drawn.height(), check->height()) << scale;
        EXPECT_GT(drawn.height(), previous) << scale;
        previous = drawn.height();
        // A tap in the square's lower right part toggles it.
        QTest::mouseClick(check, Qt::LeftButton, {}, drawn.bottomRight() - QPoint(2, 2));
        EXPECT_TRUE(check->isChecked()) << scale;
    }
}

TEST(DialogBuilder, WrappedLabelTooLongEvenSmallTakesTheRoomBelow)
{
    QWidget parent;
    QFont font;
    font.setPixelSize(20);
    auto *label = new QLabel(&parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setGeometry(10, 100, 120, 24);
    auto *below = new QWidget(&parent);
    below->setGeometry(0, 160, 300, 20);
    auto *beside = new QWidget(&parent); // to the right: not in the label's way
    beside->setGeometry(140, 110, 100, 20);

    const QString text = QStringLiteral(" Standard language of the device");
    label->setText(text);
    CDialogBuilder::FitText(label, text);
    EXPECT_GT(label->height(), 24);
    EXPECT_LE(label->geometry().bottom(), below->geometry().top()) << "never over the control below";
    EXPECT_EQ(label->width(), 120);
    EXPECT_GE(label->font().pixelSize(), 14);
    const QRect needed = QFontMetrics(label->font()).boundingRect(QRect(0, 0, 120, 1000), Qt::TextWordWrap, text);
    EXPECT_LE(needed.height(), label->height()) << "the whole text is shown";

    // A shorter text goes back into the label's own rectangle.
    label->setText(QStringLiteral("Short"));
    CDialogBuilder::FitText(label, QStringLiteral("Short"));
    EXPECT_EQ(label->geometry(), QRect(10, 100, 120, 24));
    EXPECT_EQ(label->font().pixelSize(), 20);

    // Without room below, the label keeps its place at the smallest size.
    below->setGeometry(0, 125, 300, 20);
    label->setText(text);
    CDialogBuilder::FitText(label, text);
    EXPECT_EQ(label->geometry(), QRect(10, 100, 120, 24));
    EXPECT_EQ(label->font().pixelSize(), 14);
}

TEST(Dialog, EnterEscapeAndClicksBecomeCommands)
{
    TemplateDir dir;
    const struct
    {
        const char *what;
        std::function<void(CProbeDialog &)> act;
        int result;
    } cases[] = {
        { "Enter", [](CProbeDialog &d) { QTest::keyClick(&d, Qt::Key_Return); }, 1 },
        { "keypad Enter", [](CProbeDialog &d) { QTest::keyClick(&d, Qt::Key_Enter, Qt::KeypadModifier); }, 1 },
        { "Escape", [](CProbeDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2 },
        { "click 1", [](CProbeDialog &d) { QTest::mouseClick(d.Item(1), Qt::LeftButton); }, 1 },
        { "click 2", [](CProbeDialog &d) { QTest::mouseClick(d.Item(2), Qt::LeftButton); }, 2 },
        { "close from the frame", [](CProbeDialog &d) { d.close(); }, 2 },
        { "Enter on a focused button other than OK",
            [](CProbeDialog &d) {
                d.Item(12)->setFocus();
                QTest::keyClick(d.Item(12), Qt::Key_Return);
            },
            1 },
    };
    for (const auto &c : cases) {
        CProbeDialog dialog(dir.Prefix());
        int result = -1;
        QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
        ASSERT_TRUE(dialog.Create());
        dialog.show();
        c.act(dialog);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(dialog.clicks12, 0) << c.what;
    }

    CProbeDialog dialog(dir.Prefix());
    dialog.dropOkCancel = true;
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&](int) { ++finished; });
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Return);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_EQ(finished, 0) << "a filtered command does nothing";
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.Item(12), Qt::LeftButton);
    EXPECT_EQ(dialog.clicks12, 1);
    dialog.Item(12)->setFocus();
    QTest::keyClick(dialog.Item(12), Qt::Key_Space);
    EXPECT_EQ(dialog.clicks12, 2) << "Space clicks the focused button";
}

TEST(Dialog, BuildsWindowFromTemplateAndFocusesFirstTabStop)
{
    TemplateDir dir;
    ScopedEnv scale("NARREL_DIALOG_SCALE", "1");
    CProbeDialog dialog(dir.Prefix());
    EXPECT_EQ(dialog.Item(1), nullptr) << "no controls before Create";
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Probe"));
    EXPECT_EQ(dialog.size(), CDialogBuilder(1).ToPixels(QSize(132, 113)));
    ASSERT_TRUE(dialog.Item<QLineEdit>(11));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.Item(11)->hasFocus(); }, 2000));

    CProbeDialog missing(dir.Prefix() + QStringLiteral("/none"));
    EXPECT_FALSE(missing.Create());
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(RunModal([&] { return new CProbeDialog(dir.Prefix() + QStringLiteral("/none")); }), -1);
}

TEST(GuiThread, RunsOnGuiThreadForWorkersAndDirectlyOnIt)
{
    EXPECT_TRUE(IsGuiThread());
    EXPECT_EQ(RunOnGuiThread([] { return 7; }), 7) << "no self-wait on the GUI thread";

    std::atomic<bool> ranOnGui { false };
    std::future<int> worker = std::async(std::launch::async, [&] {
        EXPECT_FALSE(IsGuiThread());
        return RunOnGuiThread([&] {
            ranOnGui = IsGuiThread();
            return 42;
        });
    });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_EQ(worker.get(), 42);
    EXPECT_TRUE(ranOnGui);
}

TEST(GuiThread, HeadlessOnOffscreenUnlessOverridden)
{
    ScopedEnv unset("NARREL_HEADLESS", nullptr);
    EXPECT_TRUE(IsHeadless()) << "the tests run on the offscreen platform";
    ScopedEnv windowed("NARREL_HEADLESS", "0");
    EXPECT_FALSE(IsHeadless());
}

TEST(MessageBox, HeadlessWritesToStandardErrorAndReturns)
{
    ScopedEnv unset("NARREL_HEADLESS", nullptr);
    testing::internal::CaptureStderr();
    std::thread worker([] { MessageBoxStop(u"Notwendige Registry-Einträge fehlen.", u"Narrel"); });
    worker.join();
    MessageBoxStop(u"Second", u"Narrel");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Narrel: Notwendige Registry-Einträge fehlen."), std::string::npos) << err;
    EXPECT_NE(err.find("Narrel: Second"), std::string::npos) << err;
    EXPECT_EQ(TopLevel("QMessageBox"), nullptr);
}

TEST(MessageBox, WorkerWaitsForOkWhileOtherWindowsStayUsable)
{
    ScopedEnv windowed("NARREL_HEADLESS", "0");
    QPushButton other(QStringLiteral("other"));
    int otherClicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++otherClicks; });
    other.show();

    std::atomic<bool> returned { false };
    std::thread worker([&] {
        MessageBoxStop(u"Text", u"Narrel");
        returned = true;
    });
    QMessageBox *box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = qobject_cast<QMessageBox *>(TopLevel("QMessageBox"))); }, 5000));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Narrel"));
    EXPECT_EQ(box->text(), QStringLiteral("Text"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    QTest::qWait(50);
    EXPECT_FALSE(returned) << "the caller waits until the box is closed";

    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_EQ(otherClicks, 1) << "the box blocks no other window";

    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
    worker.join();
}

TEST(MessageBox, TextAtTheDialogScaleAndAsWideAsTheScreenAllows)
{
    ScopedEnv windowed("NARREL_HEADLESS", "0");
    const char16_t text[]
        = u"Die notwendigen Sprachedateien fehlen.\n\u00dcberpr\u00fcfen Sie die Einstellungen f\u00fcr\n"
          u"die Sprache und das Vorhandensein der\nnotwendigen Dateien. (s. ReadMe.TXT)";
    std::map<int, int> fontPixels;
    for (const char *scale : { "1", "2" }) {
        ScopedEnv scaled("NARREL_DIALOG_SCALE", scale);
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(TopLevel("QMessageBox"));
            ASSERT_TRUE(box);
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            ASSERT_TRUE(label);
            fontPixels[std::atoi(scale)] = QFontInfo(box->font()).pixelSize();
            // No line of the message is wrapped: the box is as high as its lines.
            const int lines = label->height() / QFontMetrics(label->font()).lineSpacing();
            EXPECT_LE(lines, 4) << scale;
            QTest::keyClick(box, Qt::Key_Return);
        });
        MessageBoxStop(text, u"Narrel");
    }
    EXPECT_GE(fontPixels[2], 2 * fontPixels[1] - 1);
}

TEST(MessageBox, OnGuiThreadRunsDirectly)
{
    ScopedEnv windowed("NARREL_HEADLESS", "0");
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(TopLevel("QMessageBox"));
        seen = box != nullptr;
        if (box)
            QTest::keyClick(box, Qt::Key_Return);
    });
    MessageBoxStop(u"On the GUI thread", u"Narrel");
    EXPECT_TRUE(seen);
}
