/*
 * Paints the library's buttons and passes a press on to the windows above them. Check boxes and
 * radio buttons share one routine that composes box, caption and focus in a memory bitmap. The
 * other buttons ask their parent for colours during the paint, then draw through the base class or
 * place a character of the tools glyph font themselves. Push and menu buttons lend the parent's
 * text colour to m_clrRegular for the length of one paint and take it back afterwards. For a left
 * press the base class runs first, and the parents are told only if the button still exists.
 */
#include "ui/controls/Button.h"

#include "core/util/PrivateFonts.h"
#include "platform/window/WndDc.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <functional>
#include <string>

namespace
{
// The parent's WM_CTLCOLORBTN answer for `dc`; its colours stay in the DC.
CBrush* AskParentForButtonColors(CWnd* button, CDC* dc)
{
    CWnd* parent = button->GetParent();
    // With no parent to ask, the DC keeps its current colours, and a caller that reads
    // GetTextColor next gets those.
    if (parent == nullptr)
        return nullptr;
    return reinterpret_cast<CBrush*>(parent->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                                                         reinterpret_cast<LPARAM>(button->GetSafeHwnd())));
}

std::string TextOf(const CWnd& wnd)
{
    std::string text;
    wnd.GetWindowText(text);
    return text;
}

// The glyph size G and the arrow size A of the tools glyph font.
int GlyphSize()
{
    return GetPrivateFonts().toolGlyphSize.cx;
}

int ArrowSize()
{
    return GetPrivateFonts().toolArrowSize.cx;
}

CFont* ToolGlyphFont()
{
    CFont* font = &GetPrivateFonts().toolGlyphs;
    // Null while the font object holds no GDI handle, so an uncreated font is not handed on for
    // selection.
    return font->GetSafeHandle() != nullptr ? font : nullptr;
}

