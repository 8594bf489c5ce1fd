#pragma once
// The process-wide toolkit application behind every window, timer and
// UI-thread hand-off. The thread that first calls EnsureGuiApplication is the
// UI thread.

#include <functional>

// Creates the toolkit application once; later calls do nothing. Afterwards the
// C library's numeric locale is "C" whatever the toolkit read from the
// environment. Windows are drawn at device pixels (the toolkit's own scaling
// is switched off), as a DPI-aware program expects; the screen's DPI is
// reported instead.
void EnsureGuiApplication();

// True on the thread that runs the event loop.
bool IsUiThread();

// Runs the event loop until `done` returns true or `timeoutMs` passes;
// returns the last value of `done`. Used by tests and nested waits.
bool PumpEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Runs pending events once for about `ms` milliseconds.
void PumpEvents(int ms);

// Runs `task` on the UI thread: later, in posting order with posted messages.
void PostToUiThread(std::function<void()> task);

// Ends the application's message loop and every nested loop with `exitCode`.
// Callable from any thread; a request made before Run starts is kept.
void PostQuitMessage(int exitCode);

namespace ui_thread_detail
{
// What PostQuitMessage asked for, kept for the application object's message
// loop: whether a quit is pending (until cleared) and its exit code.
bool QuitRequested();
// True once a pending request has been served (the loops running then were
// ended); a request not yet served still waits in the queue behind earlier posts.
bool QuitServed();
void ClearQuitRequest();
int QuitExitCode();
// Set by the application object around its message loop.
void SetMainLoopRunning(bool running);
// The toolkit scale factor the user asked for (QT_SCALE_FACTOR, 1 when none),
// which the layer reports as DPI rather than letting the toolkit stretch windows.
double UserScaleFactor();
} // namespace ui_thread_detail
