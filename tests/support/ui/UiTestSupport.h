#pragma once
// Helpers for window tests: run the event loop, look at what a window shows,
// and give it input the way a user would (through the toolkit, so capture,
// double clicks, key state and focus rules apply).

#include "platform/window/Wnd.h"

#include <functional>
#include <string>
#include <vector>

namespace uitest
{
// Runs the event loop until `done` or the time limit; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
void Pump(int ms);

struct WindowImage
{
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels; // row by row
    // CLR_INVALID-like 0xFFFFFFFF outside the image.
    COLORREF Pixel(int x, int y) const;
};

// What the window shows now, children included; pending paints are served first.
WindowImage PrintWindowToImage(CWnd* wnd);

// What the primary screen shows now (under a real display server: every window as stacked).
WindowImage GrabScreen();

// Whether the toolkit shows the window's widget now (its own flag and every
// parent's), whatever the window's style says.
bool ToolkitShows(CWnd* wnd);
// Deletes the toolkit's widget under a window and leaves its handle, as the toolkit does to a
// widget whose toolkit parent goes first.
void DeleteToolkitWidget(CWnd* wnd);
// Deletes the toolkit objects whose deletion waits for the event loop (the widgets of destroyed
// windows), as the application's loop does.
void RunDeferredDeletes();

// `keys` holds MK_SHIFT / MK_CONTROL / kAltKey and the MK_*BUTTON flags of
// buttons already held; GetKeyState answers accordingly during the messages.
constexpr UINT kAltKey = 0x1000;

// `button` is MK_LBUTTON, MK_RBUTTON or MK_MBUTTON; points are client coordinates of `wnd`.
void SendMouseDown(CWnd* wnd, UINT button, CPoint point, UINT keys = 0);
void SendMouseUp(CWnd* wnd, UINT button, CPoint point, UINT keys = 0);
void SendClick(CWnd* wnd, UINT button, CPoint point, UINT keys = 0);
void SendDoubleClick(CWnd* wnd, UINT button, CPoint point, UINT keys = 0);
// A click as the toolkit delivers a real one: to the toolkit widget inside
// `wnd` under the point (an edit's editor), not to the window's own widget
// (the Send* functions above address the window's widget directly).
void SendUserClick(CWnd* wnd, UINT button, CPoint point, UINT keys = 0);
void SendUserDoubleClick(CWnd* wnd, UINT button, CPoint point, UINT keys = 0);
void SendMouseMove(CWnd* wnd, CPoint point, UINT keys = 0);
// One notch is WHEEL_DELTA.
void SendMouseWheel(CWnd* wnd, int delta, CPoint point, UINT keys = 0);
void SendMouseLeave(CWnd* wnd);

// Keys go to `wnd` as if it had the keyboard focus.
void SendKeyDown(CWnd* wnd, UINT vk, UINT keys = 0);
void SendKeyUp(CWnd* wnd, UINT vk, UINT keys = 0);
void SendKey(CWnd* wnd, UINT vk, UINT keys = 0);
// A key pressed and let go as the toolkit delivers a real one: to the widget that holds the
// keyboard focus (an edit's editor, say), whatever window that is.
void SendUserKey(UINT vk, UINT keys = 0);
// Characters only (WM_CHAR), as an input method would deliver them.
void SendText(CWnd* wnd, const std::string& utf8);
// Makes a top-level window the active one, as a click on it by the user would.
void ActivateWindow(CWnd* wnd);
// Cancels the toolkit's own modal dialog that shows now (the print and file dialogs), as its
// Cancel button would; false when none shows.
bool CancelToolkitDialog();

// Input as the window system delivers it: a pointer event goes to the top-level window that
// holds the pointer grab, else the open pop-up, else the one shown under the point, and enters
// the toolkit where the display server's events enter it, so modality, pop-ups, grabs, double
// clicks and shortcuts apply as they do to a user's input; keys go to the window holding the
// keyboard focus. Points are screen coordinates.
struct ScreenWindow
{
    CRect rect;
    CWnd* wnd = nullptr; // null for the toolkit's own dialogs (print, colour, message box)
    std::string kind;    // the window's class: the program's, or the toolkit's
    bool popup = false;  // a menu, a drop list: takes the pointer until it closes
    bool modal = false;  // the toolkit's modal dialog, or the program's while its loop runs
    bool active = false; // holds the keyboard focus
    bool enabled = true; // takes input (an owner under a modal dialog does not)
};
// The shown top-level windows, pop-ups first, then modal dialogs, then the active window.
std::vector<ScreenWindow> ShownWindows();
// The shown, enabled windows and controls inside a top-level window (itself included), as
// screen rectangles: the places a click means something.
std::vector<CRect> ClickTargets(const ScreenWindow& window);
// What the pointer's press at `point` would reach: the top-level window's kind, empty when none.
std::string WindowKindAt(CPoint point);

void ScreenMouseDown(CPoint point, UINT button, UINT keys = 0);
void ScreenMouseUp(CPoint point, UINT button, UINT keys = 0);
void ScreenMouseMove(CPoint point, UINT keys = 0);
void ScreenMouseWheel(CPoint point, int delta, UINT keys = 0);
// `keys` as above: the modifiers held with the key (their own presses are the caller's).
void FocusKeyDown(UINT vk, UINT keys = 0);
void FocusKeyUp(UINT vk, UINT keys = 0);
// Text committed at once, as an input method or a dictation tool delivers it.
void FocusText(const std::string& utf8);
// Lets go of every key and button the layer takes as held, as a new process starts with none: a
// program closed between a key's press and its release leaves it held for the next one otherwise.
void ReleaseHeldKeys();
// Asks the window to close as the desktop does (a task bar's or window manager's close).
void DesktopClose(CWnd* wnd);
// Cancels the shown dialogs of the toolkit's own whose class name holds `kind`, as their Cancel
// button does; how many there were.
int CancelToolkitDialogs(const std::string& kind);
void SetClipboardText(const std::string& utf8);

// Runs `task` on the UI thread after `ms`, from whichever loop runs then, nested ones included.
void CallLater(int ms, std::function<void()> task);
} // namespace uitest
