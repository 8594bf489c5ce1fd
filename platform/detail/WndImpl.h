#pragma once
// A window's toolkit-side state. Toolkit types allowed: included only by
// platform .cpp files and the window test support.

#include "platform/Wnd.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <climits>
#include <map>
#include <string>
#include <vector>

class QEventLoop;

namespace wnd_detail
{
class WndWidget;

struct ModalState
{
    QEventLoop* loop = nullptr;
    int result = -1;
};

struct WndImpl
{
    std::atomic<HWND> handle{nullptr};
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
    QPoint lastPos{INT_MIN, INT_MIN};
    QSize lastSize{-1, -1};

    // Painting: the window's pixels live in `backing`; `updateRegion` is what
    // WM_PAINT still has to serve.
    QImage backing;
    QRegion updateRegion;
    bool erasePending = false;
    bool inPaint = false;
    bool paintBegun = false;
    QRegion paintRegion;

    bool hovered = false;
    bool trackLeave = false;
    bool destroying = false;
    std::vector<ModalState*> modal; // innermost last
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

    // Key translation shared with the input test helpers.
    static UINT VirtualKeyFromQt(int qtKey, bool keypad);
    static int QtKeyFromVirtualKey(UINT vk);
};
