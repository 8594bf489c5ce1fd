#pragma once
// A strip of same-sized pictures stacked top to bottom (a PNG resource),
// drawn one picture at a time stretched over a rectangle with its corners
// kept unscaled (nine-grid stretching), or whole when it has no corners.

#include "platform/paint/Image.h"

struct RendererCorners
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CMXControlRenderer
{
public:
    // False, and the renderer empty (it then draws nothing), when the
    // resource is missing or does not decode.
    bool Load(UINT pngId, CSize pictureSize, RendererCorners corners);
    void Clean() { m_image.Destroy(); }
    bool IsEmpty() const { return m_image.IsNull(); }
    // Pictures in the strip (0 when empty).
    int GetCount() const;
    CSize GetPictureSize() const { return m_size; }

    // Picture `index` over `rect`; nothing for an empty renderer or an index
    // outside the strip.
    void Draw(CDC* dc, const CRect& rect, int index) const;

private:
    CImage m_image;
    CSize m_size;
    RendererCorners m_corners;
};
