#pragma once
// The shading of a horizontal price axis beyond one, two and three standard
// deviations of the underlying price: full-height bands from the left edge to
// the lower one-deviation price and from the upper one-deviation price to the
// right edge, each deviation labelled just outside its line where the band
// leaves room for the label. The risk graph's underlying price axis paints it.

#include "platform/paint/Dc.h"

#include <array>
#include <functional>

// The underlying price at -3, -2, -1, +1, +2 and +3 standard deviations, in
// that order; DBL_MIN for a price that is not known.
using DeviationPrices = std::array<double, 6>;

inline constexpr const char* kStdDevLabels[3] = {"1 Std Dev", "2 Std Dev", "3 Std Dev"};

struct DeviationBandStyle
{
    COLORREF background = 0;
    COLORREF band = 0;
    CFont* font = nullptr; // the axis font; the DC's own when null
    int textHeight = 0;    // labels stand this far above the bottom
};

// Fills `rect` with the background, then the bands and their labels (in the
// DC's text colour, drawn transparent). `priceToX` is the axis' mapping.
void DrawDeviationBands(CDC* dc, const CRect& rect, const DeviationPrices& prices,
                        const std::function<int(double price)>& priceToX, const DeviationBandStyle& style);
