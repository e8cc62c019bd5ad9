// Handing one document to the suite.
#include "HandOver.h"

#include "CodePage.h"
#include "CodePageFit.h"
#include "Device.h"
#include "DocumentEncoding.h"
#include "DocumentLanguage.h"
#include "Extraction.h"
#include "Files.h"
#include "GrowingDocument.h"
#include "JobFileWriter.h"
#include "JobRecord.h"
#include "Registry.h"
#include "ScanHandOver.h"
#include "SettingsStore.h"
#include "TextPreparation.h"

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <optional>

namespace {

namespace fs = std::filesystem;

constexpr char16_t PollingInFolder[] = u"KVPollingIn\\";
constexpr char16_t DocumentFolder[] = u"NarrelData\\";
// The ending of a converted file ("MP3"): of the format chosen for the
// conversion, else of the one ValWavFormat names (WAV when missing or unknown).
platform::WString ConvertedExtension(std::optional<uint32_t> chosen)
{
    uint32_t stored = 0;
    platform::RegQueryDword(settings::ProductKey, u"ValWavFormat", stored);
    const uint32_t format = chosen.value_or(stored);
    return platform::WString(ConversionEndings[format < ConversionFormats ? format : 0]).substr(1);
}
constexpr char16_t FallbackBaseName[] = u"DOKUMENT";
// Room left in a record's base name for a "_NN" of a free name.
constexpr size_t MaxBaseLength = JobBaseNameUnits - 1 - 8;
constexpr int NameAttempts = 1000;
// A document larger than this is not read into memory.
constexpr uint64_t MaxDocumentBytes = uint64_t(512) << 20;

std::optional<std::string> ReadDocument(const fs::path &path, std::string &why)
{
    std::string bytes;
    switch (platform::ReadHostFile(path, bytes, MaxDocumentBytes)) {
    case platform::HostFileRead::Read:
        return bytes;
    case platform::HostFileRead::Missing:
        why = "the file does not exist";
        break;
    case platform::HostFileRead::NotRegular:
        why = "it is not a file";
        break;
    case platform::HostFileRead::TooLarge:
        why = "the file is larger than " + std::to_string(MaxDocumentBytes >> 20) + " MB";
        break;
    case platform::HostFileRead::Failed:
        why = "the file cannot be read";
        break;
    }
    return std::nullopt;
}

// The base name of the placed document: the original's name before its last
// dot, upper case, with every character that a device name, the job record or
// the service's name rules would not keep replaced by "_".
platform::WString BaseNameOf(const fs::path &file)
{
    platform::WString base = platform::FoldCase(platform::FromUtf8(file.stem().string()));
    for (char16_t &c : base) {
        if (c < 0x20 || c == u'.' || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"'
            || c == u'<' || c == u'>' || c == u'|')
            c = u'_';
    }
    while (base.starts_with(platform::TemporaryPrefix))
        base.erase(0, 3);
    while (!base.empty() && (base.front() == u' ' || base.front() == u'_'))
        base.erase(0, 1);
    while (!base.empty() && base.back() == u' ')
        base.pop_back();
    if (base.size() > MaxBaseLength) {
        base.resize(MaxBaseLength);
        if (!base.empty() && base.back() >= 0xD800 && base.back() <= 0xDBFF)
            base.pop_back(); // half a character
    }
    return base.empty() ? platform::WString(FallbackBaseName) : base;
}

std::string Device(platform::WStringView path)
{
    return platform::ToUtf8(path);
}

std::string Host(platform::WStringView path)
{
    const auto host = platform::HostPath(path);
    return host ? host->string() : Device(path);
}

// What is placed: the document's text (or its bytes) and the extension it is
// placed under; `paragraphs` counts an extracted text's paragraphs (0 for a copy).
struct PreparedText
{
    std::string content;
    platform::WString extension;
    size_t paragraphs = 0;
};

QString Escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// An extracted document with headings, to be converted: an HTML page (UTF-8,
// declared) whose h1 to h3 the conversion makes chapters, a paragraph each.
std::string HtmlFileOf(const ExtractResult &result, const QString &title)
{
    QString page = QStringLiteral("<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>") + Escaped(title)
        + QStringLiteral("</title></head><body>\r\n");
    size_t heading = 0;
    for (qsizetype i = 0; i < result.paragraphs.size(); ++i) {
        QString tag = QStringLiteral("p");
        while (heading < result.headings.size() && result.headings[heading].first < i)
            ++heading;
        if (heading < result.headings.size() && result.headings[heading].first == i)
            tag = QStringLiteral("h") + QString::number(result.headings[heading].second);
        page
            += u'<' + tag + u'>' + Escaped(result.paragraphs[i]) + QStringLiteral("</") + tag + QStringLiteral(">\r\n");
    }
    page += QStringLiteral("</body></html>\r\n");
    return page.toStdString();
}

// A TXT, HTM or HTML document as it is; any other known kind extracted into a
// text whose letters the ANSI code page mostly holds (into an HTML page with
// its headings when it is converted and has some). A picture, and a PDF whose
// pages hold no text, are scans: nothing here, `scanned` set.
std::optional<PreparedText> PrepareText(DocumentKind kind, const fs::path &path, const std::string &bytes,
    std::string &why, const platform::WString &convertedEnding, bool &scanned)
{
    scanned = kind == DocumentKind::Image;
    if (scanned)
        return std::nullopt;
    switch (kind) {
    case DocumentKind::Text:
        return PreparedText { bytes, u"TXT" };
    case DocumentKind::Html: {
        platform::WString extension = platform::FoldCase(platform::FromUtf8(path.extension().string().substr(1)));
        if (extension != u"HTM" && extension != u"HTML")
            extension = u"HTML";
        return PreparedText { bytes, extension };
    }
    case DocumentKind::Unknown:
        why = "the kind of the file is not known (PDF, EPUB, ODT, DOCX, TXT, HTM, HTML, PNG, JPEG, TIFF and WebP are)";
        return std::nullopt;
    default:
        break;
    }
    const ExtractResult result = ExtractDocument(kind, bytes);
    // A scanner's PDF, or one with scanned pages among pages of text.
    if (kind == DocumentKind::Pdf
        && (result.error == ExtractError::NoText
            || (result.error == ExtractError::None && PdfHasPagesWithoutText(bytes)))) {
        scanned = true;
        return std::nullopt;
    }
    if (result.error != ExtractError::None) {
        why = std::string("cannot be read as ") + DocumentKindName(kind) + ": " + result.detail;
        return std::nullopt;
    }
    CodePageCoverage coverage;
    for (const QString &paragraph : result.paragraphs) {
        const CodePageCoverage one = MeasureCodePageCoverage(paragraph);
        coverage.letters += one.letters;
        coverage.held += one.held;
    }
    if (MostLettersOutsideCodePage(coverage)) {
        why = "most of its letters (" + std::to_string(coverage.letters - coverage.held) + " of "
            + std::to_string(coverage.letters) + ") are not in the ANSI code page " + platform::AnsiCodePage()
            + ", so they could not be read aloud; set NARREL_CODEPAGE to a code page that holds them (for "
              "example WINDOWS-1251 for Cyrillic letters) and start the suite again with that setting";
        return std::nullopt;
    }
    // Only a compressed file carries chapters: a WAV conversion reads the text as before.
    if (!convertedEnding.empty() && !result.headings.empty() && convertedEnding != u"WAV")
        return PreparedText { HtmlFileOf(result,
                                  result.title.isEmpty() ? QString::fromStdString(path.stem().string()) : result.title),
            u"HTM", static_cast<size_t>(result.paragraphs.size()) };
    return PreparedText { TextFileOf(result.paragraphs), u"TXT", static_cast<size_t>(result.paragraphs.size()) };
}

const char *LanguageName(uint32_t languageNumber)
{
    static const char *const kNames[] = { "German", "English", "French", "Spanish", "Italian" };
    return languageNumber >= 1 && languageNumber <= 5 ? kNames[languageNumber - 1] : "?";
}

// The language number of a placed text, prepared as the service prepares it.
std::optional<uint32_t> LanguageOf(const PreparedText &text)
{
    std::string prepared = text.content;
    ConvertDocumentToAnsi(text.extension, prepared);
    if (!::PrepareText(text.extension, prepared))
        return std::nullopt;
    return doclang::IdentifyDocument(prepared);
}

// The installed suite's folder the document goes into: the document folder
// when converting, else the folder the service polls.
std::optional<platform::WString> SuiteFolder(bool convert, std::string &why)
{
    SettingsRecord record {};
    if (LoadDataRoot(record) != 0 || record.StrLangPath[0] == 0) {
        why = "the suite is not installed in the device folder " + platform::DeviceRoot().string()
            + " (the registry names no data folder)";
        return std::nullopt;
    }
    const platform::WString folder
        = platform::WString(record.StrLangPath) + (convert ? DocumentFolder : PollingInFolder);
    if (!platform::DirectoryExists(folder)) {
        why = "the suite's folder " + Host(folder) + " is missing";
        return std::nullopt;
    }
    if (folder.size() + 1 > JobFolderUnits) {
        why = "the suite's folder " + Device(folder) + " is too long for a job";
        return std::nullopt;
    }
    return folder;
}

// Writes the text into the folder under the first free name and returns that
// name (without extension): neither the document nor (when converting) its
// WAV file exists. The text is written under a temporary name of its own and
// enters its name with a rename that never replaces, so another hand-over of
// the same name at the same time takes the next one. The WAV name follows the
// document's, which is this call's alone from then on; a conversion still
// being written keeps its document, so its name stays taken.
// A text that still grows (a scan whose later pages are being recognised) is
// marked as growing before its name is taken, so the service never reads it
// as complete.
std::optional<platform::WString> PlaceUnderFreeName(const platform::WString &folder, const platform::WString &base,
    const PreparedText &text, const platform::WString &convertedEnding, std::string &why, bool grows = false)
{
    platform::CReplacingFile file;
    const platform::WString &extension = text.extension;
    if (!file.Create(folder + base + u'.' + extension) || !file.Write(text.content.data(), text.content.size())) {
        why = "it cannot be written into " + Host(folder);
        return std::nullopt;
    }
    for (int attempt = 1; attempt <= NameAttempts; ++attempt) {
        const platform::WString candidate
            = attempt == 1 ? base : base + u'_' + platform::FromUtf8(std::to_string(attempt));
        if (!convertedEnding.empty() && platform::FileExists(folder + candidate + u'.' + convertedEnding))
            continue;
        if (!file.SetFinalName(candidate + u'.' + extension))
            break;
        const platform::WString path = folder + candidate + u'.' + extension;
        if (grows && platform::FileExists(path))
            continue;
        if (grows && !growing::Begin(path))
            break;
        if (file.CommitNew())
            return candidate;
        if (grows)
            growing::End(path);
        if (errno != EEXIST) {
            why = "it cannot be written into " + Host(folder);
            return std::nullopt;
        }
    }
    why = "no free name for it in " + Host(folder);
    return std::nullopt;
}

// "<shown>: copied placed as <target>" or the extracted text's paragraph count.
std::string PlacedMessage(
    const std::string &shown, DocumentKind kind, const PreparedText &text, const platform::WString &target)
{
    std::string what = shown + ": ";
    what += text.paragraphs > 0 ? std::string("text of the ") + DocumentKindName(kind) + " document ("
            + std::to_string(text.paragraphs) + (text.paragraphs == 1 ? " paragraph)" : " paragraphs)")
                                : std::string("copied");
    what += " placed as " + Host(target);
    return what;
}

} // namespace

