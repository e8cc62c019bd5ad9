// One page's text through Tesseract: the page turned upright (orientation
// detection), its skew corrected, its lines in reading order (columns one
// after the other) with their boxes, and words of very low confidence left
// out. The lines become paragraphs by the same rules as a PDF's text layer
// (extract/PageLayout.h), which leave out running headers, footers and page
// numbers and join hyphenated line ends.
//
// One recogniser holds one Tesseract (about 60 to 100 MB); a worker process
// owns one and uses it from one thread. Failures are results.
#pragma once

#include "PageSource.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace ocr {

// Words recognised with less confidence (0..100) are left out as noise. Real
// words of a blurred or speckled scan come with little confidence too, so the
// bar for words is low; marks without a letter or digit (dust read as a comma
// or a quote) need more.
inline constexpr float MinWordConfidence = 5.0f;
inline constexpr float MinMarkConfidence = 60.0f;
// A page whose words are recognised with less mean confidence is read with a warning.
inline constexpr int HardToReadConfidence = 70;
// The orientation found must be this sure before a page is turned.
inline constexpr float MinOrientationConfidence = 2.0f;

// Why a page gave no text, when the picture tells.
enum class PageProblem { None, NoText, TooDark, TooSmall, TooBlurred, Failed };

// A recognised line with its box in pixels of the upright page.
struct RecognisedLine
{
    QString text;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool startsParagraph = false;
};

struct RecognisedPage
{
    PageProblem problem = PageProblem::None;
    std::string detail; // for Failed
    std::vector<RecognisedLine> lines; // the kept lines, in reading order
    int meanConfidence = 0; // of the kept words, 0..100
    int words = 0; // kept
    int rotation = 0; // degrees the page was turned clockwise to stand upright
    int height = 0; // of the upright page, pixels
    bool HardToRead() const { return problem == PageProblem::None && meanConfidence < HardToReadConfidence; }
};

// The Tesseract language code of a job's language number (1 German .. 5 Italian).
std::string TesseractLanguage(uint32_t languageNumber);
// The folder of the trained data Tesseract reads (TESSDATA_PREFIX or Debian's).
std::string TrainedDataFolder();
// Whether the trained data of a language ("deu", "osd") is installed.
bool LanguagePackInstalled(const std::string &language);
// The Debian package that installs a language's trained data.
std::string LanguagePackPackage(const std::string &language);

class CPageRecognizer
{
public:
    CPageRecognizer();
    ~CPageRecognizer();
    CPageRecognizer(const CPageRecognizer &) = delete;
    CPageRecognizer &operator=(const CPageRecognizer &) = delete;

    // Loads the language's data and the orientation data. False with `why`.
    bool Init(const std::string &language, std::string &why);
    RecognisedPage Recognise(Pix *pix, int dpi);

private:
    int UprightTurn(Pix *pix, int dpi);
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    std::unique_ptr<tesseract::TessBaseAPI> m_osd;
};

} // namespace ocr
