// Window shapes (regions), the update lock and the pointer position.

#include "platform/paint/GdiObjects.h"
#include "platform/paint/detail/GdiData.h"
#include "platform/window/Wnd.h"
#include "platform/window/detail/WndWidget.h"

#include <QBitmap>

namespace
{
// Shapes a window through its widget's mask, hands that mask back as a region, and remembers which
// window holds the update lock.
HWND g_lockedWindow = nullptr;
} // namespace

int CWnd::SetWindowRgn(const CRgn* region, BOOL redraw)
{
    QWidget* widget = CWndAccess::Widget(this);
    if (widget == nullptr)
        return 0;
    // Without a region the mask is cleared, which makes the window rectangular again.
    const auto data = region != nullptr ? gdi_detail::RgnOf(*region) : nullptr;
    if (data)
        widget->setMask(data->region);
    else
        widget->clearMask();
    if (redraw)
        widget->update();
    return 1;
}

int CWnd::GetWindowRgn(CRgn* region) const
{
    // An unshaped window has an empty mask and reports RGN_ERROR, leaving the caller's region
    // untouched.
    QWidget* widget = CWndAccess::Widget(this);
    if (widget == nullptr || region == nullptr || widget->mask().isEmpty())
        return RGN_ERROR;
    const QRegion mask = widget->mask();
    auto data = std::make_shared<gdi_detail::RgnData>();
    data->region = mask;
    gdi_detail::Access::Set(*region, data);
    return gdi_detail::RegionType(mask);
}

BOOL LockWindowUpdate(HWND wnd)
{
    if (wnd == nullptr)
    {
        g_lockedWindow = nullptr;
        return TRUE;
    }
    // One window holds the lock at a time. The holder may lock again, and a holder that has since
    // been destroyed no longer blocks others.
    if (!IsWindow(wnd) || (g_lockedWindow != nullptr && g_lockedWindow != wnd && IsWindow(g_lockedWindow)))
        return FALSE;
    g_lockedWindow = wnd;
    return TRUE;
}

BOOL GetCursorPos(CPoint* point)
{
    if (point == nullptr)
        return FALSE;
    const DWORD pos = GetMessagePos();
    *point = CPoint(GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos)));
    return TRUE;
}