CHandOver::CHandOver(bool convert, std::optional<uint32_t> format)
    : m_convert(convert)
    , m_format(format)
{ }

platform::WString CHandOver::ConvertedEnding() const
{
    return m_convert ? ConvertedExtension(m_format) : platform::WString();
}

CHandOver::Outcome CHandOver::HandOver(const std::string &file)
{
    const fs::path path(file);
    const std::string shown = path.filename().string();
    auto failed = [&](const std::string &why) {
        return Outcome { false, shown + ": " + why + "; nothing was placed." };
    };

    std::string why;
    const auto bytes = ReadDocument(path, why);
    if (!bytes)
        return failed(why);
    const DocumentKind kind = DocumentKindOf(shown, *bytes);
    bool scanned = false;
    const auto text = PrepareText(kind, path, *bytes, why, ConvertedEnding(), scanned);
    if (scanned)
        return HandOverScan(path, *bytes);
    if (!text)
        return failed(why);
    const auto folder = SuiteFolder(m_convert, why);
    if (!folder)
        return failed(why);
    const auto name = PlaceUnderFreeName(*folder, BaseNameOf(path), *text, ConvertedEnding(), why);
    if (!name)
        return failed(why);

    const platform::WString &extension = text->extension;
    const platform::WString target = *folder + *name + u'.' + extension;
    const std::string what = PlacedMessage(shown, kind, *text, target);
    if (!m_convert)
        return Outcome { true, what + "; the service asks whether to read it aloud." };

    // The job in the document's own language when it is found, as the service
    // would read it; else in the language last chosen.
    const std::optional<uint32_t> language = doclang::DetectionOn() ? LanguageOf(*text) : std::nullopt;
    std::string job;
    if (!WriteConversionJob(*folder, *name, extension, language, job)) {
        platform::DeleteFile(target);
        return failed(job);
    }
    return Outcome { true, what + job };
}

