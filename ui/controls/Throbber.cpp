/*
 * Runs the busy picture: each timer tick steps m_picture and invalidates the window, and DrawPane
 * draws the picture it names. A nonzero m_timer means running, so the window must exist before
 * Start.
 */
#include "ui/controls/Throbber.h"

#include "platform/paint/Gdi.h"
#include "ui/theme/VisualManager.h"

CMXThrobber::CMXThrobber()
{
    // The static makes the first object register the class; later ones skip it.
    static const bool registered =
        RegisterWindowClass(kClassName, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW));
    (void)registered;
}

void CMXThrobber::GetPlacement(CSize& size, bool sizeOnly, bool centre)
{
    const int side = GetMXVisualManager()->GetMetrics().throbberSize;
    size = CSize(side, side);
    if (sizeOnly || GetSafeHwnd() == nullptr)
        return;
    CRect rect;
    GetWindowRect(&rect);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&rect);
    CPoint corner = rect.TopLeft();
    // In a window 100 wide, a side of 40 moves the corner 30 to the right.
    if (centre)
        corner = CPoint(rect.left + (rect.Width() - side) / 2, rect.top + (rect.Height() - side) / 2);
    SetWindowPos(nullptr, corner.x, corner.y, side, side, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOREDRAW);
}

void CMXThrobber::Start()
{
    m_picture = 0;
    if (m_timer == 0)
        m_timer = SetTimer(kTimerId, kPeriodMs);
    SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CMXThrobber::Stop()
{
    if (m_timer != 0)
    {
        KillTimer(m_timer);
        m_timer = 0;
    }
    ShowWindow(SW_HIDE);
}

void CMXThrobber::OnTimer(UINT_PTR id)
{
    if (id != kTimerId)
    {
        CBufferedWnd::OnTimer(id);
        return;
    }
    m_picture = (m_picture + 1) % kPictureCount;
    Invalidate(FALSE);
}

void CMXThrobber::OnDestroy()
{
    // The timer goes with the window; a stale id would keep Start from setting one on a new
    // window.
    m_timer = 0;
    CBufferedWnd::OnDestroy();
}

void CMXThrobber::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    GetMXVisualManager()->DrawThrobber(dc, client, m_picture);
}
