#pragma once
// The process-wide toolkit application behind every window, timer and
// UI-thread hand-off. The thread that first calls EnsureGuiApplication is the
// UI thread.

#include <functional>

// Creates the toolkit application once; later calls do nothing. Afterwards the
// C library's numeric locale is "C" whatever the toolkit read from the
// environment.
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
void ClearQuitRequest();
int QuitExitCode();
} // namespace ui_thread_detail
