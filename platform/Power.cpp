// Keeping the device awake. On an X11 display the screen saver's idle timer is
// reset (libX11 is loaded at run time, so there is no build dependency on it);
// elsewhere (Wayland, no display, a console) this does nothing.
#include "Power.h"

#include "Log.h"

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace platform {

namespace {

struct CX11ScreenSaver
{
    using OpenDisplay = void *(*)(const char *);
    using Reset = int (*)(void *);
    using Flush = int (*)(void *);

    std::mutex mutex;
    bool tried = false;
    void *display = nullptr;
    Reset reset = nullptr;
    Flush flush = nullptr;

    // Connects once; the connection stays open for the life of the process.
    bool Ready()
    {
        if (tried)
            return display != nullptr;
        tried = true;
        const char *name = std::getenv("DISPLAY");
        if (!name || !*name) {
            qCDebug(lcPlatform) << "keep-awake: no X display, nothing to do";
            return false;
        }
        void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            qCDebug(lcPlatform) << "keep-awake: libX11 not available";
            return false;
        }
        auto open = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
        reset = reinterpret_cast<Reset>(dlsym(lib, "XResetScreenSaver"));
        flush = reinterpret_cast<Flush>(dlsym(lib, "XFlush"));
        if (open && reset && flush)
            display = open(name);
        if (!display)
            qCDebug(lcPlatform) << "keep-awake: cannot open display" << name;
        return display != nullptr;
    }
};

} // namespace

void KeepDeviceAwake()
{
    static CX11ScreenSaver saver;
    std::lock_guard lock(saver.mutex);
    if (saver.Ready()) {
        saver.reset(saver.display);
        saver.flush(saver.display);
    }
}

} // namespace platform
