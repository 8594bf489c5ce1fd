/*
 * Draws 3-D edges and scroll-bar parts in the colours of the layer's active table.
 * InstallSysColorHook registers two adapters: EdgeHook hands every edge to ThemedDrawEdge, while
 * FrameControlHook takes scroll parts other than the combo-box button and declines the rest. An
 * edge is drawn in up to two passes, outer then inner; each picks two colour indexes and paints
 * the sides while shrinking a working rectangle. Nothing is cached here, so a change of table
 * shows at the next paint.
 */
#include "ui/theme/SysColorHook.h"

#include "ui/theme/VisualManager.h"

#include <algorithm>

constexpr UINT BF_DIAGONAL = 0x0010;

// The range test comes first, so GetSysColor is never asked for an index outside the table. An
// answer of 0 is ambiguous, because black is 0 too; the null brush below is not.
COLORREF ThemedGetSysColor(int index)
{
    return index >= 0 && index < COLOR_COUNT ? GetSysColor(index) : 0;
}

CBrush* ThemedGetSysColorBrush(int index)
{
    return index >= 0 && index < COLOR_COUNT ? GetSysColorBrush(index) : nullptr;
}

namespace
{
struct EdgeBrushes
{
    int topLeft;
    int bottomRight;
};

// System colour indexes for one pass of an edge; false when the pass has both
// its raised and its sunken bit.
bool PassColors(UINT bits, bool outer, UINT flags, EdgeBrushes* out)
{
    // Flat edges are settled before the raised and sunken bits are compared. ThemedDrawEdge adds
    // BF_FLAT to BF_MONO, so this one test lets mono edges in as well.
    if (flags & BF_FLAT)
    {
        const int index = (flags & BF_MONO) ? (outer ? COLOR_WINDOWFRAME : COLOR_WINDOW)
                                            : (outer ? COLOR_BTNSHADOW : COLOR_BTNFACE);
        *out = {index, index};
        return true;
    }
    const bool soft = (flags & BF_SOFT) != 0;
    const UINT raised = outer ? BDR_RAISEDOUTER : BDR_RAISEDINNER;
    const UINT sunken = outer ? BDR_SUNKENOUTER : BDR_SUNKENINNER;
    if ((bits & raised) && (bits & sunken))
        return false;
    // BF_SOFT changes only the top-left colour: it swaps what the outer and inner passes would use
    // there. The bottom-right colour is the same with or without it.
    if (outer)
        *out = (bits & raised) ? EdgeBrushes{soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW}
                               : EdgeBrushes{soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT};
    else
        *out = (bits & raised) ? EdgeBrushes{soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW}
                               : EdgeBrushes{soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW, COLOR_3DLIGHT};
    return true;
}

void PatFill(CDC* dc, int x, int y, int width, int height, int colorIndex)
{
    CBrush* brush = ThemedGetSysColorBrush(colorIndex);
    CBrush* old = dc->SelectObject(brush);
    dc->PatBlt(x, y, width, height, PATCOPY);
    dc->SelectObject(old);
}

void DrawPass(CDC* dc, CRect& r, EdgeBrushes brushes, UINT flags)
{
    constexpr int border = 1; // SM_CXBORDER and SM_CYBORDER
    // Each side is cut off r before the next is painted, so the order decides who owns the
    // corners. For (0, 0, 10, 10) with all four sides, the right column takes y 0 to 9, the bottom
    // row x 0 to 8, the left column y 0 to 8 and the top row x 1 to 8, leaving (1, 1, 9, 9).
    if (flags & BF_RIGHT)
    {
        PatFill(dc, r.right - border, r.top, border, r.Height(), brushes.bottomRight);
        r.right -= border;
    }
    if (flags & BF_BOTTOM)
    {
        PatFill(dc, r.left, r.bottom - border, r.Width(), border, brushes.bottomRight);
        r.bottom -= border;
    }
    if (flags & BF_LEFT)
    {
        PatFill(dc, r.left, r.top, border, r.Height(), brushes.topLeft);
        r.left += border;
    }
    if (flags & BF_TOP)
    {
        PatFill(dc, r.left, r.top, r.Width(), border, brushes.topLeft);
        r.top += border;
    }
}

void FillArrow(CDC* dc, const CRect& r, UINT direction, COLORREF color)
{
    // A solid triangle about a third of the button's smaller side.
    const int half = std::max(2, std::min(r.Width(), r.Height()) / 4);
    const CPoint c = r.CenterPoint();
    CPoint points[3];
    // In a 12 by 12 rectangle at the origin, half is 12 / 4 = 3 and the centre (6, 6), so the up
    // arrow has its base from (3, 7) to (9, 7) and its tip at (6, 4).
    switch (direction)
    {
    case DFCS_SCROLLUP:
        points[0] = {c.x - half, c.y + half / 2};
        points[1] = {c.x + half, c.y + half / 2};
        points[2] = {c.x, c.y - half / 2 - 1};
        break;
    case DFCS_SCROLLLEFT:
        points[0] = {c.x + half / 2, c.y - half};
        points[1] = {c.x + half / 2, c.y + half};
        points[2] = {c.x - half / 2 - 1, c.y};
        break;
    case DFCS_SCROLLRIGHT:
        points[0] = {c.x - half / 2, c.y - half};
        points[1] = {c.x - half / 2, c.y + half};
        points[2] = {c.x + half / 2 + 1, c.y};
        break;
    // Down: ThemedDrawFrameControl lets no other direction through to here.
    default:
        points[0] = {c.x - half, c.y - half / 2};
        points[1] = {c.x + half, c.y - half / 2};
        points[2] = {c.x, c.y + half / 2 + 1};
        break;
    }
    CPen pen(PS_SOLID, 1, color);
    CBrush brush(color);
    // Pen and brush share the colour, so outline and inside form one shape. RestoreDC must run
    // before both go out of scope, while the dc still has them selected.
    const int saved = dc->SaveDC();
    dc->SelectObject(&pen);
    dc->SelectObject(&brush);
    dc->Polygon(points, 3);
    dc->RestoreDC(saved);
}

// Answering true marks the edge as handled, so a FALSE from ThemedDrawEdge travels in result and
// does not send the layer off to draw the edge itself.
bool EdgeHook(CDC* dc, CRect* rect, UINT edge, UINT flags, BOOL* result)
{
    *result = ThemedDrawEdge(dc, rect, edge, flags);
    return true;
}

bool FrameControlHook(CDC* dc, CRect* rect, UINT type, UINT state, BOOL* result)
{
    // The layer's own check boxes and combo-box buttons draw through DrawFrameControl and take
    // their colours from the active table already; the themed version would leave them blank.
    if (type != DFC_SCROLL || (state & 0xFF) == DFCS_SCROLLCOMBOBOX)
        return false;
    *result = ThemedDrawFrameControl(dc, rect, type, state);
    return true;
}
} // namespace

