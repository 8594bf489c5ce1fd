#pragma once
// Windows with Win32/MFC meaning: a tree of child and pop-up windows with ids
// and styles, virtual handlers for the messages the program handles, messages
// posted from any thread, timers, painting and mouse/keyboard input.
//
// Threads: the UI thread owns every window. From other threads only
// PostMessage, Invalidate/InvalidateRect, SetTimer and KillTimer may be
// called; they are handed to the UI thread.

#include "platform/base/Messages.h"
#include "platform/base/Types.h"

#include <memory>
#include <string>
#include <vector>

class CBrush;
class CDC;
class CFrameWnd;
class CMenu;
struct AFX_CMDHANDLERINFO;
struct MINMAXINFO;
struct NCCALCSIZE_PARAMS;
struct WINDOWPLACEMENT;
class CFont;
class CRgn;
class CWnd;
class CWndAccess;
namespace wnd_detail
{
struct SendState;
struct WndImpl;
} // namespace wnd_detail

struct HCURSOR__;
using HCURSOR = HCURSOR__*;

struct CREATESTRUCT
{
    void* lpCreateParams = nullptr;
    UINT_PTR hMenu = 0; // the child id
    HWND hwndParent = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    DWORD style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct TRACKMOUSEEVENT
{
    DWORD cbSize = sizeof(TRACKMOUSEEVENT);
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = HOVER_DEFAULT;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;

// Window classes. A class gives its windows class styles (CS_DBLCLKS turns a
// second quick click into a double click, CS_HREDRAW/CS_VREDRAW repaint the
// whole window on resize), a cursor and an optional background colour that
// the default WM_ERASEBKGND fills with. Creating a window with a null class
// name uses "AfxWnd" (CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, arrow, no
// background), as the program's views expect.
constexpr COLORREF kNoClassBackground = 0xFFFFFFFF;
// Registers (or re-registers) a named class; false for an empty name.
BOOL RegisterWindowClass(const char* className, UINT classStyle, HCURSOR cursor = nullptr,
                         COLORREF background = kNoClassBackground);
// Registers an anonymous class and returns its generated name (valid for the process).
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr,
                                COLORREF background = kNoClassBackground);
// Copies the class name (NUL-terminated, truncated to `maxCount`); returns its length or 0.
int GetClassName(HWND wnd, char* buffer, int maxCount);

// Standard cursors only (IDC_*); null for other ids.
HCURSOR LoadCursor(const void* instance, UINT id);
// Sets the cursor of the window under the mouse now; null hides it. Returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// State of a key or mouse button as of the input message being handled:
// negative (high bit set) while down. VK_SHIFT, VK_CONTROL, VK_MENU, the
// mouse buttons and any key seen going down are tracked.
SHORT GetKeyState(int virtualKey);
// Screen position of the last input message, x in the low word.
DWORD GetMessagePos();
// Screen position of the pointer as the layer last saw it: the position of
// the latest mouse input to any of the program's windows (all of it while a
// window holds the capture).
BOOL GetCursorPos(CPoint* point);

// Exactly one WM_MOUSELEAVE per TME_LEAVE request: posted when the mouse
// leaves the window, or at once if it is not over the window now.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
BOOL ReleaseCapture();
HWND GetCapture();
HWND GetFocus();
BOOL IsWindow(HWND wnd);
BOOL PostMessage(HWND wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(HWND wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Window procedures: every message a window gets (sent, posted or input) goes
// to its procedure, which is the window's own handling (CWnd::WindowProc)
// until one is put in its place. For changing the handling of a window the
// program did not make (the window of an open menu, say).
using WNDPROC = LRESULT (*)(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);
// Makes `proc` the window's procedure and returns the one it replaces, which
// the new one passes messages on to through CallWindowProc. Null, and nothing
// changed, for a handle that is not a window or a null `proc`.
WNDPROC SubclassWindowProc(HWND wnd, WNDPROC proc);
// The window's procedure now (its own handling unless replaced); null for a
// handle that is not a window.
WNDPROC GetWindowProc(HWND wnd);
// Runs `proc` for the message; 0 for a null procedure.
LRESULT CallWindowProc(WNDPROC proc, HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);

// SystemParametersInfo(SPI_GETWORKAREA, 0, CRect*, 0): the primary screen's work area.
constexpr UINT SPI_GETWORKAREA = 0x0030;
BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT winIni);

// Holds back the drawing of one window at a time (null unlocks). FALSE when
// another window is locked already or the handle is not a window. The layer
// paints windows only from the event loop, so what a locked window's
// handlers invalidate shows once the lock ends and the loop runs.
BOOL LockWindowUpdate(HWND wnd);

// A message number of its own for `name` (0xC000..0xFFFF): the same name
// always answers the same number in this process; 0 for an empty name.
UINT RegisterWindowMessage(const char* name);

class CWnd
{
public:
    CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // Destroys the window if it still exists (handlers of derived classes no longer run then).
    virtual ~CWnd();

    // Z-order places for SetWindowPos.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // Creation. Child windows (WS_CHILD) need a parent and take `rect` in its
    // client coordinates; other windows are top-level (WS_POPUP or overlapped,
    // always caption-less), take screen coordinates and are owned by `parent`
    // when given. WM_CREATE answering -1 fails the creation.
    virtual BOOL Create(const char* className, const char* windowName, DWORD style, const CRect& rect,
                        CWnd* parent, UINT id, void* createParams = nullptr);
    virtual BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                          const CRect& rect, CWnd* parent, UINT id, void* createParams = nullptr);
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, UINT_PTR id, void* createParams = nullptr);
    // Owned windows go first; then WM_DESTROY to this window and its children
    // (parent first, children still alive), then WM_NCDESTROY to the children
    // and last to this window, whose default handler calls PostNcDestroy.
    virtual BOOL DestroyWindow();

