// CLanguageTexts: the tab captions and the speech-language names in the dialog
// language fixed at the program's start (0 German, any other value English).
// One instance for the whole run, handed to the main dialog and every page; the
// language is set once at start-up and never follows later changes of the record.
// GUI thread only.
#pragma once

#include "WideText.h"

#include <cstdint>

class CLanguageTexts
{
public:
    void SetLanguage(uint32_t dialogLanguage) { m_language = dialogLanguage; }
    uint32_t Language() const { return m_language; }

    // Caption of a tab caption id (100, 110, ... 170); the empty text for any other id.
    platform::WString CaptionText(int captionId) const;
    // Name of a language table row 0..19; the rows 11..15 and rows outside the
    // table give the empty text.
    platform::WString LanguageName(int row) const;

private:
    uint32_t m_language = 0;
};
