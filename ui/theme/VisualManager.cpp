/*
 * Turns the current scheme index into what is painted with it: colour-table entries, picture
 * strips, line colours and a background brush. A scheme change stores the index, rebuilds these
 * and only then signals, while the paint methods read the scheme record through the index each
 * time they run. Requests for control colours first settle on a band and then adapt to the kind of
 * control; button faces, glyph buttons and the throbber start from the picture strips. Separate
 * helpers fill the frame of printed windows and run pop-up menus, either waiting for the choice or
 * leaving the menu open.
 */
#include "ui/theme/VisualManager.h"

#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/controls/Controls.h"
#include "platform/menus/Menu.h"
#include "platform/window/Wnd.h"
#include "ui/theme/SysColorHook.h"

#include <cstring>
#include <memory>

namespace
{
// System colour index and the scheme member that answers it.
struct SchemeColor
{
    int index;
    COLORREF CMXColorScheme::*member;
};

// ApplyScheme walks this table, so a further system colour needs only another row. Two rows may
// share a member: COLOR_BTNFACE and COLOR_INFOBK both answer band0.
constexpr SchemeColor kSchemeColors[] = {
    {COLOR_SCROLLBAR, &CMXColorScheme::scrollbar},
    {COLOR_HIGHLIGHT, &CMXColorScheme::selectionBackground},
    {COLOR_HIGHLIGHTTEXT, &CMXColorScheme::selectionText},
    {COLOR_BTNFACE, &CMXColorScheme::band0},
    {COLOR_BTNSHADOW, &CMXColorScheme::buttonShadow},
    {COLOR_GRAYTEXT, &CMXColorScheme::disabledText},
    {COLOR_BTNTEXT, &CMXColorScheme::buttonText},
    {COLOR_BTNHIGHLIGHT, &CMXColorScheme::buttonHighlight},
    {COLOR_3DDKSHADOW, &CMXColorScheme::darkShadow},
    {COLOR_3DLIGHT, &CMXColorScheme::lightEdge},
    {COLOR_INFOTEXT, &CMXColorScheme::text},
    {COLOR_INFOBK, &CMXColorScheme::band0},
};

struct RendererSource
{
    UINT lightPng;
    UINT darkPng;
    CSize size;
    RendererCorners corners;
};

// Indexed by MXRenderer, so the rows must keep the order of that enumeration. Row 4, for example,
// is kRendererClose: picture 433 for Light, 421 for Dark, 48 by 21 each.
constexpr RendererSource kRendererSources[kRendererCount] = {
    {407, 408, {22, 22}, {3, 3, 3, 3}}, {409, 410, {22, 22}, {3, 3, 3, 3}},
    {412, 411, {13, 13}, {}},           {414, 413, {13, 13}, {}},
    {433, 421, {48, 21}, {1, 1, 3, 3}}, {434, 422, {28, 21}, {1, 1, 1, 3}},
    {435, 423, {28, 21}, {1, 1, 1, 3}}, {436, 424, {28, 21}, {1, 1, 1, 3}},
    {437, 425, {64, 21}, {3, 1, 1, 3}}, {438, 426, {64, 21}, {3, 1, 1, 3}},
    {439, 428, {64, 21}, {3, 1, 1, 3}}, {585, 586, {24, 24}, {}},
    {672, 670, {28, 21}, {1, 1, 1, 3}}, {673, 671, {28, 21}, {1, 1, 1, 3}},
};

// Static and button controls with an id in this range, both ends included, get the accent text
// colour in OnCtlColor.
constexpr int kAccentFirstId = 65500;
constexpr int kAccentLastId = 65511;

// Compares the whole name with case. A failed query returns 0 and counts as no match.
bool HasClass(CWnd* wnd, const char* name)
{
    char buffer[64] = {};
    return GetClassName(wnd->GetSafeHwnd(), buffer, sizeof buffer) > 0 && std::strcmp(buffer, name) == 0;
}

// The band a control on a dialog with split bands (7 and up) stands on.
int BandOfControl(CWnd* wnd, int band, int bandTop)
{
    bool lower = false;
    if (wnd != nullptr && wnd->GetParent() != nullptr)
    {
        CRect r;
        wnd->GetWindowRect(&r);
        wnd->GetParent()->ScreenToClient(&r);
        // The bottom edge decides, not the top: with bandTop 100, a control ending at 100 is in
        // the lower band and one ending at 99 in the upper. Without a window or a parent the
        // control counts as upper.
        lower = r.bottom >= bandTop;
    }
    switch (band)
    {
    case 8:
        return lower ? 1 : 0;
    case 9:
        return lower ? 2 : 0;
    default:
        return lower ? 2 : 1;
    }
}

int Scale(int nominal, double scale)
{
    // Adding one half before the cast, which cuts off the fraction, rounds to nearest for sizes
    // that are not negative: 22 at 1.25 is 27.5 and gives 28, 21 gives 26.25 and then 26.
    return static_cast<int>(nominal * scale + 0.5);
}
} // namespace

