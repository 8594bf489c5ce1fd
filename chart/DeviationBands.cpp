/*
 * Paints the axis in two passes that walk from the outer edges inward, one for the prices below
 * and one for those above. A running x holds the inner end of the last band, so each band starts
 * where the previous one stopped, and an unknown price leaves its stretch to the next known one.
 * The font, background mode and text alignment of the device context are put back at the end.
 */
#include "chart/DeviationBands.h"

#include <cfloat>

namespace
{
constexpr int kLabelGap = 4;

// DBL_MIN is a marker, so an exact comparison is right; zero and negative prices count as known.
bool Known(double price)
{
    return price != DBL_MIN;
}

// Prices may map outside the axis, so both ends are clipped first; a band left empty or reversed
// paints nothing.
void FillBand(CDC* dc, const CRect& rect, int left, int right, COLORREF color)
{
    if (left < rect.left)
        left = rect.left;
    if (right > rect.right)
        right = rect.right;
    if (right > left)
        dc->FillSolidRect(left, rect.top, right - left, rect.Height(), color);
}
} // namespace

void DrawDeviationBands(CDC* dc, const CRect& rect, const DeviationPrices& prices,
                        const std::function<int(double price)>& priceToX, const DeviationBandStyle& style)
{
    dc->FillSolidRect(&rect, style.background);
    CFont* oldFont = style.font != nullptr ? dc->SelectObject(style.font) : nullptr;
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc->GetTextAlign();

    // A two- or one-deviation label needs the room of the wider labels;
    // the three-deviation one always shows.
    const int roomOf2 = dc->GetTextExtent(kStdDevLabels[1]).cx + kLabelGap;
    const int roomOf3 = dc->GetTextExtent(kStdDevLabels[2]).cx + kLabelGap;
    const int room[3] = {roomOf3, roomOf2, 0}; // for 1, 2 and 3 deviations
    const int y = rect.bottom - style.textHeight;

    // Below the price, outermost first: labels end left of their line.
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    int x = rect.left;
    for (int deviation = 3; deviation >= 1; --deviation)
    {
        // Deviations 3, 2, 1 read elements 0, 1, 2 here; the pass above the price reads 5, 4, 3.
        const double price = prices[3 - deviation];
        if (!Known(price))
            continue;
        const int edge = priceToX(price);
        FillBand(dc, rect, x, edge, style.band);
        if (edge - x >= room[deviation - 1])
            dc->TextOut(edge - kLabelGap, y, kStdDevLabels[deviation - 1]);
        x = edge;
    }

    // Above the price, outermost first: labels start right of their line.
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    x = rect.right;
    for (int deviation = 3; deviation >= 1; --deviation)
    {
        const double price = prices[2 + deviation];
        if (!Known(price))
            continue;
        const int edge = priceToX(price);
        FillBand(dc, rect, edge, x, style.band);
        if (x - edge >= room[deviation - 1])
            dc->TextOut(edge + kLabelGap, y, kStdDevLabels[deviation - 1]);
        x = edge;
    }

    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    if (oldFont != nullptr)
        dc->SelectObject(oldFont);
}
