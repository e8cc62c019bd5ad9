// Key combinations of the desktop-wide stop key: what is taken, what is refused.
#include "GlobalKey.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using platform::ui::KeyCombination;

TEST(GlobalKey, ParsesCombinationsAndRefusesPlainKeys)
{
    constexpr uint16_t Shift = 1, Ctrl = 4, Alt = 8, Super = 64;
    const struct
    {
        const char *text;
        bool ok;
        uint16_t modifiers;
        uint32_t keysym;
    } cases[] = {
        { "Ctrl+Alt+Shift+S", true, Ctrl | Alt | Shift, 's' },
        { " strg + ALT + q ", true, Ctrl | Alt, 'q' },
        { "Super+5", true, Super, '5' },
        { "Pause", true, 0, 0xff13 },
        { "Shift+F12", true, Shift, 0xffc9 },
        { "F24", true, 0, 0xffd5 },
        { "Ctrl+Alt+Shift+Left", true, Ctrl | Alt | Shift, 0xff51 },
        { "ctrl+alt+shift+down", true, Ctrl | Alt | Shift, 0xff54 },
        { "Left", false, 0, 0 }, // a plain arrow must keep moving carets
        { "Shift+Up", false, 0, 0 },
        { "S", false, 0, 0 }, // a plain letter must keep typing
        { "Shift+S", false, 0, 0 },
        { "Ctrl+Ctrl+S", false, 0, 0 },
        { "Ctrl+", false, 0, 0 },
        { "Ctrl+Alt", false, 0, 0 },
        { "Ctrl+S+Alt", false, 0, 0 },
        { "Hyper+S", false, 0, 0 },
        { "F0", false, 0, 0 },
        { "F25", false, 0, 0 },
        { "", false, 0, 0 },
    };
    for (const auto &c : cases) {
        KeyCombination k;
        EXPECT_EQ(platform::ui::ParseKeyCombination(c.text, k), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(k.modifiers, c.modifiers) << c.text;
            EXPECT_EQ(k.keysym, c.keysym) << c.text;
        }
    }
    for (const char *off : { "", "off", " AUS ", "0", "none" })
        EXPECT_TRUE(platform::ui::KeyCombinationIsOff(off)) << off;
    EXPECT_FALSE(platform::ui::KeyCombinationIsOff("Pause"));
}

// A key held down is one press: the display's repeats (a release and a press
// of the same time, or presses without a release) are not counted, and a
// release lost to another grab does not leave the key dead.
TEST(GlobalKey, RepeatsOfAHeldKeyAreNotPresses)
{
    const struct
    {
        const char *what;
        std::vector<std::pair<char, uint32_t>> events; // 'p'ress or 'r'elease, at milliseconds
        int presses;
    } cases[] = {
        { "pressed and released twice", { { 'p', 100 }, { 'r', 180 }, { 'p', 400 }, { 'r', 470 } }, 2 },
        { "held: release and press of one time",
            { { 'p', 100 }, { 'r', 760 }, { 'p', 760 }, { 'r', 800 }, { 'p', 800 }, { 'r', 900 } }, 1 },
        { "held: detectable repeat", { { 'p', 100 }, { 'p', 760 }, { 'p', 800 }, { 'p', 840 }, { 'r', 900 } }, 1 },
        { "release lost, pressed again later", { { 'p', 100 }, { 'p', 5000 } }, 2 },
        { "held, released, pressed at once again",
            { { 'p', 100 }, { 'r', 760 }, { 'p', 760 }, { 'r', 790 }, { 'p', 820 } }, 2 },
        { "the clock wraps", { { 'p', 0xFFFFFF00u }, { 'r', 0xFFFFFF80u }, { 'p', 0xFFFFFF80u }, { 'p', 0x00000020u } },
            1 },
    };
    for (const auto &c : cases) {
        platform::ui::CKeyRepeatFilter filter;
        int presses = 0;
        for (const auto &[kind, time] : c.events) {
            if (kind == 'p')
                presses += filter.Press(time) ? 1 : 0;
            else
                filter.Release(time);
        }
        EXPECT_EQ(presses, c.presses) << c.what;
    }
}