MXMetrics MXMetrics::Scaled(double scale)
{
    MXMetrics m;
    // Starts from the nominal defaults of a fresh record, so scaling never builds on an earlier
    // result. A new size must be added to this list too, or it stays at its 96 DPI value.
    for (int* value : {&m.frameWidth, &m.frameHeight, &m.captionHeight, &m.captionButtonHeight,
                       &m.systemButtonWidth, &m.closeButtonWidth, &m.paneButtonWidth, &m.paneButtonInset,
                       &m.stripeWidth, &m.stripeTextInset, &m.checkSize, &m.throbberSize, &m.throbberPicture})
        *value = Scale(*value, scale);
    return m;
}

// The scheme's table is made the active one before ApplyScheme fills it, and the menu look is
// registered last, when its colours are in place. Nothing called from here may use
// GetMXVisualManager: its static pointer is still being initialised at that point.
CMXVisualManager::CMXVisualManager() : m_metrics(MXMetrics::Scaled(GetPrivateFonts().scale))
{
    InstallSysColorHook();
    UseSchemeColors();
    ApplyScheme();
    SetMenuLook(&m_menuLook);
}

CMXVisualManager::~CMXVisualManager()
{
    // The layer was given a pointer to a member of this object, so it has to be withdrawn before
    // the member goes.
    SetMenuLook(nullptr);
}

// The look holds only a reference to the manager and asks it at every call, so menus follow a
// scheme change without being registered again.
COLORREF CMXVisualManager::MenuLook::Background() const
{
    return m_manager.GetScheme().band0;
}

COLORREF CMXVisualManager::MenuLook::Border() const
{
    return m_manager.GetScheme().buttonShadow;
}

COLORREF CMXVisualManager::MenuLook::Separator() const
{
    return m_manager.GetScheme().buttonShadow;
}

void CMXVisualManager::MenuLook::HighlightItem(CDC* dc, const CRect& rect, COLORREF* text) const
{
    m_manager.OnHighlightMenuItem(dc, rect, text);
}

COLORREF CMXVisualManager::MenuLook::ItemText(bool highlighted, bool disabled) const
{
    return m_manager.GetMenuItemTextColor(highlighted, disabled);
}

bool CMXVisualManager::SetColorScheme(int index)
{
    if (index == m_scheme || index < 0 || index >= kSchemeCount)
        return false;
    // The order matters: ApplyScheme reads the scheme through m_scheme, and listeners of
    // SchemeChanged must already find the new colours, pictures and brush.
    m_scheme = index;
    ApplyScheme();
    SchemeChanged();
    return true;
}

void CMXVisualManager::ApplyScheme()
{
    const CMXColorScheme& scheme = GetScheme();
    int indexes[std::size(kSchemeColors)];
    COLORREF colors[std::size(kSchemeColors)];
    // SetSysColors takes two parallel arrays, so position i in both must come from the same table
    // row.
    for (size_t i = 0; i < std::size(kSchemeColors); ++i)
    {
        indexes[i] = kSchemeColors[i].index;
        colors[i] = scheme.*kSchemeColors[i].member;
    }
    // The other nineteen entries keep the real colours.
    SetSysColors(static_cast<int>(std::size(kSchemeColors)), indexes, colors);
    m_lineColors.assign(std::begin(scheme.lineColors), std::end(scheme.lineColors));
    // The same CBrush object is refilled, so the pointer from GetBaseBackgroundBrush keeps its
    // address across schemes; the brush behind it does not stay the same.
    m_background.DeleteObject();
    m_background.CreateSolidBrush(scheme.band0);
    LoadRenderers();
}

