#include "chart/VerticalPriceScale.h"

#include "core/util/DisplayFormat.h"
#include "platform/paint/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The tick sequence of a code runs from its tick size m through m, 5m, 10m
// (fractions: doublings up to 1), then x2.5, x2, x2 over and over:
// 25m, 50m, 100m, 250m, ...
constexpr double kMultipliers[4] = {2.5, 2, 2, 5};
// Products of the tick size are not exact: 5m x 2 may come out a hair below 10m.
constexpr double kNearlyOne = 1 - 1e-9;

bool IsFractionCode(int code)
{
    return code >= 5000 && code <= 5999;
}

struct StepWalk
{
    double step = 1;
    int multiplier = 2; // index of the last multiplier applied
};

// Walks the code's sequence from its tick size until a step reaches `target`.
StepWalk WalkSteps(double target, int formatCode)
{
    const double tick = TickSizeFromFormat(formatCode);
    StepWalk walk{tick, 2};
    if (IsFractionCode(formatCode))
    {
        while (target > walk.step && walk.step < kNearlyOne)
            walk.step *= 2;
    }
    else
    {
        while (target > walk.step && walk.step < 10 * tick * kNearlyOne)
        {
            walk.multiplier = walk.multiplier == 3 ? 2 : 3;
            walk.step *= kMultipliers[walk.multiplier];
        }
    }
    // The step at least doubles each time, so even an infinite target ends.
    while (target > walk.step)
    {
        walk.multiplier = (walk.multiplier + 1) % 3;
        walk.step *= kMultipliers[walk.multiplier];
    }
    return walk;
}

// An offset from the plot's top edge that a pixel row can hold: an empty
// range (0 / 0) puts its value in the middle of the plot, values beyond a
// range no pane can show stay far outside it.
double UsableOffset(double offset, int height)
{
    if (std::isnan(offset))
        return height / 2.0;
    return std::clamp(offset, -static_cast<double>(CVerticalPriceScale::kFarRow),
                      static_cast<double>(CVerticalPriceScale::kFarRow));
}

// Saves the pen and restores it around line drawing.
class SolidPen
{
public:
    SolidPen(CDC* dc, COLORREF color) : m_dc(dc), m_pen(PS_SOLID, 1, color)
    {
        m_old = dc->SelectObject(&m_pen);
    }
    ~SolidPen() { m_dc->SelectObject(m_old); }
    SolidPen(const SolidPen&) = delete;
    SolidPen& operator=(const SolidPen&) = delete;

private:
    CDC* m_dc;
    CPen m_pen;
    CPen* m_old = nullptr;
};

void HorizontalLine(CDC* dc, int left, int right, int y)
{
    dc->MoveTo(left, y);
    dc->LineTo(right, y);
}
} // namespace

double NiceStepBelow(double value, int formatCode)
{
    const StepWalk walk = WalkSteps(value, formatCode);
    return walk.step / kMultipliers[walk.multiplier];
}

double CVerticalPriceScale::OffsetFromTop(const ValueScale& scale, double value) const
{
    const double offset = logarithmic ? (scale.logMax - SafeLog10(value)) * height / scale.logSpan
                                      : (scale.max - value) * height / scale.span;
    return UsableOffset(offset, height);
}

double CVerticalPriceScale::ValueToYExact(const ValueScale& scale, double value) const
{
    const double offset = OffsetFromTop(scale, value);
    return scale.inverted != 0 ? top + height - offset - 1 : top + offset;
}

int CVerticalPriceScale::ValueToY(const ValueScale& scale, double value) const
{
    const double offset = OffsetFromTop(scale, value);
    const int rounded = static_cast<int>(offset >= 0 ? offset + 0.5 : offset - 0.5);
    return scale.inverted != 0 ? top + (height - rounded - 1) : top + rounded;
}

double CVerticalPriceScale::YToValue(const ValueScale& scale, int y) const
{
    if (scale.inverted != 0)
        y = height + 2 * top - y - 1;
    const double fraction = static_cast<double>(y - top) / height;
    if (logarithmic)
        return std::pow(10.0, scale.logMax - fraction * scale.logSpan);
    return scale.max - scale.span * fraction;
}

double CVerticalPriceScale::PixelsToSpan(const ValueScale& scale, int pixels) const
{
    return static_cast<double>(pixels) / height * scale.span;
}

void CVerticalPriceScale::ComputeTicks(ValueScale& scale, int labelHeight)
{
    const int labelRoom = std::max(1, labelHeight + labelHeight / 2);
    const int labels = std::max(1, height / labelRoom);
    StepWalk walk = WalkSteps(scale.span / labels, scale.formatCode);
    // One step back so that at least one tick fits the range.
    if (walk.step > scale.span)
        walk.step /= kMultipliers[walk.multiplier];
    scale.tickStep = walk.step;
    // floor: the highest multiple of the step at or below max, for negative maxima too.
    scale.topTick = std::floor(scale.max / walk.step) * walk.step;
    scale.dirty = false;
}

