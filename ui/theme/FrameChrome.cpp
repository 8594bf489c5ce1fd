// The frame that caption-less windows draw inside their own client area.

#include "core/util/PrivateFonts.h"
#include "platform/paint/Gdi.h"
#include "platform/paint/Icon.h"
#include "platform/window/NonClient.h"
#include "platform/window/Wnd.h"
#include "platform/window/WndDc.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace
{
// The system flag decides which message ChromeLButtonUp posts for the button: WM_SYSCOMMAND when
// set, WM_COMMAND otherwise. Entries start visible, and OnChromeSize later settles which of
// maximize and restore shows.
CMXCaptionButton Entry(int width, int height, int command, bool system, bool gap)
{
    CMXCaptionButton entry;
    entry.width = width;
    entry.height = height;
    entry.command = command;
    entry.postsSystemCommand = system ? 1 : 0;
    entry.gapBefore = gap ? 1 : 0;
    entry.visible = 1;
    return entry;
}

// The order runs from the right edge leftwards, because CaptionButtonRect places index 0 first, at
// the right. Maximize and restore are neighbours and OnChromeSize shows just one of them, so they
// take turns in the same slot.
void AddSystemButtons(CMXCaptionButtons& buttons, const MXMetrics& m)
{
    buttons.entries.push_back(Entry(m.closeButtonWidth, m.captionButtonHeight, SC_CLOSE, true, false));
    buttons.entries.push_back(Entry(m.systemButtonWidth, m.captionButtonHeight, SC_MAXIMIZE, true, false));
    buttons.entries.push_back(Entry(m.systemButtonWidth, m.captionButtonHeight, SC_RESTORE, true, false));
    buttons.entries.push_back(Entry(m.systemButtonWidth, m.captionButtonHeight, SC_MINIMIZE, true, false));
}

int ClientWidth(CWnd* wnd)
{
    CRect client;
    wnd->GetClientRect(&client);
    return client.Width();
}
} // namespace

void CMXVisualManager::BuildFrameCaptionButtons(CMXCaptionButtons& buttons)
{
    buttons.entries.clear();
    AddSystemButtons(buttons, GetMXVisualManager()->GetMetrics());
}

// A docked window offers the Float command in its pane button, any other the Dock command.
// Positions depend on the flags: the pane button is entry 4 without a toggle and entry 5 with one,
// so look a button up by its command, as GetCaptionButtonRect does.
void CMXVisualManager::BuildCaptionButtons(CMXCaptionButtons& buttons, bool docked, bool groupButton,
                                           bool toggleButton)
{
    const MXMetrics& m = GetMXVisualManager()->GetMetrics();
    buttons.entries.clear();
    AddSystemButtons(buttons, m);
    // The toggle has no gap and so joins the system buttons, while the pane and group buttons each
    // stand a frame width apart.
    if (toggleButton)
        buttons.entries.push_back(
            Entry(m.systemButtonWidth, m.captionButtonHeight, ID_CAPTION_TOGGLE, false, false));
    buttons.entries.push_back(Entry(m.paneButtonWidth, m.captionButtonHeight,
                                    docked ? ID_CAPTION_FLOAT : ID_CAPTION_DOCK, false, true));
    if (groupButton)
        buttons.entries.push_back(
            Entry(m.paneButtonWidth, m.captionButtonHeight, ID_CAPTION_LINK_GROUP, false, true));
    // Nothing shows before the first size sets the visibility.
    for (CMXCaptionButton& entry : buttons.entries)
        entry.visible = 0;
}

// Walks from the right edge to the wanted button, so the place of each button depends on the
// visible ones before it. With width 200, frame width 4, a close button of 40 and a maximize
// button of 25, close spans 156 to 196 and maximize 132 to 157. Painting and hit testing both use
// this result, which keeps them in step.
CRect CMXVisualManager::CaptionButtonRect(const CMXCaptionButtons& buttons, int index, int width) const
{
    // An index out of range or a hidden button gives an empty rectangle. No point lies in it, so
    // CaptionButtonAt needs no visibility test of its own.
    if (index < 0 || index >= static_cast<int>(buttons.entries.size()) || !buttons.entries[index].visible)
        return CRect();
    int right = width - m_metrics.frameWidth;
    for (int i = 0; i <= index; ++i)
    {
        const CMXCaptionButton& entry = buttons.entries[i];
        if (!entry.visible)
            continue;
        if (entry.gapBefore)
            right -= m_metrics.frameWidth;
        const CRect rect(right - entry.width, 0, right, entry.height);
        if (i == index)
            return rect;
        // Neighbours overlap by one pixel column, so their borders fall on each other instead of
        // doubling.
        right = rect.left + 1;
    }
    return CRect();
}