void CMXVisualManager::LoadRenderers()
{
    for (int i = 0; i < kRendererCount; ++i)
    {
        const RendererSource& source = kRendererSources[i];
        // A missing picture leaves its renderer empty: it then draws nothing.
        m_renderers[static_cast<size_t>(i)].Load(m_scheme == kSchemeLight ? source.lightPng : source.darkPng,
                                                 source.size, source.corners);
    }
}

CBrush* CMXVisualManager::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor, int band, int bandTop)
{
    const CMXColorScheme& scheme = GetScheme();
    // Band numbers from 7 up are only rules for choosing, and have to become a real band before
    // the colour lookups below.
    if (band >= 7)
        band = BandOfControl(wnd, band, bandTop);
    // List boxes use band 0 wherever they stand, overriding even the split-band choice just made.
    if (ctlColor == CTLCOLOR_LISTBOX)
        band = 0;
    CBrush* brush = scheme.BandBrush(band);
    COLORREF text = scheme.BandText(band);
    const COLORREF background = scheme.BandColor(band);
    switch (ctlColor)
    {
    case CTLCOLOR_EDIT:
        dc->SetBkMode(TRANSPARENT);
        break;
    case CTLCOLOR_SCROLLBAR:
        // Taken from the active colour table and not from the band, so it is the real colour while
        // UseSystemColors is in force.
        brush = GetSysColorBrush(COLOR_SCROLLBAR);
        break;
    case CTLCOLOR_STATIC:
        // Other window classes that ask with CTLCOLOR_STATIC keep the dc's background mode and the
        // plain band colours.
        if (wnd != nullptr && (HasClass(wnd, "Button") || HasClass(wnd, "Static")))
        {
            dc->SetBkMode(TRANSPARENT);
            // A transparent control gets the empty stock brush, so its background is not filled
            // and what lies beneath stays visible.
            if (wnd->GetExStyle() & WS_EX_TRANSPARENT)
                brush = static_cast<CBrush*>(GetStockObject(NULL_BRUSH));
            const int id = wnd->GetDlgCtrlID();
            if (id >= kAccentFirstId && id <= kAccentLastId)
                text = scheme.accentText;
        }
        break;
    default:
        break;
    }
    // Set after the switch so that the accent colour chosen there takes effect. The background
    // colour matters only where the mode was left opaque.
    dc->SetTextColor(text);
    dc->SetBkColor(background);
    return brush;
}

// Prepares the dc for list painting with the band 0 background, as OnCtlColor does for list boxes.
// The settings stay on the dc; a caller that needs the old ones must save them.
CBrush* CMXVisualManager::SetupListDC(CDC* dc)
{
    const CMXColorScheme& scheme = GetScheme();
    dc->SetTextColor(scheme.text);
    dc->SetBkMode(TRANSPARENT);
    dc->SetBkColor(scheme.band0);
    return scheme.band0Brush;
}

CBrush* CMXVisualManager::GetBackgroundBrush(CDC*)
{
    return GetSysColorBrush(COLOR_SCROLLBAR);
}

void CMXVisualManager::DrawButtonFace(CDC* dc, const CRect& rect, int picture, const char* text)
{
    m_renderers[kRendererFace].Draw(dc, rect, picture);
    // With null or empty text the face is the whole result, and the dc's text settings are not
    // touched.
    if (text == nullptr || *text == '\0')
        return;
    const int saved = dc->SaveDC();
    dc->SetTextColor(GetScheme().text);
    dc->SetBkMode(TRANSPARENT);
    CRect r = rect;
    dc->DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->RestoreDC(saved);
}

