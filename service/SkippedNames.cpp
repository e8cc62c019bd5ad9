// Entries of watched folders that are passed over for the rest of the run.
#include "SkippedNames.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSkipped, "narrel.service.skipped", QtInfoMsg)

bool CSkippedNames::Contains(platform::WStringView path) const
{
    return m_paths.count(platform::FoldCase(path)) != 0;
}

bool CSkippedNames::Skip(platform::WStringView path, const char *reason)
{
    if (!m_paths.insert(platform::FoldCase(path)).second)
        return false;
    qCInfo(lcSkipped) << "left alone for this run:" << platform::ToUtf8(path).c_str() << "-" << reason;
    return true;
}

void CSkippedNames::Forget(platform::WStringView path)
{
    m_paths.erase(platform::FoldCase(path));
}

bool IsDeviceName(platform::WStringView name)
{
    for (char16_t c : name) {
        if (c == u'\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return !name.empty();
}
