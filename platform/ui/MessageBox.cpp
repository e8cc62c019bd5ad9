// The device's message box on Qt (see MessageBox.h).
#include "MessageBox.h"

#include "GuiThread.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace platform::ui {

void MessageBoxStop(WStringView text, WStringView caption)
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
    RunModal([qtext, qcaption]() -> QDialog * {
        auto *box = new QMessageBox(QMessageBox::Critical, qcaption, qtext, QMessageBox::Ok);
        box->setObjectName(QStringLiteral("narrelMessageBox"));
        // Without an owner window the box blocks no other window of the program.
        box->setWindowModality(Qt::NonModal);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
        return box;
    });
}

void DefaultBeep()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        RunOnGuiThread([] { QApplication::beep(); });
}

} // namespace platform::ui
