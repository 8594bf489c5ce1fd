/*
 * Implements a colour button and the pop-up window it owns, plus a process-wide table of colour
 * names. A press on the button opens a fresh pop-up beneath it, which lays itself out and paints
 * from the button's palette, column count and label. A pick goes back through OnColorPicked, which
 * closes the pop-up, stores the colour and notifies the parent. A mouse-press watch, running while
 * the pop-up is open, closes it on a press in another window. Closing destroys the window but
 * keeps the object until the next opening or the button's end, because closing can start inside
 * the pop-up's own message handler.
 */
#include "ui/controls/ColorButton.h"

#include "platform/dialogs/CommonDialogs.h"
#include "platform/paint/Gdi.h"
#include "platform/window/MousePressWatch.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <map>
#include <utility>

namespace
{
// The map is built on the first call, so names can be registered at any point of start-up without
// depending on the order of static initialisation.
std::map<COLORREF, std::string>& ColorNames()
{
    static std::map<COLORREF, std::string> names;
    return names;
}

constexpr int kMargin = 4;
constexpr int kCell = 18;
constexpr int kOtherHeight = 22;
} // namespace

void CMFCColorBar::SetColorName(COLORREF color, const std::string& name)
{
    ColorNames().emplace(color, name);
}

bool CMFCColorBar::GetColorName(COLORREF color, std::string* name)
{
    const auto found = ColorNames().find(color);
    if (found == ColorNames().end())
        return false;
    if (name != nullptr)
        *name = found->second;
    return true;
}

CMFCColorPopup::~CMFCColorPopup()
{
    StopWatching();
}

BOOL CMFCColorPopup::Open(CPoint screen)
{
    if (!CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(screen, Size()), m_button, 0))
        return FALSE;
    // The watch starts only once the window exists, so a failed creation leaves nothing
    // registered.
    const HWND self = GetSafeHwnd();
    m_watch = AddMousePressWatch(
        [this, self](HWND target, UINT, CPoint)
        {
            // Presses on the pop-up itself are left to its WindowProc; closing on them would
            // destroy the window before the release could pick a cell.
            if (!::IsWindow(self) || target == self)
                return false;
            // The press only closes the pop-up, on the button as anywhere else.
            m_button->ClosePopup();
            return true;
        });
    SetFocus();
    return TRUE;
}

void CMFCColorPopup::StopWatching()
{
    // The id is zeroed before the removal, so the calls from ClosePopup, WM_DESTROY and the
    // destructor add up to one removal.
    if (m_watch != 0)
        RemoveMousePressWatch(std::exchange(m_watch, 0));
}

int CMFCColorPopup::Count() const
{
    return static_cast<int>(m_button->GetPalette().size());
}

int CMFCColorPopup::Columns() const
{
    return m_button->GetColumnsNumber();
}

int CMFCColorPopup::Rows() const
{
    // Rounds up, so a part-filled last row counts: 17 colours in 8 columns give (17 + 7) / 8 = 3
    // rows. SetColumnsNumber keeps the divisor at 1 or more.
    return (Count() + Columns() - 1) / Columns();
}

// With 16 colours in 8 columns and an "Other" button, the width is 8 + 144 = 152 and the height 8
// + 36 + 26 = 70. OtherRect then runs from y = 44 to 66, which leaves the same margin of 4 below
// it.
CSize CMFCColorPopup::Size() const
{
    const int height =
        2 * kMargin + Rows() * kCell + (m_button->HasOtherButton() ? kOtherHeight + kMargin : 0);
    return CSize(2 * kMargin + Columns() * kCell, height);
}

CRect CMFCColorPopup::CellRect(int index) const
{
    const int x = kMargin + (index % Columns()) * kCell;
    const int y = kMargin + (index / Columns()) * kCell;
    return CRect(x, y, x + kCell, y + kCell);
}

CRect CMFCColorPopup::OtherRect() const
{
    if (!m_button->HasOtherButton())
        return CRect();
    const int top = kMargin + Rows() * kCell + kMargin;
    return CRect(kMargin, top, kMargin + Columns() * kCell, top + kOtherHeight);
}

int CMFCColorPopup::CellAt(CPoint point) const
{
    for (int i = 0; i < Count(); ++i)
    {
        if (CellRect(i).PtInRect(point))
            return i;
    }
    return -1;
}

