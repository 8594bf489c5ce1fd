#pragma once
// The process-wide toolkit application behind every window, timer and
// UI-thread hand-off. The thread that first calls EnsureGuiApplication is the
// UI thread.

#include "platform/base/Types.h"

#include <functional>

class CWnd;

// Creates the toolkit application once; later calls do nothing.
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

// The application object: one per process, constructed before AfxWinMain.
// Destroying the main window ends the message loop.
class CWinApp
{
public:
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    // Creates the main window; FALSE ends the program.
    virtual BOOL InitInstance();
    // Runs the message loop until PostQuitMessage; returns ExitInstance().
    virtual int Run();
    // Returns the exit code given to PostQuitMessage.
    virtual int ExitInstance();

    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// InitInstance, then Run; the process exit code.
int AfxWinMain();
