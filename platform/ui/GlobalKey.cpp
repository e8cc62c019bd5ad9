// The desktop-wide key (see GlobalKey.h), on the display's X protocol (xcb).
#include "GlobalKey.h"

#include "UiLog.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace platform::ui {

namespace {

constexpr uint16_t kShift = XCB_MOD_MASK_SHIFT;
constexpr uint16_t kControl = XCB_MOD_MASK_CONTROL;
constexpr uint16_t kAlt = XCB_MOD_MASK_1;
constexpr uint16_t kSuper = XCB_MOD_MASK_4;
// Caps Lock and Num Lock must not stop the key from working.
constexpr uint16_t kIgnored[] = { 0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 };

constexpr uint32_t kKeysymF1 = 0xffbe;
constexpr uint32_t kKeysymPause = 0xff13;
constexpr uint32_t kKeysymScrollLock = 0xff14;
constexpr uint32_t kKeysymPrint = 0xff61;

std::string Lower(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool KeySym(const std::string &key, uint32_t &keysym, bool &standsAlone)
{
    standsAlone = false;
    if (key.size() == 1 && (std::isalpha(static_cast<unsigned char>(key[0])) || std::isdigit(key[0]))) {
        keysym = static_cast<unsigned char>(key[0]);
        return true;
    }
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
        int n = 0;
        for (size_t i = 1; i < key.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(key[i])))
                return false;
            n = n * 10 + (key[i] - '0');
        }
        if (n < 1 || n > 24 || key[1] == '0')
            return false;
        keysym = kKeysymF1 + static_cast<uint32_t>(n - 1);
        standsAlone = true;
        return true;
    }
    standsAlone = true;
    if (key == "pause") {
        keysym = kKeysymPause;
        return true;
    }
    if (key == "scroll_lock" || key == "scrolllock") {
        keysym = kKeysymScrollLock;
        return true;
    }
    if (key == "print") {
        keysym = kKeysymPrint;
        return true;
    }
    // The arrow keys, with a modifier other than Shift only (they move carets everywhere).
    static constexpr std::pair<const char *, uint32_t> kArrows[]
        = { { "left", 0xff51 }, { "up", 0xff52 }, { "right", 0xff53 }, { "down", 0xff54 } };
    for (const auto &[name, sym] : kArrows)
        if (key == name) {
            keysym = sym;
            standsAlone = false;
            return true;
        }
    return false;
}

} // namespace

bool KeyCombinationIsOff(std::string_view text)
{
    const std::string s = Lower(Trim(text));
    return s.empty() || s == "off" || s == "aus" || s == "0" || s == "none";
}

bool ParseKeyCombination(std::string_view text, KeyCombination &combination)
{
    KeyCombination parsed;
    bool haveKey = false, standsAlone = false;
    std::string_view rest = Trim(text);
    if (rest.empty())
        return false;
    for (;;) {
        const size_t plus = rest.find('+');
        const std::string part = Lower(Trim(rest.substr(0, plus)));
        if (part.empty() || haveKey)
            return false;
        uint16_t modifier = 0;
        if (part == "ctrl" || part == "control" || part == "strg")
            modifier = kControl;
        else if (part == "alt")
            modifier = kAlt;
        else if (part == "shift" || part == "umschalt")
            modifier = kShift;
        else if (part == "super" || part == "meta" || part == "win")
            modifier = kSuper;
        if (modifier != 0 && plus != std::string_view::npos) {
            if (parsed.modifiers & modifier)
                return false;
            parsed.modifiers |= modifier;
        } else if (plus == std::string_view::npos && KeySym(part, parsed.keysym, standsAlone)) {
            haveKey = true;
        } else {
            return false;
        }
        if (plus == std::string_view::npos)
            break;
        rest = rest.substr(plus + 1);
    }
    if (!haveKey || (!standsAlone && (parsed.modifiers & ~kShift) == 0))
        return false;
    if (parsed.keysym >= 'A' && parsed.keysym <= 'Z')
        parsed.keysym += 'a' - 'A';
    combination = parsed;
    return true;
}

bool IsX11Session()
{
    const char *type = std::getenv("XDG_SESSION_TYPE");
    const std::string session = type ? Lower(type) : std::string();
    if (session == "x11")
        return true;
    if (session == "wayland")
        return false;
    const char *display = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return display && *display && !(wayland && *wayland);
}

struct CGlobalKey::Impl
{
    std::function<void()> pressed;
    SettingFunction setting;
    std::chrono::milliseconds recheck;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    int stopPipe[2] = { -1, -1 };
    std::thread thread;
    std::atomic<bool> grabbed { false };

