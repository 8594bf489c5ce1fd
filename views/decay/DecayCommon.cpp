/*
 * Helpers shared by the decay code: they reach a DataPoint field by its type number, so that
 * callers can loop over the fields, and choose a free series colour and a button size for the
 * panels.
 */
#include "views/decay/DecayCommon.h"

#include "core/util/PrivateFonts.h"
#include "ui/controls/ColorSwatch.h"

#include <algorithm>

namespace DecayCommon
{
double FieldOf(const DataPoint& point, int type)
{
    switch (type)
    {
    case OptionValue:
        return point.value;
    case Delta:
        return point.delta;
    case Gamma:
        return point.gamma;
    case Theta:
        return point.theta;
    case Vega:
        return point.vega;
    case Rho:
        return point.rho;
    default:
        return 0.0;
    }
}

// A type outside the enumeration leaves the point unchanged.
void SetField(DataPoint& point, int type, double value)
{
    switch (type)
    {
    case OptionValue:
        point.value = value;
        break;
    case Delta:
        point.delta = value;
        break;
    case Gamma:
        point.gamma = value;
        break;
    case Theta:
        point.theta = value;
        break;
    case Vega:
        point.vega = value;
        break;
    case Rho:
        point.rho = value;
        break;
    default:
        break;
    }
}

COLORREF FirstFreeColor(const std::vector<COLORREF>& used)
{
    // The palette is initialised before it is read, so callers need no set-up of their own.
    ColorSwatch::InitColorTable();
    for (COLORREF color : ColorSwatch::GetColorTable())
    {
        if (std::find(used.begin(), used.end(), color) == used.end())
            return color;
    }
    return 0;
}

CSize GlyphButtonSize()
{
    const CSize glyph = GetPrivateFonts().toolGlyphSize;
    // A glyph size with a zero or negative side falls back to 20 x 20, which keeps the buttons
    // clickable.
    return glyph.cx > 0 && glyph.cy > 0 ? glyph : CSize(20, 20);
}
} // namespace DecayCommon
