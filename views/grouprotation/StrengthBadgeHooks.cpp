#include "views/grouprotation/StrengthBadgeHooks.h"

#include "platform/window/Wnd.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"

COLORREF BadgeBandColor(const boost::shared_ptr<strength_badge_s>& /*badge*/)
{
    return GetColorScheme().skewAccent;
}

boost::shared_ptr<CDC> GetBadgeWindowDC(CWnd* wnd)
{
    CDC* dc = wnd != nullptr ? wnd->GetDC() : nullptr;
    if (dc == nullptr)
        return {};
    return boost::shared_ptr<CDC>(dc, &ReleaseWindowDC);
}

int ReleaseWindowDC(CDC* dc)
{
    if (dc == nullptr)
        return 0;
    if (CWnd* wnd = WindowFromDC(dc))
        return wnd->ReleaseDC(dc);
    // Its window is gone and with it the drawing surface; only our wrapper is left to free.
    delete dc;
    return 0;
}