// Must run before the buttons of BuildCaptionButtons can be seen or hit, since they start hidden
// and get their visibility here. The child gets the same inner area that DrawChromeFrame leaves
// out of its painting.
void CMXVisualManager::OnChromeSize(CWnd* wnd, CWnd* child, CMXCaptionButtons& buttons, int cx, int cy)
{
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr)
        return;
    const int f = m_metrics.frameWidth;
    const int h = m_metrics.frameHeight;
    const int c = m_metrics.captionHeight;
    // A window smaller than its frame would give negative sizes: with a frame width of 4, cx = 5
    // yields -3, which is held to 0.
    if (child != nullptr && child->GetSafeHwnd() != nullptr)
        child->SetWindowPos(nullptr, f, h + c, std::max(0, cx - 2 * f), std::max(0, cy - 2 * h - c),
                            SWP_NOACTIVATE | SWP_NOZORDER);
    // A minimized window keeps the region it had, because its size says nothing about the normal
    // shape.
    if (!wnd->IsIconic())
    {
        CRgn region;
        // GDI leaves the right and bottom edges out of a region, so one pixel is added to keep the
        // last column and row inside the window.
        if (region.CreateRoundRectRgn(0, 0, cx + 1, cy + 1, 11, 11))
            wnd->SetWindowRgn(&region, TRUE);
    }
    wnd->Invalidate(FALSE);
    // The style bit is read afresh at each sizing, so maximize and restore swap whenever the
    // window changes between the two states.
    const bool maximized = (wnd->GetStyle() & WS_MAXIMIZE) != 0;
    for (CMXCaptionButton& entry : buttons.entries)
    {
        if (entry.command == static_cast<int>(SC_MAXIMIZE))
            entry.visible = maximized ? 0 : 1;
        else if (entry.command == static_cast<int>(SC_RESTORE))
            entry.visible = maximized ? 1 : 0;
        else
            entry.visible = 1;
    }
}

// Turns the size of the inner area into the window size, the reverse of the subtraction in
// OnChromeSize. With a frame of 4 by 4 and a caption of 20, it adds 8 to the width and 28 to the
// height.
void CMXVisualManager::AddChromeFrameSize(CSize* size) const
{
    size->cx += 2 * m_metrics.frameWidth;
    size->cy += m_metrics.captionHeight + 2 * m_metrics.frameHeight;
}

// Gives the inner area for an outer rectangle. The caption counts at the top only, so these
// offsets must stay equal to those in OnChromeSize and DrawChromeFrame.
void CMXVisualManager::DeflateByChromeFrame(CRect* rect) const
{
    rect->left += m_metrics.frameWidth;
    rect->top += m_metrics.captionHeight + m_metrics.frameHeight;
    rect->right -= m_metrics.frameWidth;
    rect->bottom -= m_metrics.frameHeight;
}

