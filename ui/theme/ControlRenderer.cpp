/*
 * Cuts one picture out of a vertical strip and stretches it over a target, in nine pieces if it
 * has corners. A successful Load comes first; otherwise the image is null, the count is 0 and Draw
 * returns early. The picture height given to Load sets both the count and the source row.
 */
#include "ui/theme/ControlRenderer.h"

#include "ui/theme/DrawUtils.h"

#include <algorithm>

bool CMXControlRenderer::Load(UINT pngId, CSize pictureSize, RendererCorners corners)
{
    // LoadPngIntoImage leaves the image alone when the resource is missing, so the old strip has
    // to go first or it would survive a failed load.
    m_image.Destroy();
    m_size = pictureSize;
    m_corners = corners;
    if (!LoadPngIntoImage(m_image, pngId))
        return false;
    // A height of 0 would make GetCount divide by zero.
    if (m_image.GetWidth() < pictureSize.cx || m_image.GetHeight() < pictureSize.cy || pictureSize.cy <= 0)
    {
        m_image.Destroy();
        return false;
    }
    return true;
}

int CMXControlRenderer::GetCount() const
{
    // Leftover rows are ignored: a strip 70 high with pictures 20 high counts 3.
    return IsEmpty() ? 0 : m_image.GetHeight() / m_size.cy;
}

void CMXControlRenderer::Draw(CDC* dc, const CRect& rect, int index) const
{
    if (IsEmpty() || index < 0 || index >= GetCount() || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    const CRect source(0, index * m_size.cy, m_size.cx, (index + 1) * m_size.cy);
    const RendererCorners c = m_corners;
    if (c.left + c.top + c.right + c.bottom == 0)
    {
        m_image.Draw(dc, rect, source);
        return;
    }
    // Corners stay, edges stretch one way, the middle both ways; a target
    // smaller than the corners gets them cut down evenly.
    const int left = std::min(c.left, rect.Width() / 2);
    // With corners of 10 and a target 12 wide, left and right both become 6, and the empty middle
    // column is skipped below.
    const int right = std::min(c.right, rect.Width() - left);
    const int top = std::min(c.top, rect.Height() / 2);
    const int bottom = std::min(c.bottom, rect.Height() - top);
    const int sx[4] = {source.left, source.left + c.left, source.right - c.right, source.right};
    const int sy[4] = {source.top, source.top + c.top, source.bottom - c.bottom, source.bottom};
    const int dx[4] = {rect.left, rect.left + left, rect.right - right, rect.right};
    const int dy[4] = {rect.top, rect.top + top, rect.bottom - bottom, rect.bottom};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const CRect to(dx[column], dy[row], dx[column + 1], dy[row + 1]);
            const CRect from(sx[column], sy[row], sx[column + 1], sy[row + 1]);
            if (!to.IsRectEmpty() && !from.IsRectEmpty())
                m_image.Draw(dc, to, from);
        }
}
