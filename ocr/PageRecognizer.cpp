// One page through Tesseract (see PageRecognizer.h).
#include "PageRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace ocr {

namespace {

// A picture without text whose shorter side has fewer pixels is too small to hold legible text.
constexpr int MinUsefulSide = 500;
// Mean grey (0 black .. 255 white) below which a picture is too dark.
constexpr double DarkMean = 80.0;
// A picture with this much contrast but edges this soft (mean step between
// neighbours per unit of contrast) is out of focus.
constexpr double BlurContrast = 20.0;
constexpr double BlurSharpness = 0.06;

struct Grey
{
    double mean = 255, deviation = 0, sharpness = 0;
};

// Mean, spread and edge strength of an 8-bit picture, on every fourth row.
Grey Measure(Pix *pix8)
{
    Grey grey;
    const int w = pixGetWidth(pix8), h = pixGetHeight(pix8);
    const l_uint32 *data = pixGetData(pix8);
    const int wpl = pixGetWpl(pix8);
    double sum = 0, squares = 0, steps = 0;
    uint64_t count = 0, stepCount = 0;
    for (int y = 0; y < h; y += 4) {
        const l_uint32 *line = data + size_t(y) * wpl;
        int previous = GET_DATA_BYTE(line, 0);
        for (int x = 0; x < w; ++x) {
            const int v = GET_DATA_BYTE(line, x);
            sum += v;
            squares += double(v) * v;
            ++count;
            if (x > 0) {
                steps += std::abs(v - previous);
                ++stepCount;
            }
            previous = v;
        }
    }
    if (count == 0)
        return grey;
    grey.mean = sum / count;
    grey.deviation = std::sqrt(std::max(0.0, squares / count - grey.mean * grey.mean));
    grey.sharpness = stepCount && grey.deviation > 0 ? (steps / stepCount) / grey.deviation : 0;
    return grey;
}

PageProblem WhyNoText(Pix *pix8)
{
    if (std::min(pixGetWidth(pix8), pixGetHeight(pix8)) < MinUsefulSide)
        return PageProblem::TooSmall;
    const Grey grey = Measure(pix8);
    if (grey.mean < DarkMean)
        return PageProblem::TooDark;
    if (grey.deviation > BlurContrast && grey.sharpness < BlurSharpness)
        return PageProblem::TooBlurred;
    return PageProblem::NoText;
}

// A grey below this counts as ink when rows are looked at for a cut.
constexpr int InkLevel = 160;
// Rows either way of a cut looked at for columns, as a share of the height,
// and the width of a blank gap between columns, as a share of the width; a
// pixel column with no more dark pixels than this counts as blank (dust).
constexpr int ColumnRowsShare = 20; // 1/20 of the height: about ten lines of a letter either way
constexpr int GutterShare = 50; // 1/50 of the width: two or three letters
constexpr int DustPixels = 4;

bool Ink(const l_uint32 *line, int x)
{
    return GET_DATA_BYTE(line, x) < InkLevel;
}

// Whether the rows [top, bottom) hold text in columns: a blank gap as wide
// as a gutter in the inner part of the inked width.
bool InColumns(Pix *pix8, int top, int bottom)
{
    const int w = pixGetWidth(pix8);
    const l_uint32 *data = pixGetData(pix8);
    const int wpl = pixGetWpl(pix8);
    std::vector<int> dark(static_cast<size_t>(w), 0);
    for (int y = top; y < bottom; ++y) {
        const l_uint32 *line = data + size_t(y) * wpl;
        for (int x = 0; x < w; ++x)
            dark[x] += Ink(line, x);
    }
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x) {
        if (dark[x] > DustPixels) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    if (first < 0)
        return false;
    const int inner = (last - first) / 10;
    int run = 0;
    for (int x = first + inner; x <= last - inner; ++x) {
        run = dark[x] > DustPixels ? 0 : run + 1;
        if (run >= std::max(1, w / GutterShare))
            return true;
    }
    return false;
}

QString Utf8(const char *text)
{
    QString s = QString::fromUtf8(text ? text : "");
    delete[] text;
    return s.trimmed();
}

} // namespace

