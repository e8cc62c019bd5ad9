// Bounds of a conversion (see ConversionSpace.h).
#include "ConversionSpace.h"

#include "MessageHelpers.h"
#include "ServiceTexts.h"
#include "ttsengine.h"

#include "CodePage.h"
#include "Files.h"
#include "JobRecord.h"
#include "Log.h"
#include "Registry.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace {

// At most one conversion runs: the job worker's.
std::atomic<bool> g_running { false };
std::atomic<bool> g_stopped { false };

platform::WString FolderOf(const platform::WString &path)
{
    const size_t slash = path.find_last_of(u'\\');
    return slash == platform::WString::npos ? platform::WString(u"\\") : path.substr(0, slash + 1);
}

platform::WString NameOf(const platform::WString &path)
{
    const size_t slash = path.find_last_of(u'\\');
    return slash == platform::WString::npos ? path : path.substr(slash + 1);
}

platform::WString Megabytes(uint64_t bytes)
{
    return platform::FromUtf8(std::to_string((bytes + (1u << 20) - 1) >> 20));
}

void ShowOnItsOwnThread(uint32_t language, platform::WStringView de, platform::WStringView en)
{
    std::thread([language, de = platform::WString(de), en = platform::WString(en)] {
        ShowMessage(language, de, en, texts::Caption);
    }).detach();
}

constexpr const char16_t *kFormatNames[ConversionFormats] = { u"WAV", u"MP3", u"Ogg Vorbis", u"Opus", u"FLAC", u"M4B" };

} // namespace

uint32_t ConversionFormat()
{
    uint32_t format = 0;
    platform::RegQueryDword(settings::ProductKey, u"ValWavFormat", format);
    return format;
}

bool ConversionSubtitles()
{
    uint32_t on = 0;
    platform::RegQueryDword(settings::ProductKey, u"ValSubtitles", on);
    return on != 0;
}

platform::WString ConversionExtension(uint32_t format)
{
    return ConversionEndings[format < ConversionFormats ? format : 0];
}

platform::WString ConversionFormatName(uint32_t format)
{
    return format < ConversionFormats ? platform::WString(kFormatNames[format])
                                      : u"Nr. " + platform::FromUtf8(std::to_string(format));
}

uint64_t ScaledForFormat(uint64_t wavBytes, uint32_t format)
{
    switch (format) {
    case 1:
    case 2:
    case 5:
        return wavBytes / 5;
    case 3:
        return wavBytes / 10;
    default:
        return wavBytes;
    }
}

bool ConversionFormatWritable(uint32_t format, uint32_t valSpeak, NoticeFunction notice)
{
    if (TTS_FileFormatWritable(format) == 0)
        return true;
    const platform::WString name = ConversionFormatName(format);
    platform::LogEventOnce("format-" + std::to_string(format),
        "conversion refused: " + platform::ToUtf8(name)
            + " files cannot be written (unknown ValWavFormat or codec library missing)");
    (notice ? notice : NoticeFunction(ShowOnItsOwnThread))(settings::speak::dialogLanguage.Get(valSpeak),
        u"Dateien im Format " + name
            + u" können hier nicht geschrieben werden.\n\nDie Umwandlung wurde nicht begonnen. Wählen Sie auf der "
              u"Seite \"Allgemein\" ein anderes Format.",
        u"Files in the format " + name
            + u" cannot be written here.\n\nThe conversion was not started. Choose another format on the "
              u"\"General\" page.");
    return false;
}

std::vector<std::pair<uint32_t, std::string>> ChaptersInText(
    const std::vector<std::pair<std::string, size_t>> &headings, std::string_view preparedText)
{
    // How far from its expected place a heading is looked for.
    constexpr size_t kSlack = 64;
    std::vector<std::pair<uint32_t, std::string>> chapters;
    size_t from = 0;
    for (const auto &[heading, hint] : headings) {
        const size_t start = std::max(from, hint > kSlack ? hint - kSlack : 0);
        size_t at = preparedText.substr(0, std::min(preparedText.size(), hint + kSlack + heading.size()))
                        .find(heading, std::min(start, preparedText.size()));
        // The text may break a heading's line where its title does not: then the expected place.
        if (at == std::string_view::npos && hint >= from && hint < preparedText.size())
            at = hint;
        if (at == std::string_view::npos || at > UINT32_MAX)
            continue;
        std::string title = platform::ToUtf8(platform::AnsiToUnicode(heading));
        // A book's title page, its contents and its first part often repeat
        // one heading: a listener hears one chapter of that name, from the first.
        if (!chapters.empty() && chapters.back().second == title)
            continue;
        chapters.emplace_back(static_cast<uint32_t>(at), std::move(title));
        from = at + 1;
    }
    return chapters;
}

