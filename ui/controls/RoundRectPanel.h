#pragma once
// A painter record for the rounded boxes that views draw around their
// sections: a rectangle and a corner size, painted either as an outline in
// the DC's current pen and brush, or as a header part over a body part with a
// border. Cheap to copy; views keep one per box and set its rectangle on
// layout.

#include "platform/base/Types.h"

class CDC;

class CRoundRectPanel
{
public:
    explicit CRoundRectPanel(int cornerSize = 0) : m_cornerSize(cornerSize) {}
    virtual ~CRoundRectPanel() = default;
    CRoundRectPanel(const CRoundRectPanel&) = default;
    CRoundRectPanel& operator=(const CRoundRectPanel&) = default;

    // The header colour from the top down to `splitY`, the body colour below
    // it, both with rounded outer corners, and a one-pixel border in
    // `border` around the whole; the DC's pen and brush are restored.
    virtual void PaintPanel(CDC* dc, int splitY, COLORREF header, COLORREF body, COLORREF border) const;
    // A rounded rectangle in the pen and brush selected in `dc`.
    virtual void PaintOutline(CDC* dc) const;
    virtual void SetRect(const CRect& rect) { m_rect = rect; }

    const CRect& GetRect() const { return m_rect; }
    int GetCornerSize() const { return m_cornerSize; }
    void SetCornerSize(int size) { m_cornerSize = size; }

private:
    CRect m_rect;
    int m_cornerSize;
};
