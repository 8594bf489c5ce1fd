/*
 * Renders a shaded bar at each height step into one 32-bit strip, then copies single cells from it
 * with per-pixel alpha. BuildDotImageList empties the list, draws into a new bitmap and hands it
 * over only when it is complete. Draw finds a cell at index times the width, so it relies on the
 * size and count stored with the strip.
 */
#include "ui/theme/DotImageList.h"

#include "platform/paint/Dc.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cstdint>

namespace dotimagelistdetail
{
// Bytes are stored blue, green, red, alpha. With alpha 255 the premultiplied colour that
// AC_SRC_ALPHA expects equals the plain one.
void PutPixel(std::uint8_t* bits, int stride, int x, int y, COLORREF color)
{
    std::uint8_t* p = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                      static_cast<std::size_t>(x) * 4;
    p[0] = GetBValue(color);
    p[1] = GetGValue(color);
    p[2] = GetRValue(color);
    p[3] = 255;
}

// The fill colour lighter at the left edge and darker at the right, as a lit cylinder.
COLORREF ShadeAt(COLORREF fill, int x, int width)
{
    // Avoids dividing by zero below when the bar is one pixel wide.
    if (width <= 1)
        return fill;
    // Runs from 0 to 255 across the bar: 0, 63, 127, 191, 255 for width 5.
    const int weight = x * 255 / (width - 1);
    const COLORREF light = BlendColor(fill, RGB(255, 255, 255), 96);
    const COLORREF dark = BlendColor(fill, RGB(0, 0, 0), 64);
    // Each half doubles its share of the weight, so both halves meet at the plain fill colour in
    // the middle.
    return weight < 128 ? BlendColor(light, fill, weight * 2) : BlendColor(fill, dark, (weight - 128) * 2);
}
} // namespace dotimagelistdetail

CDotImageList::CDotImageList() = default;
CDotImageList::~CDotImageList() = default;

void CDotImageList::Draw(CDC* dc, int index, int x, int y) const
{
    if (!dc || !m_strip || index < 0 || index >= m_count)
        return;
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(m_strip.get());
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    dc->AlphaBlend(x, y, m_width, m_height, &memory, index * m_width, 0, m_width, m_height, blend);
    // The bitmap must leave the memory DC before that DC is destroyed, as the list still owns it.
    memory.SelectObject(old);
}

void BuildDotImageList(CDotImageList& list, int width, int height, int steps, int firstStep, COLORREF fill,
                       COLORREF highlight, bool bottomAligned)
{
    // Emptied before the checks, so an early return leaves a list that reports itself as not
    // created.
    list.m_strip.reset();
    list.m_count = 0;
    list.m_width = width;
    list.m_height = height;
    firstStep = std::max(firstStep, 0);
    if (width < 1 || height < 1 || steps < 1 || firstStep > steps)
        return;
    // Both ends count: steps 10 from firstStep 0 give 11 images, the first with no bar.
    const int count = steps - firstStep + 1;
    auto strip = std::make_unique<CBitmap>();
    void* memory = nullptr;
    if (!strip->CreateBitmap32(width * count, height, &memory) || !memory)
        return;
    auto* bits = static_cast<std::uint8_t*>(memory);
    // Four bytes per pixel keep rows aligned without padding.
    const int stride = width * count * 4;
    for (int i = 0; i < count; ++i)
    {
        const int k = firstStep + i;
        // Truncated: step 3 of 10 at height 16 gives a bar 4 tall, starting at row 12 when bottom
        // aligned.
        const int bar = k * height / steps;
        const int top = bottomAligned ? height - bar : 0;
        const int left = i * width;
        for (int y = top; y < top + bar; ++y)
            for (int x = 0; x < width; ++x)
                dotimagelistdetail::PutPixel(bits, stride, left + x, y,
                                             dotimagelistdetail::ShadeAt(fill, x, width));
        if (width < 5 || bar < 2)
            continue;
        // The highlight: an ellipse as wide as the bar, at most half the bar tall.
        const int eh = std::max(2, std::min(width / 2, bar / 2));
        const double rx = width / 2.0;
        const double ry = eh / 2.0;
        for (int y = 0; y < eh; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Half a pixel is added to measure from pixel centres, which keeps the ellipse
                // symmetric.
                const double dx = (x + 0.5 - rx) / rx;
                const double dy = (y + 0.5 - ry) / ry;
                if (dx * dx + dy * dy <= 1.0)
                    dotimagelistdetail::PutPixel(bits, stride, left + x, top + y, highlight);
            }
    }
    list.m_strip = std::move(strip);
    list.m_count = count;
}
