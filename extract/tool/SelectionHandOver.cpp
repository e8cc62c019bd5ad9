// The selection's hand-over (see SelectionHandOver.h).
#include "SelectionHandOver.h"

#include "CodePageFit.h"
#include "SettingsStore.h"

#include "Broadcast.h"
#include "CodePage.h"
#include "Device.h"
#include "Files.h"

namespace selection {

namespace {

constexpr char16_t PollingInFolder[] = u"KVPollingIn\\";
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

size_t Utf8Length(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    if (c.isHighSurrogate() || c.isLowSurrogate())
        return 2; // a pair takes 4
    return 3;
}

} // namespace

QString CutToLimit(const QString &text, size_t maxBytes, bool &cut)
{
    size_t bytes = 0;
    qsizetype end = 0;
    while (end < text.size() && bytes + Utf8Length(text[end]) <= maxBytes) {
        bytes += Utf8Length(text[end]);
        ++end;
    }
    cut = end < text.size();
    if (!cut)
        return text;
    if (end > 0 && text[end - 1].isHighSurrogate())
        --end;
    // The last paragraph end, else sentence end, else blank in the last quarter of what fits.
    const QStringView kept = QStringView(text).left(end);
    const qsizetype floor = end - end / 4;
    qsizetype at = kept.lastIndexOf(u"\n\n");
    if (at < floor) {
        at = -1;
        for (qsizetype i = end - 1; i >= floor && at < 0; --i) {
            if ((kept[i] == u'.' || kept[i] == u'!' || kept[i] == u'?') && i + 1 < end && kept[i + 1].isSpace())
                at = i + 1;
        }
    }
    if (at < floor)
        at = kept.lastIndexOf(u' ');
    if (at >= floor)
        end = at;
    return text.left(end);
}

Outcome HandOverSelection(const QString &selected)
{
    Outcome outcome;
    if (selected.trimmed().isEmpty()) {
        outcome.kind = Outcome::Kind::Empty;
        outcome.message = "nothing selected";
        return outcome;
    }
    const QString text = CutToLimit(selected, kMaxSelectionBytes, outcome.cut);
    const CodePageCoverage coverage = MeasureCodePageCoverage(text);
    if (MostLettersOutsideCodePage(coverage)) {
        outcome.kind = Outcome::Kind::Refused;
        outcome.message = "most letters of the selection (" + std::to_string(coverage.letters - coverage.held) + " of "
            + std::to_string(coverage.letters) + ") are not in the ANSI code page " + platform::AnsiCodePage()
            + ", so they could not be read aloud";
        return outcome;
    }
    SettingsRecord record {};
    if (LoadDataRoot(record) != 0 || record.StrLangPath[0] == 0) {
        outcome.message = "the suite is not installed in the device folder " + platform::DeviceRoot().string();
        return outcome;
    }
    const platform::WString folder = platform::WString(record.StrLangPath) + PollingInFolder;
    const platform::WString document = folder + kSelectionDocument;
    const QByteArray utf8 = text.toUtf8();
    if (!platform::DirectoryExists(folder)
        || !platform::WriteWholeFile(
            document, std::string(ByteOrderMark) + std::string(utf8.constData(), static_cast<size_t>(utf8.size())))) {
        outcome.message = "the selection cannot be written into " + platform::ToUtf8(folder);
        return outcome;
    }
    platform::Broadcast({ platform::DocumentHandedOverMessage, 0, 0 });
    outcome.kind = Outcome::Kind::Placed;
    outcome.message = "the selection (" + std::to_string(utf8.size()) + " bytes" + (outcome.cut ? ", cut to 1 MB" : "")
        + ") is handed to the service";
    return outcome;
}

} // namespace selection