void DrawGlyph(CDC* dc, const CRect& rect, char glyph, COLORREF color)
{
    // Font, text colour and background mode all change below; the restore keeps them from leaking
    // into the caller's later drawing on the same DC.
    const int saved = dc->SaveDC();
    SelectFontIfAny(dc, ToolGlyphFont());
    dc->SetTextColor(color);
    dc->SetBkMode(TRANSPARENT);
    CRect r = rect;
    // DT_NOPREFIX matters because the glyph is an ordinary character: an ampersand would otherwise
    // be taken as a mnemonic prefix and not drawn.
    dc->DrawText(GlyphText(glyph), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc->RestoreDC(saved);
}

// Box, text and focus of a check box or radio button on an off-screen copy of
// the item; `fillBackground` paints the item's background first.
void DrawBoxItem(CMFCButton& button, LPDRAWITEMSTRUCT draw, bool radio, bool hovered,
                 const std::function<void(CDC*, const CRect&)>& fillBackground)
{
    if (draw == nullptr || draw->hDC == nullptr)
        return;
    CDC* target = draw->hDC;
    const CRect item = draw->rcItem;
    if (item.IsRectEmpty())
        return;
    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(target) ||
        !bitmap.CreateCompatibleBitmap(target, item.Width(), item.Height()))
        return;
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    const CRect local(0, 0, item.Width(), item.Height());
    // A new memory DC starts with black text on white, so the colours already set in the target DC
    // have to be carried over before anything is painted.
    memory.SetTextColor(target->GetTextColor());
    memory.SetBkColor(target->GetBkColor());

    // Only a check box with WS_EX_TRANSPARENT uses the callback. A radio button gets the solid
    // background colour whatever its extended style.
    if (!radio && (button.GetExStyle() & WS_EX_TRANSPARENT))
        fillBackground(&memory, local);
    else
        memory.FillSolidRect(&local, target->GetBkColor());

    CMXVisualManager* manager = GetMXVisualManager();
    const int side = manager->GetMetrics().checkSize;
    // Centres the box by integer division, with an odd spare pixel going below. In an item 20
    // high, a box of 13 starts at (20 - 13) / 2 = 3 and ends at 16.
    const CRect box(local.left, local.top + (local.Height() - side) / 2, local.left + side,
                    local.top + (local.Height() - side) / 2 + side);
    const bool disabled = (draw->itemState & ODS_DISABLED) != 0;
    const bool checked = button.GetCheck() == BST_CHECKED;
    // Disabled wins over hovered: checked and disabled gives 3 + 2 = 5 even under the mouse,
    // unchecked and hovered gives 1. An indeterminate button counts as unchecked because only
    // BST_CHECKED is compared.
    const int picture = (checked ? 3 : 0) + (disabled ? 2 : hovered ? 1 : 0);
    manager->GetRenderer(radio ? kRendererRadio : kRendererCheck).Draw(&memory, box, picture);

    const std::string text = TextOf(button);
    if (!text.empty())
    {
        CFont* font = button.GetFont();
        // Font order: the button's own, then its parent's, then the shared UI font.
        if (font == nullptr && button.GetParent() != nullptr)
            font = button.GetParent()->GetFont();
        if (font == nullptr)
            font = SharedUiFont();
        SelectFontIfAny(&memory, font);
        memory.SetTextColor(disabled ? GetColorScheme().disabledText : target->GetTextColor());
        memory.SetBkMode(TRANSPARENT);
        const bool multiline = (button.GetStyle() & BS_MULTILINE) != 0;
        // DT_CALCRECT measures without drawing. Wrapped text grows the rectangle downwards within
        // the given width, while a single line sets its right edge to the text's end.
        const UINT measure =
            multiline ? (DT_CALCRECT | DT_WORDBREAK | DT_VCENTER) : (DT_CALCRECT | DT_SINGLELINE);
        const int textLeft = box.right + 4;
        CRect block(textLeft, 0, local.right, local.Height());
        memory.DrawText(text, &block, measure);
        const int height = block.Height();
        // Centred by hand because DT_VCENTER works only together with DT_SINGLELINE. Text 14 high
        // in an item of 20 spans 3 to 17; text 26 high starts at -3 and loses 3 pixels at each
        // end.
        block.top = (local.Height() - height) / 2;
        block.bottom = block.top + height;
        CRect textRect(textLeft, block.top, local.right, block.bottom);
        memory.DrawText(text, &textRect, multiline ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
        if ((draw->itemState & ODS_FOCUS) && button.m_bDrawFocus)
        {
            // Uses the measured block and not textRect, so the frame hugs the caption instead of
            // running to the item's right edge. Its left side lies 2 pixels from the box.
            CRect focus(block.left - 2, block.top, block.right + 2, block.bottom);
            memory.DrawFocusRect(&focus);
        }
    }
    target->BitBlt(item.left, item.top, item.Width(), item.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap is declared after the DC and so destroyed before it. GDI does not delete a bitmap
    // that is still selected, hence the old one goes back first.
    memory.SelectObject(oldBitmap);
}
} // namespace

// Sends the message to the button itself; default handling of WM_MOUSEACTIVATE passes it to the
// parent. A null pointer, a button without a window and a non-child window are ignored.
void NotifyButtonMouseActivate(CWnd* button)
{
    // A child window is never the active window itself.
    if (button != nullptr && button->GetSafeHwnd() != nullptr && (button->GetStyle() & WS_CHILD))
        button->SendMessage(WM_MOUSEACTIVATE, 1, 1);
}

// ---------------------------------------------------------------------------

CMXButton::CMXButton(bool autoDelete) : m_autoDelete(autoDelete)
{
    // Turns off the base class's focus rectangle. DrawBoxItem tests the same flag, and the check
    // box and radio constructors here leave it alone.
    m_bDrawFocus = FALSE;
}

LRESULT CMXButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_LBUTTONDOWN)
        return CMFCButton::WindowProc(message, wParam, lParam);
    // Taken before the base call, since handling the press may destroy the window and, with the
    // self-deleting flag, this object. The lookup below uses the saved handle and compares
    // pointers without reading a member.
    const HWND handle = GetSafeHwnd();
    const LRESULT result = CMFCButton::WindowProc(message, wParam, lParam);
    if (CWnd::FromHandlePermanent(handle) == this)
        NotifyButtonMouseActivate(this);
    return result;
}

