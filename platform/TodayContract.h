// The contract between the Today screen and its items.
//
// An item is a shared library with the C entry InitializeCustomItem; the
// screen looks it up by that name, calls it with the item's list entry and a
// parent window and gets back the item window, which it then lays out and
// owns. Window messages between the screen and the item are Qt events of type
// WindowMessageEventType carrying the message number, both parameters and a
// result; they are sent with QCoreApplication::sendEvent, so they are handled
// at once and the sender reads the result afterwards. Everything runs on the
// GUI thread.
#pragma once

#include <QEvent>
#include <QRect>

#include <cstdint>

class QPainter;
class QWidget;

namespace today {

// Window messages used between the screen and its items.
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_WININICHANGE = 0x001A;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
// Sent by the screen to an item; wParam: the item's TODAYLISTITEM. Result 1 when
// the item must be drawn again (or its height changed), else 0.
inline constexpr uint32_t WM_TODAYCUSTOM_QUERYREFRESHCACHE = 0x04F3;
// Sent by an item to the screen; wParam: a TODAYDRAWWATERMARKINFO. The screen
// paints its background behind the item with the painter given.
inline constexpr uint32_t TODAYM_DRAWWATERMARK = 0x0465;
// wParam of the settings-change broadcast that asks the screen to load its items again.
inline constexpr uint64_t TodayReloadWParam = 0xF2;

// Set by the screen once it is ready to serve its items (NamedEvent.h).
inline constexpr char ShellReadyEventName[] = "SYSTEM/ShellAPIReady";

// The screen's entry of one item.
struct TODAYLISTITEM
{
    char16_t szName[32] = {};
    void *hinstDLL = nullptr; // the item library's handle
    QWidget *hwndCustom = nullptr;
    int cyp = 0; // height in pixels; 0 until the item sets it
    bool fEnabled = true;
};

struct TODAYDRAWWATERMARKINFO
{
    QPainter *hdc = nullptr;
    QRect rc; // in the item window's coordinates
    QWidget *hwnd = nullptr;
};

inline constexpr QEvent::Type WindowMessageEventType = static_cast<QEvent::Type>(QEvent::User + 0x4F3);

// One window message, sent synchronously; the receiver writes the result.
class CWindowMessageEvent : public QEvent
{
public:
    CWindowMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
        : QEvent(WindowMessageEventType)
        , message(message)
        , wParam(wParam)
        , lParam(lParam)
    { }
    const uint32_t message;
    const uintptr_t wParam;
    const intptr_t lParam;
    intptr_t result = 0;
};

// The item's entry, looked up by this name.
inline constexpr char InitializeCustomItemName[] = "InitializeCustomItem";
using InitializeCustomItemFunction = QWidget *(*)(TODAYLISTITEM *item, QWidget *parent);

} // namespace today
