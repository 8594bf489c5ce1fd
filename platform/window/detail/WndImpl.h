#pragma once
// A window's toolkit-side state. Toolkit types allowed: included only by
// platform .cpp files and the window test support.

#include "platform/window/Wnd.h"

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;

namespace wnd_detail
{
class WndWidget;

// The behaviour a window class gives its windows (a standard control's
// procedure): runs inside DefWindowProc, so a subclassing object sees every
// message first and reaches the class behaviour through Default().
class ControlProc
{
public:
    virtual ~ControlProc() = default;
    // True when the message was handled; `result` is then the answer.
    virtual bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
};
using ControlFactory = std::function<std::shared_ptr<ControlProc>()>;
// Registers a class whose windows get a procedure from `factory`.
void RegisterControlClass(const char* className, UINT classStyle, ControlFactory factory);
// The standard control classes register themselves here, once, before the first class lookup.
void RegisterStandardControlClasses();
// Creates a window wrapped by an object of the layer's own, which deletes
// itself with the window and gives way to a program object that subclasses it.
CWnd* CreatePlaceholderWindow(DWORD exStyle, const char* className, const char* text, DWORD style,
                              const CRect& rect, CWnd* parent, UINT id);

// Counts a nested message loop for GetModalLoopDepth while it runs, and for
// GetModalDialogDepth unless it is a menu's.
class ModalLoopScope
{
public:
    explicit ModalLoopScope(bool menu = false);
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;

private:
    bool m_menu;
};

// A close request from the desktop that arrives while a tracked menu's loop is the innermost
// one: ends the menu and sends the window WM_CLOSE once that loop has returned. False when no
// menu's loop is innermost, and the close goes ahead at once.
bool DeferCloseUnderMenu(HWND handle);

struct ModalState
{
    QEventLoop* loop = nullptr;
    int result = -1;
};

// The handle and the procedure put in place of the window's own handling come first
// (SendState), where an inline send reads them.
struct WndImpl : SendState
{
    QPointer<WndWidget> widget;
    CWnd* parent = nullptr;      // parent of a child window, owner of a top-level one
    std::vector<CWnd*> children; // child windows, top of the z-order first
    std::vector<CWnd*> owned;    // owned top-level windows
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    std::string className;
    UINT classStyle = 0;
    HCURSOR classCursor = nullptr;
    COLORREF classBackground = kNoClassBackground;
    std::string text;
    std::map<UINT_PTR, int> timers; // our id -> toolkit timer id
    QRect restoreRect; // a maximised or minimised child's normal place (parent client coordinates)
    QPoint lastPos{INT_MIN, INT_MIN};
    QSize lastSize{-1, -1};

    // Painting: the window's pixels live in `backing`; `updateRegion` is what
    // WM_PAINT still has to serve.
    QImage backing;
    // A size change is taken at once into the regions but into the pixels only when they are
    // next used: layout passes resize a window many times before it paints. `keptPixels` is
    // the part of `backing` that every size since has covered, what the new image keeps.
    bool backingStale = false;
    QRect keptPixels;
    QRegion updateRegion;
    bool erasePending = false;
    bool inPaint = false;
    bool paintBegun = false;
    QRegion paintRegion;

    bool hovered = false;
    bool trackLeave = false;
    bool destroying = false;
    std::vector<ModalState*> modal; // innermost last
    // Non-client area: the client rectangle is the widget less these margins;
    // `backing` covers the whole widget, client coordinates start at the margins.
    QMargins ncMargins;
    bool ncPaintPending = false;
    int ncPressedHit = 0;                 // hit code of a non-client press awaiting its release
    std::shared_ptr<ControlProc> control; // the class behaviour, if any
    bool placeholder = false;             // object made by the layer for a window nobody wraps
    HMENU menu = nullptr;                 // menu bar of a top-level window
};
} // namespace wnd_detail

class CWndAccess
{
public:
    static wnd_detail::WndImpl& Impl(const CWnd& wnd) { return *wnd.m_impl; }
    static QWidget* Widget(const CWnd* wnd);
    static CWnd* FromWidget(const QWidget* widget);
    // The window's pixels, sized to its client area.
    static QImage& Backing(CWnd& wnd);
    // Shows backing pixels drawn outside WM_PAINT.
    static void Present(CWnd& wnd, const QRect& rect);
    // Marks the start of a CPaintDC: returns the region to paint and whether
    // the background still needs erasing (cleared here).
    static QRegion BeginPaint(CWnd& wnd, bool* erase);
    // Where client coordinates start in the window's widget and image.
    static QPoint ClientOrigin(const CWnd& wnd);

    // Key translation shared with the input test helpers.
    static UINT VirtualKeyFromQt(int qtKey, bool keypad);
    static int QtKeyFromVirtualKey(UINT vk);
};
