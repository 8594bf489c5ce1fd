/*
 * Draws a rounded box from a stored rectangle and corner size, as a bare outline or as two colour
 * fills under a border.
 */
#include "ui/controls/RoundRectPanel.h"

#include "platform/paint/Gdi.h"

void CRoundRectPanel::PaintOutline(CDC* dc) const
{
    dc->RoundRect(&m_rect, CPoint(m_cornerSize, m_cornerSize));
}

void CRoundRectPanel::PaintPanel(CDC* dc, int splitY, COLORREF header, COLORREF body, COLORREF border) const
{
    const int r = m_cornerSize;
    const CRect& b = m_rect;
    const int saved = dc->SaveDC();

    CPen headerPen(PS_SOLID, 1, header);
    CBrush headerBrush(header);
    dc->SelectObject(&headerPen);
    dc->SelectObject(&headerBrush);
    // The rounded strip is 2 * r high, and the rectangle after it starts at r, squaring off the
    // strip's lower corners. The body mirrors this at the bottom.
    dc->RoundRect(b.left, b.top, b.right, b.top + 2 * r, r, r);
    dc->Rectangle(b.left, b.top + r, b.right, splitY);

    CPen bodyPen(PS_SOLID, 1, body);
    CBrush bodyBrush(body);
    dc->SelectObject(&bodyPen);
    dc->SelectObject(&bodyBrush);
    dc->Rectangle(b.left, splitY, b.right, b.bottom - r);
    dc->RoundRect(b.left, b.bottom - 2 * r, b.right, b.bottom, r, r);

    CPen borderPen(PS_SOLID, 1, border);
    dc->SelectObject(&borderPen);
    dc->SelectStockObject(NULL_BRUSH);
    dc->RoundRect(b.left, b.top, b.right, b.bottom, r, r);

    // Restoring deselects the local pens and brushes before their destructors delete them.
    dc->RestoreDC(saved);
}