// Paints caption, icon, buttons, title, side strips and outline in that order. It creates the
// paint DC itself, so it belongs in the handling of WM_PAINT and must be the sole painter of that
// message.
void CMXVisualManager::DrawChromeFrame(CWnd* wnd, bool active, const CMXCaptionButtons& buttons, HICON icon,
                                       bool fillInner)
{
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr)
        return;
    CPaintDC paint(wnd);
    const CMXColorScheme& scheme = GetScheme();
    CRect client;
    wnd->GetClientRect(&client);
    const int width = client.Width();
    const int height = client.Height();
    const int f = m_metrics.frameWidth;
    const int h = m_metrics.frameHeight;
    const int c = m_metrics.captionHeight;
    const CRect inner(f, h + c, width - f, height - h);
    // The fill has to come before the exclusion below, which would clip it away. After the
    // exclusion, frame drawing can't touch the area where the child stands.
    if (fillInner)
        paint.FillSolidRect(&inner, scheme.band0);
    paint.ExcludeClipRect(&inner);
    if (width <= 0 || height <= 0)
        return;

    // Straight into the window's own back buffer, which shows nothing until the paint ends: a
    // whole-window bitmap here would be allocated and filled on every paint for the edges alone.
    const int saved = paint.SaveDC();

    const CRect caption(0, 0, width, h + c);
    if (!active)
        paint.FillSolidRect(&caption, scheme.inactiveCaption);
    else if (scheme.captionTop == scheme.captionBottom)
        paint.FillSolidRect(&caption, scheme.captionTop);
    else
        FillGradientRect(&paint, caption, scheme.captionTop, scheme.captionBottom, false);
    paint.SetBkMode(TRANSPARENT);

    int titleLeft = f;
    if (icon != nullptr)
    {
        DrawIcon(&paint, f, h, icon);
        // The title starts one frame width after the icon: with a frame width of 4 and a 16 pixel
        // icon, at 24.
        titleLeft = f + GetSystemMetrics(SM_CXSMICON) + f;
    }

    CFont* buttonFont = &GetPrivateFonts().font9;
    // The title ends a frame width left of the leftmost button; with no
    // button shown (before the first size) there is no title area at all.
    int leftmost = 0;
    bool anyButton = false;
    for (int i = 0; i < static_cast<int>(buttons.entries.size()); ++i)
    {
        const CMXCaptionButton& entry = buttons.entries[i];
        if (!entry.visible)
            continue;
        const CRect rect = CaptionButtonRect(buttons, i, width);
        leftmost = anyButton ? std::min<int>(leftmost, rect.left) : rect.left;
        anyButton = true;
        // Picture 2 is the inactive look and ignores the mouse. In an active window the number is
        // 0 at rest, 1 hovered, 3 pressed and 4 pressed with the mouse over it, so the order of
        // the pictures in the renderers must match.
        int picture = 2;
        if (active)
            picture = (buttons.pressed == i ? 3 : 0) + (buttons.hovered == i ? 1 : 0);
        const char* text = nullptr;
        COLORREF textColor = RGB(0, 0, 0);
        // The text area stays inside the button's border. The Float, Dock and Group cases narrow
        // it further on one side, so the word is centred in what remains beside the picture.
        CRect textRect(rect.left, rect.top + 1, rect.right - 1, rect.bottom - 1);
        switch (entry.command)
        {
        case static_cast<int>(SC_CLOSE):
            m_renderers[kRendererClose].Draw(&paint, rect, picture);
            break;
        case static_cast<int>(SC_MAXIMIZE):
            m_renderers[kRendererMaximize].Draw(&paint, rect, picture);
            break;
        case static_cast<int>(SC_RESTORE):
            m_renderers[kRendererRestore].Draw(&paint, rect, picture);
            break;
        case static_cast<int>(SC_MINIMIZE):
            m_renderers[kRendererMinimize].Draw(&paint, rect, picture);
            break;
        case ID_CAPTION_TOGGLE:
            m_renderers[buttons.toggle != 0 ? kRendererToggleOn : kRendererToggleOff].Draw(&paint, rect,
                                                                                           picture);
            break;
        case ID_CAPTION_FLOAT:
        case ID_CAPTION_DOCK:
            // Command and picture go together: the button shows what a click will do, not the
            // present state.
            m_renderers[entry.command == ID_CAPTION_FLOAT ? kRendererFloat : kRendererDock].Draw(&paint, rect,
                                                                                                 picture);
            text = entry.command == ID_CAPTION_FLOAT ? "Float" : "Dock";
            textColor = active ? scheme.captionText : scheme.inactiveCaptionText;
            textRect.left += m_metrics.paneButtonInset;
            break;
        case ID_CAPTION_LINK_GROUP:
            // The picture number is the group here, not the mouse state, so hovering or pressing
            // doesn't change the look of this button.
            m_renderers[kRendererGroup].Draw(&paint, rect, buttons.group);
            text = "Group";
            // The word stands on the caption beside the group's colour chip, not on the chip:
            // it takes the caption's text colour, as "Float" and the title do.
            textColor = active ? scheme.captionText : scheme.inactiveCaptionText;
            textRect.right -= m_metrics.paneButtonInset;
            break;
        default:
            break;
        }
        if (text != nullptr)
        {
            // Without a usable font handle the text is drawn in whatever font the DC holds. The
            // RestoreDC at the end undoes the selection.
            if (buttonFont->GetSafeHandle() != nullptr)
                paint.SelectObject(buttonFont);
            paint.SetTextColor(textColor);
            paint.DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }

    std::string title;
    wnd->GetWindowText(title);
    // With no button shown, leftmost is 0 and the right edge becomes negative, so the test below
    // drops the title. The same happens when the buttons leave no room in a narrow window.
    CRect titleRect(titleLeft, 0, leftmost - f, h + c);
    if (!title.empty() && titleRect.right > titleRect.left)
    {
        CFont* font = &GetPrivateFonts().font10;
        if (font->GetSafeHandle() != nullptr)
            paint.SelectObject(font);
        paint.SetTextColor(active ? scheme.captionText : scheme.inactiveCaptionText);
        paint.DrawText(title, &titleRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    // The caption fill already covers the top, so the strips are the bottom and the two sides
    // between caption and bottom. The height is held to 0 for windows too short to have sides.
    paint.FillSolidRect(0, height - h, width, h, scheme.chromeFrame);
    paint.FillSolidRect(0, h + c, f, std::max(0, height - 2 * h - c), scheme.chromeFrame);
    paint.FillSolidRect(width - f, h + c, f, std::max(0, height - 2 * h - c), scheme.chromeFrame);

    CRgn region;
    // RGN_ERROR also stands for a window that has no region, which then gets no outline.
    if (wnd->GetWindowRgn(&region) != RGN_ERROR)
    {
        CBrush outline(scheme.chromeBorder);
        paint.FrameRgn(&region, &outline, 1, 1);
    }
    // Puts back fonts, colours and background mode before the paint DC is released at the end of
    // the scope.
    paint.RestoreDC(saved);
}

// Takes client coordinates and returns an index into the entries, or -1. In the column shared by
// two neighbours the lower index wins, which is the button further right. A null or destroyed
// window also gives -1, which ChromeLButtonDown and ChromeLButtonUp rely on.
int CMXVisualManager::CaptionButtonAt(CWnd* wnd, const CMXCaptionButtons& buttons, int x, int y) const
{
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr)
        return -1;
    const int width = ClientWidth(wnd);
    for (int i = 0; i < static_cast<int>(buttons.entries.size()); ++i)
    {
        if (CaptionButtonRect(buttons, i, width).PtInRect(CPoint(x, y)))
            return i;
    }
    return -1;
}

// The rectangle is written only on success, so the caller's value survives a hidden or absent
// button.
bool CMXVisualManager::GetCaptionButtonRect(CWnd* wnd, const CMXCaptionButtons& buttons, CRect* rect,
                                            int command) const
{
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr || rect == nullptr)
        return false;
    for (int i = 0; i < static_cast<int>(buttons.entries.size()); ++i)
    {
        if (buttons.entries[i].command == command && buttons.entries[i].visible)
        {
            *rect = CaptionButtonRect(buttons, i, ClientWidth(wnd));
            return true;
        }
    }
    return false;
}