void CMXVisualManager::DrawAlignedText(CDC* dc, const CRect& rect, int picture, char character)
{
    m_renderers[kRendererFace].Draw(dc, rect, picture);
    const int saved = dc->SaveDC();
    dc->SelectObject(&GetPrivateFonts().toolGlyphs);
    dc->SetTextColor(GetScheme().text);
    dc->SetBkMode(TRANSPARENT);
    // DrawText positions its output through the dc's text alignment, so a setting left by the
    // caller could shift the glyph out of the centre.
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    CRect r = rect;
    // DT_NOPREFIX makes an ampersand draw as its own glyph instead of being taken as a mnemonic
    // mark.
    dc->DrawText(GlyphText(character), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc->RestoreDC(saved);
}

void CMXVisualManager::DrawCellFrame(CDC* dc, const CRect& rect, int picture)
{
    m_renderers[kRendererBandFace].Draw(dc, rect, picture);
}

void CMXVisualManager::DrawCheckMarkBox(CDC* dc, const CRect& rect, int picture)
{
    m_renderers[kRendererCheck].Draw(dc, rect, picture);
}

void CMXVisualManager::DrawThrobber(CDC* dc, const CRect& rect, int frame)
{
    m_renderers[kRendererFace].Draw(dc, rect, 0);
    // The face fills the whole rectangle and the frame goes on top at the metric size, centred.
    // With the nominal sizes 40 and 24 the frame starts (40 - 24) / 2 = 8 pixels in.
    const int side = m_metrics.throbberPicture;
    const int left = rect.left + (rect.Width() - side) / 2;
    const int top = rect.top + (rect.Height() - side) / 2;
    m_renderers[kRendererThrobber].Draw(dc, CRect(left, top, left + side, top + side), frame);
}

void CMXVisualManager::DrawMarkerStrip(CDC* dc, CRect* rect, COLORREF color)
{
    // The stripe is inset by one pixel at the left, top and bottom. Because the caller's rect
    // moves on by the stripe width, repeated calls line up side by side: from left 10 with width
    // 6, the first covers x 11 to 16 and the next 17 to 22.
    dc->FillSolidRect(rect->left + 1, rect->top + 1, m_metrics.stripeWidth, rect->Height() - 2, color);
    rect->left += m_metrics.stripeWidth;
}

void CMXVisualManager::DrawWindowBorder(CDC* dc, CWnd* wnd)
{
    CRect r;
    wnd->GetWindowRect(&r);
    // The outline starts at (0, 0) with the window's full size, so dc must have its origin at the
    // window's top-left corner, not at the client area's.
    const CRect outline(0, 0, r.Width(), r.Height());
    CPen pen(PS_SOLID, 1, GetScheme().line);
    const int saved = dc->SaveDC();
    dc->SelectObject(&pen);
    dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(&outline);
    dc->RestoreDC(saved);
}

bool CMXVisualManager::DrawStudyTab(const DRAWITEMSTRUCT* drawItem)
{
    if (drawItem == nullptr || drawItem->CtlType != ODT_TAB || drawItem->hDC == nullptr)
        return false;
    CDC* dc = drawItem->hDC;
    const CMXColorScheme& scheme = GetScheme();
    CRect rect = drawItem->rcItem;
    dc->FillSolidRect(&rect,
                      (drawItem->itemState & ODS_SELECTED) ? scheme.studyTabSelected : scheme.studyTab);
    // Zeroed so that a record without a window, or a tab that gives no text, draws an empty label
    // and not stray memory.
    char text[128] = {};
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    if (CWnd* tabs = drawItem->hwndItem != nullptr ? CWnd::FromHandle(drawItem->hwndItem) : nullptr)
        tabs->SendMessage(TCM_GETITEM, drawItem->itemID, reinterpret_cast<LPARAM>(&item));
    dc->SetTextColor(scheme.text);
    dc->SetBkMode(TRANSPARENT);
    dc->DrawText(text, &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    return true;
}

void CMXVisualManager::OnFillBarBackground(CDC* dc, const CRect& clip)
{
    dc->FillSolidRect(&clip, GetScheme().band0);
}

void CMXVisualManager::OnDrawBarBorder(CDC* dc, const CRect& rect)
{
    dc->FillSolidRect(&rect, GetScheme().band0);
}

void CMXVisualManager::OnDrawSeparator(CDC* dc, const CRect& rect, bool horizontalBar)
{
    const COLORREF line = GetScheme().line;
    // A horizontal bar is divided by a vertical line, and the other way round; either is one pixel
    // thick and centred in rect.
    if (horizontalBar)
        dc->FillSolidRect(rect.left + rect.Width() / 2, rect.top, 1, rect.Height(), line);
    else
        dc->FillSolidRect(rect.left, rect.top + rect.Height() / 2, rect.Width(), 1, line);
}

void CMXVisualManager::OnFillToolButtonInterior(CDC* dc, const CRect& rect, bool highlighted, bool pressed)
{
    // Pressed wins over highlighted. The picture numbers are those of OnDrawPushButtonFace: 1
    // hovered, 3 pressed.
    if (pressed)
        m_renderers[kRendererBandFace].Draw(dc, rect, 3);
    else if (highlighted)
        m_renderers[kRendererBandFace].Draw(dc, rect, 1);
}

void CMXVisualManager::OnHighlightMenuItem(CDC* dc, const CRect& rect, COLORREF* textColor)
{
    dc->FillSolidRect(&rect, GetScheme().selectionBackground);
    if (textColor != nullptr)
        *textColor = GetScheme().selectionText;
}

// The highlighted flag is ignored here; the text colour of a highlighted item comes from
// OnHighlightMenuItem.
COLORREF CMXVisualManager::GetMenuItemTextColor(bool, bool disabled) const
{
    return disabled ? GetScheme().disabledText : GetScheme().text;
}

void CMXVisualManager::OnDrawMenuCheck(CDC* dc, const CRect& rect)
{
    const COLORREF color = m_scheme == kSchemeLight ? RGB(0, 0, 0) : RGB(255, 255, 255);
    CPen pen(PS_SOLID, 1, color);
    const int saved = dc->SaveDC();
    dc->SelectObject(&pen);
    // Everything scales by this unit, at least 1. In a 16 by 16 rectangle at the origin it is 2,
    // so four strokes, each one pixel lower than the last, run from (2, 6) by way of (6, 10) up to
    // (14, 2).
    const int unit = std::max(1, std::min(rect.Width(), rect.Height()) / 8);
    const CPoint c = rect.CenterPoint();
    for (int thick = 0; thick < 2 * unit; ++thick)
    {
        dc->MoveTo(c.x - 3 * unit, c.y - unit + thick);
        dc->LineTo(c.x - unit, c.y + unit + thick);
        // LineTo leaves out its end point, so the target lies one pixel beyond the last one
        // wanted: (15, 1) to finish at (14, 2).
        dc->LineTo(c.x + 3 * unit + 1, c.y - 3 * unit + thick - 1);
    }
    dc->RestoreDC(saved);
}

void CMXVisualManager::OnDrawMenuImageFrame(CDC* dc, const CRect& rect, bool regular)
{
    if (!regular)
        m_renderers[kRendererBandFace].Draw(dc, rect, 3);
}

bool CMXVisualManager::OnFillMDIClientArea(CDC* dc, const CRect& rect)
{
    dc->FillSolidRect(&rect, GetScheme().workspace);
    return true;
}

bool CMXVisualManager::OnDrawPushButtonFace(CDC* dc, const CRect& rect, const MXPushButtonState& state)
{
    // A checked toggle looks the same as a button being held down.
    const bool pressed = state.selected || state.checkedToggle;
    if (state.flat && !pressed && !state.hovered)
        return true;
    // Pictures 0 to 2 are the raised face at rest, hovered and disabled; 3 to 5 are the same for
    // the pressed face. Disabled outranks hovered, so a pressed, disabled button under the mouse
    // gets 3 + 2 = 5.
    const int picture = (pressed ? 3 : 0) + (state.disabled ? 2 : state.hovered ? 1 : 0);
    if (state.faceColor == CLR_INVALID)
    {
        m_renderers[state.transparent ? kRendererBandFace : kRendererFace].Draw(dc, rect, picture);
        return true;
    }
    // With its own colour the button is layered: a one-pixel band 0 rim, the colour inside it,
    // then the state picture. The picture has to come last, or the fills would cover it.
    dc->FillSolidRect(&rect, GetScheme().band0);
    CRect face = rect;
    face.DeflateRect(1, 1);
    dc->FillSolidRect(&face, state.faceColor);
    m_renderers[kRendererBandFace].Draw(dc, rect, picture);
    return true;
}

// The leading :: in the body is essential: without it the name would find this method and call
// itself without end.
void CMXVisualManager::UseSystemColors()
{
    ::UseSystemColors();
}

void CMXVisualManager::UseSchemeColors()
{
    ::UseSchemeColors();
}

namespace
{
// The procedure the print painter replaced last; the windows the layer makes share one.
WNDPROC g_printSaved = nullptr;

// The window less its client area, in window coordinates (the origin of a WM_PRINT context).
void FillNonClientArea(HWND handle, CDC* dc)
{
    CWnd* wnd = CWnd::FromHandle(handle);
    if (wnd == nullptr || dc == nullptr)
        return;
    CRect window;
    wnd->GetWindowRect(&window);
    CRect client;
    wnd->GetClientRect(&client);
    wnd->ClientToScreen(&client);
    // The client rectangle must move first, because moving window sets its left and top to 0. A
    // window at (100, 50) whose client area starts at screen point (108, 80) gets a client
    // rectangle starting at (8, 30).
    client.OffsetRect(-window.left, -window.top);
    window.OffsetRect(-window.left, -window.top);
    const int saved = dc->SaveDC();
    // Cutting the client area out of the clip lets one fill of the whole window reach just the
    // frame. RestoreDC brings the caller's clip back.
    dc->ExcludeClipRect(&client);
    CBrush brush(GetColorScheme().lightEdge);
    dc->FillRect(&window, &brush);
    dc->RestoreDC(saved);
}

LRESULT PrintPainter(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The replaced procedure runs first, so the frame fill lands on top of whatever it painted
    // there, and its result is returned unchanged.
    const LRESULT result = CallWindowProc(g_printSaved, wnd, message, wParam, lParam);
    if (message == WM_PRINT && (static_cast<DWORD>(lParam) & PRF_NONCLIENT) != 0)
        FillNonClientArea(wnd, reinterpret_cast<CDC*>(wParam));
    return result;
}
} // namespace

void CMXVisualManager::SubclassForPrint(CWnd* wnd)
{
    const HWND handle = wnd != nullptr ? wnd->GetSafeHwnd() : nullptr;
    // Replacing the painter by itself would leave it calling itself.
    if (handle == nullptr || GetWindowProc(handle) == &PrintPainter)
        return;
    // On failure nothing was replaced, so the procedure already in the slot is kept.
    if (const WNDPROC previous = SubclassWindowProc(handle, &PrintPainter))
        g_printSaved = previous;
}

void CMXVisualManager::FillSchemeCombo(CComboBox* combo)
{
    if (combo == nullptr || combo->GetSafeHwnd() == nullptr)
        return;
    // Names are added to whatever the combo already holds; filling it twice lists them twice.
    for (const char* name : GetSchemeNames())
        combo->AddString(name);
}

void CMXVisualManager::AppendChartPaletteMenu(CMenu* menu, UINT firstId)
{
    if (menu == nullptr)
        return;
    // The id offset equals the preset's index, so a chosen command less firstId can go straight to
    // GetChartPalette.
    for (size_t i = 0; i < GetChartPaletteNames().size(); ++i)
        menu->AppendMenu(MF_STRING, firstId + static_cast<UINT>(i), GetChartPaletteNames()[i]);
}

void CMXVisualManager::AppendListPaletteMenu(CMenu* menu, UINT firstId)
{
    if (menu == nullptr)
        return;
    // The same numbering as for the chart presets: command less firstId is the index for
    // GetListPalette.
    for (size_t i = 0; i < GetListPaletteNames().size(); ++i)
        menu->AppendMenu(MF_STRING, firstId + static_cast<UINT>(i), GetListPaletteNames()[i]);
}

const CMXChartPalette& CMXVisualManager::GetChartPalette(int index) const
{
    // The first two presets are named after the schemes.
    if (index < 0 || index >= kChartPaletteCount)
        index = m_scheme;
    return GetChartPalettes()[static_cast<size_t>(index)];
}

const CMXChartPalette& CMXVisualManager::GetDefaultChartPalette() const
{
    return GetChartPalettes()[m_scheme == kSchemeLight ? 0 : 1];
}

const CMXListPalette& CMXVisualManager::GetListPalette(int index) const
{
    // Palettes 0 and 1 belong to Light and Dark, so the scheme index serves directly as the
    // fallback.
    if (index < 0 || index >= kListPaletteCount)
        index = m_scheme;
    return GetListPalettes()[static_cast<size_t>(index)];
}

const CMXListPalette& CMXVisualManager::GetSchemeExtras() const
{
    return GetListPalettes()[m_scheme == kSchemeLight ? 0 : 1];
}

// The first call does the whole set-up, including the drawing hooks and the colour table, so it
// must come before anything that relies on the themed colours.
CMXVisualManager* GetMXVisualManager()
{
    // Lives until exit; the layer's colour table keeps the scheme's colours.
    static CMXVisualManager* manager = new CMXVisualManager;
    return manager;
}

CBrush* ThemedCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor, int band, int bandTop)
{
    return GetMXVisualManager()->OnCtlColor(dc, wnd, ctlColor, band, bandTop);
}

UINT TrackContextMenu(HMENU menu, int x, int y, CWnd* owner, bool sendCommand)
{
    if (!IsMenu(menu))
        return 0;
    const HWND ownerHandle = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    // The layer's menus need a window to report to; without an owner a
    // hidden one stands in.
    std::unique_ptr<CWnd> standIn;
    HWND trackOwner = ownerHandle;
    if (trackOwner == nullptr)
    {
        // Held until this function returns, so the window outlasts the menu's loop. As ownerHandle
        // stays null, no command is sent to it and the choice is only returned.
        standIn = std::make_unique<CWnd>();
        if (!standIn->CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0))
            return 0;
        trackOwner = standIn->GetSafeHwnd();
    }
    // TPM_RETURNCMD hands the choice back here instead of sending it to the owner, which leaves
    // time for the checks below. The menu itself is not destroyed and remains the caller's.
    const UINT command =
        static_cast<UINT>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, trackOwner));
    // A quit request ended the menu's loop: it stays pending for the main loop.
    if (ui_thread_detail::QuitRequested())
        return 0;
    // An owner destroyed while the menu was open takes its choice with it: the caller, often
    // the owner itself, must not act on it.
    if (ownerHandle != nullptr && !IsWindow(ownerHandle))
        return 0;
    // The command is also returned after it was sent, so a caller that passes sendCommand must not
    // carry it out a second time.
    if (sendCommand && command != 0 && ownerHandle != nullptr)
        ::SendMessage(ownerHandle, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return command;
}

