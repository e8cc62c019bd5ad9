// Builder of dialog widgets from templates (see DialogBuilder.h).
#include "DialogBuilder.h"

#include "AccessibleComboBox.h"
#include "AccessibleLineEdit.h"
#include "AccessibleList.h"
#include "FocusRing.h"
#include "SpokenText.h"

#include "UiLog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform::ui {

namespace {

constexpr double kPixelsPerUnit = 1.75; // at scale 1
constexpr double kPixelsPerPoint = 1.375; // 8 points -> 11 pixels at scale 1
constexpr double kSmallestFit = 0.7; // of the template font
// Side of a check box's square, in dialog units: finger-sized at every scale.
constexpr int kCheckIndicatorUnits = 8;
// Names of the dynamic properties that hold a widget's unshrunk font and ungrown height between
// calls of FitText.
const char *const kBaseFontProperty = "narrelBaseFont";
const char *const kBaseHeightProperty = "narrelBaseHeight";

// A multi-line edit without WANTRETURN leaves Enter to its dialog (OK), as a
// single-line edit does; Ctrl+Enter breaks the line instead.
class CEnterToDialog : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true keeps the key from the edit. Key events start out accepted, so without the
    // ignore call the dialog would not get it either. Shift+Enter and other combinations go to the
    // edit as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Enter on the number pad carries the keypad modifier and must count as plain Enter.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (modifiers == Qt::NoModifier) {
                    // Not for the edit: ignored, the key goes on to its parents, the dialog.
                    key->ignore();
                    return true;
                }
                // A read-only edit is excluded because insertPlainText changes the text even in
                // that state.
                auto *edit = qobject_cast<QPlainTextEdit *>(watched);
                if (modifiers == Qt::ControlModifier && edit && !edit->isReadOnly()) {
                    edit->insertPlainText(QStringLiteral("\n"));
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

double ScreenDefaultScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    const QSize size = screen->availableGeometry().size();
    if (size.width() < 640 || size.height() < 480)
        return 1.0;
    // The tallest window of the suite is about 160 units with its caption bar.
    for (double scale : { 2.0, 1.5 }) {
        if (160 * kPixelsPerUnit * scale <= size.height() && 200 * kPixelsPerUnit * scale <= size.width())
            return scale;
    }
    return 1.0;
}

Qt::Alignment StaticAlignment(const DialogControl &control)
{
    if (control.Has("CENTER"))
        return Qt::AlignHCenter | Qt::AlignTop;
    if (control.Has("RIGHT"))
        return Qt::AlignRight | Qt::AlignTop;
    return Qt::AlignLeft | Qt::AlignTop;
}

QWidget *CreateButton(const DialogControl &control, QWidget *parent)
{
    if (control.Has("CHECKBOX") || control.Has("AUTOCHECKBOX"))
        return new QCheckBox(control.text, parent);
    if (control.Has("RADIOBUTTON") || control.Has("AUTORADIOBUTTON"))
        return new QRadioButton(control.text, parent);
    // A group box is a button by template class but not a QAbstractButton in Qt, so it sends no
    // command and FitText leaves its font alone.
    if (control.Has("GROUPBOX"))
        return new QGroupBox(control.text, parent);
    auto *button = new QPushButton(control.text, parent);
    // Qt makes push buttons in a dialog auto-default, so the focused one would take over as the
    // default button.
    button->setAutoDefault(false);
    button->setDefault(control.Has("DEFPUSHBUTTON"));
    return button;
}

QWidget *CreateStatic(const DialogControl &control, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // This also decides how FitText measures: a wrapping label may grow downwards, while a button
    // can only shrink its font.
    label->setWordWrap(true);
    label->setAlignment(StaticAlignment(control));
    if (control.Has("STATICEDGE") || control.Has("BORDER")) {
        label->setFrameStyle(QFrame::Panel | (control.Has("STATICEDGE") ? QFrame::Sunken : QFrame::Plain));
        label->setLineWidth(1);
    }
    label->setText(control.text);
    return label;
}

