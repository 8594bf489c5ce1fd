#pragma once
// The process-wide toolkit application behind every window, timer and
// UI-thread hand-off. The thread that first calls EnsureGuiApplication is the
// UI thread.

#include <functional>

// Creates the toolkit application once; later calls do nothing.
void EnsureGuiApplication();

// True on the thread that runs the event loop.
bool IsUiThread();

// Runs the event loop until `done` returns true or `timeoutMs` passes;
// returns the last value of `done`. Used by tests and nested waits.
bool PumpEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Runs pending events once for about `ms` milliseconds.
void PumpEvents(int ms);
