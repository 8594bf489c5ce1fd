/*
 * Turns {command, glyph} tables into tool bars and paints their buttons. GetGlyphToolBarRow picks
 * a table and hands it out as a span; FillFromTable, shared by both CreateFromTable methods, makes
 * the window and inserts one button per entry. A button keeps its glyph as a one-character text,
 * which DrawGlyph draws over the face picture chosen by the virtual FacePicture. Fonts and cell
 * sizes come from the shared PrivateFonts. The large bar replaces the inherited size and location
 * methods with its own two-column arithmetic.
 */
#include "ui/toolbars/GlyphToolBar.h"

#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "ui/theme/VisualManager.h"
#include "ui/toolbars/LineToolMenu.h"

#include <array>
#include <vector>

namespace
{
// The order here is the order in which buttons are inserted. Command 0 ends the table, so it
// cannot serve as a button's command, and without that last entry ZeroEnded would read past the
// array.
constexpr MXGlyphToolBarEntry kChartTypes[] = {{32771, 'A'}, {32776, 'a'}, {32772, 'B'}, {32775, 'b'},
                                               {32773, 'C'}, {32774, 'D'}, {0, 0}};
constexpr MXGlyphToolBarEntry kScaleAndGrid[] = {{34447, 'O'}, {33823, 'P'}, {34532, 'H'}, {34500, 'E'},
                                                 {33821, 'F'}, {32788, 'G'}, {0, 0}};
constexpr MXGlyphToolBarEntry kSizeAndPosition[] = {{33807, 'I'}, {33808, 'J'}, {33806, 'M'}, {32781, 'N'},
                                                    {33809, 'K'}, {33820, 'L'}, {0, 0}};
constexpr MXGlyphToolBarEntry kLineToolMenu[] = {{kLineToolMenuCommand, 'Q'}, {0, 0}};

// The drawing-tool row repeats the drawing-tool table, zero-ended like the others.
const std::vector<MXGlyphToolBarEntry>& LineToolRow()
{
    // Built on the first call and kept from then on. The spans handed out point into this vector,
    // so it must not grow or change afterwards.
    static const std::vector<MXGlyphToolBarEntry> row = []
    {
        std::vector<MXGlyphToolBarEntry> entries;
        for (const MXLineToolEntry& tool : GetLineToolTable())
            entries.push_back({tool.command, tool.glyph});
        entries.push_back({0, 0});
        return entries;
    }();
    return row;
}

std::span<const MXGlyphToolBarEntry> ZeroEnded(const MXGlyphToolBarEntry* entries)
{
    // Counts up to the ending entry, which the span leaves out: the seven elements of kChartTypes
    // give six entries.
    size_t count = 0;
    while (entries[count].command != 0)
        ++count;
    return {entries, count};
}

// Indexed by MXGlyphToolBarRow, so the names must stay in the order of that enum.
constexpr const char* kRowNames[kGlyphToolBarRows] = {"Chart Types", "Scale and Grid", "Size and Position",
                                                      "Line Tool Menu", "Line Tool Bar"};

// The icon glyph font and its cell: 24 pixels for large buttons, else 16.
CFont* GlyphFont(bool large)
{
    PrivateFonts& fonts = GetPrivateFonts();
    return large ? &fonts.iconGlyphs24 : &fonts.iconGlyphs16;
}

CSize GlyphCell(bool large)
{
    const PrivateFonts& fonts = GetPrivateFonts();
    return large ? fonts.iconCell24 : fonts.iconCell16;
}

template <class Button> BOOL FillFromTable(CMXGlyphToolBar& toolBar, CWnd* parent, int row, DWORD style)
{
    const std::span<const MXGlyphToolBarEntry> entries = GetGlyphToolBarRow(row);
    // The empty test comes first, so an unknown row fails before a window is made.
    if (entries.empty() || !toolBar.CreateEx(parent, 0, style | WS_CHILD, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR))
        return FALSE;
    toolBar.SetPaneStyle(toolBar.GetPaneStyle() & ~CBRS_BORDER_ANY);
    toolBar.SetBorders(0, 0, 0, 0);
    // Ownership of each new button passes to the bar. Table order matters beyond looks: in a large
    // bar the index decides the column.
    for (const MXGlyphToolBarEntry& entry : entries)
        toolBar.InsertButton(std::make_unique<Button>(static_cast<UINT>(entry.command), entry.glyph));
    // A virtual call: a large bar arrives here as its base type but is still placed by its own
    // two-column version.
    toolBar.AdjustLocations();
    toolBar.UpdateTooltips();
    return TRUE;
}
} // namespace

std::span<const MXGlyphToolBarEntry> GetGlyphToolBarRow(int row)
{
    switch (row)
    {
    case kToolBarChartTypes:
        return ZeroEnded(kChartTypes);
    case kToolBarScaleAndGrid:
        return ZeroEnded(kScaleAndGrid);
    case kToolBarSizeAndPosition:
        return ZeroEnded(kSizeAndPosition);
    case kToolBarLineToolMenu:
        return ZeroEnded(kLineToolMenu);
    case kToolBarLineTools:
        return ZeroEnded(LineToolRow().data());
    default:
        return {};
    }
}

const char* GetToolBarName(int row)
{
    // Both bounds are tested because the row indexes the array directly: -1 and 5 both give the
    // empty name.
    return row >= 0 && row < kGlyphToolBarRows ? kRowNames[row] : "";
}

CMXGlyphToolBarButton::CMXGlyphToolBarButton() = default;

CMXGlyphToolBarButton::CMXGlyphToolBarButton(UINT command, char glyph)
    : CMFCToolBarButton(command, -1, std::string(1, glyph).c_str())
{
}

