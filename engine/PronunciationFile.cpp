// The dictionary of a channel's speech; see PronunciationFile.h.
#include "PronunciationFile.h"

#include "CodePage.h"
#include "Files.h"
#include "Log.h"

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

} // namespace engine