void CMXButton::PostNcDestroy()
{
    // Last step of the window's life: no member may be touched after the delete. With the flag
    // set, the object must have been allocated with new.
    if (m_autoDelete)
        delete this;
}

void CMXButton::OnDraw(CDC* dc, const CRect& rect, UINT state)
{
    // A colour set by the owner needs no parent answer and stays in place after the paint.
    if (m_clrRegular != kNoColor)
    {
        CMFCButton::OnDraw(dc, rect, state);
        return;
    }
    AskParentForButtonColors(this, dc);
    m_clrRegular = dc->GetTextColor();
    CMFCButton::OnDraw(dc, rect, state);
    // The reset is essential: with the borrowed colour left in, the next paint would take the
    // early branch above and stop following the parent and the scheme.
    m_clrRegular = kNoColor;
}

CFont* CMXButton::SelectFont(CDC* dc)
{
    return SelectFontIfAny(dc, WindowFontOrUi(this));
}

// ---------------------------------------------------------------------------

CMXCheckBox::CMXCheckBox(bool autoDelete) : m_autoDelete(autoDelete) {}

void CMXCheckBox::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    // The background is passed as a callback because the memory DC it paints on is created inside
    // DrawBoxItem.
    DrawBoxItem(*this, drawItem, false, m_highlighted,
                [this](CDC* dc, const CRect& rect) { OnFillBackground(dc, rect); });
}

void CMXCheckBox::PostNcDestroy()
{
    if (m_autoDelete)
        delete this;
}

CMXRadioButton::CMXRadioButton(bool autoDelete) : m_autoDelete(autoDelete) {}

void CMXRadioButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    DrawBoxItem(*this, drawItem, true, m_highlighted,
                [this](CDC* dc, const CRect& rect) { OnFillBackground(dc, rect); });
}

LRESULT CMXRadioButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The dialog manager reads this answer to recognise a radio button when the arrow keys move
    // through a group.
    if (message == WM_GETDLGCODE)
        return DLGC_RADIOBUTTON;
    return CMFCButton::WindowProc(message, wParam, lParam);
}

void CMXRadioButton::PostNcDestroy()
{
    if (m_autoDelete)
        delete this;
}

// ---------------------------------------------------------------------------

CMXGlyphButton::CMXGlyphButton(char glyph) : CMXButton(false), m_glyph(glyph) {}

void CMXGlyphButton::OnDraw(CDC* dc, const CRect& rect, UINT state)
{
    AskParentForButtonColors(this, dc);
    dc->SetBkMode(TRANSPARENT);
    const bool dimmed = (state & ODS_DISABLED) != 0;
    const COLORREF disabledText = GetColorScheme().disabledText;
    const int glyphSize = GlyphSize();
    const std::string text = TextOf(*this);
    if (!text.empty())
    {
        CRect textRect = rect;
        // Leaves a gap of 6 pixels before the glyph: with a right edge of 100 and a glyph size of
        // 16, the caption ends at 78 and the glyph square starts at 84.
        if (m_glyph != 0)
            textRect.right = (rect.right - glyphSize) - 6;
        UINT format = DT_END_ELLIPSIS;
        switch (m_nAlignStyle)
        {
        case ALIGN_LEFT:
            format |= DT_LEFT;
            break;
        case ALIGN_RIGHT:
            format |= DT_RIGHT;
            break;
        default:
            format |= DT_CENTER;
            break;
        }
        // A caption with a line break is drawn from the top, as vertical centring needs a single
        // line.
        if (text.find('\n') == std::string::npos)
            format |= DT_SINGLELINE | DT_VCENTER;
        const int saved = dc->SaveDC();
        SelectFont(dc);
        if (dimmed)
            dc->SetTextColor(disabledText);
        dc->DrawText(text, &textRect, format);
        dc->RestoreDC(saved);
    }
    if (m_glyph == 0)
        return;
    // The DC was restored after the caption, so its text colour is again the parent's answer, not
    // the disabled colour. Disabled then overrides hover, and hover without a colour of its own
    // lightens the normal one.
    COLORREF color = m_clrRegular != kNoColor ? m_clrRegular : dc->GetTextColor();
    if (dimmed)
        color = disabledText;
    else if (m_highlighted)
        color = m_clrHover != kNoColor ? m_clrHover : LightenColor(color);
    DrawGlyph(dc, CRect(rect.right - glyphSize, rect.top, rect.right, rect.bottom), m_glyph, color);
}

