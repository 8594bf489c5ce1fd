/*
 * Fits a straight line to a study's values between two bars and draws channels around it. The user
 * controls only the two end bars: DragPoint accepts or refuses a new bar, and Recompute then
 * replaces the line's values with the fitted ones. The channels and the vertical end line are
 * derived from the same fit, so the four segments are placed together. Source and multipliers
 * travel with the tool through creation, cloning, storage and the dialog.
 */
#include "chart/tools/RegressionLine.h"

#include "chart/dialogs/ComputedToolDialogs.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/ToolDragSupport.h"
#include "chart/tools/ToolSeriesMath.h"
#include "core/store/FlexiStore.h"

namespace
{
// Keys of the stored settings, shared by loading and saving; a changed number no longer matches
// tools saved before.
constexpr std::int32_t kSourceTag = 141;
constexpr std::int32_t kUpperTag = 320;
constexpr std::int32_t kLowerTag = 321;

// The mean of two or three series at each bar; missing when any is missing.
class MeanSeries : public COperator
{
public:
    // Borrows the series without owning them, so they have to outlive this object. A null c
    // selects the mean of two.
    MeanSeries(const COperator* a, const COperator* b, const COperator* c) : m_a(a), m_b(b), m_c(c) {}
    double value(int i) const override
    {
        const double a = m_a->value(i);
        const double b = m_b->value(i);
        // Without a third series 0.0 keeps the missing-value test below from firing on c.
        const double c = m_c ? m_c->value(i) : 0.0;
        if (a == NO_VALUE || b == NO_VALUE || c == NO_VALUE)
            return NO_VALUE;
        return m_c ? (a + b + c) / 3 : (a + b) / 2;
    }
    // The first series sets the length for all of them.
    int count() const override { return m_a->count(); }

private:
    const COperator* m_a;
    const COperator* m_b;
    const COperator* m_c;
};
} // namespace

std::unique_ptr<CLineStudy> CRegressionLine::MakePrototype()
{
    auto tool = std::make_unique<CRegressionLine>();
    tool->typeId = 14009;
    tool->AddSegments(4);
    // In the order of the segment constants: line, end line, upper, lower. Only the end line is a
    // bounded trend line; the others are rays.
    const std::int32_t kinds[4] = {LineSegment::kRay, LineSegment::kTrend, LineSegment::kRay,
                                   LineSegment::kRay};
    for (int i = 0; i < 4; ++i)
    {
        tool->Segment(i).kind = kinds[i];
        tool->Segment(i).flags = LineSegment::kVisible;
    }
    tool->Segment(kLine).style.positiveColor = RGB(137, 159, 204);
    tool->Segment(kLine).style.negativeColor = RGB(255, 204, 204);
    tool->Segment(kEndLine).style.positiveColor = RGB(137, 204, 137);
    tool->Segment(kEndLine).style.negativeColor = RGB(137, 204, 137);
    return tool;
}

std::unique_ptr<CLineStudy> CRegressionLine::Create(const CLineStudy& prototype, ILineStudyOwner*,
                                                    std::int32_t time, double value, int index)
{
    auto tool = std::make_unique<CRegressionLine>();
    const auto& proto = static_cast<const CRegressionLine&>(prototype);
    tool->source = proto.source;
    tool->upperMultiplier = proto.upperMultiplier;
    tool->lowerMultiplier = proto.lowerMultiplier;
    // Without a click point the tool carries just its settings; the prototype's segments are not
    // copied.
    if (time == -1 || value == DBL_MIN)
        return tool;
    tool->CopyFrom(prototype);
    // All segments start as a single point on the click. Nothing is fitted until a drag gives the
    // line a second bar.
    for (auto& seg : tool->segments)
    {
        seg->first = LinePoint{time, value, index};
        seg->second = seg->first;
    }
    if (tool->SegmentCount() > 0)
        tool->Segment(kLine).flags |= LineSegment::kSelected | LineSegment::kHandles;
    tool->flags = 0; // the drag after the click moves the end point
    return tool;
}

std::unique_ptr<CLineStudy> CRegressionLine::Clone() const
{
    // Source and multipliers are carried beside CopyFrom; a new setting needs the same here, in
    // Create, in both store methods and in the dialog.
    auto copy = std::make_unique<CRegressionLine>();
    copy->typeId = typeId;
    copy->CopyFrom(*this);
    copy->source = source;
    copy->upperMultiplier = upperMultiplier;
    copy->lowerMultiplier = lowerMultiplier;
    return copy;
}