    HWND GetSafeHwnd() const;
    operator HWND() const { return GetSafeHwnd(); }
    static CWnd* FromHandle(HWND wnd);
    // Null for a window that no object of the program wraps (a dialog template's plain control).
    static CWnd* FromHandlePermanent(HWND wnd);

    // Subclassing: this object takes over an existing window (which keeps its
    // id, text, position, style and class behaviour); the layer's own wrapper
    // of it goes away. Fails when the window is wrapped by an object of the program.
    BOOL SubclassWindow(HWND wnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    // Hands the window back to a wrapper of the layer's own; returns it.
    HWND UnsubclassWindow();
    // Called once this object has taken a window over by subclassing.
    virtual void PreSubclassWindow();

    // Input messages are offered to the target window and then each parent
    // (innermost first) before they are handled; TRUE eats the message.
    virtual BOOL PreTranslateMessage(MSG* msg);

    // Dialog items and fonts (WM_SETFONT/WM_GETFONT carry a CFont*).
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetDlgItemText(int id, const char* text);
    int GetDlgItemText(int id, std::string& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;

    // Commands (CN_COMMAND) and command-update (CN_UPDATE_COMMAND_UI with a
    // CCmdUI in `extra`) that the window serves; FALSE when it has no handler.
    // With `handlerInfo` only whether a handler exists is answered.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

    // The menu bar of a top-level window, shown at the top of its non-client
    // area: a click opens the pop-up (after command update) and a chosen item
    // comes back as WM_COMMAND. The window does not own the menu.
    BOOL SetMenu(CMenu* menu);
    CMenu* GetMenu() const;
    // Shows changes made to the menu bar's items.
    void DrawMenuBar();

    // A message box owned by this window (see MessageBox.h).
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = 0);

    // The nearest frame window above this one (an MDI child frame before the
    // MDI frame), or null; the top-level frame this window lies in (itself
    // when it is one), or null. Defined with the frames (frames/Frame.cpp).
    CFrameWnd* GetParentFrame() const;
    CFrameWnd* GetTopLevelFrame() const;

    // Placement of a top-level window: normal rectangle in work-area
    // coordinates, show state, minimised and maximised positions.
    BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement);

    // Messages.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs DefWindowProc for the message being handled.
    LRESULT Default();
    // UI thread, synchronous. Inline (detail/SendPath.h): a send costs little more than the
    // call of the window procedure it makes.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Any thread; delivered on the UI thread in posting order, dropped if the
    // window is destroyed first. False only when the window does not exist.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // Tree.
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    // The first child with the id in z-order (top first), or null.
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    CWnd* GetWindow(UINT relation) const;
    CWnd* GetTopWindow() const { return GetWindow(GW_CHILD); }
    CWnd* GetNextWindow(UINT relation = GW_HWNDNEXT) const { return GetWindow(relation); }
    // Child windows (not owned pop-ups), top of the z-order first.
    std::vector<CWnd*> GetChildren() const;
    // Moves a child window under another parent, at the same client
    // coordinates and on top of its new siblings; returns the old parent, or
    // null when the move is not possible (not a child, or into itself).
    CWnd* SetParent(CWnd* newParent);
    BOOL IsChild(const CWnd* wnd) const;

    // Styles.
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    UINT GetClassStyle() const;

    // The window's shape, in window coordinates: only the region shows and
    // takes the mouse, the windows beneath show through elsewhere. Null
    // gives the whole rectangle back. The window keeps a copy; answers 1, or
    // 0 for a window that does not exist.
    int SetWindowRgn(const CRgn* region, BOOL redraw);
    // Copies the shape into `region` and answers its type, or RGN_ERROR (0)
    // when the window has none.
    int GetWindowRgn(CRgn* region) const;

    // Geometry: client rectangles start at (0,0); window rectangles are in screen coordinates.
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const CRect& rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetClientRect(CRect* rect) const;
    void GetWindowRect(CRect* rect) const;
    void ClientToScreen(CPoint* point) const;
    void ClientToScreen(CRect* rect) const;
    void ScreenToClient(CPoint* point) const;
    void ScreenToClient(CRect* rect) const;

