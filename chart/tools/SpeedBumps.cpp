/*
 * Recompute does the main work: it takes the anchor's bar, decides whether it is a high or a low
 * pivot, scans the bars after it and writes the result into four segments. Segment 0 is the anchor
 * line from the pivot to the first box, and segments 1 to 3 are the boxes, which DrawExtra reads
 * back for the shading. Creating, dragging, editing and owner recalculation all lead to Recompute,
 * so box positions and colours are derived state that it overwrites. The confirmed flag links
 * these paths: once Recompute finds the break and sets it, OnOwnerRecalculated asks for no more
 * scans.
 */
#include "chart/tools/SpeedBumps.h"

#include "chart/dialogs/ComputedToolDialogs.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/ToolDragSupport.h"
#include "core/data/Field.h"
#include "core/store/FlexiStore.h"
#include "platform/paint/Dc.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

namespace
{
// Distances of the box centres from the pullback's extreme, as multiples of the pullback's height.
// With an extreme of 95 under a pivot high of 110 the height is 15, so the centres lie at 114.05,
// 115.7 and 119.3.
constexpr double kLevel[3] = {1.27, 1.38, 1.62};
// Half of each box's height as a share of the same pullback height: a pullback of 15 makes the
// first box 0.15 tall in all.
constexpr double kHalfHeight[3] = {0.005, 0.01, 0.015};
// Left edges of the boxes, in quarters of the box length, counted from the bar of the extreme.
constexpr double kTime[3] = {0.0, 0.32, 1.0};
constexpr double kBreak = 0.1;
constexpr double kTimeMultiplier = 1.62;
// Lower limit of the box length in bars. Without it a pivot that has no pullback yet would get
// boxes of zero length.
constexpr int kMinSpan = 25;

// Reads a series through its cells when it is a plain column that covers the
// scan, else through the series interface: the scan runs on every tick for
// every unconfirmed tool, so it avoids a virtual call per bar where it can.
class SeriesReader
{
public:
    SeriesReader(const COperator& series, int n) : m_series(series)
    {
        // The count test keeps the raw reads in bounds, since the scans ask for bars up to n - 1.
        // A shorter field is read through value() instead.
        if (const auto* field = dynamic_cast<const CField*>(&series); field && field->count() >= n)
            m_cells = field->Values();
    }
    double operator()(int k) const { return m_cells ? m_cells[k] : m_series.value(k); }

private:
    const COperator& m_series;
    // Not owned. The readers are local to one Recompute call, so this pointer is not kept from one
    // tick to the next.
    const double* m_cells = nullptr;
};

} // namespace

std::unique_ptr<CLineStudy> CQSBLine::MakePrototype()
{
    auto tool = std::make_unique<CQSBLine>();
    tool->typeId = 14017;
    tool->AddSegments(kSegmentCount);
    tool->Segment(0).style.positiveColor = tool->Segment(0).style.negativeColor = RGB(127, 127, 127);
    tool->Segment(0).style.width = 1;
    for (int j = 1; j <= 3; ++j)
    {
        tool->Segment(j).kind = LineSegment::kRectangle;
        tool->Segment(j).flags = LineSegment::kVisible;
    }
    tool->resistance.width = 2;
    tool->resistance.color = RGB(204, 51, 204);
    tool->support.width = 2;
    tool->support.color = RGB(204, 127, 51);
    return tool;
}

std::unique_ptr<CLineStudy> CQSBLine::Create(const CLineStudy& prototype, ILineStudyOwner* owner,
                                             std::int32_t time, double value, int index)
{
    // The cast is unchecked: the prototype has to be a CQSBLine, as MakePrototype returns.
    const auto& proto = static_cast<const CQSBLine&>(prototype);
    auto tool = std::make_unique<CQSBLine>();
    tool->resistance = proto.resistance;
    tool->support = proto.support;
    // An empty request gives a tool with its pens but no segments. LoadTool can fill it later, and
    // the other methods test the segment count before they touch a segment.
    if (time == -1 || value == DBL_MIN)
        return tool;
    tool->AddSegments(kSegmentCount);
    LineSegment& anchor = tool->Segment(0);
    if (proto.SegmentCount() > 0)
    {
        anchor.kind = proto.Segment(0).kind;
        anchor.style = proto.Segment(0).style;
    }
    anchor.flags = 7;
    anchor.first = anchor.second = LinePoint{time, value, index};
    for (int j = 1; j <= 3; ++j)
    {
        tool->Segment(j).kind = LineSegment::kRectangle;
        tool->Segment(j).flags = LineSegment::kVisible;
        // The boxes start collapsed on the clicked point, and stay so when Recompute returns
        // early, for example on a bar that is no pivot.
        tool->Segment(j).first = tool->Segment(j).second = anchor.first;
    }
    tool->flags = kDragging | kDragFirst;
    if (owner)
        tool->Recompute(owner);
    return tool;
}