QWidget *CreateEdit(const DialogControl &control, QWidget *parent)
{
    const bool framed = control.Has("BORDER") || control.Has("STATICEDGE");
    if (control.Has("MULTILINE")) {
        auto *edit = new QPlainTextEdit(parent);
        edit->setPlainText(control.text);
        edit->setReadOnly(control.Has("READONLY"));
        edit->setVerticalScrollBarPolicy(control.Has("VSCROLL") ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(control.Has("HSCROLL") ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        edit->setLineWrapMode(control.Has("HSCROLL") || control.Has("AUTOHSCROLL") ? QPlainTextEdit::NoWrap
                                                                                   : QPlainTextEdit::WidgetWidth);
        if (!framed)
            edit->setFrameStyle(QFrame::NoFrame);
        edit->setTabChangesFocus(true);
        if (!control.Has("WANTRETURN"))
            edit->installEventFilter(new CEnterToDialog(edit));
        return edit;
    }
    auto *edit = new QLineEdit(control.text, parent);
    edit->setFrame(framed);
    edit->setReadOnly(control.Has("READONLY"));
    if (control.Has("PASSWORD"))
        edit->setEchoMode(QLineEdit::Password);
    if (control.Has("NUMBER"))
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    if (control.Has("RIGHT"))
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (control.Has("CENTER"))
        edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    edit->setTextMargins(0, 0, 0, 0);
    return edit;
}

QWidget *CreateControl(const DialogControl &control, QWidget *parent)
{
    switch (control.controlClass) {
    case ControlClass::Button:
        return CreateButton(control, parent);
    case ControlClass::Static:
        return CreateStatic(control, parent);
    case ControlClass::Edit:
        return CreateEdit(control, parent);
    case ControlClass::ListBox: {
        auto *list = new QListWidget(parent);
        list->setSortingEnabled(control.Has("SORT"));
        list->setSelectionMode(
            control.Has("MULTIPLESEL") ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
        list->setVerticalScrollBarPolicy(control.Has("VSCROLL") ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // A list has a frame only when its template asks for one.
        if (control.Has("STATICEDGE"))
            list->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        else if (control.Has("BORDER"))
            list->setFrameStyle(QFrame::Box | QFrame::Plain);
        else
            list->setFrameStyle(QFrame::NoFrame);
        list->setLineWidth(1);
        ReportEntryFocusAfterList(list);
        return list;
    }
    case ControlClass::ComboBox: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(control.Has("DROPDOWN"));
        // Only an entry chosen from the list counts; typed text is never added to it.
        combo->setInsertPolicy(QComboBox::NoInsert);
        QStringList items = control.items;
        if (control.Has("SORT"))
            items.sort(Qt::CaseInsensitive);
        combo->addItems(items);
        // Filled, but nothing chosen until the page chooses.
        combo->setCurrentIndex(-1);
        FollowCurrentEntry(combo);
        return combo;
    }
    case ControlClass::TabControl: {
        auto *tabs = new QTabBar(parent);
        tabs->setExpanding(control.Has("FIXEDWIDTH"));
        tabs->setDrawBase(true);
        return tabs;
    }
    case ControlClass::Progress: {
        // A bar that shows how far some work has come; it never takes the focus.
        auto *bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setRange(0, 100);
        bar->setValue(0);
        return bar;
    }
    }
    return nullptr;
}

// The text a widget shows, for fitting.
QString ShownText(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    return {};
}

// Gives a check box a square of the given side (never smaller than the
// style's own, never taller than the box), so a finger can hit it.
void SizeIndicator(QCheckBox *check, int side)
{
    QStyleOptionButton option;
    option.initFrom(check);
    const int own = check->style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, check);
    // With a wanted side of 14, a style square of 13 and a box 18 high the result is 14. In a box
    // 12 high it falls back to the style's 13, and no style sheet is needed.
    side = std::max(own, std::min(side, check->height()));
    if (side == own)
        return;
    check->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(side));
}

// Height from the widget's top to the nearest sibling below it that shares
// some of its columns, or to the bottom of a parent that has its size.
int RoomBelow(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    if (!parent)
        return widget->height();
    const QRect own = widget->geometry();
    // A parent's height counts only once it was given a size. CDialog sizes itself after Build, so
    // on a dialog not sized before, the siblings alone set the limit, and a label with none below
    // keeps its own height.
    int limit = parent->testAttribute(Qt::WA_Resized) ? parent->height() : std::numeric_limits<int>::max();
    for (const QObject *object : parent->children()) {
        const auto *sibling = qobject_cast<const QWidget *>(object);
        if (!sibling || sibling == widget || sibling->isWindow())
            continue;
        const QRect other = sibling->geometry();
        // QRect::right is the last column inside, so a neighbour that starts one column further
        // does not count. Hidden siblings do.
        if (other.top() > own.top() && other.left() <= own.right() && other.right() >= own.left())
            limit = std::min(limit, other.top());
    }
    if (limit == std::numeric_limits<int>::max())
        return widget->height();
    // A sibling that overlaps the widget must not give less than its present height. A label 14
    // high at 20, with the next control at 50, has 30.
    return std::max(widget->height(), limit - own.top());
}

} // namespace

