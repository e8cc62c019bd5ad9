// The byte form of JobRecord: explicit little-endian encoding, field by field.
#include "JobRecord.h"

#include <algorithm>

namespace {

constexpr size_t TypeOffset = 0;
constexpr size_t LanguageOffset = 4;
constexpr size_t FolderOffset = 8;
constexpr size_t BaseNameOffset = FolderOffset + JobFolderUnits * 2; // 528
constexpr size_t ExtensionOffset = BaseNameOffset + JobBaseNameUnits * 2; // 784
static_assert(ExtensionOffset + JobExtensionUnits * 2 == JobRecordSize);

void PutU32(uint8_t *out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t *in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Writes the text up to its terminator; the rest of the field stays zero.
void PutText(uint8_t *out, const char16_t *field, size_t units)
{
    for (size_t i = 0; i < units && field[i] != 0; ++i) {
        out[2 * i] = static_cast<uint8_t>(field[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(field[i] >> 8);
    }
}

// Copies up to and including the terminator; false when there is none in the field.
bool GetText(const uint8_t *in, char16_t *field, size_t units)
{
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8);
        field[i] = c;
        if (c == 0)
            return true;
    }
    return false;
}

} // namespace

JobRecordBytes SerializeJobRecord(const JobRecord &record)
{
    JobRecordBytes bytes {};
    PutU32(bytes.data() + TypeOffset, record.type);
    PutU32(bytes.data() + LanguageOffset, record.language);
    PutText(bytes.data() + FolderOffset, record.folder, JobFolderUnits);
    PutText(bytes.data() + BaseNameOffset, record.baseName, JobBaseNameUnits);
    PutText(bytes.data() + ExtensionOffset, record.extension, JobExtensionUnits);
    return bytes;
}

bool ParseJobRecord(const uint8_t *bytes, JobRecord &record)
{
    record = JobRecord {};
    JobRecord parsed;
    parsed.type = GetU32(bytes + TypeOffset);
    parsed.language = GetU32(bytes + LanguageOffset);
    if (!GetText(bytes + FolderOffset, parsed.folder, JobFolderUnits)
        || !GetText(bytes + BaseNameOffset, parsed.baseName, JobBaseNameUnits)
        || !GetText(bytes + ExtensionOffset, parsed.extension, JobExtensionUnits))
        return false;
    record = parsed;
    return true;
}

bool SetJobField(char16_t *field, size_t units, platform::WStringView text)
{
    std::fill(field, field + units, char16_t(0));
    // An embedded terminator would cut the text short: refuse it like a text that does not fit.
    if (text.size() >= units || text.find(char16_t(0)) != platform::WStringView::npos)
        return false;
    std::copy(text.begin(), text.end(), field);
    return true;
}

std::optional<DocumentNameParts> SplitDocumentName(platform::WStringView name)
{
    const size_t dot = name.rfind(u'.');
    if (dot == platform::WStringView::npos || dot == 0)
        return std::nullopt;
    return DocumentNameParts { name.substr(0, dot), name.substr(dot + 1) };
}

uint32_t JobConversionFormat(uint32_t languageWord, uint32_t storedFormat)
{
    const uint32_t field = (languageWord & JobFormatMask) >> JobFormatShift;
    return field >= 1 && field <= ConversionFormats ? field - 1 : storedFormat;
}

uint32_t WithJobConversionFormat(uint32_t languageWord, std::optional<uint32_t> format)
{
    languageWord &= ~JobFormatMask;
    if (format && *format < ConversionFormats)
        languageWord |= (*format + 1) << JobFormatShift;
    return languageWord;
}