std::unique_ptr<CLineStudy> CQSBLine::Clone() const
{
    auto copy = std::make_unique<CQSBLine>();
    copy->typeId = typeId;
    copy->CopyFrom(*this);
    copy->resistance = resistance;
    copy->support = support;
    // Carried over so that the copy of a confirmed tool is not scanned again at the next
    // recalculation.
    copy->confirmed = confirmed;
    return copy;
}

int CQSBLine::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                          std::int32_t time, double value, int index, UINT, int, int)
{
    if (SegmentCount() < kSegmentCount)
        return 0;
    line_drag::DragAnchor(*this, owner, LinePoint{time, value, index}, true);
    Recompute(owner);
    return 0;
}

int CQSBLine::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                        const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                        UINT keys, int x, int y)
{
    OnMouseDrag(owner, valueAxis, timeAxis, time, value, index, keys, x, y);
    // Cleared after the final move, which still belongs to the drag.
    flags = 0;
    return 1;
}

void CQSBLine::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                         const ValueScale& scale, int x, int y)
{
    if (SegmentCount() == 0)
        return;
    line_drag::GrabEnds(*this, 0, valueAxis, timeAxis, scale, x, y);
}

bool CQSBLine::LoadTool(CFlexiStore& store)
{
    if (!Load(store))
        return false;
    store.BeginGroup();
    // Same group and same order as in SaveTool; the two have to change together.
    resistance.Load(store);
    support.Load(store);
    store.EndGroup();
    // Pads a short record to four segments. The loop never touches segment 0, which is the anchor
    // line and not a box; with two segments loaded it marks 2 and 3.
    if (SegmentCount() < kSegmentCount)
    {
        const int had = SegmentCount();
        AddSegments(kSegmentCount - had);
        for (int j = std::max(1, had); j < kSegmentCount; ++j)
            Segment(j).kind = LineSegment::kRectangle;
    }
    return !store.HasError();
}

void CQSBLine::SaveTool(CFlexiStore& store) const
{
    store.WriteInt(line_tags::kType, typeId);
    Save(store);
    store.BeginGroup();
    resistance.Save(store);
    support.Save(store);
    store.EndGroup();
}

void CQSBLine::OnOwnerRecalculated(ILineStudyOwner* owner)
{
    // A newly loaded tool has confirmed false, so its first recalculation scans again and finds
    // the break anew.
    if (!confirmed)
        Recompute(owner);
}