    std::string current; // the setting's text last applied
    KeyCombination combination;
    xcb_keycode_t keycode = 0;
    CKeyRepeatFilter repeats;

    xcb_keycode_t KeycodeOf(uint32_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
        if (!reply)
            return 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        for (int code = 0; code < count && !found; ++code)
            for (int i = 0; i < perCode && !found; ++i)
                if (syms[code * perCode + i] == keysym)
                    found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
        std::free(reply);
        return found;
    }

    void Ungrab()
    {
        if (!grabbed)
            return;
        for (uint16_t extra : kIgnored)
            xcb_ungrab_key(connection, keycode, root, combination.modifiers | extra);
        xcb_flush(connection);
        grabbed = false;
    }

    void Apply(const std::string &text)
    {
        if (text == current)
            return;
        current = text;
        Ungrab();
        repeats = {};
        if (KeyCombinationIsOff(text))
            return;
        KeyCombination wanted;
        if (!ParseKeyCombination(text, wanted)) {
            qCDebug(lcUi) << "stop key" << text.c_str() << "is not a key combination; no key grabbed";
            return;
        }
        const xcb_keycode_t code = KeycodeOf(wanted.keysym);
        if (code == 0) {
            qCDebug(lcUi) << "stop key" << text.c_str() << "is not on this keyboard";
            return;
        }
        std::vector<xcb_void_cookie_t> cookies;
        for (uint16_t extra : kIgnored)
            cookies.push_back(xcb_grab_key_checked(
                connection, 1, root, wanted.modifiers | extra, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool ok = true;
        for (xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                ok = false;
                std::free(error);
            }
        }
        combination = wanted;
        keycode = code;
        grabbed = true; // whatever part was grabbed is released by Ungrab
        if (!ok) {
            qCDebug(lcUi) << "stop key" << text.c_str() << "is held by another program";
            Ungrab();
        }
    }

    void Run()
    {
        Apply(setting ? setting() : std::string());
        const int fd = xcb_get_file_descriptor(connection);
        auto next = std::chrono::steady_clock::now() + recheck;
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            pollfd fds[2] = { { fd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };
            const int r = ::poll(fds, 2, static_cast<int>(std::max<int64_t>(0, left.count())));
            if (r < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_KEY_PRESS) {
                    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
                    const uint16_t relevant = kShift | kControl | kAlt | kSuper;
                    if (grabbed && key->detail == keycode && (key->state & relevant) == combination.modifiers
                        && repeats.Press(key->time) && pressed)
                        pressed();
                } else if (type == XCB_KEY_RELEASE) {
                    // The grab reports the key's release whatever the modifiers are by then.
                    auto *key = reinterpret_cast<xcb_key_release_event_t *>(event);
                    if (key->detail == keycode)
                        repeats.Release(key->time);
                }
                std::free(event);
            }
            if (xcb_connection_has_error(connection)) {
                qCDebug(lcUi) << "the display's connection broke; the stop key is gone";
                grabbed = false;
                return;
            }
            if (std::chrono::steady_clock::now() >= next) {
                Apply(setting ? setting() : std::string());
                next = std::chrono::steady_clock::now() + recheck;
            }
        }
    }
};

CGlobalKey::CGlobalKey(std::function<void()> pressed, SettingFunction setting, std::chrono::milliseconds recheck)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->pressed = std::move(pressed);
    m_impl->setting = std::move(setting);
    m_impl->recheck = std::max(recheck, std::chrono::milliseconds(10));
    if (!IsX11Session())
        return;
    int screenNumber = 0;
    m_impl->connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_impl->connection)) {
        qCDebug(lcUi) << "no X11 display for the stop key";
        xcb_disconnect(m_impl->connection);
        m_impl->connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_impl->connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem || ::pipe2(m_impl->stopPipe, O_CLOEXEC) != 0) {
        xcb_disconnect(m_impl->connection);
        m_impl->connection = nullptr;
        return;
    }
    m_impl->root = screens.data->root;
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
}

CGlobalKey::~CGlobalKey()
{
    if (m_impl->thread.joinable()) {
        char stop = 1;
        (void)!::write(m_impl->stopPipe[1], &stop, 1);
        m_impl->thread.join();
    }
    if (m_impl->connection) {
        m_impl->Ungrab();
        xcb_disconnect(m_impl->connection);
    }
    for (int fd : m_impl->stopPipe)
        if (fd >= 0)
            ::close(fd);
}

bool CGlobalKey::Grabbed() const
{
    return m_impl->grabbed;
}

} // namespace platform::ui
