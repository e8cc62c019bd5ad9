// The tab table of the configuration program: caption ids and texts and the
// dialog template of each page, in tab order. The page classes themselves are
// listed in PageTabCtrl.cpp.
#pragma once

#include <array>

namespace config {

struct TabRow
{
    int captionId;
    const char16_t *german;
    const char16_t *english;
    int templateId;
};

constexpr int kInputTab = 0;

constexpr std::array<TabRow, 7> kTabTable = { {
    { 100, u"Texteingabe", u"Input", 140 },
    { 110, u"Auswahl", u"Selection", 138 },
    { 120, u"WAV-Dateien", u"WAV-Files", 139 },
    { 130, u"Allgemein", u"General", 136 },
    { 140, u"Vorlesen", u"Read", 131 },
    { 150, u"Sprechen", u"Speak", 133 },
    { 170, u"Info", u"About", 130 },
} };

} // namespace config