void CVerticalPriceScale::ComputeAllTicks(int labelHeight)
{
    if (height <= 0)
        return;
    for (auto it = scales.rbegin(); it != scales.rend(); ++it)
        ComputeTicks(**it, labelHeight);
}

void CVerticalPriceScale::AddScale(ValueScale* scale)
{
    if (scale != nullptr && std::find(scales.begin(), scales.end(), scale) == scales.end())
        scales.push_back(scale);
}

void CVerticalPriceScale::RemoveScale(ValueScale* scale)
{
    std::erase(scales, scale);
}

void CVerticalPriceScale::SetPaneHeight(int paneHeight, int labelHeight)
{
    this->paneHeight = std::max(0, paneHeight);
    top = topMargin + extraMargin + labelHeight + 2;
    height = std::max(1, paneHeight - 2 * (labelHeight + extraMargin + 2) - bottomMargin - topMargin);
}

bool CVerticalPriceScale::UpdateTicks(int labelHeight)
{
    bool any = false;
    for (ValueScale* scale : scales)
    {
        if (scale->dirty)
        {
            ComputeTicks(*scale, labelHeight);
            any = true;
        }
    }
    return any;
}

std::vector<double> CVerticalPriceScale::TickValues(const ValueScale& scale) const
{
    std::vector<double> ticks;
    const double step = scale.tickStep;
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(scale.topTick))
        return ticks;
    // A range changed after its ticks were computed, or values so large that
    // the step vanishes in their precision, could otherwise draw for ever.
    const int limit = 4 * (std::max(height, 1) + 2);
    for (int i = 0; i < limit; ++i)
    {
        const double value = scale.topTick - i * step;
        if (!(value >= scale.min) || (!ticks.empty() && value == ticks.back()))
            break;
        ticks.push_back(value);
    }
    return ticks;
}

void CVerticalPriceScale::DrawScaleGridLines(CDC* dc, COLORREF color, const CRect& rect,
                                             const ValueScale& scale) const
{
    SolidPen pen(dc, color);
    for (double value : TickValues(scale))
        HorizontalLine(dc, rect.left, rect.right, ValueToY(scale, value) + rect.top);
}

int CVerticalPriceScale::DrawGridLines(CDC* dc, COLORREF color, const CRect& rect) const
{
    if (scales.empty())
        return 0;
    DrawScaleGridLines(dc, color, rect, *scales.front());
    return static_cast<int>(scales.size());
}

void CVerticalPriceScale::DrawAllGridLines(CDC* dc, COLORREF color, const CRect& rect) const
{
    for (size_t i = 0; i < DrawnScaleCount(); ++i)
        DrawScaleGridLines(dc, color, rect, *scales[i]);
}

void CVerticalPriceScale::DrawScaleLastValueLine(CDC* dc, COLORREF color, const CRect& rect,
                                                 const ValueScale& scale) const
{
    const ValueScaleBadge* cursor = scale.GetBadge(0);
    if (cursor == nullptr || cursor->value == DBL_MIN)
        return;
    SolidPen pen(dc, color);
    HorizontalLine(dc, rect.left, rect.right, ValueToY(scale, cursor->value));
}

void CVerticalPriceScale::DrawLastValueLine(CDC* dc, COLORREF color, const CRect& rect) const
{
    if (!scales.empty())
        DrawScaleLastValueLine(dc, color, rect, *scales.front());
}

int CVerticalPriceScale::DrawTickLabels(CDC* dc, COLORREF textColor, int labelHeight, int x,
                                        int firstBadge) const
{
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = dc->SetTextColor(textColor);
    int widest = 0;
    std::string text;
    for (size_t i = 0; i < DrawnScaleCount(); ++i)
    {
        const ValueScale& scale = *scales[i];
        for (double value : TickValues(scale))
        {
            const int y = ValueToY(scale, value) - labelHeight / 2;
            if (firstBadge >= 0 && BadgeCovers(y, labelHeight, firstBadge))
                continue;
            text.clear();
            FormatPrice(text, value, scale.formatCode);
            dc->TextOut(x, y, text);
            widest = std::max(widest, static_cast<int>(dc->GetTextExtent(text).cx));
        }
    }
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldMode);
    return widest;
}