int CMXGlyphToolBarButton::FacePicture(BOOL highlight) const
{
    // The highlight is added to the state's picture, so a checked and highlighted button gives 3 +
    // 1 = 4.
    return ((m_nStyle & (TBBS_PRESSED | TBBS_CHECKED)) != 0 ? 3 : 0) + (highlight ? 1 : 0);
}

void CMXGlyphToolBarButton::DrawGlyph(CDC* dc, const CRect& rect, BOOL highlight, CFont* font)
{
    // The font, background mode and text color set below must not stay in the caller's DC;
    // RestoreDC undoes them together.
    const int saved = dc->SaveDC();
    GetMXVisualManager()->DrawButtonFace(dc, rect, FacePicture(highlight), nullptr);
    // With a text of any other length, only the face is drawn.
    if (m_strText.size() == 1)
    {
        if (font->GetSafeHandle() != nullptr)
            dc->SelectObject(font);
        // An opaque mode would fill a box in the background color behind the glyph and hide part
        // of the face.
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetMXVisualManager()->GetScheme().buttonText);
        CRect text = rect;
        dc->DrawText(GlyphText(m_strText[0]), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc->RestoreDC(saved);
}

void CMXGlyphToolBarButton::OnDraw(CDC* dc, const CRect& rect, BOOL, BOOL highlight)
{
    DrawGlyph(dc, rect, highlight, GlyphFont(false));
}

CSize CMXGlyphToolBarButton::OnCalculateSize(CDC*, const CSize&, BOOL)
{
    return GlyphCell(false);
}

CMXLargeGlyphToolBarButton::CMXLargeGlyphToolBarButton() = default;

CMXLargeGlyphToolBarButton::CMXLargeGlyphToolBarButton(UINT command, char glyph)
    : CMXGlyphToolBarButton(command, glyph)
{
}

int CMXLargeGlyphToolBarButton::FacePicture(BOOL highlight) const
{
    // Tested first, so the disabled state wins: a checked, highlighted button that is disabled
    // gives 2, not 4.
    if ((m_nStyle & TBBS_DISABLED) != 0)
        return 2;
    return CMXGlyphToolBarButton::FacePicture(highlight);
}

void CMXLargeGlyphToolBarButton::OnDraw(CDC* dc, const CRect& rect, BOOL, BOOL highlight)
{
    DrawGlyph(dc, rect, highlight, GlyphFont(true));
}

CSize CMXLargeGlyphToolBarButton::OnCalculateSize(CDC*, const CSize&, BOOL)
{
    return GlyphCell(true);
}

BOOL CMXGlyphToolBar::CreateFromTable(CMXGlyphToolBar& toolBar, CWnd* parent, int row, BOOL visible,
                                      DWORD style)
{
    return FillFromTable<CMXGlyphToolBarButton>(toolBar, parent, row, style | (visible ? WS_VISIBLE : 0));
}

BOOL CMXGlyphToolBar::LoadState(const char*, int, UINT)
{
    return TRUE;
}

BOOL CMXGlyphToolBar::SaveState(const char*, int, UINT)
{
    return TRUE;
}

void CMXGlyphToolBar::AdjustLayout()
{
    // Buttons stay where the location adjustment put them; only the picture is renewed.
    if (GetSafeHwnd() != nullptr)
        RedrawWindow(nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME | RDW_ALLCHILDREN);
}

void CMXGlyphToolBar::OnFillBackground(CDC* dc, const CRect& client)
{
    dc->FillSolidRect(&client, GetMXVisualManager()->GetScheme().band0);
}

BOOL CMXLargeGlyphToolBar::CreateFromTable(CMXLargeGlyphToolBar& toolBar, CWnd* parent, int row)
{
    const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_LEFT | CBRS_SIZE_DYNAMIC;
    if (!FillFromTable<CMXLargeGlyphToolBarButton>(toolBar, parent, row, style))
        return FALSE;
    toolBar.SetPaneStyle(toolBar.GetPaneStyle() & ~CBRS_GRIPPER);
    return TRUE;
}

CSize CMXLargeGlyphToolBar::CalcFixedLayout(BOOL, BOOL)
{
    const CSize cell = GlyphCell(true);
    const int count = GetCount();
    if (count == 0)
        return cell;
    // Adding 1 before halving gives an odd last button its own row. With a 24 by 24 cell, seven
    // buttons need 49 by 25 * 4 = 100 pixels.
    return CSize(2 * cell.cx + 1, (cell.cy + 1) * ((count + 1) / 2));
}

CSize CMXLargeGlyphToolBar::CalcSize(BOOL vertDock)
{
    // CalcFixedLayout ignores both arguments, so the size is the same for either docking
    // direction.
    return CalcFixedLayout(FALSE, !vertDock);
}

void CMXLargeGlyphToolBar::AdjustLocations()
{
    if (GetSafeHwnd() == nullptr)
        return;
    const CSize cell = GlyphCell(true);
    CRect client;
    GetClientRect(&client);
    // Starting one pixel down matches the extra pixel per row in CalcFixedLayout: with 24-pixel
    // cells the rows begin at 1, 26, 51 and the last cell ends at the bar's bottom edge.
    int top = client.top + 1;
    for (int i = 0; i < GetCount(); ++i)
    {
        // The right column hangs on the right edge, so a bar wider than its calculated size widens
        // the gap between the columns, not the cells.
        const int left = i % 2 == 0 ? client.left : client.right - cell.cx;
        GetButton(i)->SetRect(CRect(left, top, left + cell.cx, top + cell.cy));
        if (i % 2 == 1)
            top += cell.cy + 1;
    }
    UpdateTooltips();
}
