// Handing one document to the suite.
#include "HandOver.h"

#include "CodePage.h"
#include "CodePageFit.h"
#include "Device.h"
#include "Extraction.h"
#include "Files.h"
#include "JobFileWriter.h"
#include "JobRecord.h"
#include "SettingsStore.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;

constexpr char16_t PollingInFolder[] = u"KVPollingIn\\";
constexpr char16_t DocumentFolder[] = u"NarrelData\\";
constexpr char16_t WavExtension[] = u"WAV";
constexpr char16_t FallbackBaseName[] = u"DOKUMENT";
// Room left in a record's base name for a "_NN" of a free name.
constexpr size_t MaxBaseLength = JobBaseNameUnits - 1 - 8;
constexpr int NameAttempts = 1000;
// A document larger than this is not read into memory.
constexpr uintmax_t MaxDocumentBytes = uintmax_t(512) << 20;

std::optional<std::string> ReadHostFile(const fs::path &path, std::string &why)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        why = fs::exists(path, ec) ? "it is not a file" : "the file does not exist";
        return std::nullopt;
    }
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size > MaxDocumentBytes) {
        why = ec ? "its size cannot be read" : "the file is larger than 512 MB";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        why = "the file cannot be read";
        return std::nullopt;
    }
    return bytes;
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

} // namespace

CHandOver::CHandOver(bool convert)
    : m_convert(convert)
{ }

CHandOver::Outcome CHandOver::HandOver(const std::string &file)
{
    const fs::path path(file);
    const std::string shown = path.filename().string();
    auto failed = [&](const std::string &why) {
        return Outcome { false, shown + ": " + why + "; nothing was placed." };
    };

    std::string why;
    const auto bytes = ReadHostFile(path, why);
    if (!bytes)
        return failed(why);

    const DocumentKind kind = DocumentKindOf(shown, *bytes);
    std::string content;
    platform::WString extension;
    size_t paragraphs = 0;
    switch (kind) {
    case DocumentKind::Text:
        content = *bytes;
        extension = u"TXT";
        break;
    case DocumentKind::Html:
        content = *bytes;
        extension = platform::FoldCase(platform::FromUtf8(path.extension().string().substr(1)));
        if (extension != u"HTM" && extension != u"HTML")
            extension = u"HTML";
        break;
    case DocumentKind::Unknown:
        return failed("the kind of the file is not known (PDF, EPUB, ODT, DOCX, TXT, HTM and HTML are)");
    default: {
        const ExtractResult result = ExtractDocument(kind, *bytes);
        if (result.error != ExtractError::None)
            return failed(std::string("cannot be read as ") + DocumentKindName(kind) + ": " + result.detail);
        CodePageCoverage coverage;
        for (const QString &paragraph : result.paragraphs) {
            const CodePageCoverage one = MeasureCodePageCoverage(paragraph);
            coverage.letters += one.letters;
            coverage.held += one.held;
        }
        if (MostLettersOutsideCodePage(coverage))
            return failed("most of its letters (" + std::to_string(coverage.letters - coverage.held) + " of "
                + std::to_string(coverage.letters) + ") are not in the ANSI code page " + platform::AnsiCodePage()
                + ", so they could not be read aloud; set NARREL_CODEPAGE to a code page that holds them (for "
                  "example WINDOWS-1251 for Cyrillic letters) and start the suite again with that setting");
        content = TextFileOf(result.paragraphs);
        paragraphs = static_cast<size_t>(result.paragraphs.size());
        extension = u"TXT";
        break;
    }
    }

    SettingsRecord record {};
    if (LoadDataRoot(record) != 0 || record.StrLangPath[0] == 0)
        return failed("the suite is not installed in the device folder " + platform::DeviceRoot().string()
            + " (the registry names no data folder)");
    const platform::WString folder
        = platform::WString(record.StrLangPath) + (m_convert ? DocumentFolder : PollingInFolder);
    if (!platform::DirectoryExists(folder))
        return failed("the suite's folder " + Host(folder) + " is missing");
    if (folder.size() + 1 > JobFolderUnits)
        return failed("the suite's folder " + Device(folder) + " is too long for a job");

    // A free name: neither the document nor (when converting) its WAV file exists
    // yet. A conversion still being written keeps its document, so its name stays taken.
    const platform::WString base = BaseNameOf(path);
    platform::WString name;
    for (int attempt = 1; attempt <= NameAttempts && name.empty(); ++attempt) {
        const platform::WString candidate
            = attempt == 1 ? base : base + u'_' + platform::FromUtf8(std::to_string(attempt));
        auto taken = [&](platform::WStringView prefix, platform::WStringView ext) {
            return platform::FileExists(folder + platform::WString(prefix) + candidate + u'.' + platform::WString(ext));
        };
        if (taken(u"", extension) || (m_convert && taken(u"", WavExtension)))
            continue;
        name = candidate;
    }
    if (name.empty())
        return failed("no free name for it in " + Host(folder));
    const platform::WString target = folder + name + u'.' + extension;
    if (!platform::WriteWholeFile(target, content))
        return failed("it cannot be written into " + Host(folder));

    std::string what = shown + ": ";
    what += paragraphs > 0 ? std::string("text of the ") + DocumentKindName(kind) + " document ("
            + std::to_string(paragraphs) + (paragraphs == 1 ? " paragraph)" : " paragraphs)")
                           : std::string("copied");
    what += " placed as " + Host(target);
    if (!m_convert)
        return Outcome { true, what + "; the service asks whether to read it aloud." };

    CJobFileWriter writer;
    if (!writer.WriteRequest({ name + u'\t' + extension }, folder, JobTypeConvert, settings::DefaultValUsedLang)) {
        platform::DeleteFile(target);
        return failed("the conversion job cannot be written into the home folder");
    }
    const platform::WString wav = folder + name + u'.' + WavExtension;
    const auto host = platform::HostPath(folder);
    return Outcome { true,
        what + "; conversion job " + Host(writer.JobFilePath()) + " written; the WAV file appears as "
            + (host ? (*host / platform::ToUtf8(name + u'.' + WavExtension)).string() : Device(wav)) };
}