bool CHandOver::WriteConversionJob(const platform::WString &folder, const platform::WString &name,
    const platform::WString &extension, std::optional<uint32_t> language, std::string &what)
{
    // The language word as the document page writes it (the language found, else
    // ValUsedLang); a format chosen here goes into its format field.
    uint32_t word = language ? doclang::LanguageWordOf(*language) : 0;
    if (m_format) {
        if (word == 0) {
            SettingsRecord stored {};
            stored.ValUsedLang = settings::DefaultValUsedLang;
            LoadSettings(stored);
            word = stored.ValUsedLang;
        }
        word = WithJobConversionFormat(word, m_format);
    }
    CJobFileWriter writer;
    if (!writer.WriteRequest(
            { name + u'\t' + extension }, folder, JobTypeConvert, settings::DefaultValUsedLang, word)) {
        what = "the conversion job cannot be written into the home folder";
        return false;
    }
    const platform::WString ending = ConvertedEnding();
    const platform::WString wav = folder + name + u'.' + ending;
    const auto host = platform::HostPath(folder);
    what = "; conversion job " + Host(writer.JobFilePath()) + " written"
        + (language ? std::string(" in the language found (") + LanguageName(*language) + ")" : std::string())
        + "; the " + platform::ToUtf8(ending) + " file appears as "
        + (host ? (*host / platform::ToUtf8(name + u'.' + ending)).string() : Device(wav));
    return true;
}