// The order of the tests matters: buttons first, then edges, then icon, then caption. Each later
// test relies on the earlier ones having taken their points.
LRESULT CMXVisualManager::ChromeHitTest(CWnd* wnd, const CMXCaptionButtons& buttons, CPoint screenPoint) const
{
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr)
        return HTNOWHERE;
    if (wnd->IsIconic())
    {
        CRect rect;
        wnd->GetWindowRect(&rect);
        const int edgeX = GetSystemMetrics(SM_CXEDGE);
        // The minimized window is measured in screen coordinates with system metrics, not with the
        // theme's own. Points on its border count as caption.
        rect.DeflateRect(edgeX + GetSystemMetrics(SM_CXDLGFRAME),
                         GetSystemMetrics(SM_CYEDGE) + GetSystemMetrics(SM_CYDLGFRAME));
        if (!rect.PtInRect(screenPoint))
            return HTCAPTION;
        const int x = screenPoint.x;
        const int buttonWidth = GetSystemMetrics(SM_CXSMSIZE);
        // Buttons are taken from the right. With edgeX 2, a button width of 20 and rect.right 150,
        // close starts at 132, maximize at 112 and minimize at 94.
        if (x >= rect.right + edgeX - buttonWidth)
            return HTCLOSE;
        const int r = rect.right + edgeX - 2 * buttonWidth;
        if (x >= r)
            return HTMAXBUTTON;
        if (x >= r + edgeX - buttonWidth)
            return HTMINBUTTON;
        if (x < rect.left + GetSystemMetrics(SM_CXSMICON))
            return HTSYSMENU;
        return HTCAPTION;
    }
    CPoint point = screenPoint;
    wnd->ScreenToClient(&point);
    const int x = point.x;
    const int y = point.y;
    // Buttons count as client area so that their clicks and moves arrive as client mouse messages
    // for the Chrome mouse methods. They reach up to y = 0, so testing the top edge first would
    // turn their upper rows into a sizing border.
    if (CaptionButtonAt(wnd, buttons, x, y) >= 0)
        return HTCLIENT;
    CRect client;
    wnd->GetClientRect(&client);
    const int w = client.Width();
    const int ht = client.Height();
    const int f = m_metrics.frameWidth;
    const int h = m_metrics.frameHeight;
    const bool maximized = (wnd->GetStyle() & WS_MAXIMIZE) != 0;
    // A maximized window reports HTBORDER on its edges, which offers no sizing. Otherwise the
    // corners are just f wide and h high.
    if (y < h)
        return maximized ? HTBORDER : x < f ? HTTOPLEFT : x < w - f ? HTTOP : HTTOPRIGHT;
    if (y >= ht - h)
        return maximized ? HTBORDER : x < f ? HTBOTTOMLEFT : x < w - f ? HTBOTTOM : HTBOTTOMRIGHT;
    if (x < f)
        return maximized ? HTBORDER : HTLEFT;
    if (x >= w - f)
        return maximized ? HTBORDER : HTRIGHT;
    // The edges are already ruled out, so this is the icon square that starts at (f, h). It
    // answers as system menu whether or not an icon was painted.
    if (x < f + GetSystemMetrics(SM_CXSMICON) && y < h + GetSystemMetrics(SM_CYSMICON))
        return HTSYSMENU;
    if (y < h + m_metrics.captionHeight)
        return HTCAPTION;
    return HTCLIENT;
}

