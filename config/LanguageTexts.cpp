// Caption and language-name lookups in the start-up dialog language.
#include "LanguageTexts.h"

#include "LanguageTable.h"
#include "PageTable.h"

// Both lookups return German for language 0 and English otherwise; captions are searched by id in
// the tab table, names are indexed after a range check, and a miss gives empty text.
platform::WString CLanguageTexts::CaptionText(int captionId) const
{
    for (const config::TabRow &tab : config::kTabTable) {
        if (tab.captionId == captionId)
            return m_language == 0 ? tab.german : tab.english;
    }
    return {};
}

platform::WString CLanguageTexts::LanguageName(int row) const
{
    if (row < 0 || row >= config::kLanguageRows)
        return {};
    const config::LanguageRow &entry = config::LanguageTable(row);
    return m_language == 0 ? entry.german : entry.english;
}
