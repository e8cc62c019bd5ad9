// The device's message box on Qt (see MessageBox.h).
#include "MessageBox.h"

#include "DialogBuilder.h"
#include "GuiThread.h"
#include "SpokenText.h"
#include "ToolkitLanguage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::ui {

namespace {

// The text at the dialog scale, and as wide as the screen allows, so a long
// message is not wrapped word by word on a narrow screen.
void FitToScreen(QMessageBox *box)
{
    const double scale = DialogScale();
    QFont font = box->font();
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale))));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    box->setFont(font);
    const QScreen *screen = QGuiApplication::primaryScreen();
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!screen || !label)
        return;
    // The icon and the frame take their part of the width; a desktop keeps lines readable.
    const int available = screen->availableGeometry().width();
    const int icon = box->iconPixmap().width() + QFontMetrics(font).averageCharWidth() * 4;
    const int readable = QFontMetrics(font).averageCharWidth() * 60;
    label->setMinimumWidth(std::max(0, std::min(available - icon - available / 10, readable)));
    label->setWordWrap(true);
}

// The caption and text as a screen reader should say them, where they differ
// from what the box shows.
void NameMessageBox(QMessageBox *box, const QString &text, const QString &caption)
{
    if (SpokenText(caption) != caption)
        box->setAccessibleName(SpokenText(caption));
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (label && SpokenText(text) != text)
        label->setAccessibleName(SpokenText(text));
}

} // namespace

void MessageBoxStop(WStringView text, WStringView caption, int dialogLanguage)
{
    const QString qtext = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    const QString qcaption = QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size()));
    if (IsHeadless()) {
        // Nobody can see a window: the text goes to standard error and the box counts as confirmed.
        const QByteArray line = (qcaption + QStringLiteral(": ") + qtext).toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
        return;
    }
    RunModal([qtext, qcaption, dialogLanguage]() -> QDialog * {
        ReportAccessibleLocales();
        auto *box = new QMessageBox(QMessageBox::Critical, qcaption, qtext, QMessageBox::Ok);
        box->setObjectName(QStringLiteral("narrelMessageBox"));
        if (dialogLanguage != kProgramLanguage)
            SetWindowLanguage(box, static_cast<uint32_t>(dialogLanguage));
        NameMessageBox(box, qtext, qcaption);
        // Without an owner window the box blocks no other window of the program.
        box->setWindowModality(Qt::NonModal);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
        FitToScreen(box);
        return box;
    });
}

void DefaultBeep()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        RunOnGuiThread([] { QApplication::beep(); });
}

} // namespace platform::ui
