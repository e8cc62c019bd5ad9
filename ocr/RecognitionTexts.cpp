// Texts of the recognition (see RecognitionTexts.h).
#include "RecognitionTexts.h"

namespace ocr {

QString ProgressText(bool german, int page, int pages)
{
    return german ? QStringLiteral("Seite %1 von %2 erkannt").arg(page).arg(pages)
                  : QStringLiteral("page %1 of %2 recognised").arg(page).arg(pages);
}

QString PageNotice(bool german, int page, const RecognisedPage &result, bool singlePicture)
{
    const QString n = QString::number(page);
    const QString again
        = german ? QStringLiteral(" Bitte nehmen Sie es noch einmal auf.") : QStringLiteral(" Please take it again.");
    const QString picture = singlePicture ? (german ? QStringLiteral("Das Bild") : QStringLiteral("The picture"))
                                          : (german ? QStringLiteral("Seite ") + n : QStringLiteral("Page ") + n);
    switch (result.problem) {
    case PageProblem::None:
        if (result.HardToRead())
            return german ? QStringLiteral("Seite %1 ist schwer lesbar.").arg(n)
                          : QStringLiteral("Page %1 is hard to read.").arg(n);
        return {};
    case PageProblem::NoText:
        return german ? QStringLiteral("Auf Seite %1 wurde kein Text gefunden.").arg(n)
                      : QStringLiteral("No text found on page %1.").arg(n);
    case PageProblem::TooDark:
        return picture
            + (german ? QStringLiteral(" ist zu dunkel, um Text zu erkennen. Mehr Licht hilft.")
                      : QStringLiteral(" is too dark for any text to be found. More light helps."))
            + again;
    case PageProblem::TooSmall:
        return picture
            + (german ? QStringLiteral(" ist zu klein, um Text zu erkennen. Gehen Sie näher an das Blatt heran.")
                      : QStringLiteral(" is too small for any text to be found. Hold the camera closer to the page."))
            + again;
    case PageProblem::TooBlurred:
        return picture
            + (german ? QStringLiteral(" ist zu unscharf, um Text zu erkennen. Halten Sie die Kamera ruhig.")
                      : QStringLiteral(" is too blurred for any text to be found. Hold the camera still."))
            + again;
    case PageProblem::Failed:
        return german ? QStringLiteral("Seite %1 konnte nicht erkannt werden.").arg(n)
                      : QStringLiteral("Page %1 could not be recognised.").arg(n);
    }
    return {};
}

std::string LogNotice(int page, const RecognisedPage &result)
{
    const std::string n = std::to_string(page);
    switch (result.problem) {
    case PageProblem::None:
        return result.HardToRead()
            ? "page " + n + " is hard to read (mean confidence " + std::to_string(result.meanConfidence) + ")"
            : std::string();
    case PageProblem::NoText:
        return "no text found on page " + n;
    case PageProblem::TooDark:
        return "no text found on page " + n + ": the picture is too dark";
    case PageProblem::TooSmall:
        return "no text found on page " + n + ": the picture is too small";
    case PageProblem::TooBlurred:
        return "no text found on page " + n + ": the picture is too blurred";
    case PageProblem::Failed:
        return "page " + n + " could not be recognised: " + result.detail;
    }
    return {};
}

} // namespace ocr