void CQSBLine::Recompute(ILineStudyOwner* owner)
{
    if (!owner || !owner->IsPriceStudy() || SegmentCount() < kSegmentCount)
        return;
    const COperator* high = owner->GetStudyOutput(1);
    const COperator* low = owner->GetStudyOutput(2);
    if (!high || !low)
        return;
    const int i = Segment(0).first.index;
    const int n = owner->GetChartBarCount();
    // Cleared before the pivot test, so a confirmed tool that is dragged to a bar without a pivot
    // is tried again at later recalculations.
    confirmed = false;
    const int highRun = SeriesHighRun(*high, i);
    const int lowRun = SeriesLowRun(*low, i);
    if (highRun == 0 && lowRun == 0)
        return;
    // Equal runs count as a low pivot.
    const bool highPivot = highRun > lowRun;
    const double pivotHigh = high->value(i);
    const double pivotLow = low->value(i);
    // Both prices are needed whichever side is the pivot, because the bar's range sets the break
    // level.
    if (pivotHigh == NO_VALUE || pivotLow == NO_VALUE)
        return;
    const double range = pivotHigh - pivotLow;
    // The scans run to the newest bar for every unconfirmed tool on every
    // tick: each test puts the comparison that is usually false first.
    const SeriesReader h(*high, n);
    const SeriesReader l(*low, n);

    double base;
    double extent;
    double direction;
    int d = i;
    int c = -1;
    if (highPivot)
    {
        // For a pivot bar from 100 to 110 the range is 10 and the break level 111.
        const double breakLevel = pivotHigh + kBreak * range;
        // Starting from the pivot bar's own low means the pullback height is never less than that
        // bar's range, and d stays on the pivot bar until a later low reaches this level.
        double minimum = pivotLow;
        int c0 = -1;
        for (int k = i + 1; k < n; ++k)
        {
            const double hk = h(k);
            // Tested before the low, so the bar that breaks out cannot also move the extreme.
            if (hk >= breakLevel && hk != NO_VALUE)
            {
                c0 = k;
                break;
            }
            const double lk = l(k);
            // An equal low also counts, which moves d to the latest bar that touched the extreme.
            if (lk <= minimum && lk != NO_VALUE)
            {
                minimum = lk;
                d = k;
            }
        }
        base = minimum;
        extent = pivotHigh - base;
        direction = 1;
        if (c0 >= 0)
        {
            confirmed = true;
            const double target = base + kLevel[0] * extent;
            // From the break on, c moves to the last bar before the high passes the first target.
            // It stays on c0 if the breaking bar already passes it, and reaches the newest bar if
            // none does. Bars without a high do not end the search.
            c = c0;
            for (int k = c0; k < n; ++k)
            {
                const double hk = h(k);
                if (hk != NO_VALUE && hk > target)
                    break;
                c = k;
            }
        }
    }
    else
    {
        // Mirror image of the high pivot: a bar from 100 to 110 breaks at 99, the extreme is the
        // highest later high, and the boxes go below it.
        const double breakLevel = pivotLow - kBreak * range;
        double maximum = pivotHigh;
        int c0 = -1;
        for (int k = i + 1; k < n; ++k)
        {
            const double lk = l(k);
            if (lk <= breakLevel && lk != NO_VALUE)
            {
                c0 = k;
                break;
            }
            const double hk = h(k);
            if (hk >= maximum && hk != NO_VALUE)
            {
                maximum = hk;
                d = k;
            }
        }
        base = maximum;
        extent = base - pivotLow;
        direction = -1;
        if (c0 >= 0)
        {
            confirmed = true;
            const double target = base - kLevel[0] * extent;
            c = c0;
            for (int k = c0; k < n; ++k)
            {
                const double lk = l(k);
                if (lk != NO_VALUE && lk < target)
                    break;
                c = k;
            }
        }
    }

    const CPenStyle& style = highPivot ? resistance : support;
    // Puts the anchor on the pivot's price, whatever height the mouse had; its bar and time stay
    // as they are.
    Segment(0).first.value = highPivot ? pivotHigh : pivotLow;
    // Before the break the length runs from the pivot to the extreme, afterwards from the extreme
    // to c. With d = 15 and c = 35 it is 20, so span is 32 and q is 8: the boxes start at bars 15,
    // 18 and 23, and each is 32 bars long.
    const int length = c == -1 ? d - i : c - d;
    const int span = std::max(kMinSpan, static_cast<int>(length * kTimeMultiplier));
    const int q = span / 4;
    const ITimeScaleMapping* timeAxis = owner->GetTimeScale();
    for (int j = 1; j <= 3; ++j)
    {
        LineSegment& bump = Segment(j);
        bump.style.positiveColor = bump.style.negativeColor = style.color;
        bump.style.width = style.width;
        const double centre = base + direction * kLevel[j - 1] * extent;
        const int left = d + static_cast<int>(q * kTime[j - 1] + 0.5);
        bump.first = PointOnBar(timeAxis, left, centre + kHalfHeight[j - 1] * extent);
        bump.second = PointOnBar(timeAxis, left + span, centre - kHalfHeight[j - 1] * extent);
    }
    const LineSegment& first = Segment(1);
    // The anchor line ends halfway up the left edge of the first box.
    Segment(0).second =
        LinePoint{first.first.time, (first.first.value + first.second.value) / 2, first.first.index};
}

