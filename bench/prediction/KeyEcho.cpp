// Key echo of the text input page with word prediction on and off: a German
// text typed key by key into the page (offscreen, on a temporary device);
// for every key the time until the field shows it (the key's whole handling
// on the GUI thread, prediction request included) and, with prediction on,
// until the row shows the words for the new text; and with prediction on,
// keys typed without waiting for the words (faster than they are worked
// out). Prints median and maximum.
//
//   narrel-prediction-echo-bench [keys, default 400]
#include "ConfigPage.h"
#include "LanguageTexts.h"
#include "PredictionRow.h"
#include "PredictionStore.h"
#include "SettingsStore.h"
#include "TextInputPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *kText = "Die Konfigurationsdatei liegt im Verzeichnis des Benutzers. Wenn Sie diese Option angeben, "
                    "wird die Ausgabe in eine Datei geschrieben und nicht auf dem Bildschirm angezeigt. ";

struct Figures
{
    double median = 0, max = 0;
};

Figures Of(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return { v[v.size() / 2], v.back() };
}

void Run(bool predictionOn, bool waitForWords, int keys)
{
    prediction::SavePredictionOn(predictionOn);
    SettingsRecord record {};
    record.ValSpeak = 0x0A323232;
    record.ValUsedLang = 1;
    record.FontSize = 12;
    SaveSettings(record);
    LoadSettings(record);
    CLanguageTexts texts;
    CTextInputPage page(record, texts, nullptr);
    page.Create();
    page.show();
    page.ApplyMenuChoice(textinput::CmdBlock); // nothing is handed over to a service that is not there
    QPlainTextEdit *edit = page.Edit();
    CPredictionRow *row = page.Prediction();
    row->WaitUntilCurrent();
    const QString text = QString::fromUtf8(kText);
    std::vector<double> echo, words;
    for (int i = 0; i < keys; ++i) {
        const QChar c = text[i % text.size()];
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
        echo.push_back(timer.nsecsElapsed() / 1e6);
        if (predictionOn && waitForWords) {
            row->WaitUntilCurrent();
            words.push_back(timer.nsecsElapsed() / 1e6);
        }
        if (edit->toPlainText().size() > 2000)
            edit->clear();
    }
    const Figures e = Of(echo), w = Of(words);
    if (predictionOn && !waitForWords)
        std::printf("key echo, prediction on, typed without waiting for the words: median %5.2f ms, max %5.2f ms (%d "
                    "keys)\n",
            e.median, e.max, keys);
    else if (predictionOn)
        std::printf("key echo, prediction on:  median %5.2f ms, max %5.2f ms; words shown after median %5.2f ms, max "
                    "%5.2f ms (%d keys)\n",
            e.median, e.max, w.median, w.max, keys);
    else
        std::printf("key echo, prediction off: median %5.2f ms, max %5.2f ms (%d keys)\n", e.median, e.max, keys);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir device;
    qputenv("NARREL_DEVICE_ROOT", device.path().toLocal8Bit());
    QApplication app(argc, argv);
    config::InitResources();
    const int keys = argc > 1 ? std::atoi(argv[1]) : 400;
    Run(false, false, keys);
    Run(true, true, keys);
    Run(true, false, keys);
    return 0;
}
