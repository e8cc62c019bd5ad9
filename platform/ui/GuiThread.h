// The one GUI thread: running window work there for any other thread.
//
// Qt allows windows only on the thread of the application object. Workers
// hand window work to that thread and wait on a promise for the result; the
// GUI thread itself never waits for a worker and runs no nested event loop
// for a worker's request, so every other window stays usable meanwhile. A
// request made on the GUI thread runs directly.
//
// Headless: without a display the programs run on Qt's offscreen platform;
// windows that ask the user then answer for themselves (MessageBox.h,
// CAskDialog).
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QMetaObject>
#include <QThread>

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace platform::ui {

// True on the thread of the application object (and when there is none).
bool IsGuiThread();

// True when no user can see a window: Qt's offscreen or minimal platform, no
// widget application object, or, before one exists, no display to open. The
// environment variable NARREL_HEADLESS=1 or 0 overrides the detection (tests
// use 0 to run real windows on the offscreen platform).
bool IsHeadless();

// Call in main() before the application object is created: chooses the
// offscreen platform when there is no display, so the program still runs.
void ChooseHeadlessPlatformIfNeeded();

// Runs fn on the GUI thread and returns its result; the caller waits. On the
// GUI thread (or without an application object) fn runs at once. The GUI
// thread must be running its event loop, or a worker waits until it does.
template <class F> auto RunOnGuiThread(F &&fn) -> std::invoke_result_t<F>
{
    using Result = std::invoke_result_t<F>;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return fn();
    std::promise<Result> promise;
    std::future<Result> future = promise.get_future();
    QMetaObject::invokeMethod(
        app,
        [&fn, &promise] {
            if constexpr (std::is_void_v<Result>) {
                fn();
                promise.set_value();
            } else {
                promise.set_value(fn());
            }
        },
        Qt::QueuedConnection);
    return future.get();
}

// Shows a dialog for the calling thread and returns its result once it has
// finished. create runs on the GUI thread and returns a new top-level dialog
// (or null: the result is then -1); the dialog is deleted after it finishes.
// From a worker the dialog is shown with show() and the worker waits on a
// promise that the dialog's finished() fulfils; on the GUI thread it runs
// with exec(). A dialog destroyed without finishing gives -1.
int RunModal(std::function<QDialog *()> create);

} // namespace platform::ui