// ValWavWorkers of the product key: the worker processes of the engine's WAV
// files, also those of the text recognition (0: one per core).
static unsigned WorkersSetting()
{
    uint32_t workers = 0;
    platform::RegQueryDword(u"SOFTWARE\\Korvex-GMBH\\Narrel", u"ValWavWorkers", workers);
    return workers;
}

CHandOver::Outcome CHandOver::HandOverScan(const std::filesystem::path &path, const std::string &bytes)
{
    const std::string shown = path.filename().string();
    auto failed = [&](const std::string &why) {
        return Outcome { false, shown + ": " + why + "; nothing was placed." };
    };
    std::string why;
    const auto folder = SuiteFolder(m_convert, why);
    if (!folder)
        return failed(why);
    SettingsRecord record {};
    LoadSettings(record);
    ScanRequest request;
    request.kind = ocr::ScanKindOf(bytes);
    if (request.kind == ocr::ScanKind::None)
        return failed("the picture's kind is not known (PNG, JPEG, TIFF and WebP are)");
    request.shown = shown;
    // A conversion job is read in the default language; a document read aloud
    // in the language the settings name.
    const uint32_t number
        = settings::usedLang::languageNumber.Get(m_convert ? settings::DefaultValUsedLang : record.ValUsedLang);
    request.languageNumber = number >= 1 && number <= 5 ? number : 1;
    request.workers = WorkersSetting();
    request.germanMessages = settings::speak::dialogLanguage.Get(record.ValSpeak) == 0;
    request.progress = m_progress;
    platform::WString placedName;
    request.detectLanguage = doclang::DetectionOn();
    request.place = [&](const std::string &content, uint32_t language,
                        std::string &placeWhy) -> std::optional<platform::WString> {
        const PreparedText text { content, u"TXT", 0 };
        const auto name = PlaceUnderFreeName(*folder, BaseNameOf(path), text, ConvertedEnding(), placeWhy, true);
        if (!name)
            return std::nullopt;
        const platform::WString target = *folder + *name + u".TXT";
        if (m_convert) {
            std::string job;
            const std::optional<uint32_t> found
                = request.detectLanguage ? std::optional<uint32_t>(language) : std::nullopt;
            if (!WriteConversionJob(*folder, *name, u"TXT", found, job)) {
                growing::End(target);
                platform::DeleteFile(target);
                placeWhy = job;
                return std::nullopt;
            }
            m_conversionNote = job;
        }
        placedName = *name;
        return target;
    };
    m_conversionNote.clear();
    const ScanOutcome outcome = RecogniseAndPlace(request, bytes);
    if (!outcome.placed)
        return failed(outcome.message);
    const std::string what = shown + ": text of the scanned " + ocr::ScanKindName(request.kind) + " (" + outcome.message
        + ") placed as " + Host(outcome.target);
    if (!m_convert)
        return Outcome { true, what + "; the service asks whether to read it aloud." };
    return Outcome { true, what + m_conversionNote };
}