std::vector<int> BandCuts(Pix *pix8, int count)
{
    std::vector<int> cuts;
    if (!pix8 || pixGetDepth(pix8) != 8 || count < 2)
        return cuts;
    const int w = pixGetWidth(pix8), h = pixGetHeight(pix8);
    const l_uint32 *data = pixGetData(pix8);
    const int wpl = pixGetWpl(pix8);
    std::vector<bool> blank(static_cast<size_t>(h), true);
    for (int y = 0; y < h; ++y) {
        const l_uint32 *line = data + size_t(y) * wpl;
        for (int x = 0; x < w && blank[y]; ++x)
            blank[y] = !Ink(line, x);
    }
    const int window = h / (4 * count);
    const int columnRows = h / ColumnRowsShare;
    for (int k = 1; k < count; ++k) {
        const int nominal = static_cast<int>(int64_t(k) * h / count);
        int found = -1;
        for (int d = 0; d <= window && found < 0; ++d) {
            for (const int y : { nominal - d, nominal + d }) {
                if (y >= 0 && y < h && blank[y]) {
                    found = y;
                    break;
                }
            }
        }
        if (found >= 0) {
            int low = found, high = found;
            while (low > 0 && blank[low - 1])
                --low;
            while (high + 1 < h && blank[high + 1])
                ++high;
            found = (low + high) / 2;
            if (InColumns(pix8, std::max(0, found - columnRows), std::min(h, found + columnRows)))
                found = -1;
        }
        cuts.push_back(found);
    }
    return cuts;
}

bool BandRows(const std::vector<int> &cuts, int height, int index, int &top, int &bottom)
{
    if (index < 0 || index > static_cast<int>(cuts.size()))
        return false;
    top = 0;
    if (index > 0) {
        top = cuts[index - 1];
        if (top < 0)
            return false; // its cut was dropped: the band above holds its part
    }
    bottom = height;
    for (size_t k = static_cast<size_t>(index); k < cuts.size(); ++k) {
        if (cuts[k] >= 0) {
            bottom = cuts[k];
            break;
        }
    }
    top = std::clamp(top, 0, height);
    bottom = std::clamp(bottom, top, height);
    return bottom > top;
}

std::string TesseractLanguage(uint32_t languageNumber)
{
    static const char *const codes[] = { "deu", "eng", "fra", "spa", "ita" };
    return languageNumber >= 1 && languageNumber <= 5 ? codes[languageNumber - 1] : codes[0];
}

std::string TrainedDataFolder()
{
    if (const char *prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix)
        return prefix;
    return "/usr/share/tesseract-ocr/5/tessdata";
}

bool LanguagePackInstalled(const std::string &language)
{
    std::error_code error;
    return std::filesystem::is_regular_file(
        std::filesystem::path(TrainedDataFolder()) / (language + ".traineddata"), error);
}

std::string LanguagePackPackage(const std::string &language)
{
    return "tesseract-ocr-" + language;
}

CPageRecognizer::CPageRecognizer() = default;

CPageRecognizer::~CPageRecognizer()
{
    if (m_api)
        m_api->End();
    if (m_osd)
        m_osd->End();
}