std::optional<uint64_t> EstimatedConversionBytes(const std::string &voice, uint64_t textBytes, uint32_t valSpeak)
{
    uint64_t bytes = 0;
    if (TTS_EstimateWavBytes(voice.c_str(), textBytes, settings::speak::speedHalf.Get(valSpeak) * 2, &bytes) != 0)
        return std::nullopt;
    return bytes;
}

std::optional<uint64_t> NeededConversionBytes(const std::string &voice, uint64_t textBytes, uint32_t valSpeak)
{
    const auto estimate = EstimatedConversionBytes(voice, textBytes, valSpeak);
    if (!estimate)
        return std::nullopt;
    return *estimate + std::max(*estimate / 20, kConversionMarginBytes);
}

CConversion::CConversion(CServiceState &state, platform::WString finalWav, uint32_t valSpeak,
    FreeSpaceFunction freeSpace, NoticeFunction notice, uint32_t format)
    : m_state(state)
    , m_finalWav(std::move(finalWav))
    , m_valSpeak(valSpeak)
    , m_format(format)
    , m_freeSpace(freeSpace ? std::move(freeSpace) : FreeSpaceFunction(platform::FreeBytes))
    , m_notice(notice ? std::move(notice) : NoticeFunction(ShowOnItsOwnThread))
{
    g_stopped = false;
    g_running = true;
}

CConversion::~CConversion()
{
    g_running = false;
    g_stopped = false;
}

bool CConversion::Fits(const std::string &voice, uint64_t textBytes)
{
    const std::optional<uint64_t> free = m_freeSpace(FolderOf(m_finalWav));
    const std::optional<uint64_t> estimate = EstimatedConversionBytes(voice, textBytes, m_valSpeak);
    if (!free || !estimate)
        return true;
    const uint64_t scaled = ScaledForFormat(*estimate, m_format);
    const uint64_t needed = scaled + std::max(scaled / 20, kConversionMarginBytes);
    if (*free >= needed)
        return true;
    const platform::WString name = NameOf(m_finalWav);
    platform::LogEvent("conversion into " + platform::ToUtf8(m_finalWav) + " refused: it needs about "
        + platform::ToUtf8(Megabytes(needed)) + " MB with its margin, " + platform::ToUtf8(Megabytes(*free))
        + " MB are free");
    const uint32_t language = settings::speak::dialogLanguage.Get(m_valSpeak);
    m_notice(language,
        u"Für die " + ConversionFormatName(m_format) + u"-Datei " + name
            + u" ist nicht genug Speicherplatz frei: nötig sind etwa " + Megabytes(needed) + u" MB, frei sind "
            + Megabytes(*free) + u" MB.\n\nDie Umwandlung wurde nicht begonnen.",
        u"There is not enough free space for the " + ConversionFormatName(m_format) + u" file " + name
            + u": it needs about " + Megabytes(needed) + u" MB, " + Megabytes(*free)
            + u" MB are free.\n\nThe conversion was not started.");
    return false;
}

void CConversion::End(bool kept)
{
    if (kept)
        return;
    const std::string target = platform::ToUtf8(m_finalWav);
    if (g_stopped) {
        platform::LogEvent("conversion into " + target + " stopped on request; nothing was kept");
        return;
    }
    const std::optional<uint64_t> free = m_freeSpace(FolderOf(m_finalWav));
    if (!free || *free >= kDiskFullBytes)
        return; // another fault, which the engine reports
    platform::LogEvent("conversion into " + target + " failed: the disk is full (" + std::to_string(*free)
        + " bytes free); the unfinished file was removed");
    const platform::WString name = NameOf(m_finalWav);
    m_notice(settings::speak::dialogLanguage.Get(m_valSpeak),
        u"Der Speicher ist voll. Die " + ConversionFormatName(m_format) + u"-Datei " + name
            + u" konnte nicht fertig geschrieben werden und wurde entfernt.",
        u"The storage is full. The " + ConversionFormatName(m_format) + u" file " + name
            + u" could not be completed and was removed.");
}

bool StopConversion(CServiceState &state, const std::function<void()> &abortSynthesis)
{
    if (!g_running)
        return false;
    g_stopped = true;
    // The worker's checks before the engine and the channel see this; a
    // synthesis under way is cut short.
    state.readingActive = false;
    abortSynthesis();
    return true;
}
