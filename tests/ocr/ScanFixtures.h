// Scans and photos made at test time: a text drawn with QPainter as a printed
// page would hold it, at a resolution, then skewed, blurred, speckled or
// turned as a scanner or a camera leaves it. Needs a QGuiApplication (fonts).
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <string>

namespace scans {

struct Look
{
    int dpi = 300;
    double skewDegrees = 0; // a sheet laid in a little askew
    bool blurred = false; // slightly out of focus
    bool speckled = false; // dust and toner dots
    int quarterTurns = 0; // the page turned clockwise by 90 degrees this often
    int pointSize = 11;
    double widthInches = 6.0; // of the drawn text column (plus margins)
};

// A short text of each language (1 German .. 5 Italian), a few sentences with
// the letters of the language.
QString TextOf(int languageNumber);
// The page with the text drawn in a serif type.
QImage Page(const QString &text, const Look &look = {});
// An image as a file of the format Qt writes ("PNG", "JPEG", "TIFF").
std::string Encode(const QImage &image, const char *format);
// Share (0..1) of the text's words that the recognised text holds, each word
// counted as often as it occurs, without regard to case and punctuation.
double WordRecall(const QString &reference, const QString &recognised);

} // namespace scans