    // State. ShowWindow returns whether the window was visible before.
    BOOL ShowWindow(int command);
    // The window and all its parents have WS_VISIBLE.
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    // Returns whether the window was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(const char* text);
    void SetWindowText(const std::string& text) { SetWindowText(text.c_str()); }
    void GetWindowText(std::string& text) const;
    int GetWindowText(char* buffer, int maxCount) const;
    int GetWindowTextLength() const;

    // Focus and mouse. Both return the previous window.
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();

    // Timers: setting an existing id restarts it with the new period.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* timerProc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // Painting. The update region accumulates until WM_PAINT serves it.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const CRect* rect, BOOL erase = TRUE);
    void ValidateRect(const CRect* rect);
    BOOL GetUpdateRect(CRect* rect, BOOL erase = FALSE) const;
    // Paints now if anything is invalid.
    void UpdateWindow();
    BOOL RedrawWindow(const CRect* rect = nullptr, CRgn* region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // A client DC; give it back with ReleaseDC.
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* dc);

    // A nested message loop that runs until EndModalLoop or the window's
    // destruction (then -1), or until the application quits (-1).
    int RunModalLoop(DWORD flags = 0);
    void EndModalLoop(int result);
    BOOL ContinueModal() const;

protected:
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Called last of all; self-deleting wrappers `delete this` here.
    virtual void PostNcDestroy();
    // Answers WM_COMMAND/WM_NOTIFY reflected from the parent; TRUE when handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Handlers. Each default runs Default(), as in MFC.
    virtual int OnCreate(LPCREATESTRUCT cs);
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonDblClk(UINT flags, CPoint point);
    virtual void OnMButtonDown(UINT flags, CPoint point);
    virtual void OnMButtonUp(UINT flags, CPoint point);
    virtual void OnMButtonDblClk(UINT flags, CPoint point);
    // `point` is in screen coordinates; the default passes the wheel to the parent.
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual void OnMouseLeave();
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual void OnKeyDown(UINT key, UINT repeatCount, UINT flags);
    virtual void OnKeyUp(UINT key, UINT repeatCount, UINT flags);
    virtual void OnSysKeyDown(UINT key, UINT repeatCount, UINT flags);
    virtual void OnSysKeyUp(UINT key, UINT repeatCount, UINT flags);
    virtual void OnChar(UINT ch, UINT repeatCount, UINT flags);
    virtual void OnSysChar(UINT ch, UINT repeatCount, UINT flags);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnContextMenu(CWnd* wnd, CPoint point);
    virtual void OnTimer(UINT_PTR id);
    // TRUE when handled; the default reflects a control's notification to it.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The default destroys the window.
    virtual void OnClose();
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnEnable(BOOL enable);
    virtual void OnCaptureChanged(CWnd* wnd);
    // Non-client area. OnNcCalcSize gets the proposed window rectangle in
    // params->rgrc[0] and leaves the client rectangle there; OnNcHitTest takes
    // a screen point and answers an HT* code; OnNcPaint paints on a CWindowDC.
    virtual void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
    virtual LRESULT OnNcHitTest(CPoint point);
    virtual void OnNcPaint();
    virtual BOOL OnNcActivate(BOOL active);
    // WM_ACTIVATE: `state` is WA_ACTIVE/WA_CLICKACTIVE or WA_INACTIVE.
    virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
    // `point` is in screen coordinates.
    virtual void OnNcMouseMove(UINT hitTest, CPoint point);
    virtual void OnNcLButtonDown(UINT hitTest, CPoint point);
    virtual void OnNcLButtonUp(UINT hitTest, CPoint point);
    virtual void OnNcLButtonDblClk(UINT hitTest, CPoint point);
    virtual void OnGetMinMaxInfo(MINMAXINFO* info);
    virtual void OnEnterSizeMove();
    virtual void OnExitSizeMove();
    // The rectangle (screen coordinates) may be changed by the handler.
    virtual void OnMoving(UINT side, CRect* rect);
    virtual void OnSizing(UINT side, CRect* rect);
    virtual void OnSysCommand(UINT id, LPARAM lParam);
    // Menus: the default runs the command-update of the pop-up's items against this window.
    virtual void OnInitMenu(CMenu* menu);
    virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    // WM_CTLCOLOR*: the brush for the control's background (null = the control's own colours).
    virtual CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    virtual void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
    virtual void OnVScroll(UINT code, UINT pos, CWnd* scrollBar);
    // The defaults hand owner-drawn items of a control back to it (OnChildNotify).
    virtual void OnDrawItem(int id, LPDRAWITEMSTRUCT drawItem);
    virtual void OnMeasureItem(int id, LPMEASUREITEMSTRUCT measureItem);
    virtual UINT OnGetDlgCode();

private:
    friend class CWndAccess;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Non-client, sizing, system-command and menu messages (NonClient.cpp).
    BOOL OnFrameMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL DefFrameProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    std::unique_ptr<wnd_detail::WndImpl> m_impl;
    // The part of m_impl a send reads, reached without the window state's definition.
    wnd_detail::SendState* m_send;
};

#include "platform/window/detail/SendPath.h"
