// The dictionary of a channel's speech; see PronunciationFile.h.
#include "PronunciationFile.h"

#include "CodePage.h"
#include "Files.h"
#include "Log.h"

#include <algorithm>

namespace engine {
namespace {
constexpr char kDocumentFolder[] = "NarrelData\\";
} // namespace

std::string PronunciationPath(std::string_view voiceFolder, std::string_view voiceName)
{
    std::string folder(voiceFolder);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    const size_t slash = folder.find_last_of("\\/");
    const std::string dataRoot = slash == std::string::npos ? std::string("\\") : folder.substr(0, slash + 1);
    return dataRoot + kDocumentFolder + PronunciationFileName(PronunciationLanguage(voiceName)).toStdString();
}

std::shared_ptr<const CPronunciation> LoadPronunciation(const std::string &path)
{
    static const auto empty = std::make_shared<const CPronunciation>();
    std::string bytes;
    if (path.empty() || !platform::ReadWholeFile(platform::AnsiToUnicode(path), bytes))
        return empty;
    std::vector<PronunciationProblem> problems;
    auto dictionary = CachedPronunciation(path, bytes, problems);
    std::string shown = path;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    shown = platform::AnsiToUtf8(shown);
    for (const PronunciationProblem &p : problems) {
        const std::string line = p.text.toStdString();
        platform::LogEventOnce("pronunciation:" + shown + ":" + line,
            shown + " line " + std::to_string(p.line) + ": " + p.what + "; that line is left out, the others apply ("
                + line + ")");
    }
    return dictionary;
}

namespace {

QString ToQString(const platform::WString &wide)
{
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

platform::WString ToWide(QStringView text)
{
    return platform::WString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size()));
}

// The spans in bytes of the 8-bit texts, for a code page with several bytes
// to some characters: each stretch between span edges converted on its own.
std::vector<PronunciationSpan> SpansInBytes(
    const std::vector<PronunciationSpan> &spans, const QString &in, const QString &out)
{
    std::vector<PronunciationSpan> bytes;
    bytes.reserve(spans.size());
    qsizetype inDone = 0, outDone = 0;
    size_t inBytes = 0, outBytes = 0;
    const auto length = [](const QString &text, qsizetype from, qsizetype to) {
        return platform::UnicodeToAnsi(ToWide(QStringView(text).mid(from, to - from))).size();
    };
    for (const PronunciationSpan &span : spans) {
        inBytes += length(in, inDone, span.inBegin);
        outBytes += length(out, outDone, span.outBegin);
        const size_t inSpan = length(in, span.inBegin, span.inBegin + span.inLength);
        const size_t outSpan = length(out, span.outBegin, span.outBegin + span.outLength);
        bytes.push_back({ static_cast<qsizetype>(inBytes), static_cast<qsizetype>(inSpan),
            static_cast<qsizetype>(outBytes), static_cast<qsizetype>(outSpan) });
        inBytes += inSpan;
        outBytes += outSpan;
        inDone = span.inBegin + span.inLength;
        outDone = span.outBegin + span.outLength;
    }
    return bytes;
}

} // namespace

PreparedText PrepareText(const CPronunciation &dictionary, std::string_view ansi, CPronunciationBudget &budget)
{
    PreparedText prepared;
    const QString in = ToQString(platform::AnsiToUnicode(ansi));
    const QString out = dictionary.ApplyText(in, budget, &prepared.spans);
    prepared.text = platform::UnicodeToAnsi(ToWide(out));
    // One byte a character both ways (Windows-1252 and the other single-byte
    // code pages): the spans are in bytes already.
    if (static_cast<size_t>(in.size()) != ansi.size() || static_cast<size_t>(out.size()) != prepared.text.size())
        prepared.spans = SpansInBytes(prepared.spans, in, out);
    return prepared;
}

} // namespace engine