void CQSBLine::DrawExtra(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                         const ITimeScaleMapping* timeAxis, const ValueScale& scale, int background)
{
    if (!timeAxis || SegmentCount() < kSegmentCount || !(Segment(1).flags & LineSegment::kVisible))
        return;
    const LineSegment& one = Segment(1);
    const LineSegment& three = Segment(3);
    if (one.flags & LineSegment::kUnplaced || three.flags & LineSegment::kUnplaced)
        return;
    const COLORREF back = static_cast<COLORREF>(background);
    const COLORREF color = static_cast<COLORREF>(one.style.positiveColor);
    const COLORREF c95 = BlendColor(back, color, 95);
    const COLORREF c31 = BlendColor(back, color, 31);
    auto x = [timeAxis](int index) { return timeAxis->IndexToX(index); };
    auto y = [&](double value) { return valueAxis.ValueToY(scale, value); };
    const double upperOne = std::max(one.first.value, one.second.value);
    const double lowerOne = std::min(one.first.value, one.second.value);
    const double upperThree = std::max(three.first.value, three.second.value);
    const double lowerThree = std::min(three.first.value, three.second.value);
    const int left = x(std::min(three.first.index, three.second.index));
    const int right = x(std::max(three.first.index, three.second.index));
    // A CRect leaves out its right and bottom edges, so one pixel is added to cover them; the path
    // below takes it off again to run along the edge itself.
    const CRect box(left, y(upperThree), right + 1, y(lowerThree) + 1);

    const int saved = dc->SaveDC();
    // From here MoveTo and LineTo record the channel's outline instead of drawing lines.
    dc->BeginPath();
    // Screen y grows downward. When the boxes rise, the channel joins the bottom of box three to
    // the top of box one; otherwise it joins the bottom of box one to the top of box three, with
    // the two shades swapped.
    if (upperThree > upperOne)
    {
        dc->MoveTo(box.left, box.bottom - 1);
        dc->LineTo(box.right - 1, box.bottom - 1);
        dc->LineTo(x(one.second.index), y(upperOne));
        dc->LineTo(x(one.first.index), y(upperOne));
        FillPathGradient(dc, c95, c31);
    }
    else
    {
        dc->MoveTo(x(one.first.index), y(lowerOne));
        dc->LineTo(x(one.second.index), y(lowerOne));
        dc->LineTo(box.right - 1, box.top);
        dc->LineTo(box.left, box.top);
        FillPathGradient(dc, c31, c95);
    }
    dc->FillSolidRect(&box, c95);
    dc->RestoreDC(saved);
}

int CQSBLine::EditProperties(CWnd* parent, ILineStudyOwner* owner)
{
    // The result is 2 when nothing changed, whether for lack of segments or by cancelling, and 1
    // once the settings are applied.
    if (SegmentCount() < kSegmentCount)
        return 2;
    CDlgPropQSB dialog(parent);
    SpeedBumpsSettings& s = dialog.m_settings;
    s.resistanceColor = static_cast<COLORREF>(resistance.color);
    s.resistanceThickness = resistance.width;
    s.supportColor = static_cast<COLORREF>(support.color);
    s.supportThickness = support.width;
    s.anchorColor = static_cast<COLORREF>(Segment(0).style.positiveColor);
    s.anchorThickness = Segment(0).style.width;
    if (dialog.DoModal() != IDOK)
        return 2;
    resistance.color = static_cast<std::int32_t>(s.resistanceColor);
    resistance.width = s.resistanceThickness;
    support.color = static_cast<std::int32_t>(s.supportColor);
    support.width = s.supportThickness;
    Segment(0).style.positiveColor = Segment(0).style.negativeColor =
        static_cast<std::int32_t>(s.anchorColor);
    Segment(0).style.width = s.anchorThickness;
    // Carries the new pens into the boxes. Without an owner, as for a prototype, it returns at
    // once and the pens simply wait in their fields.
    Recompute(owner);
    return 1;
}
