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

// The first page of a scan may be recognised in horizontal bands by several
// workers at once. Each worker decodes the whole page, turns and straightens
// it, and finds the same cuts from it (BandCuts), so the bands meet without a
// gap or an overlap. A cut lies only in a row without a dark pixel, so no
// line of text is ever cut.
inline constexpr int MaxBands = 3;
struct Band
{
    int index = 0; // 0 .. count - 1, from the top
    int count = 1; // 1: the whole page
};
// The rows at which an upright 8-bit page is cut into `count` bands
// (count - 1 entries, top to bottom): for each nominal cut (k / count of the
// height) the blank row nearest to it within a window of a quarter band
// either way, moved to the middle of its run of blank rows; -1 for a cut
// without one, or one whose rows nearby stand in columns (a horizontal cut
// would put the left column's lower part after the right column's upper part).
// The same picture always gives the same cuts.
std::vector<int> BandCuts(Pix *pix8, int count);
// Rows [top, bottom) of a band, given the cuts and the page's height: a
// dropped cut leaves its part to the band above. False for a band left empty.
bool BandRows(const std::vector<int> &cuts, int height, int index, int &top, int &bottom);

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
    // The page, or one band of it: the band's lines with boxes on the whole
    // page, the whole page's height; a band left empty comes as NoText
    // without lines. Why a page holds no text is told from the whole page.
    RecognisedPage Recognise(Pix *pix, int dpi, Band band = {});

private:
    int UprightTurn(Pix *pix, int dpi);
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    std::unique_ptr<tesseract::TessBaseAPI> m_osd;
};

} // namespace ocr
