// A key combination grabbed on the whole X11 desktop: while it is grabbed, a
// press of it reaches this program whichever window has the focus.
//
// CGlobalKey runs a thread of its own with its own connection to the display.
// Every recheck period it asks its setting function for the combination (a
// text such as "Ctrl+Alt+Shift+S"; empty or "off" switches the grab off) and
// grabs the new one when it changed. A key held down counts once (its
// repeats are not presses). Only one program on a display can grab a
// combination; when another holds it, nothing is grabbed and a debug message
// says so. Outside an X11 session (Wayland, no display) it does nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::ui {

struct KeyCombination
{
    // X11 modifier masks: Shift 1, Control 4, Mod1 (Alt) 8, Mod4 (Super) 64.
    uint16_t modifiers = 0;
    // The X11 key symbol of the key (lower-case for letters).
    uint32_t keysym = 0;
    bool operator==(const KeyCombination &) const = default;
};

// Parses "Ctrl+Alt+Shift+S" (modifiers Ctrl/Strg, Alt, Shift/Umschalt,
// Super/Meta/Win, case-insensitive, in any order; the key a letter, a digit,
// F1 to F24, Pause, Scroll_Lock, Print, Left, Right, Up or Down). False for anything else, and for a
// key without a modifier other than Shift (a plain key must keep working in
// every window); F-keys and Pause may stand alone.
bool ParseKeyCombination(std::string_view text, KeyCombination &combination);
// True when the text switches the key off: empty, "off", "aus", "0" or "none".
bool KeyCombinationIsOff(std::string_view text);

// True in an X11 session: XDG_SESSION_TYPE is x11, or it is not set to
// wayland and there is a display but no Wayland display.
bool IsX11Session();

// Tells a key's own presses from the ones the display repeats while it is
// held: the X server's repeat comes as a release and a press of the same
// time, or (detectable repeat) as presses without a release between. A
// person who holds a key a little longer, as many do who press keys with
// difficulty, then gives one press, not a pause and resume twenty times.
class CKeyRepeatFilter
{
public:
    // A press at this time (the event's milliseconds); true when it is the person's.
    bool Press(uint32_t time)
    {
        // A release another grab took (a screen lock) must not leave the key
        // dead: a press long after the last one counts again.
        const bool repeated = (m_down && time - m_lastPress < kRepeatGapMs) || (m_released && time == m_releaseTime);
        m_down = true;
        m_lastPress = time;
        return !repeated;
    }
    void Release(uint32_t time)
    {
        m_down = false;
        m_released = true;
        m_releaseTime = time;
    }

private:
    // Longer than the display's delay before the first repeat (about 660 ms).
    static constexpr uint32_t kRepeatGapMs = 1000;
    bool m_down = false;
    bool m_released = false;
    uint32_t m_releaseTime = 0;
    uint32_t m_lastPress = 0;
};

class CGlobalKey
{
public:
    using SettingFunction = std::function<std::string()>;
    // pressed runs on the key's thread. setting is called on the key's thread.
    CGlobalKey(std::function<void()> pressed, SettingFunction setting, std::chrono::milliseconds recheck);
    ~CGlobalKey();
    CGlobalKey(const CGlobalKey &) = delete;
    CGlobalKey &operator=(const CGlobalKey &) = delete;

    // True while a combination is grabbed (for tests and diagnostics).
    bool Grabbed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::ui