// The badges' bands from `firstIndex` on. Fixed slots keep their rows. Value badges come in
// the scales' order, the first scale's (the last price) first, each at its value's row; one
// whose band would cover a band placed before it may move by at most one label height to a
// free row that keeps the badges in the order of their values, and is left out otherwise (as
// a tick label under a badge is): a column of badges pushed away from their values would read
// as values they are not, and would cover every label of the axis. Equal rows keep the first
// one alone, so two badges of one value never stack. The crosshair badges (index 0) stay at
// the cursor and come last, the first scale's at the end, to be drawn on top. In a pane of
// known height a band that reaches past its top or bottom edge (a value in the margin beside
// the plot) is moved inside it, whole.
std::vector<CVerticalPriceScale::PlacedBadge> CVerticalPriceScale::PlaceBadges(int labelHeight,
                                                                               int firstIndex) const
{
    std::vector<PlacedBadge> placed;
    // Bands wholly outside the pane stay out of sight: their values are off the axis.
    const auto intoPane = [&](int y)
    {
        if (paneHeight <= 0 || y + labelHeight <= 0 || y >= paneHeight)
            return y;
        return std::clamp(y, 0, std::max(0, paneHeight - labelHeight));
    };
    const auto leavesPane = [&](int y) { return paneHeight > 0 && (y < 0 || y + labelHeight > paneHeight); };
    const auto each = [&](auto&& visit)
    {
        for (const ValueScale* scale : scales)
        {
            if (!scale->showBadges)
                continue;
            for (int i = std::max(firstIndex, 1); i < scale->usedBadges; ++i)
            {
                const ValueScaleBadge* badge = scale->GetBadge(i);
                if (badge != nullptr && badge->value != DBL_MIN && std::isfinite(badge->value))
                    visit(*scale, i, *badge);
            }
        }
    };
    each(
        [&](const ValueScale& scale, int i, const ValueScaleBadge& badge)
        {
            if (badge.formatCode == kFixedSlotBadgeFormat)
                placed.push_back({&scale, i, (i - 1) * labelHeight});
        });
    const auto isFree = [&](int y)
    {
        return std::none_of(placed.begin(), placed.end(),
                            [&](const PlacedBadge& other)
                            { return y < other.y + labelHeight && other.y < y + labelHeight; });
    };
    // The value rows of the value badges placed so far, beside their bands' rows.
    std::vector<std::pair<double, int>> valueRows;
    const auto keepsOrder = [&](double row, int y)
    {
        return std::all_of(valueRows.begin(), valueRows.end(),
                           [&](const std::pair<double, int>& other)
                           { return other.first < row ? other.second < y : other.second > y; });
    };
    each(
        [&](const ValueScale& scale, int i, const ValueScaleBadge& badge)
        {
            if (badge.formatCode == kFixedSlotBadgeFormat)
                return;
            const double row = ValueToYExact(scale, badge.value);
            const int wanted = intoPane(ValueToY(scale, badge.value) - labelHeight / 2);
            const bool sameRow = std::any_of(valueRows.begin(), valueRows.end(),
                                             [&](const std::pair<double, int>& other)
                                             { return std::fabs(other.first - row) < 1; });
            int best = wanted;
            if (!isFree(wanted))
            {
                if (sameRow)
                    return;
                // Free rows lie right above or right below a placed band; the nearest wins.
                long long bestDistance = -1;
                for (const PlacedBadge& other : placed)
                    for (const int y : {other.y + labelHeight, other.y - labelHeight})
                    {
                        const long long distance = std::llabs(static_cast<long long>(y) - wanted);
                        if (distance > labelHeight || !isFree(y) || leavesPane(y) || !keepsOrder(row, y))
                            continue;
                        if (bestDistance < 0 || distance < bestDistance)
                        {
                            best = y;
                            bestDistance = distance;
                        }
                    }
                if (bestDistance < 0)
                    return;
            }
            placed.push_back({&scale, i, best});
            valueRows.emplace_back(row, best);
        });
    if (firstIndex <= 0)
        for (auto it = scales.rbegin(); it != scales.rend(); ++it)
        {
            const ValueScale& scale = **it;
            const ValueScaleBadge* cursor = scale.showBadges ? scale.GetBadge(0) : nullptr;
            if (cursor != nullptr && scale.usedBadges > 0 && cursor->value != DBL_MIN)
                placed.push_back({&scale, 0,
                                  cursor->formatCode == kFixedSlotBadgeFormat
                                      ? -labelHeight
                                      : intoPane(ValueToY(scale, cursor->value) - labelHeight / 2)});
        }
    return placed;
}

