// Builder of dialog widgets from templates (see DialogBuilder.h).
#include "DialogBuilder.h"

#include "UiLog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTabBar>

#include <cmath>
#include <cstdlib>

namespace platform::ui {

namespace {

constexpr double kPixelsPerUnit = 1.75;   // at scale 1
constexpr double kPixelsPerPoint = 1.375; // 8 points -> 11 pixels at scale 1
constexpr double kSmallestFit = 0.7;      // of the template font
const char *const kBaseFontProperty = "narrelBaseFont";

double ScreenDefaultScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    const QSize size = screen->availableGeometry().size();
    if (size.width() < 640 || size.height() < 480)
        return 1.0;
    // The tallest window of the suite is about 160 units with its caption bar.
    for (double scale : {2.0, 1.5}) {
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
    if (control.Has("GROUPBOX"))
        return new QGroupBox(control.text, parent);
    auto *button = new QPushButton(control.text, parent);
    button->setAutoDefault(false);
    button->setDefault(control.Has("DEFPUSHBUTTON"));
    return button;
}

QWidget *CreateStatic(const DialogControl &control, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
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
        list->setSelectionMode(control.Has("MULTIPLESEL") ? QAbstractItemView::MultiSelection
                                                          : QAbstractItemView::SingleSelection);
        list->setVerticalScrollBarPolicy(control.Has("VSCROLL") ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        return list;
    }
    case ControlClass::ComboBox: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(control.Has("DROPDOWN"));
        if (control.Has("SORT"))
            combo->setInsertPolicy(QComboBox::InsertAlphabetically);
        return combo;
    }
    case ControlClass::TabControl: {
        auto *tabs = new QTabBar(parent);
        tabs->setExpanding(control.Has("FIXEDWIDTH"));
        tabs->setDrawBase(true);
        return tabs;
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
{
}

QRect CDialogBuilder::ToPixels(const QRect &units) const
{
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

void CDialogBuilder::FitText(QWidget *widget, const QString &text)
{
    const QVariant base = widget->property(kBaseFontProperty);
    QFont font = base.isValid() ? base.value<QFont>() : widget->font();
    if (!base.isValid())
        widget->setProperty(kBaseFontProperty, font);
    const int basePixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    const int smallest = std::max(6, static_cast<int>(std::floor(basePixels * kSmallestFit)));

    auto *label = qobject_cast<QLabel *>(widget);
    const bool isButton = qobject_cast<QAbstractButton *>(widget) != nullptr;
    if (!label && !isButton)
        return;
    // Room for the text: a button's frame takes a few pixels on each side.
    const int frame = label ? 2 * label->frameWidth() : 6;
    const int width = std::max(1, widget->width() - frame);
    const int height = std::max(1, widget->height() - (label ? 2 * label->frameWidth() : 0));

    for (int pixels = basePixels; pixels >= smallest; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        bool fits;
        if (label && label->wordWrap()) {
            const QRect needed = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
            fits = needed.width() <= width && needed.height() <= height;
        } else {
            fits = metrics.horizontalAdvance(text) <= width && metrics.height() <= height;
        }
        if (fits || pixels == smallest)
            break;
    }
    widget->setFont(font);
}

std::map<int, QWidget *> CDialogBuilder::Build(const DialogTemplate &dialog, QWidget *parent,
                                               const std::map<int, Factory> &factories) const
{
    std::map<int, QWidget *> widgets;
    const QFont font = Font(dialog);
    for (const DialogControl &control : dialog.controls) {
        const auto factory = factories.find(control.id);
        QWidget *widget = factory != factories.end() ? factory->second(control, parent) : CreateControl(control, parent);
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

        if (control.controlClass == ControlClass::Static || control.controlClass == ControlClass::Button)
            FitText(widget, ShownText(widget));

        if (control.controlClass == ControlClass::Static)
            widget->setFocusPolicy(Qt::NoFocus);
        else if (!control.Has("TABSTOP"))
            widget->setFocusPolicy(widget->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus);
        widget->setEnabled(!control.Has("DISABLED"));
        widget->setVisible(!control.Has("HIDDEN"));
        if (control.id != -1)
            widgets[control.id] = widget;
    }
    return widgets;
}

} // namespace platform::ui
