#pragma once
// The renderer of one vertical price axis: it lists the ValueScales shown on
// the axis, maps values to pixel rows and back (linear or base-10
// logarithmic), chooses tick steps from each scale's display-format code,
// draws grid lines, tick labels and value badges, and changes the range when
// the user drags the axis.
//
// Rows: the plot spans `height` rows from `top`; a scale's max maps to `top`
// and its min to `top + height` (inverted scales: max to top + height - 1 and
// min to top - 1). Values outside the range map outside the plot; rows are
// clamped to +/- kFarRow so that any range, even an empty or damaged one,
// maps to a usable pixel row.
//
// The scales are not owned. UI thread only.

#include "chart/ValueScale.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

class CDC;

class CVerticalPriceScale
{
public:
    // Rows further than this from the plot are all the same to a painter.
    static constexpr int kFarRow = 1 << 24;

    CVerticalPriceScale() = default;
    virtual ~CVerticalPriceScale() = default;
    CVerticalPriceScale(const CVerticalPriceScale&) = delete;
    CVerticalPriceScale& operator=(const CVerticalPriceScale&) = delete;

    virtual int ValueToY(const ValueScale& scale, double value) const;
    // The row without rounding.
    virtual double ValueToYExact(const ValueScale& scale, double value) const;
    virtual double YToValue(const ValueScale& scale, int y) const;
    // The value distance that `pixels` rows cover, read linearly on any axis.
    virtual double PixelsToSpan(const ValueScale& scale, int pixels) const;
    // Tick step and top tick of one scale for labels `labelHeight` high; clears its dirty flag.
    virtual void ComputeTicks(ValueScale& scale, int labelHeight);
    // ComputeTicks for every scale, the last added first.
    virtual void ComputeAllTicks(int labelHeight);

    // The list of scales shown; adding a listed scale does nothing.
    void AddScale(ValueScale* scale);
    void RemoveScale(ValueScale* scale);
    void ClearScales() { scales.clear(); }
    ValueScale* GetFirstScale() const { return scales.empty() ? nullptr : scales.front(); }

    // Lays the plot out in a pane of that height, leaving room for half a
    // label and a margin above the top tick and below the bottom one.
    void SetPaneHeight(int paneHeight, int labelHeight);
    // Recomputes the ticks of the scales marked dirty; true when any was.
    bool UpdateTicks(int labelHeight);

    // Horizontal 1-pixel lines at the ticks of the first scale, across
    // `rect` and offset by its top; answers the number of scales.
    int DrawGridLines(CDC* dc, COLORREF color, const CRect& rect) const;
    void DrawScaleGridLines(CDC* dc, COLORREF color, const CRect& rect, const ValueScale& scale) const;
    // Grid lines of every scale, of the first only when the axis is shared.
    void DrawAllGridLines(CDC* dc, COLORREF color, const CRect& rect) const;
    // The crosshair line at the value of the first scale's badge 0 (the
    // rectangle's top is not added), when that badge holds a value.
    void DrawLastValueLine(CDC* dc, COLORREF color, const CRect& rect) const;
    void DrawScaleLastValueLine(CDC* dc, COLORREF color, const CRect& rect, const ValueScale& scale) const;
    // Tick labels at x, each centred on its row; answers the widest label's width. With
    // `firstBadge` 0 or more, a label that a badge from that index on would cover is left
    // out: the badge's band hides only part of it, and the rest reads as a clash.
    int DrawTickLabels(CDC* dc, COLORREF textColor, int labelHeight, int x, int firstBadge = -1) const;
    // Whether a badge from `firstIndex` on lies in rows top..top + labelHeight.
    bool BadgeCovers(int top, int labelHeight, int firstIndex) const;
    // Where each badge from `firstIndex` on is drawn: the top row of its band, one label
    // high, at its value or at most one label height from it, in the order of the values.
    // Bands never cover each other but for the crosshair's, which comes last: a badge that
    // finds no such row is left out, the first scale's (the last price) placed first. With
    // the pane's height known, a band that reaches past the pane's edge is moved inside it.
    struct PlacedBadge
    {
        const ValueScale* scale;
        int index;
        int y;
    };
    std::vector<PlacedBadge> PlaceBadges(int labelHeight, int firstIndex) const;
    // Badges from `firstIndex` on, each in its band (PlaceBadges) where it
    // overlaps `clip` vertically, filled from clip.left to clip.right; the
    // crosshair's on top. Answers the widest badge text's width.
    int DrawBadges(CDC* dc, const CRect& clip, int labelHeight, int firstIndex, int x) const;
    // The display-format code a badge of that scale is written with: on a shared axis the
    // first scale's decimals for every scale's decimal badges.
    int BadgeFormat(const ValueScale& scale, const ValueScaleBadge& badge) const;

    // The range follows the mouse from row `fromY` to `toY`: DragMove slides
    // it, DragStretch widens or narrows it about its centre. False, and
    // nothing changed, when the rows read the same value.
    bool DragMove(int fromY, int toY);
    bool DragStretch(int fromY, int toY);

    // Widens the first scale's range to hold the value (shared axes copy it
    // to the other scales); true when the range changed. The missing value
    // DBL_MIN and non-finite values never widen a range.
    bool IncludeValue(double value);
    // The first scale's range (shared: copied to every scale); auto-scale flags untouched.
    void SetRange(double newMax, double newMin);
    // Every scale's range; clears every scale's auto-scale flag.
    void SetValueRange(double newMax, double newMin);
    // (lowest min, highest max) over all scales; (0, 1) without scales.
    std::pair<double, double> GetValueRange() const;
    // The first scale's auto-scale flag (false / nothing without scales).
    bool GetAutoFit() const;
    void SetAutoFit(bool on);
    // Badge 0 of every scale shows the value under row y, or nothing.
    void SetCursorValue(int y, COLORREF textColor, COLORREF fillColor);
    void ClearCursorValue();

    int height = 1;     // plot height in rows, at least 1
    int paneHeight = 0; // rows of the pane the axis is drawn in (SetPaneHeight); 0: not known
    int top = 0;        // row of the plot's top edge
    int topMargin = 0;
    int bottomMargin = 0;
    int extraMargin = 0;
    bool logarithmic = false;
    bool shared = true; // every scale follows the first one's range, grid and labels
    std::vector<ValueScale*> scales;

private:
    // Scales whose ticks are drawn: all, or only the first of a shared axis.
    size_t DrawnScaleCount() const { return shared ? std::min<size_t>(1, scales.size()) : scales.size(); }
    void CopyFirstRangeToOthers();
    // Distance of a value below the plot's top edge, kept within what a pixel row can hold.
    double OffsetFromTop(const ValueScale& scale, double value) const;
    bool DragBy(int fromY, int toY, bool stretch);
    // The tick values of a scale, top first, bounded for ranges no pane can show.
    std::vector<double> TickValues(const ValueScale& scale) const;
};

// The largest step of the code's tick sequence below `value`; half the
// code's tick size when the value is at most the tick size.
double NiceStepBelow(double value, int formatCode);