double DialogScale()
{
    const QByteArray setting = qgetenv("NARREL_DIALOG_SCALE");
    if (!setting.isEmpty()) {
        bool ok = false;
        const double scale = setting.toDouble(&ok);
        if (ok && scale > 0 && scale <= 10)
            return scale;
        qCDebug(lcUi) << "NARREL_DIALOG_SCALE" << setting << "is not a scale between 0 and 10; using the default";
    }
    return ScreenDefaultScale();
}

CDialogBuilder::CDialogBuilder(double scale)
    : m_scale(scale > 0 ? scale : 1.0)
{ }

QRect CDialogBuilder::ToPixels(const QRect &units) const
{
    // Edges are rounded, not sizes, so touching controls still touch. At scale 1, units 1 to 2
    // become pixels 2 to 4 and units 2 to 3 become 4 to 5: the widths differ, but the two meet at
    // 4.
    const double f = kPixelsPerUnit * m_scale;
    const int left = static_cast<int>(std::lround(units.x() * f));
    const int top = static_cast<int>(std::lround(units.y() * f));
    const int right = static_cast<int>(std::lround((units.x() + units.width()) * f));
    const int bottom = static_cast<int>(std::lround((units.y() + units.height()) * f));
    return QRect(left, top, right - left, bottom - top);
}

QSize CDialogBuilder::ToPixels(const QSize &units) const
{
    return ToPixels(QRect(QPoint(0, 0), units)).size();
}

QFont CDialogBuilder::Font(const DialogTemplate &dialog) const
{
    QFont font = dialog.fontName.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0
        ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
        : QFont(dialog.fontName);
    font.setPixelSize(std::max(6, static_cast<int>(std::lround(dialog.fontSize * kPixelsPerPoint * m_scale))));
    return font;
}

// Tries pixel sizes from the base font downwards and keeps the first that fits. A wrapping label
// then gets a second pass with the free space below it; failing that, the smallest size is set.
// Starting from the stored base font lets a short text regain its full size after a long one.
void CDialogBuilder::FitText(QWidget *widget, const QString &text)
{
    const QVariant base = widget->property(kBaseFontProperty);
    QFont font = base.isValid() ? base.value<QFont>() : widget->font();
    if (!base.isValid())
        widget->setProperty(kBaseFontProperty, font);
    // pixelSize is -1 for a font set in points; QFontInfo gives the size in use.
    const int basePixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    const int smallest = std::max(6, static_cast<int>(std::floor(basePixels * kSmallestFit)));

    auto *label = qobject_cast<QLabel *>(widget);
    const bool isButton = qobject_cast<QAbstractButton *>(widget) != nullptr;
    if (!label && !isButton)
        return;
    // A label grown by an earlier fit starts again from its own height.
    const QVariant baseHeight = widget->property(kBaseHeightProperty);
    if (baseHeight.isValid() && widget->height() != baseHeight.toInt())
        widget->resize(widget->width(), baseHeight.toInt());
    // Room for the text: a button's frame takes a few pixels on each side.
    const int frame = label ? 2 * label->frameWidth() : 6;
    const int width = std::max(1, widget->width() - frame);
    const int height = std::max(1, widget->height() - (label ? 2 * label->frameWidth() : 0));
    const bool wraps = label && label->wordWrap();
    // Besides measuring, this leaves font at the tried size, and the loops rely on it: the font
    // they set is the last one measured.
    auto needed = [&](int pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (wraps)
            return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).size();
        return QSize(metrics.horizontalAdvance(text), metrics.height());
    };

    for (int pixels = basePixels; pixels >= smallest; --pixels) {
        const QSize size = needed(pixels);
        if (size.width() <= width && size.height() <= height) {
            widget->setFont(font);
            return;
        }
    }
    // Wrapped text that is too tall even at the smallest size may take the
    // free room below the label, down to the next control beneath it.
    if (wraps) {
        // A gap of about one dialog unit stays above the next control.
        const int room = RoomBelow(widget) - basePixels / 6 - 2 * label->frameWidth();
        // Starts from the base size again, because with more height a larger font may fit than in
        // the first pass.
        for (int pixels = basePixels; pixels >= smallest; --pixels) {
            const QSize size = needed(pixels);
            if (size.width() <= width && size.height() <= room) {
                // Recorded at the first growth; later calls go back to this height before they
                // measure.
                if (!baseHeight.isValid())
                    widget->setProperty(kBaseHeightProperty, widget->height());
                widget->resize(widget->width(), size.height() + 2 * label->frameWidth());
                widget->setFont(font);
                return;
            }
        }
    }
    // Nothing fits, for example when a single word is wider than the label even at this size.
    font.setPixelSize(smallest);
    widget->setFont(font);
}