void CMXGlyphButton::GetButtonSize(CSize& size, bool sizeOnly, bool centre)
{
    const int glyphSize = GlyphSize();
    size = CSize(glyphSize, glyphSize);
    if (!TextOf(*this).empty())
    {
        // TRUE asks for the measurement without resizing. A glyph size of 16 and content of 50 x
        // 20 give 66 x 20.
        const CSize content = SizeToContent(TRUE);
        size.cx += content.cx;
        size.cy = std::max(size.cy, content.cy);
    }
    // `size` is already filled in here, so the caller gets the result even when there is no window
    // to resize.
    if (sizeOnly || GetSafeHwnd() == nullptr)
        return;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;
    int x = 0;
    int y = 0;
    if (centre)
    {
        CRect window;
        GetWindowRect(&window);
        // GetWindowRect answers in screen coordinates, but a child is positioned in its parent's
        // client area. A button from 10 to 30 that becomes 26 wide moves to 20 - 13 = 7.
        if (CWnd* parent = GetParent())
            parent->ScreenToClient(&window);
        const CPoint middle = window.CenterPoint();
        x = middle.x - size.cx / 2;
        y = middle.y - size.cy / 2;
    }
    else
        flags |= SWP_NOMOVE;
    SetWindowPos(nullptr, x, y, size.cx, size.cy, flags);
}

// ---------------------------------------------------------------------------

CMXMenuButton::CMXMenuButton(bool autoDelete) : m_autoDelete(autoDelete)
{
    m_bDrawFocus = FALSE;
}

LRESULT CMXMenuButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_LBUTTONDOWN)
        return CMFCMenuButton::WindowProc(message, wParam, lParam);
    const HWND handle = GetSafeHwnd();
    const LRESULT result = CMFCMenuButton::WindowProc(message, wParam, lParam);
    // The same check as in CMXButton: the object may be gone once the base class has handled the
    // press.
    if (CWnd::FromHandlePermanent(handle) == this)
        NotifyButtonMouseActivate(this);
    return result;
}

void CMXMenuButton::PostNcDestroy()
{
    if (m_autoDelete)
        delete this;
}

CRect CMXMenuButton::GetArrowRect(const CRect& client) const
{
    // Both the painting and HitArrow take the zone from here, so the drawn arrow and the clickable
    // area stay the same. With an arrow size of 10 and a right edge of 100 it starts at 84.
    return CRect(client.right - ArrowSize() - 6, client.top, client.right, client.bottom);
}

bool CMXMenuButton::HitArrow(CPoint screenPoint) const
{
    if (GetSafeHwnd() == nullptr)
        return false;
    CPoint point = screenPoint;
    ScreenToClient(&point);
    CRect client;
    GetClientRect(&client);
    return GetArrowRect(client).PtInRect(point) != FALSE;
}

CFont* CMXMenuButton::SelectFont(CDC* dc)
{
    return SelectFontIfAny(dc, WindowFontOrUi(this));
}

void CMXMenuButton::OnDraw(CDC* dc, const CRect& rect, UINT state)
{
    const CRect zone = GetArrowRect(rect);
    CRect face = rect;
    // The base class gets the face without the arrow zone, so the caption is laid out clear of the
    // arrow.
    face.right = zone.left;
    const bool ownColor = m_clrRegular != kNoColor;
    if (!ownColor)
    {
        AskParentForButtonColors(this, dc);
        m_clrRegular = dc->GetTextColor();
    }
    CMFCMenuButton::OnDraw(dc, face, state);
    // Copied before the reset below, because the arrow and the dividing line still need the colour
    // after m_clrRegular is back to kNoColor.
    const COLORREF color = m_clrRegular;
    if (!ownColor)
        m_clrRegular = kNoColor;
    DrawGlyph(dc, zone, 'f', color);
    if (m_bDefaultClick)
        dc->FillSolidRect(zone.left, zone.top, 1, zone.Height(), color);
}