// Hit codes without a sizing direction, HTBORDER of a maximized window among them, get the arrow.
// TRUE reports the message as handled, so default processing doesn't replace the cursor.
BOOL CMXVisualManager::ChromeSetCursor(CWnd*, UINT hitTest)
{
    UINT cursor = IDC_ARROW;
    switch (hitTest)
    {
    case HTLEFT:
    case HTRIGHT:
        cursor = IDC_SIZEWE;
        break;
    case HTTOP:
    case HTBOTTOM:
        cursor = IDC_SIZENS;
        break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        cursor = IDC_SIZENWSE;
        break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        cursor = IDC_SIZENESW;
        break;
    default:
        break;
    }
    SetCursor(LoadCursor(nullptr, cursor));
    return TRUE;
}

bool CMXVisualManager::ChromeMouseMove(CWnd* wnd, CMXCaptionButtons& buttons, int x, int y)
{
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr)
        return false;
    // A leave request is used up once WM_MOUSELEAVE is sent. The flag avoids asking again on each
    // move, and ChromeMouseLeave clears it so that the next entry asks anew.
    if (!buttons.tracking)
    {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = wnd->GetSafeHwnd();
        TrackMouseEvent(&track);
        buttons.tracking = true;
    }
    const int hovered = CaptionButtonAt(wnd, buttons, x, y);
    // Repaints only when the mouse passes to another button or off the buttons, not on each move.
    if (hovered == buttons.hovered)
        return false;
    buttons.hovered = hovered;
    wnd->Invalidate(FALSE);
    return true;
}

// Only remembers the button; the command waits for ChromeLButtonUp, so the user can still slide
// off to cancel.
bool CMXVisualManager::ChromeLButtonDown(CWnd* wnd, CMXCaptionButtons& buttons, int x, int y)
{
    const int hit = CaptionButtonAt(wnd, buttons, x, y);
    if (hit < 0)
        return false;
    buttons.pressed = hit;
    wnd->Invalidate(FALSE);
    return true;
}

bool CMXVisualManager::ChromeLButtonUp(CWnd* wnd, CMXCaptionButtons& buttons, int x, int y)
{
    const int hit = CaptionButtonAt(wnd, buttons, x, y);
    // The hit >= 0 test is needed because -1 also means that nothing is pressed: a release beside
    // the buttons would otherwise match and index the entries with -1.
    if (hit >= 0 && hit == buttons.pressed)
    {
        const CMXCaptionButton& entry = buttons.entries[hit];
        // Posting lets this method finish with the window and the entries before the command,
        // which may close the window, is carried out.
        if (entry.command != 0)
            wnd->PostMessage(entry.postsSystemCommand ? WM_SYSCOMMAND : WM_COMMAND,
                             static_cast<WPARAM>(entry.command), 0);
        buttons.pressed = -1;
        wnd->Invalidate(FALSE);
        return true;
    }
    // Released away from the pressed button: the press is dropped without a command, and false
    // tells the caller that no button was clicked.
    if (buttons.pressed != -1)
    {
        buttons.pressed = -1;
        if (wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
            wnd->Invalidate(FALSE);
    }
    return false;
}

void CMXVisualManager::ChromeMouseLeave(CWnd* wnd, CMXCaptionButtons& buttons)
{
    // Cleared before the early return, since tracking also ends when the mouse leaves without
    // having been over a button.
    buttons.tracking = false;
    if (buttons.hovered == -1)
        return;
    buttons.hovered = -1;
    if (wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
        wnd->Invalidate(FALSE);
}
