// Default WM_PRINT and WM_PRINTCLIENT: a window drawn into a given DC as it
// shows on screen, for printing and capture. The DC's origin is the window's
// top-left corner.

#include "platform/paint/detail/DcAttach.h"
#include "platform/window/detail/WndWidget.h"

#include <QPainter>

#include <algorithm>

namespace wnd_detail
{
namespace
{
// Copies `area` of `image` (image coordinates) to `to` in the DC (logical).
void CopyImageInto(CDC& dc, QImage& image, const QRect& area, QPoint to)
{
    CDC source;
    // The image stays the caller's; it is attached to the temporary DC just for the blit and
    // detached before that DC goes away.
    CDcAttach::Attach(source, &image, QPoint(0, 0), QRegion(image.rect()));
    dc.BitBlt(to.x(), to.y(), area.width(), area.height(), &source, area.left(), area.top(), SRCCOPY);
    CDcAttach::Detach(source);
}

// The widget rectangle of a child in its parent's window coordinates.
QRect ChildWindowRect(const CWnd& child)
{
    // A child without a widget yields an empty rectangle, which clips its output away entirely.
    const QWidget* w = CWndAccess::Widget(&child);
    return w != nullptr ? w->geometry() : QRect();
}
} // namespace

// Has the window paint itself into its backing image, then copies the client part to the DC's
// origin. The caller must already have moved that origin to the client area, as PrintWindowDefault
// does.
void PrintClientDefault(CWnd& wnd, CDC* dc)
{
    WndImpl& impl = CWndAccess::Impl(wnd);
    if (dc == nullptr || !impl.widget)
        return;
    const HWND handle = wnd.GetSafeHwnd();
    const QPoint origin = CWndAccess::ClientOrigin(wnd);
    // Painting runs the window's own handlers, which may destroy it, so the handle is looked up
    // again before impl is used.
    if (!ServePaint(wnd, QRegion(impl.widget->rect())) || LookupWnd(handle) != &wnd)
        return;
    CRect client;
    wnd.GetClientRect(&client);
    // A copy, so that the inner widgets drawn next do not end up in the backing image.
    QImage pixels = impl.backing.copy(QRect(origin, QSize(client.Width(), client.Height())));
    if (pixels.isNull())
        return;
    // Toolkit widgets inside the window (a control's editor) show over its image.
    {
        // The painter's scope ends before the pixels are read for the blit.
        QPainter painter(&pixels);
        for (QObject* object : impl.widget->children())
        {
            // Child windows are left out here, since PRF_CHILDREN prints them. Positions turn from
            // widget into client coordinates: with the client origin at (2, 20), an editor at (10,
            // 30) is drawn at (8, 10).
            auto* inner = qobject_cast<QWidget*>(object);
            if (inner != nullptr && !inner->isWindow() && inner->isVisible() &&
                dynamic_cast<WndWidget*>(inner) == nullptr)
                inner->render(&painter, inner->pos() - origin, QRegion(), QWidget::DrawChildren);
        }
    }
    CopyImageInto(*dc, pixels, pixels.rect(), QPoint(0, 0));
}

void PrintWindowDefault(CWnd& wnd, CDC* dc, DWORD flags)
{
    WndImpl& impl = CWndAccess::Impl(wnd);
    if (dc == nullptr || !impl.widget || ((flags & PRF_CHECKVISIBLE) && !wnd.IsWindowVisible()))
        return;
    const HWND handle = wnd.GetSafeHwnd();
    const QPoint origin = CWndAccess::ClientOrigin(wnd);
    CRect client;
    wnd.GetClientRect(&client);
    const QRect clientArea(origin, QSize(client.Width(), client.Height()));
    if ((flags & PRF_NONCLIENT) && !impl.ncMargins.isNull())
    {
        if (!ServePaint(wnd, QRegion(impl.widget->rect())))
            return;
        const int saved = dc->SaveDC();
        // With the origin at (4, 30) and a 200 x 100 client area this excludes (4, 30) to (204,
        // 130), so the frame is copied without overwriting client pixels.
        const CRect clientInDc(origin.x(), origin.y(), origin.x() + client.Width(),
                               origin.y() + client.Height());
        dc->ExcludeClipRect(&clientInDc);
        CopyImageInto(*dc, impl.backing, impl.backing.rect(), QPoint(0, 0));
        dc->RestoreDC(saved);
    }
    if (flags & (PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN))
    {
        const int saved = dc->SaveDC();
        dc->OffsetViewportOrg(origin.x(), origin.y());
        dc->IntersectClipRect(&client);
        // Any of these messages may destroy the window, hence the new lookup before the next step.
        if ((flags & PRF_ERASEBKGND) && LookupWnd(handle) == &wnd)
            wnd.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
        if ((flags & PRF_CLIENT) && LookupWnd(handle) == &wnd)
            wnd.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(flags));
        if ((flags & PRF_CHILDREN) && LookupWnd(handle) == &wnd)
        {
            // Bottom of the z-order first, so the top child ends up on top.
            std::vector<HWND> children;
            // Handles are kept rather than pointers, because printing one child may destroy
            // another.
            for (CWnd* child : impl.children)
                children.push_back(child->GetSafeHwnd());
            std::reverse(children.begin(), children.end());
            for (HWND childHandle : children)
            {
                CWnd* child = LookupWnd(childHandle);
                if (child == nullptr || !(child->GetStyle() & WS_VISIBLE))
                    continue;
                const QRect place = ChildWindowRect(*child).translated(-origin);
                const int childSaved = dc->SaveDC();
                // The child's top-left becomes the DC's origin, as WM_PRINT expects, and the clip
                // keeps it inside its rectangle. The flags go along, so its own children print the
                // same way.
                dc->OffsetViewportOrg(place.left(), place.top());
                dc->IntersectClipRect(0, 0, place.width(), place.height());
                child->SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(flags));
                dc->RestoreDC(childSaved);
            }
        }
        dc->RestoreDC(saved);
    }
}
} // namespace wnd_detail