void CDialogBuilder::SetAccessibleName(QWidget *widget, const QString &name)
{
    widget->setAccessibleName(name);
    // The edit of an editable combo box takes the focus itself: the same name.
    if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(name);
}

QString CDialogBuilder::AccessibleText(const QString &caption)
{
    return SpokenText(caption);
}

void CDialogBuilder::NameAsSpoken(QWidget *widget, const QString &caption)
{
    // A name given for its own sake (SetItemName, a label's) is kept.
    const QVariant spoken = widget->property(kSpokenNameProperty);
    if (!widget->accessibleName().isEmpty() && (!spoken.isValid() || widget->accessibleName() != spoken.toString()))
        return;
    const QString name = SpokenText(caption);
    // A caption that is spoken as it stands needs no name of its own.
    const bool asShown = name == caption;
    widget->setAccessibleName(asShown ? QString() : name);
    widget->setProperty(kSpokenNameProperty, asShown ? QVariant() : QVariant(name));
}

std::map<int, QWidget *> CDialogBuilder::Build(
    const DialogTemplate &dialog, QWidget *parent, const std::map<int, Factory> &factories) const
{
    InstallAccessibleComboBox();
    InstallAccessibleLineEdit();
    InstallFocusRing();
    std::map<int, QWidget *> widgets;
    std::vector<QWidget *> toFit;
    const QFont font = Font(dialog);
    // The label just before an edit, list or combo box in the template stands
    // for it: its buddy, and its text the control's accessible name.
    QLabel *previousLabel = nullptr;
    for (const DialogControl &control : dialog.controls) {
        const auto factory = factories.find(control.id);
        QWidget *widget
            = factory != factories.end() ? factory->second(control, parent) : CreateControl(control, parent);
        if (!widget)
            continue;
        widget->setProperty("narrelControlId", control.id);
        widget->setObjectName(QStringLiteral("ctl%1").arg(control.id));
        widget->setFont(font);
        widget->setProperty(kBaseFontProperty, font);
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (button->text().isEmpty() && !control.text.isEmpty())
                button->setText(control.text);
            if (auto *push = qobject_cast<QPushButton *>(widget))
                push->setAutoDefault(false);
        }

        QRect rect = ToPixels(control.rect);
        if (control.controlClass == ControlClass::ComboBox) {
            auto *combo = static_cast<QComboBox *>(widget);
            const int closed = combo->sizeHint().height();
            combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / std::max(1, QFontMetrics(font).height())));
            rect.setHeight(std::min(rect.height(), closed));
        }
        widget->setGeometry(rect);
        if (auto *check = qobject_cast<QCheckBox *>(widget))
            SizeIndicator(check, ToPixels(QSize(kCheckIndicatorUnits, kCheckIndicatorUnits)).height());
        if (control.controlClass == ControlClass::Static || control.controlClass == ControlClass::Button)
            toFit.push_back(widget);

        if (control.controlClass == ControlClass::Static)
            widget->setFocusPolicy(Qt::NoFocus);
        else if (!control.Has("TABSTOP"))
            widget->setFocusPolicy(widget->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus);
        widget->setEnabled(!control.Has("DISABLED"));
        widget->setVisible(!control.Has("HIDDEN"));
        if (control.id != -1)
            widgets[control.id] = widget;

        const bool input = control.controlClass == ControlClass::Edit || control.controlClass == ControlClass::ComboBox
            || control.controlClass == ControlClass::ListBox;
        if (input && previousLabel) {
            previousLabel->setBuddy(widget);
            SetAccessibleName(widget, AccessibleText(previousLabel->text()));
            widget->setProperty(kNameFromLabelProperty, true);
        }
        auto *label = qobject_cast<QLabel *>(widget);
        previousLabel
            = control.controlClass == ControlClass::Static && label && !control.text.isEmpty() ? label : nullptr;
    }
    // Once every control has its place, so a label knows the room below it.
    for (QWidget *widget : toFit) {
        FitText(widget, ShownText(widget));
        NameAsSpoken(widget, ShownText(widget));
    }
    return widgets;
}

} // namespace platform::ui
