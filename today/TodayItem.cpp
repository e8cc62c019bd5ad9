// The Today-screen item: module state, library attach and detach, the entry
// and the item window's procedure.
#include "TodayItem.h"

#include "ItemWindow.h"
#include "Log.h"
#include "NamedEvent.h"
#include "Process.h"
#include "SettingsStore.h"
#include "TodayConstants.h"
#include "ui/DialogBuilder.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcToday, "narrel.today", QtWarningMsg)

using namespace today;

namespace {

// One icon in its pixel sizes, smallest first.
struct ItemIcon
{
    std::vector<QImage> images;
    bool IsNull() const { return images.empty(); }
};

// What a program start left: the process id serves the monitor's liveness test.
struct ProcessInformation
{
    int processId = 0;
};

// Module-wide state, one set per loaded library.
struct ItemModule
{
    void *instance = nullptr;
    CItemWindow *window = nullptr;
    ItemIcon product, readingOn, readingOff;
    // The dialog scale, taken when the item is initialised: the strip's
    // sizes, its icons (16 pixels at scale 1) and its font follow it.
    double scale = 1.0;
    std::optional<uint32_t> lastReadingOn; // not known until a load succeeds
    SettingsRecord settings; // only ValSpeak and ValUsedLang
    ProcessInformation config, monitor;
};

// Created by the attach and destroyed by the detach, so no destructor of its
// own runs at process exit before the detach.
ItemModule *g_module = nullptr;

ItemIcon LoadItemIcon(int id)
{
    ItemIcon icon;
    for (int size : IconSizes) {
        QImage image(IconResource(id, size));
        if (image.isNull())
            qCDebug(lcToday) << "icon" << id << "has no" << size << "pixel image";
        else
            icon.images.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return icon;
}

// A length of the strip at the module's scale.
int ScaledLength(int length)
{
    return static_cast<int>(std::lround(length * g_module->scale));
}

// Draws the icon at (x, y) of the strip at the scale (16 x 16 at scale 1, 32 at
// scale 2), from the smallest image that covers the device's pixels.
void DrawIcon(QPainter &dc, int x, int y, const ItemIcon &icon)
{
    if (icon.IsNull())
        return;
    const qreal ratio = dc.device() ? dc.device()->devicePixelRatioF() : 1.0;
    const int size = ScaledLength(IconSize);
    const QImage *chosen = &icon.images.back();
    for (const QImage &image : icon.images) {
        if (image.width() >= size * ratio) {
            chosen = &image;
            break;
        }
    }
    dc.drawImage(QRect(ScaledLength(x), ScaledLength(y), size, size), *chosen);
}

// Starts a program as the item starts its programs: full path, no command line.
bool StartProgram(const char16_t *program, ProcessInformation &information)
{
    int pid = 0;
    if (!platform::CreateProcess(program, {}, &pid))
        return false;
    information.processId = pid;
    return true;
}

// The monitor of this device that already runs (left by an earlier load of the
// item, or started by a Today screen that has gone), or 0.
int RunningMonitor()
{
    std::u16string_view name(MonitorProgram);
    name = name.substr(name.find_last_of(u'\\') + 1);
    for (const platform::ProcessEntry &entry : platform::ProcessSnapshot()) {
        if (platform::SameExecutable(entry.exeName, name) && platform::ProcessAlive(entry.pid))
            return entry.pid;
    }
    return 0;
}

void StartMonitor()
{
    // One monitor per device: a running one is watched instead of adding another.
    if (const int running = RunningMonitor()) {
        g_module->monitor.processId = running;
        return;
    }
    const int gone = g_module->monitor.processId;
    if (StartProgram(MonitorProgram, g_module->monitor)) {
        // Numbers through snprintf: std::to_string's digit table is a unique
        // symbol, which would keep the library from being unloaded.
        char line[128];
        if (gone != 0)
            std::snprintf(line, sizeof line,
                "the monitor (process %d) is gone; the Today item started it again (process %d)", gone,
                g_module->monitor.processId);
        else
            std::snprintf(
                line, sizeof line, "the Today item started the monitor (process %d)", g_module->monitor.processId);
        platform::LogEvent(line);
        platform::ForgetLogEvent("monitor-start");
        return;
    }
    platform::LogEventOnce("monitor-start", "the Today item cannot start the monitor");
    platform::ui::MessageBoxStop(MonitorStartFailed, MessageCaption);
}

// Reads the speech word; true when readingOn changed from the last known state.
bool RefreshState()
{
    if (LoadSpeechWord(g_module->settings) != 0)
        return false;
    const uint32_t readingOn = settings::speak::readingOn.Get(g_module->settings.ValSpeak);
    if (g_module->lastReadingOn == readingOn)
        return false;
    g_module->lastReadingOn = readingOn;
    return true;
}

// The book's colour says whether reading is on; the name says it to those who
// cannot see it, from the last loaded speech word.
void NameReadingState(CItemWindow *window)
{
    const bool on = settings::speak::readingOn.Get(g_module->settings.ValSpeak) == 1;
    const bool english = settings::speak::dialogLanguage.Get(g_module->settings.ValSpeak) == 1;
    const QString name = english ? (on ? QStringLiteral("Reading: on") : QStringLiteral("Reading: off"))
                                 : (on ? QStringLiteral("Vorlesen: an") : QStringLiteral("Vorlesen: aus"));
    if (window->accessibleName() != name) {
        window->setAccessibleName(name);
        window->setToolTip(name);
        // Said after the name, in place of the tooltip that repeats it.
        window->setAccessibleDescription(english
                ? QStringLiteral("Enter opens the configuration program.")
                : QStringLiteral("Die Eingabetaste öffnet das Konfigurationsprogramm."));
    }
}

intptr_t OnPaint(CItemWindow *window)
{
    QPainter *dc = window->BeginPaint();
    if (!dc) {
        // Asked to paint outside a paint event: have the toolkit paint soon.
        window->update();
        return 1;
    }
    dc->setBackgroundMode(Qt::TransparentMode);
    DrawIcon(*dc, ProductIconX, IconY, g_module->product);
    LoadSpeechWord(g_module->settings); // on failure the previous ValSpeak stays
    const bool on = settings::speak::readingOn.Get(g_module->settings.ValSpeak) == 1;
    DrawIcon(*dc, BookIconX, IconY, on ? g_module->readingOn : g_module->readingOff);
    NameReadingState(window);
    return 1;
}

intptr_t OnEraseBackground(CItemWindow *window, uintptr_t dc)
{
    TODAYDRAWWATERMARKINFO info;
    info.hdc = reinterpret_cast<QPainter *>(dc);
    info.rc = window->rect();
    info.hwnd = window;
    if (QWidget *parent = window->parentWidget()) {
        CWindowMessageEvent message(TODAYM_DRAWWATERMARK, reinterpret_cast<uintptr_t>(&info), 0);
        QCoreApplication::sendEvent(parent, &message);
    }
    return 1;
}

intptr_t OnTap()
{
    // Every tap starts the program again; a running one is not looked for.
    if (!StartProgram(ConfigProgram, g_module->config))
        platform::ui::MessageBoxStop(ConfigStartFailed, MessageCaption);
    return 1;
}

intptr_t OnQueryRefreshCache(uintptr_t wParam)
{
    // Until the shell is ready nothing else is done.
    if (!IsNamedEventSet(ShellReadyEventName))
        return 0;
    auto *item = reinterpret_cast<TODAYLISTITEM *>(wParam);
    bool redraw = false;
    if (item && item->cyp == 0) {
        item->cyp = ScaledLength(ItemHeight);
        redraw = true;
    }
    if (RefreshState())
        redraw = true;
    if (!platform::ProcessAlive(g_module->monitor.processId)) {
        qCDebug(lcToday) << "the monitor (process" << g_module->monitor.processId << ") is gone; starting it";
        StartMonitor();
    }
    return redraw ? 1 : 0;
}

intptr_t ItemWindowProcedure(CItemWindow *window, uint32_t message, uintptr_t wParam, intptr_t)
{
    switch (message) {
    case WM_PAINT:
        return OnPaint(window);
    case WM_ERASEBKGND:
        return OnEraseBackground(window, wParam);
    case WM_LBUTTONUP:
        return OnTap();
    case WM_TODAYCUSTOM_QUERYREFRESHCACHE:
        return OnQueryRefreshCache(wParam);
    case WM_DESTROY:
        if (g_module->window == window)
            g_module->window = nullptr;
        return 0;
    case WM_CREATE:
    default:
        return 1; // no default processing
    }
}

void *ModuleInstance()
{
    Dl_info info {};
    return dladdr(reinterpret_cast<void *>(&ItemWindowProcedure), &info) ? info.dli_fbase : nullptr;
}

void ProcessAttach()
{
    g_module = new ItemModule;
    g_module->instance = ModuleInstance();
    // The window class is the item window's own class; nothing to register.
    g_module->window = nullptr;
    g_module->product = LoadItemIcon(IconProduct);
    g_module->readingOn = LoadItemIcon(IconReadingOn);
    g_module->readingOff = LoadItemIcon(IconReadingOff);
    // The speech word is first read when the item is initialised, not here:
    // the screen loads the library on its GUI thread, and a registry that is
    // busy or on a slow card must not hold up the screen's start. The state
    // stays unknown until then, so the first read is no change either way.
}

void ProcessDetach()
{
    // The icons go with the module state; the window class is the item window's own.
    delete g_module;
    g_module = nullptr;
}

} // namespace

void InitResources()
{
    // The resources are registered here rather than left to static
    // initialisation, whose order against the attach is not fixed.
    Q_INIT_RESOURCE(today);
}

__attribute__((constructor)) static void LibraryAttach()
{
    InitResources();
    ProcessAttach();
}

__attribute__((destructor)) static void LibraryDetach()
{
    ProcessDetach();
}

extern "C" QWidget *InitializeCustomItem(TODAYLISTITEM *, QWidget *parent)
{
    g_module->scale = platform::ui::DialogScale();
    auto *window = new CItemWindow(QString::fromUtf16(ItemClassName), parent, ItemWindowProcedure);
    QFont font = window->font();
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, ScaledLength(font.pixelSize())));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * g_module->scale);
    window->setFont(font);
    window->resize(ScaledLength(ItemWidth), 0);
    window->setVisible(true);
    window->SetWindowProcedure(ItemWindowProcedure);
    g_module->window = window;
    StartMonitor();
    RefreshState();
    NameReadingState(window);
    return window;
}
