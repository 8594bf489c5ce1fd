/*
 * Paints one grid cell from back to front: fill, frame, sunken header edge, glyph, sort arrow,
 * text and last the cell's own lines. The header edge, margin, glyph and arrow each narrow the
 * working rectangle, so their order decides what is left for the text. Grid and state must be set
 * before drawing, as CGridCtrl::GetCell does, because the state selects the default cell that
 * answers for CLR_DEFAULT colours.
 */
#include "ui/table/GridCell.h"

#include "core/util/PrivateFonts.h"
#include "ui/table/GridCtrl.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

// Clears the grid pointer and the state as well; CGridCtrl::GetCell sets both again once the cell
// is filled.
void CGridCell::Reset()
{
    *this = CGridCell();
}

CGridDefaultCell::CGridDefaultCell()
{
    // The fallback ends at a default cell, so its colours must be real ones from the start.
    SetTextClr(RGB(0, 0, 0));
    SetBackClr(RGB(255, 255, 255));
}

const CGridCellBase* CGridCellBase::GetDefaultCell() const
{
    if (m_grid == nullptr)
        return nullptr;
    return m_grid->GetDefaultCell((m_state & GVIS_FIXEDROW) != 0, (m_state & GVIS_FIXEDCOL) != 0);
}

bool CGridCellBase::Draw(CDC* dc, int row, int column, CRect rect, bool erase)
{
    CGridCtrl* grid = GetGrid();
    const CGridCellBase* defaults = GetDefaultCell();
    if (grid == nullptr || dc == nullptr || defaults == nullptr || rect.Width() <= 0 || rect.Height() <= 0)
        return false;
    // Kept unshrunk for the cell's own lines at the end.
    const CRect given = rect;

    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    COLORREF text = GetTextClr() == CLR_DEFAULT ? defaults->GetTextClr() : GetTextClr();
    COLORREF back = defaults->GetBackClr();
    if (GetBackClr() != CLR_DEFAULT)
    {
        back = GetBackClr();
        // A cell with its own background is filled even when the caller asked for no erase.
        erase = true;
    }

    // The fill reaches over the grid line so no gap shows between cells.
    CRect fill = rect;
    fill.right += 1;
    fill.bottom += 1;
    // When the grid outlines the selection with a frame, the selected cells keep their own
    // colours.
    if (IsSelected() && !grid->GetSelectionFrame())
    {
        dc->FillSolidRect(&fill, grid->GetHighlightBkColor());
        text = grid->GetHighlightTextColor();
    }
    else if (erase)
    {
        dc->FillSolidRect(&fill, back);
    }
    dc->SetTextColor(text);

    if (IsFramed())
        GetMXVisualManager()->DrawCellFrame(dc, rect, 1);

    const CCellID focus = grid->GetFocusCell();
    // With the focus at row 5, column 2, the fixed cells of that row and that column look pressed
    // in.
    if (IsFixed() && grid->GetGridLines() != GVL_NONE && grid->GetTrackFocusCell() && focus.IsValid() &&
        (row == focus.row || column == focus.col))
    {
        CRect edge = rect;
        edge.right += 1;
        edge.bottom += 1;
        dc->DrawEdge(&edge, BDR_SUNKENINNER, BF_RECT);
        rect.DeflateRect(1, 1);
    }

    CFont* font = GetFont() != nullptr ? GetFont() : grid->GetGridFont();
    if (!grid->m_printing && font != nullptr)
        dc->SelectObject(font);
    const int margin = static_cast<int>(GetMargin());
    rect.DeflateRect(margin, margin);
    // One pixel is given back: a rectangle 59 wide with a margin of 2 leaves 59 - 4 + 1 = 56 for
    // the text.
    rect.right += 1;
    rect.bottom += 1;

    const PrivateFonts& fonts = GetPrivateFonts();
    const int glyphWidth = fonts.toolGlyphSize.cx;
    if (GetGlyph() > 0 && fonts.toolGlyphs.GetSafeHandle() != nullptr)
    {
        CRect glyphRect(rect.right - glyphWidth, rect.top, rect.right, rect.bottom);
        CFont* previous = dc->SelectObject(const_cast<CFont*>(&fonts.toolGlyphs));
        const COLORREF previousColour = dc->SetTextColor(GetGlyphColour());
        dc->DrawText(GlyphText(static_cast<char>(GetGlyph())), &glyphRect,
                     DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        dc->SetTextColor(previousColour);
        dc->SelectObject(previous);
    }
    // A negative glyph takes the room too, so its text lines up with that of cells showing one.
    if (GetGlyph() != 0)
        rect.right -= margin + glyphWidth;

    // Before the text, since DrawSortArrow may narrow the rectangle to make room for the arrow.
    if (row == 0)
    {
        const CGridCtrl::SortKeyPosition key = grid->FindSortKey(column);
        if (key.position >= 0)
        {
            LOGFONT logFont{};
            if (CFont* current = dc->GetCurrentFont(); current != nullptr)
                current->GetLogFont(&logFont);
            grid->DrawSortArrow(dc, rect, key.ascending, logFont);
        }
    }

    // Clipping each text costs far more than drawing it; a single line that
    // fits its cell needs none.
    UINT format = GetFormat() | DT_NOPREFIX;
    if ((format & (DT_SINGLELINE | DT_NOCLIP)) == DT_SINGLELINE && !GetText().empty())
    {
        const CSize extent = dc->GetTextExtent(GetText());
        if (extent.cx <= rect.Width() && extent.cy <= rect.Height())
            format |= DT_NOCLIP;
    }
    dc->DrawText(GetText(), &rect, format);
    dc->RestoreDC(saved);

    // Drawn with the pen the grid selected for its cells.
    const int lines = GetCellLines();
    if (lines == 1 || lines == 3)
    {
        // LineTo leaves out its end point, hence the extra pixel.
        dc->MoveTo(given.left, given.bottom);
        dc->LineTo(given.right + 1, given.bottom);
    }
    if (lines == 2 || lines == 3)
    {
        dc->MoveTo(given.right, given.top);
        dc->LineTo(given.right, given.bottom + 1);
    }
    return true;
}