bool ShowPopupMenu(HMENU menu, int x, int y, CWnd* owner)
{
    // Checked before anything is closed, so a call with a bad menu or owner leaves an open pop-up
    // alone.
    if (!IsMenu(menu) || owner == nullptr || owner->GetSafeHwnd() == nullptr)
        return false;
    // The pop-up opened the same way before this one goes first; a menu tracked in a loop of its
    // own cannot be replaced from here.
    CloseModelessMenu();
    // The callback keeps the menu handle by value, because it runs when the menu closes, long
    // after this function has returned.
    return OpenPopupMenu(menu, TPM_RIGHTBUTTON, x, y, owner->GetSafeHwnd(), [menu] { DestroyMenu(menu); }) !=
           FALSE;
}

const CMXColorScheme& GetColorScheme()
{
    return GetMXVisualManager()->GetScheme();
}

// Every call returns the same array, built at the first one. It has entries 0 to 7 and indexing is
// not checked, so callers must bring a higher leg number into that range.
const std::array<COLORREF, 8>& CMXVisualManager::GetLegColors()
{
    static const std::array<COLORREF, 8> colours{
        RGB(0x66, 0x99, 0xFF), RGB(0xCC, 0x7F, 0x33), RGB(0x7F, 0x33, 0xCC), RGB(0xCC, 0xCC, 0x33),
        RGB(0x33, 0x33, 0xCC), RGB(0x25, 0x99, 0x25), RGB(0xCC, 0x33, 0xCC), RGB(0x99, 0x26, 0x26)};
    return colours;
}