bool CRegressionLine::DragPoint(ILineStudyOwner* owner, std::int32_t time, double value, int index)
{
    if (SegmentCount() < 4)
        return false;
    const COperator* primary = owner ? owner->GetStudyPrimaryOutput() : nullptr;
    // The end has to lie on a bar that has data, so a mouse left of the first bar or beyond the
    // last is refused.
    if (!primary || index < 0 || index >= primary->count())
        return false;
    LineSegment& line = Segment(kLine);
    if (flags & kDragFirst)
    {
        // The first point stays strictly before the second. With the second at bar 30, bar 29 is
        // accepted and bar 30 is not, which leaves the tool at its last accepted position.
        if (index >= line.second.index)
            return false;
        line.first = LinePoint{time, value, index};
    }
    else
    {
        if (line.first.index >= index)
            return false;
        // The mouse value is only provisional; Recompute replaces it when the fit succeeds.
        line.second = LinePoint{time, value, index};
    }
    return true;
}

int CRegressionLine::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                                 std::int32_t time, double value, int index, UINT, int, int)
{
    // A move of the whole tool is tested first. Otherwise a new fit is made only when DragPoint
    // accepted the bar.
    if (flags & kMoveAll)
        MoveBy(owner, value, index);
    else if (DragPoint(owner, time, value, index))
        Recompute(owner);
    return 0;
}

int CRegressionLine::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                               const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                               UINT keys, int x, int y)
{
    OnMouseDrag(owner, valueAxis, timeAxis, time, value, index, keys, x, y);
    // Cleared only after the last drag step, which reads the flags: without kDragFirst, a drag of
    // the first point would move the second one instead.
    flags = 0;
    return 1;
}

bool CRegressionLine::IsValid() const
{
    // A tool without segments has no line to test.
    if (SegmentCount() == 0)
        return false;
    return line_drag::EndsApart(Segment(kLine));
}

void CRegressionLine::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                                const ValueScale& scale, int x, int y)
{
    if (SegmentCount() == 0)
        return;
    line_drag::GrabEnds(*this, kLine, valueAxis, timeAxis, scale, x, y);
}

bool CRegressionLine::LoadTool(CFlexiStore& store)
{
    if (!Load(store))
        return false;
    // Each entry has a slot for an integer and one for a double, so the multipliers pass null for
    // the integer.
    ReadLineSettings(store, {{kSourceTag, &source},
                             {kUpperTag, nullptr, &upperMultiplier},
                             {kLowerTag, nullptr, &lowerMultiplier}});
    // Recompute, DragPoint and the dialog do nothing with fewer than four segments, so a shorter
    // stored tool is filled up.
    if (SegmentCount() < 4)
        AddSegments(4 - SegmentCount());
    return true;
}

void CRegressionLine::SaveTool(CFlexiStore& store) const
{
    store.WriteInt(line_tags::kType, typeId);
    Save(store);
    // The settings list takes non-const pointers, hence the cast in a const method.
    auto* self = const_cast<CRegressionLine*>(this);
    WriteLineSettings(store, {{kSourceTag, &self->source},
                              {kUpperTag, nullptr, &self->upperMultiplier},
                              {kLowerTag, nullptr, &self->lowerMultiplier}});
}