int CVerticalPriceScale::BadgeFormat(const ValueScale& scale, const ValueScaleBadge& badge) const
{
    // Values on a shared axis are in its first scale's units: an overlay's badge reads in the
    // symbol's own decimals, as the price and the tick labels do, not in the finer ones its
    // data window shows.
    const auto decimalsOnly = [](int code) { return code >= 0 && code <= 10; };
    const ValueScale* first = GetFirstScale();
    if (shared && first != nullptr && first != &scale && decimalsOnly(first->formatCode) &&
        decimalsOnly(badge.formatCode))
        return first->formatCode;
    return badge.formatCode;
}

bool CVerticalPriceScale::BadgeCovers(int top, int labelHeight, int firstIndex) const
{
    for (const PlacedBadge& badge : PlaceBadges(labelHeight, firstIndex))
        if (badge.y < top + labelHeight && top < badge.y + labelHeight)
            return true;
    return false;
}

int CVerticalPriceScale::DrawBadges(CDC* dc, const CRect& clip, int labelHeight, int firstIndex, int x) const
{
    const int oldMode = dc->SetBkMode(OPAQUE);
    const COLORREF oldText = dc->GetTextColor();
    const COLORREF oldBack = dc->GetBkColor();
    int widest = 0;
    std::string text;
    for (const PlacedBadge& placed : PlaceBadges(labelHeight, firstIndex))
    {
        const ValueScaleBadge* badge = placed.scale->GetBadge(placed.index);
        const int y = placed.y;
        if (!(y < clip.bottom && clip.top < y + labelHeight))
            continue;
        text.clear();
        FormatPrice(text, badge->value, BadgeFormat(*placed.scale, *badge));
        dc->SetTextColor(badge->textColor);
        dc->SetBkColor(badge->fillColor);
        const CRect band(clip.left, y, clip.right, y + labelHeight);
        dc->ExtTextOut(x, y, ETO_CLIPPED | ETO_OPAQUE, &band, text);
        widest = std::max(widest, static_cast<int>(dc->GetTextExtent(text).cx));
    }
    dc->SetBkColor(oldBack);
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
    return widest;
}

void CVerticalPriceScale::CopyFirstRangeToOthers()
{
    if (!shared || scales.empty())
        return;
    const ValueScale& first = *scales.front();
    for (size_t i = 1; i < scales.size(); ++i)
        scales[i]->SetRange(first.max, first.min);
}

bool CVerticalPriceScale::DragBy(int fromY, int toY, bool stretch)
{
    if (scales.empty())
        return false;
    ValueScale& first = *scales.front();
    const double delta = YToValue(first, fromY) - YToValue(first, toY);
    if (delta == 0 || !std::isfinite(delta))
        return false;
    first.SetRange(first.max + delta, stretch ? first.min - delta : first.min + delta);
    CopyFirstRangeToOthers();
    return true;
}

bool CVerticalPriceScale::DragMove(int fromY, int toY)
{
    return DragBy(fromY, toY, false);
}

bool CVerticalPriceScale::DragStretch(int fromY, int toY)
{
    return DragBy(fromY, toY, true);
}

bool CVerticalPriceScale::IncludeValue(double value)
{
    if (scales.empty() || value == DBL_MIN || !std::isfinite(value))
        return false;
    ValueScale& first = *scales.front();
    if (value > first.max)
        first.SetRange(value, first.min);
    else if (value < first.min)
        first.SetRange(first.max, value);
    else
        return false;
    CopyFirstRangeToOthers();
    return true;
}

void CVerticalPriceScale::SetRange(double newMax, double newMin)
{
    if (scales.empty())
        return;
    scales.front()->SetRange(newMax, newMin);
    CopyFirstRangeToOthers();
}

void CVerticalPriceScale::SetValueRange(double newMax, double newMin)
{
    for (ValueScale* scale : scales)
    {
        scale->SetRange(newMax, newMin);
        scale->autoScale = false;
    }
}

std::pair<double, double> CVerticalPriceScale::GetValueRange() const
{
    if (scales.empty())
        return {0, 1};
    double low = scales.front()->min;
    double high = scales.front()->max;
    for (const ValueScale* scale : scales)
    {
        low = std::min(low, scale->min);
        high = std::max(high, scale->max);
    }
    return {low, high};
}

bool CVerticalPriceScale::GetAutoFit() const
{
    return !scales.empty() && scales.front()->autoScale;
}

void CVerticalPriceScale::SetAutoFit(bool on)
{
    if (!scales.empty())
        scales.front()->autoScale = on;
}

void CVerticalPriceScale::SetCursorValue(int y, COLORREF textColor, COLORREF fillColor)
{
    for (ValueScale* scale : scales)
        scale->SetBadge(0, YToValue(*scale, y), scale->formatCode, textColor, fillColor);
}

void CVerticalPriceScale::ClearCursorValue()
{
    for (ValueScale* scale : scales)
        scale->SetBadge(0, DBL_MIN, 0, 0, 0);
}