BOOL ThemedDrawEdge(CDC* dc, CRect* rect, UINT edge, UINT flags)
{
    if (dc == nullptr || rect == nullptr)
        return FALSE;
    if (flags & BF_MONO)
        flags |= BF_FLAT;
    CRect r = *rect;
    BOOL result = TRUE;
    const UINT passes[2] = {edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER),
                            edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)};
    for (int pass = 0; pass < 2; ++pass)
    {
        if (passes[pass] == 0)
            continue;
        EdgeBrushes brushes{};
        // Leaves at once, without the middle and without updating the caller's rect, although an
        // outer pass already painted stays on the dc.
        if (!PassColors(passes[pass], pass == 0, flags, &brushes))
            return FALSE;
        if (flags & BF_DIAGONAL)
        {
            result = FALSE;
            continue;
        }
        DrawPass(dc, r, brushes, flags);
    }
    // r has lost one pixel for each side drawn in each pass, so the middle stays inside the edge.
    if (flags & BF_MIDDLE)
    {
        if (r.Width() > 0 && r.Height() > 0)
            PatFill(dc, r.left, r.top, r.Width(), r.Height(),
                    (flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE);
        result = TRUE;
    }
    if (flags & BF_ADJUST)
        *rect = r;
    return result;
}

BOOL ThemedDrawFrameControl(CDC* dc, CRect* rect, UINT type, UINT state)
{
    if (dc == nullptr || rect == nullptr)
        return FALSE;
    if (type != DFC_SCROLL)
        return TRUE;
    CRect r = *rect;
    // Once the hook is installed this call comes back through EdgeHook to ThemedDrawEdge. The two
    // passes take two pixels off every side: a 16 by 16 button leaves 12 by 12 for face and arrow.
    // Only the copy shrinks, not the caller's rect.
    dc->DrawEdge(&r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    if (r.Width() > 0 && r.Height() > 0)
        dc->FillSolidRect(&r, ThemedGetSysColor(COLOR_BTNFACE));
    const bool dark = GetMXVisualManager()->GetSchemeIndex() == kSchemeDark;
    const COLORREF arrow = (state & DFCS_INACTIVE) ? RGB(0x80, 0x80, 0x80)
                           : dark                  ? RGB(255, 255, 255)
                                                   : RGB(0, 0, 0);
    UINT direction = state & 0xFF;
    switch (direction)
    {
    case DFCS_SCROLLLEFT:
        // FillArrow centres the arrow in r, so two pixels off the right move it one pixel to the
        // left; the width it is sized by shrinks as well.
        r.right -= 2;
        break;
    case DFCS_SCROLLUP:
    case DFCS_SCROLLDOWN:
    case DFCS_SCROLLRIGHT:
        break;
    default:
        return FALSE;
    }
    FillArrow(dc, r, direction, arrow);
    return TRUE;
}

void InstallSysColorHook()
{
    SetDrawEdgeHook(&EdgeHook);
    SetDrawFrameControlHook(&FrameControlHook);
}
