#pragma once
// The toolkit widget behind each window, and the UI-thread state shared by
// the window code: the handle registry, focus, capture, cursor, key state
// and the stack of messages being handled. Included only by platform .cpp files.

#include "platform/base/UiThread.h"
#include "platform/base/detail/UiThreadState.h"
#include "platform/window/HandlerExceptions.h"
#include "platform/window/detail/WndImpl.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace wnd_detail
{
// The press message of a mouse button; 0 for a button the program has no message for.
UINT ButtonDownMessage(Qt::MouseButton button);

class WndWidget : public QWidget
{
public:
    WndWidget(CWnd* wnd, QWidget* parent, Qt::WindowFlags flags);

    CWnd* Wnd() const { return m_wnd; }
    // Cuts the link when the window is destroyed; later events are ignored.
    void Detach() { m_wnd = nullptr; }
    // Another object took the window over (subclassing).
    void Reattach(CWnd* wnd) { m_wnd = wnd; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    // Activation of a top-level window: WM_NCACTIVATE, then WM_ACTIVATE.
    void changeEvent(QEvent* e) override;
    // Tab goes to the window as a key; the program does its own dialog navigation.
    bool focusNextPrevChild(bool) override { return false; }

private:
    void MouseButton(QMouseEvent* e, bool down, bool toolkitDoubleClick);
    void Key(QKeyEvent* e, bool down);

    CWnd* m_wnd;
    Qt::MouseButtons m_pressed;
};

// UI-thread state.
struct UiState
{
    HWND focus = nullptr;
    HWND capture = nullptr;
    HCURSOR cursor = nullptr;
    QPointer<QWidget> cursorWidget; // where SetCursor shows the cursor
    QPoint messagePos;
    // Double-click detection: the last button down that was not a double click.
    HWND clickWnd = nullptr;
    Qt::MouseButton clickButton = Qt::NoButton;
    qint64 clickTimeMs = 0;
    QPoint clickPos;
    HWND hover = nullptr;  // the window under the mouse, as its moves last said
    HWND active = nullptr; // the active top-level window
};
// Hidden: only the layer uses it, so its code reaches it at a fixed offset
// rather than through the global offset table.
extern UiState g_ui [[gnu::visibility("hidden")]];
inline UiState& Ui()
{
    return g_ui;
}

// Window operations belong to the UI thread. Asked for on any other thread
// (once the toolkit runs) they are refused: loudly in debug builds (the process
// stops with the operation's name), with the operation's failure result
// otherwise. True when the caller must return that failure.
bool ReportOffUiThread(const char* operation);
inline bool RefusedOffUiThread(const char* operation)
{
    return !ui_thread_detail::t_onUiThread && ReportOffUiThread(operation);
}

// The handle registry (any thread).
HWND RegisterWnd(CWnd* wnd);
void UnregisterWnd(HWND handle);
// Points the handle at another object (subclassing).
void ReplaceWnd(HWND handle, CWnd* wnd);
CWnd* LookupWnd(HWND handle);

// Calls the window procedure with the message recorded for Default() (see SendPath.h).
[[gnu::always_inline]] inline LRESULT Dispatch(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Dispatch(wnd, CWndAccess::Impl(*wnd), message, wParam, lParam);
}

// Records the modifier and button state of an input event for GetKeyState.
void NoteInputState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint globalPos);
void SetKeyDown(UINT vk, bool down);
UINT MouseKeyFlags();
// The standard cursor the default WM_SETCURSOR shows over a hit-test code:
// the sizing arrows over the borders, the arrow elsewhere.
UINT CursorForHit(int hit);

// Turns a toolkit key event into WM_(SYS)KEYDOWN/UP and WM_(SYS)CHAR for
// `target`; toolkit widgets inside a window (a control's editor) use it too.
void DeliverKeyEvent(CWnd* target, QKeyEvent* e, bool down);
// Offers an input message to the target and its parents (PreTranslateMessage), then dispatches it.
LRESULT DispatchInput(CWnd* target, UINT message, WPARAM wParam, LPARAM lParam);

// Window operations the widget calls back into.
// Unlinks a destroyed window from everything; the C++ object stays usable.
void FinishDestroy(CWnd& wnd);
void SyncGeometry(CWnd& wnd);
// Asks the window for its client rectangle (WM_NCCALCSIZE) and applies it.
// With `notifySize` a changed client size is served at once (WM_SIZE).
void RecalcNonClient(CWnd& wnd, bool notifySize = false);
// Mouse input of a window move or size in progress; true when it was taken.
bool SizeMoveInput(UINT message, QPoint global);
// The hit code of a mouse message without capture (WM_NCHITTEST), HTCLIENT otherwise.
int HitTest(CWnd& wnd, QPoint global);
// Sends a non-client mouse message (client message number given).
void DispatchNonClient(CWnd& wnd, UINT clientMessage, int hit, QPoint global);
// Serves WM_NCPAINT and WM_PAINT for what is pending within `exposed` (widget
// coordinates); false when the window went away meanwhile.
bool ServePaint(CWnd& wnd, const QRegion& exposed);
// Adds `rect` (client coordinates; null for all) to the window's own update
// region; returns the part that lies in the client area.
QRect InvalidateOwn(CWnd& wnd, const CRect* rect, BOOL erase);
// Invalidates the visible children's parts of `clientArea` (client coordinates of `wnd`).
void InvalidateChildrenUnder(CWnd& wnd, const QRect& clientArea, BOOL erase);
void PaintWindow(CWnd& wnd, WndWidget& widget, const QRegion& exposed);
// Default WM_PRINT and WM_PRINTCLIENT: the frame and the client area as the
// window shows them, and its children in their places (WndPrint.cpp).
void PrintWindowDefault(CWnd& wnd, CDC* dc, DWORD flags);
void PrintClientDefault(CWnd& wnd, CDC* dc);
void SetFocusFromToolkit(CWnd& wnd);
// Makes `top` (a top-level window, or null for none) the active window:
// WM_NCACTIVATE and WM_ACTIVATE to the window losing it, then to `top` with
// `state` (WA_ACTIVE or WA_CLICKACTIVE). Nothing happens when it already is.
void SetActiveTopLevel(CWnd* top, UINT state);
// The top-level window a window belongs to (itself when it is one).
CWnd* TopLevelOf(CWnd& wnd);
// WM_MOUSEACTIVATE for a button press on `target` outside the active window,
// and the activation it asks for; false when the press is to be dropped.
bool MouseActivate(CWnd& target, int hit, UINT message);
// The mouse moved over `wnd`: the window it was over before (a parent, a
// child or a sibling) has been left, as Win32 sees it.
void NoteMouseOver(CWnd& wnd);
void NoteMouseLeft(CWnd& wnd);
} // namespace wnd_detail