LRESULT CMFCColorPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message)
    {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_MOUSEMOVE:
        // Repaints only when the pointer enters another cell or leaves the cells, not on each
        // move.
        if (const int hot = CellAt(point); hot != m_hot)
        {
            m_hot = hot;
            Invalidate(FALSE);
        }
        return 0;
    case WM_LBUTTONDOWN:
        return 0;
    case WM_LBUTTONUP:
        // A pick happens on release. Both calls destroy this window, so nothing after them may use
        // it; the colour is passed by value.
        if (const int cell = CellAt(point); cell >= 0)
            m_button->OnColorPicked(m_button->GetPalette()[static_cast<size_t>(cell)]);
        else if (OtherRect().PtInRect(point))
            m_button->ChooseOtherColor();
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            m_button->ClosePopup();
        return 0;
    case WM_DESTROY:
        StopWatching();
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CMFCColorPopup::Paint()
{
    CPaintDC dc(this);
    const CMXColorScheme& scheme = GetColorScheme();
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, scheme.band0);
    for (int i = 0; i < Count(); ++i)
    {
        const CRect cell = CellRect(i);
        const COLORREF color = m_button->GetPalette()[static_cast<size_t>(i)];
        COLORREF frame = scheme.band0;
        // The cell under the pointer wins over the mark of the current colour. The mark compares
        // with the chosen colour, so an automatic colour is not marked.
        if (i == m_hot)
            frame = scheme.selectionBackground;
        else if (color == m_button->GetColor())
            frame = scheme.text;
        dc.FillSolidRect(&cell, frame);
        CRect inner = cell;
        // An 18-pixel cell ends up as a 2-pixel frame, a 1-pixel line and a 12-pixel square of
        // colour.
        inner.DeflateRect(2, 2);
        dc.FillSolidRect(&inner, scheme.line);
        inner.DeflateRect(1, 1);
        dc.FillSolidRect(&inner, color);
    }
    if (m_button->HasOtherButton())
        GetMXVisualManager()->DrawButtonFace(&dc, OtherRect(), 0, m_button->GetOtherButtonText().c_str());
    dc.FillSolidRect(0, 0, client.Width(), 1, scheme.line);
    dc.FillSolidRect(0, client.bottom - 1, client.Width(), 1, scheme.line);
    dc.FillSolidRect(0, 0, 1, client.Height(), scheme.line);
    dc.FillSolidRect(client.right - 1, 0, 1, client.Height(), scheme.line);
}

// ---------------------------------------------------------------------------

CMFCColorButton::CMFCColorButton() = default;

CMFCColorButton::~CMFCColorButton()
{
    ClosePopup();
}

void CMFCColorButton::SetColor(COLORREF color)
{
    m_color = color;
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

void CMFCColorButton::SetAutomaticColor(COLORREF color)
{
    m_automatic = color;
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

void CMFCColorButton::SetPalette(std::vector<COLORREF> colors)
{
    m_palette = std::move(colors);
}

void CMFCColorButton::EnableOtherButton(const char* label)
{
    m_otherEnabled = label != nullptr;
    m_otherText = label != nullptr ? label : "";
}

void CMFCColorButton::RebuildPalette()
{
    m_palette = {RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
                 RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
                 RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
                 RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
}

bool CMFCColorButton::IsPopupOpen() const
{
    return m_popup != nullptr && m_popup->GetSafeHwnd() != nullptr;
}

CMFCColorPopup* CMFCColorButton::GetPopup() const
{
    return IsPopupOpen() ? m_popup.get() : nullptr;
}

void CMFCColorButton::OpenPopup()
{
    ClosePopup();
    if (m_palette.empty())
        RebuildPalette();
    CRect window;
    GetWindowRect(&window);
    // The pop-up stays local until its window is open; a failed one is simply freed and m_popup
    // keeps the old, closed object.
    auto popup = std::make_unique<CMFCColorPopup>(this);
    if (popup->Open(CPoint(window.left, window.bottom)))
        m_popup = std::move(popup);
}

void CMFCColorButton::ClosePopup()
{
    if (m_popup == nullptr)
        return;
    // The object is not freed here: Escape and a pick arrive from its own WindowProc, which still
    // has to return.
    m_popup->StopWatching();
    if (m_popup->GetSafeHwnd() != nullptr)
        m_popup->DestroyWindow();
}

void CMFCColorButton::OnColorPicked(COLORREF color)
{
    // The colour is stored before the parent is told, so a handler that calls GetColor reads the
    // new one.
    ClosePopup();
    SetColor(color);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CMFCColorButton::ChooseOtherColor()
{
    ClosePopup();
    CColorDialog dialog(GetShownColor() == kNoColor ? RGB(0, 0, 0) : GetShownColor(), 0, this);
    if (dialog.DoModal() == IDOK)
        OnColorPicked(dialog.GetColor());
}

void CMFCColorButton::OnDraw(CDC* dc, const CRect& rect, UINT state)
{
    const COLORREF color = GetShownColor();
    CRect box = rect;
    box.DeflateRect(2, 2);
    // Makes the box square: in a face 100 by 22 it runs from x = 2 to 20, and the text starts at
    // 24.
    box.right = std::min(box.right, box.left + box.Height());
    if (color != kNoColor && !(state & ODS_DISABLED))
        dc->FillSolidRect(&box, color);
    CRect text = rect;
    text.left = box.right + 4;
    CMFCButton::OnDraw(dc, text, state);
}

LRESULT CMFCColorButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN)
    {
        SetFocus();
        OpenPopup();
        return 0;
    }
    return CMFCButton::WindowProc(message, wParam, lParam);
}