bool CPageRecognizer::Init(const std::string &language, std::string &why)
{
    for (const std::string &pack : { language, std::string("osd") }) {
        if (!LanguagePackInstalled(pack)) {
            why = "the language pack " + pack + " of the text recognition is not installed; install the Debian package "
                + LanguagePackPackage(pack) + " (sudo apt install " + LanguagePackPackage(pack) + ")";
            return false;
        }
    }
    m_api = std::make_unique<tesseract::TessBaseAPI>();
    if (m_api->Init(TrainedDataFolder().c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        why = "the language pack " + language + " cannot be loaded; reinstall the Debian package "
            + LanguagePackPackage(language);
        m_api.reset();
        return false;
    }
    m_api->SetPageSegMode(tesseract::PSM_AUTO);
    m_osd = std::make_unique<tesseract::TessBaseAPI>();
    if (m_osd->Init(TrainedDataFolder().c_str(), "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
        why = "the orientation data cannot be loaded; reinstall the Debian package tesseract-ocr-osd";
        m_osd.reset();
        return false;
    }
    m_osd->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    return true;
}

// Quarter turns clockwise that stand the page upright; 0 when unsure.
int CPageRecognizer::UprightTurn(Pix *pix, int dpi)
{
    m_osd->SetImage(pix);
    m_osd->SetSourceResolution(dpi);
    int degrees = 0;
    float confidence = 0, scriptConfidence = 0;
    const char *script = nullptr;
    const bool found = m_osd->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    m_osd->Clear();
    if (!found || confidence < MinOrientationConfidence)
        return 0;
    // `degrees` is how far the picture is turned clockwise; turning it back is
    // the rest of a full turn.
    return (4 - (degrees / 90) % 4) % 4;
}

RecognisedPage CPageRecognizer::Recognise(Pix *input, int dpi, Band band)
{
    RecognisedPage page;
    PixPtr grey(pixConvertTo8(input, 0));
    if (!grey) {
        page.problem = PageProblem::Failed;
        page.detail = "the picture cannot be converted";
        return page;
    }
    if (const int turn = UprightTurn(grey.get(), dpi)) {
        if (PixPtr turned { pixRotateOrth(grey.get(), turn) })
            grey = std::move(turned);
        page.rotation = turn * 90;
    }
    if (PixPtr straight { pixDeskew(grey.get(), 0) })
        grey = std::move(straight);
    page.height = pixGetHeight(grey.get());

    int top = 0, bottom = page.height;
    PixPtr clipped;
    if (band.count > 1) {
        if (!BandRows(BandCuts(grey.get(), band.count), page.height, band.index, top, bottom)) {
            page.problem = PageProblem::NoText;
            return page;
        }
        if (top > 0 || bottom < page.height) {
            BOX *box = boxCreate(0, top, pixGetWidth(grey.get()), bottom - top);
            clipped.reset(pixClipRectangle(grey.get(), box, nullptr));
            boxDestroy(&box);
            if (!clipped) {
                page.problem = PageProblem::Failed;
                page.detail = "the picture cannot be cut";
                return page;
            }
        }
    }
    m_api->SetImage(clipped ? clipped.get() : grey.get());
    m_api->SetSourceResolution(dpi);
    if (m_api->Recognize(nullptr) != 0) {
        page.problem = PageProblem::Failed;
        page.detail = "the recognition failed";
        m_api->Clear();
        return page;
    }
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    double weighted = 0;
    int letters = 0;
    RecognisedLine line;
    bool paragraphStart = true;
    auto endLine = [&] {
        if (!line.text.isEmpty())
            page.lines.push_back(line);
        line = RecognisedLine {};
    };
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_WORD))
                continue;
            if (it->IsAtBeginningOf(tesseract::RIL_PARA))
                paragraphStart = true;
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                endLine();
            const float confidence = it->Confidence(tesseract::RIL_WORD);
            const QString word = Utf8(it->GetUTF8Text(tesseract::RIL_WORD));
            if (word.isEmpty() || confidence < MinWordConfidence)
                continue;
            // A dot or a tick of dust is read as a mark of its own, with some confidence.
            if (confidence < MinMarkConfidence
                && std::none_of(word.cbegin(), word.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
                continue;
            int l = 0, t = 0, r = 0, b = 0;
            it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b);
            t += top, b += top;
            if (line.text.isEmpty()) {
                line.left = l, line.top = t, line.right = r, line.bottom = b;
                line.startsParagraph = paragraphStart;
                paragraphStart = false;
            } else {
                line.text += QLatin1Char(' ');
                line.left = std::min(line.left, l), line.top = std::min(line.top, t);
                line.right = std::max(line.right, r), line.bottom = std::max(line.bottom, b);
            }
            line.text += word;
            weighted += double(confidence) * word.size();
            letters += word.size();
            ++page.words;
        } while (it->Next(tesseract::RIL_WORD));
    }
    endLine();
    it.reset();
    m_api->Clear();
    clipped.reset();

    page.meanConfidence = letters ? static_cast<int>(std::lround(weighted / letters)) : 0;
    // A picture too small, too dark or too blurred gives at most a few words
    // of noise, read with little confidence: the user hears why instead.
    if (page.lines.empty() || page.meanConfidence < HardToReadConfidence) {
        const PageProblem why = WhyNoText(grey.get());
        if (page.lines.empty() || why != PageProblem::NoText) {
            page.problem = why;
            page.lines.clear();
            page.words = 0;
        }
    }
    return page;
}

} // namespace ocr