void CRegressionLine::Recompute(ILineStudyOwner* owner)
{
    if (!owner || SegmentCount() < 4)
        return;
    LineSegment& line = Segment(kLine);
    // Only bars and times are taken from the line; its old values play no part in the fit.
    const int a = line.first.index;
    const int b = line.second.index;
    const std::int32_t t1 = line.first.time;
    const std::int32_t t2 = line.second.time;

    // On any study but the price study the primary output is fitted and the source setting is
    // ignored.
    const COperator* series = owner->GetStudyPrimaryOutput();
    // Declared outside the switch because series points into it until the fit is done.
    std::unique_ptr<MeanSeries> mean;
    if (owner->IsPriceStudy())
    {
        const COperator* high = owner->GetStudyOutput(kHigh);
        const COperator* low = owner->GetStudyOutput(kLow);
        const COperator* close = owner->GetStudyOutput(kClose);
        // All three outputs are required whatever the source, even for one that uses a single
        // series.
        if (!high || !low || !close)
            return;
        switch (source)
        {
        case kMidpoint:
            mean = std::make_unique<MeanSeries>(high, low, nullptr);
            series = mean.get();
            break;
        case kTypical:
            mean = std::make_unique<MeanSeries>(high, low, close);
            series = mean.get();
            break;
        case kAutoHighLow:
        {
            const double ca = close->value(a);
            const double cb = close->value(b);
            // A close that fell between the two bars selects the highs, for example 50 at a and 45
            // at b. A rise, equal closes or a missing close select the lows.
            series = (ca != NO_VALUE && cb != NO_VALUE && ca > cb) ? high : low;
            break;
        }
        default:
            // The first four source values double as output numbers; a value outside the enum
            // falls back to the close.
            series = owner->GetStudyOutput(source >= kOpen && source <= kClose ? source : kClose);
            break;
        }
    }
    LeastSquaresFit fit;
    if (!series || !FitLeastSquares(*series, a, b, fit))
        return; // fewer than two values: nothing to fit, the tool stays as it is
    const double ya = fit.start;
    // The fit gives the value at bar a and the change per bar. A start of 100 and a slope of 0.5
    // from bar 10 to bar 30 give 110 at the end.
    const double yb = ya + (b - a) * fit.slope;
    // The multipliers are independent, so the channel may be lopsided. With the values above, a
    // deviation of 2 and multipliers of 2, the upper line runs from 104 to 114 and the lower from
    // 96 to 106.
    const double up = fit.deviation * upperMultiplier;
    const double down = fit.deviation * lowerMultiplier;
    line.first.value = ya;
    line.second.value = yb;
    Segment(kUpper).first = LinePoint{t1, ya + up, a};
    Segment(kUpper).second = LinePoint{t2, yb + up, b};
    Segment(kLower).first = LinePoint{t1, ya - down, a};
    Segment(kLower).second = LinePoint{t2, yb - down, b};
    // Both points share bar b, which makes the line vertical; it joins the channel ends, here from
    // 114 down to 106.
    Segment(kEndLine).first = LinePoint{t2, yb + up, b};
    Segment(kEndLine).second = LinePoint{t2, yb - down, b};
}

int CRegressionLine::EditProperties(CWnd* parent, ILineStudyOwner* owner)
{
    if (SegmentCount() < 4)
        return 2;
    CDlgPropRegressionLine dialog(parent);
    RegressionLineSettings& s = dialog.m_settings;
    // The dialog's row order differs from the segment order. The same table maps the rows back
    // after OK, so both loops have to use it.
    const int rows[4] = {kUpper, kLine, kLower, kEndLine};
    for (int r = 0; r < 4; ++r)
    {
        const LineSegment& seg = Segment(rows[r]);
        s.rows[r] = {seg.flags & LineSegment::kVisible ? 1 : 0,
                     static_cast<COLORREF>(seg.style.positiveColor),
                     static_cast<COLORREF>(seg.style.negativeColor), seg.style.width};
    }
    s.source = source;
    s.upperMultiplier = upperMultiplier;
    s.lowerMultiplier = lowerMultiplier;
    if (dialog.DoModal() != IDOK)
        return 2;
    for (int r = 0; r < 4; ++r)
    {
        LineSegment& seg = Segment(rows[r]);
        const RegressionRowSettings& row = s.rows[r];
        // Only the visible bit changes, so selection and handles survive the edit.
        seg.flags = row.show ? (seg.flags | LineSegment::kVisible) : (seg.flags & ~LineSegment::kVisible);
        seg.style.positiveColor = static_cast<std::int32_t>(row.positiveColor);
        // The end line has one colour.
        seg.style.negativeColor =
            static_cast<std::int32_t>(rows[r] == kEndLine ? row.positiveColor : row.negativeColor);
        seg.style.width = row.thickness;
    }
    source = s.source;
    upperMultiplier = s.upperMultiplier;
    lowerMultiplier = s.lowerMultiplier;
    // A new source or multiplier moves the lines only through a new fit. Without an owner they
    // keep their positions, though the settings are already stored in the tool.
    Recompute(owner);
    return 1;
}
