/*
 * Device contexts that draw into a window's backing QImage instead of straight to the screen. Each
 * constructor attaches the CDC to that image with an origin and a clip region, and each destructor
 * detaches it. The client and whole-window contexts then present their area, provided the window
 * still exists.
 */
#include "platform/window/WndDc.h"

#include "platform/paint/detail/DcAttach.h"
#include "platform/window/Wnd.h"
#include "platform/window/detail/WndWidget.h"

CPaintDC::CPaintDC(CWnd* wnd) : m_pWnd(wnd)
{
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr || wnd_detail::RefusedOffUiThread("CPaintDC"))
        return;
    bool erase = false;
    QImage& image = CWndAccess::Backing(*wnd);
    const QRegion region = CWndAccess::BeginPaint(*wnd, &erase);
    const QPoint origin = CWndAccess::ClientOrigin(*wnd);
    if (!image.isNull())
        CDcAttach::Attach(*this, &image, origin, region.translated(origin));
    const QRect box = region.boundingRect();
    // CRect's right and bottom are exclusive while QRect::right() is left + width - 1, so left 10
    // and width 5 give 15, not 14.
    m_ps.rcPaint = box.isEmpty()
                       ? CRect()
                       : CRect(box.left(), box.top(), box.left() + box.width(), box.top() + box.height());
    // Sent only after the attach, because the handler draws through this DC; an answer of 0 leaves
    // fErase set for the painter.
    if (erase)
        m_ps.fErase = wnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(this))) == 0;
}

CPaintDC::~CPaintDC()
{
    CDcAttach::Detach(*this);
}

CClientDC::CClientDC(CWnd* wnd) : CClientDC(wnd, false) {}

CClientDC::CClientDC(CWnd* wnd, bool wholeWindow)
    : m_pWnd(wnd), m_hWnd(wnd->GetSafeHwnd()), m_wholeWindow(wholeWindow)
{
    // Clearing the handle also makes the destructor skip presenting and WindowFromDC answer null.
    if (m_hWnd != nullptr && wnd_detail::RefusedOffUiThread(wholeWindow ? "CWindowDC" : "CClientDC"))
        m_hWnd = nullptr;
    if (m_hWnd == nullptr)
        return;
    QImage& image = CWndAccess::Backing(*wnd);
    if (image.isNull())
        return;
    CRect client;
    wnd->GetClientRect(&client);
    const QPoint origin = CWndAccess::ClientOrigin(*wnd);
    const QRect clientArea(origin, QSize(client.Width(), client.Height()));
    // The whole-window clip leaves out the client area, so frame drawing cannot overwrite it.
    if (wholeWindow)
        CDcAttach::Attach(*this, &image, QPoint(0, 0), QRegion(image.rect()).subtracted(clientArea));
    else
        CDcAttach::Attach(*this, &image, origin, QRegion(clientArea));
}

CWnd* WindowFromDC(const CDC* dc)
{
    const auto* client = dynamic_cast<const CClientDC*>(dc);
    if (client == nullptr || client->m_hWnd == nullptr || CWnd::FromHandle(client->m_hWnd) != client->m_pWnd)
        return nullptr;
    return client->m_pWnd;
}

CClientDC::~CClientDC()
{
    CDcAttach::Detach(*this);
    // The window may have gone during the DC's life, so m_pWnd is compared before it is
    // dereferenced.
    if (m_hWnd != nullptr && CWnd::FromHandle(m_hWnd) == m_pWnd)
    {
        CRect client;
        m_pWnd->GetClientRect(&client);
        if (m_wholeWindow)
        {
            CRect window;
            m_pWnd->GetWindowRect(&window);
            const QPoint origin = CWndAccess::ClientOrigin(*m_pWnd);
            // Present takes client coordinates: with the client at (4, 20), the window starts at
            // (-4, -20).
            CWndAccess::Present(*m_pWnd, QRect(-origin, QSize(window.Width(), window.Height())));
        }
        else
            CWndAccess::Present(*m_pWnd, QRect(0, 0, client.Width(), client.Height()));
    }
}
