// CSelectionKey: the desktop-wide key that reads the selection of any program
// aloud. In an X11 session the service grabs it; a press starts the suite's
// narrel-read-selection, which hands the selected text to the service, and a
// press while that text is being read stops the reading as the Cancel button
// does. Without X11 the command can be bound to a key in the desktop's own
// shortcut settings.
//
// The key is the registry value ReadSelectionKey (REG_SZ) of the product key,
// re-read every few seconds: a combination such as "Ctrl+Alt+Shift+R", or
// "off". Without the value, $NARREL_READ_SELECTION_KEY is the default, and
// without that, DefaultReadSelectionKey.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class CGlobalKey;
}

inline constexpr char DefaultReadSelectionKey[] = "Ctrl+Alt+Shift+R";
inline constexpr char16_t ReadSelectionKeyName[] = u"ReadSelectionKey";
// The document narrel-read-selection writes (never archived).
inline constexpr char16_t SelectionDocumentName[] = u"$~$ReadAloud.TXT";
inline constexpr char16_t ReadSelectionProgram[] = u"\\Korvex-GMBH\\Quillon\\narrel-read-selection";

struct CServiceState;

// The key's setting as the service applies it.
std::string ReadSelectionKeySetting();
// True while the service reads a selection handed over by
// narrel-read-selection (the document "$~$ReadAloud.TXT", never archived).
bool ReadingSelection(CServiceState &state);
// True when the queue holds the selection handed over by narrel-read-selection:
// it is started without the pause before a job, since the user just asked for it.
bool SelectionQueued(const CServiceState &state);

class CSelectionKey
{
public:
    // readingSelection: whether the selection is being read now; stop ends
    // that reading. Both run on the key's thread and must be callable from any.
    CSelectionKey(std::function<bool()> readingSelection, std::function<void()> stop);
    ~CSelectionKey();
    CSelectionKey(const CSelectionKey &) = delete;
    CSelectionKey &operator=(const CSelectionKey &) = delete;

    // What a press does: stop the selection's reading, or start the command.
    static void Press(const std::function<bool()> &readingSelection, const std::function<void()> &stop,
        const std::function<bool()> &start);

private:
    std::unique_ptr<platform::ui::CGlobalKey> m_key;
};
