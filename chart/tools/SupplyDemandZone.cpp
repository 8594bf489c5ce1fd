/*
 * Turns a click or a drag into a price zone, derives its lines and targets, and stores, paints and
 * retires it. Segment 0 holds two opposite corners of the zone, and segments 1 to 5 are worked out
 * from it. Create places the zone at once through PlaceAutomatically, or leaves it collapsed on
 * the click so that OnMouseDrag can stretch it and call ComputeManually after each move. Both
 * routes write the same segments and set the state, which then picks the label, the band colour
 * and the side the targets lie on. OnOwnerEvent later moves the state to failed and cuts the lines
 * short, and DrawExtra paints from the stored segments and state alone.
 */
#include "chart/tools/SupplyDemandZone.h"

#include "chart/dialogs/ComputedToolDialogs.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/ToolDragSupport.h"
#include "chart/tools/ToolSeriesMath.h"
#include "core/data/Field.h"
#include "core/store/FlexiStore.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

namespace
{
// Output numbers passed to GetStudyOutput. They are used after IsPriceStudy has been checked,
// since another study's outputs need not be prices.
constexpr int kHigh = 1, kLow = 2, kClose = 3;
// The zone's corner lies this many bars before the clicked bar.
constexpr int kZoneBars = 4;

} // namespace

std::unique_ptr<CLineStudy> COTALine::MakePrototype()
{
    auto tool = std::make_unique<COTALine>();
    tool->typeId = 14012;
    tool->AddSegments(kSegmentCount);
    // Both tables are indexed by segment, and the order is relied on throughout: 0 the zone, 1 the
    // vertical edge at its later bar, 2 the lower level, 3 the upper level, 4 and 5 the targets.
    // Saved tools keep this order too, so a new segment can only go at the end.
    const std::int32_t kinds[kSegmentCount] = {LineSegment::kRegion,     LineSegment::kTrend,
                                               LineSegment::kPlainLevel, LineSegment::kPlainLevel,
                                               LineSegment::kPlainLevel, LineSegment::kPlainLevel};
    const std::int32_t segmentFlags[kSegmentCount] = {1, 0, 9, 9, 8, 8};
    for (int k = 0; k < kSegmentCount; ++k)
    {
        LineSegment& seg = tool->Segment(k);
        seg.kind = kinds[k];
        seg.flags = segmentFlags[k];
        seg.style.positiveColor = seg.style.negativeColor = line_drag::kAnchorGrey;
        seg.style.width = 1;
    }
    return tool;
}

// Copies the tool's own fields, while CopyFrom is called separately for the base part. A new
// setting has to be added here as well as in LoadTool and SaveTool, or clones and newly drawn
// zones fall back to its default.
void COTALine::CopySettings(const COTALine& other)
{
    limit = other.limit;
    limitLength = other.limitLength;
    shading = other.shading;
    state = other.state;
    failureTest = other.failureTest;
    zoneColor = other.zoneColor;
    supplyColor = other.supplyColor;
    demandColor = other.demandColor;
    placement = other.placement;
    atrPeriod = other.atrPeriod;
    heightPercent = other.heightPercent;
    target1Percent = other.target1Percent;
    target2Percent = other.target2Percent;
}

std::unique_ptr<CLineStudy> COTALine::Create(const CLineStudy& prototype, ILineStudyOwner* owner,
                                             std::int32_t time, double value, int index)
{
    const auto& proto = static_cast<const COTALine&>(prototype);
    auto tool = std::make_unique<COTALine>();
    tool->CopySettings(proto);
    // A time of -1 or a value of DBL_MIN means there is no usable click. The result then carries
    // the settings but none of the prototype's segments, and the SegmentCount checks in the other
    // methods make them leave it alone.
    if (time == -1 || value == DBL_MIN || proto.SegmentCount() < kSegmentCount)
        return tool;
    tool->CopyFrom(proto);
    const LinePoint click{time, value, index};
    for (int k = 0; k < kSegmentCount; ++k)
    {
        LineSegment& seg = tool->Segment(k);
        // Every segment starts with both ends on the click, so a zone that cannot be placed yet
        // still has defined points.
        seg.first = seg.second = click;
        if (k == 0)
        {
            seg.flags = 7;
            seg.kind = LineSegment::kRegion;
        }
        else if (k == 1)
        {
            seg.flags = 3;
            seg.kind = LineSegment::kTrend;
        }
        else
        {
            seg.flags |= LineSegment::kSelected;
        }
    }
    if (tool->placement == kOneClick)
    {
        tool->flags = kCompleteAtCreation;
        // On success PlaceAutomatically finishes by clearing the flags, which is why they are set
        // again below. If it gives up, or there is no owner, the segments stay collapsed on the
        // click.
        if (owner)
            tool->PlaceAutomatically(owner);
        tool->flags = kCompleteAtCreation; // the data pane takes the tool as complete
    }
    else
    {
        tool->flags = 0; // the drag after the click moves the zone's other corner
    }
    return tool;
}

std::unique_ptr<CLineStudy> COTALine::Clone() const
{
    auto copy = std::make_unique<COTALine>();
    copy->typeId = typeId;
    copy->CopyFrom(*this);
    copy->CopySettings(*this);
    return copy;
}

// DragAnchor changes the zone segment first, and ComputeManually then rebuilds the lines from the
// new corners. Reversed, the lines would lag one mouse move behind the zone.
int COTALine::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                          std::int32_t time, double value, int index, UINT, int, int)
{
    if (SegmentCount() < kSegmentCount)
        return 0;
    line_drag::DragAnchor(*this, owner, LinePoint{time, value, index});
    ComputeManually(owner);
    return 0;
}

int COTALine::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                        const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                        UINT keys, int x, int y)
{
    // The release point goes through the same step as a move, so the zone ends where the button
    // was let go even if no move was reported there.
    OnMouseDrag(owner, valueAxis, timeAxis, time, value, index, keys, x, y);
    flags = 0;
    return 1;
}

// Judges the zone segment alone, because the other segments are derived from it.
bool COTALine::IsValid() const
{
    if (SegmentCount() == 0)
        return false;
    return line_drag::EndsApart(Segment(0));
}

void COTALine::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                         const ValueScale& scale, int x, int y)
{
    if (SegmentCount() == 0)
        return;
    // A zone adjusted by hand is not placed again by a later OK.
    placement = kClickAndDrag;
    line_drag::GrabEnds(*this, 0, valueAxis, timeAxis, scale, x, y);
}

bool COTALine::LoadTool(CFlexiStore& store)
{
    if (!Load(store))
        return false;
    // Zones saved before the targets existed have four segments: two hidden targets follow.
    while (SegmentCount() > 0 && SegmentCount() < kSegmentCount)
    {
        // The style is copied by value before AddSegments, so nothing here depends on a reference
        // into the segment list outliving its growth. The added segments get no kVisible flag,
        // which keeps them hidden until the dialog turns them on. A tool with no segments skips
        // the loop, as there is no segment 0 to copy from.
        const CFillStyle style = Segment(0).style;
        AddSegments(1);
        LineSegment& target = Segment(SegmentCount() - 1);
        target.kind = LineSegment::kPlainLevel;
        target.flags = LineSegment::kValueLabel;
        target.style.positiveColor = style.positiveColor;
        target.style.width = style.width;
    }
    // The tags must match those in SaveTool. They have meaning only together with the tool type:
    // 112 is the failure test here but kConstrain among the straight line tools' tags.
    ReadLineSettings(store, {{160, &limit},
                             {231, &limitLength},
                             {368, &shading},
                             {142, &state},
                             {112, &failureTest},
                             {192, ColorWord(zoneColor)},
                             {296, ColorWord(supplyColor)},
                             {297, ColorWord(demandColor)},
                             {401, &placement},
                             {409, &atrPeriod},
                             {162, nullptr, &heightPercent},
                             {302, nullptr, &target1Percent},
                             {303, nullptr, &target2Percent}});
    // The length comes from the store and is later added to bar indexes, so it is bounded before
    // anything uses it.
    BoundLimitLength(limit, limitLength, 1, kMaxLimitLength);
    return true;
}

void COTALine::SaveTool(CFlexiStore& store) const
{
    store.WriteInt(line_tags::kType, typeId);
    Save(store);
    // The settings table takes non-const pointers because loading fills the fields through the
    // same kind of table. Here the fields are only the source of what is written.
    auto* self = const_cast<COTALine*>(this);
    WriteLineSettings(store, {{160, &self->limit},
                              {231, &self->limitLength},
                              {368, &self->shading},
                              {142, &self->state},
                              {112, &self->failureTest},
                              {192, ColorWord(self->zoneColor)},
                              {296, ColorWord(self->supplyColor)},
                              {297, ColorWord(self->demandColor)},
                              {401, &self->placement},
                              {409, &self->atrPeriod},
                              {162, nullptr, &self->heightPercent},
                              {302, nullptr, &self->target1Percent},
                              {303, nullptr, &self->target2Percent}});
}

// A level's two ends share the start bar's time, so remapping by time brings both back to that bar
// and the limited length has to be added again. With a start at bar 50 and limitLength 100, the
// end returns to bar 150. Segments 0 and 1 are skipped because their points lie on their real
// bars, and a negative index is left as it is.
void COTALine::RemapAnchors(const ITimeScaleMapping* timeAxis)
{
    CLineStudy::RemapAnchors(timeAxis);
    if (!limit)
        return;
    for (int k = 2; k < std::min(SegmentCount(), kSegmentCount); ++k)
        if (Segment(k).second.index >= 0)
            Segment(k).second.index += limitLength;
}

// Keeps the clicked price as the zone's near edge and grows the zone away from the last close. A
// click at 100 with the last close at 98, an average true range of 2 and 100 percent height gives
// a supply zone from 100 to 102, with targets of 300 and 400 percent at 94 and 92. Each early
// return comes before the first write, so a zone that cannot be sized keeps its points and state.
void COTALine::PlaceAutomatically(ILineStudyOwner* owner)
{
    if (!owner || !owner->IsPriceStudy() || SegmentCount() < kSegmentCount)
        return;
    const COperator* high = owner->GetStudyOutput(kHigh);
    const COperator* low = owner->GetStudyOutput(kLow);
    const COperator* close = owner->GetStudyOutput(kClose);
    if (!high || !low || !close)
        return;
    const int i = Segment(0).first.index;
    const int n = close->count();
    // The bar must exist in the data and lie past the averaging period: with atrPeriod 5, bar 6 is
    // the first accepted.
    if (i >= n || i <= atrPeriod)
        return;
    const double atr = AverageTrueRangeAt(*high, *low, *close, i, atrPeriod);
    if (atr == NO_VALUE)
        return;
    const double height = heightPercent / 100 * atr;
    const double last = SeriesLastValid(*close, n - 1);
    const ITimeScaleMapping* timeAxis = owner->GetTimeScale();
    const double clicked = Segment(0).first.value;
    double upper;
    double lower;
    // A click exactly at the last close, or a series with no valid close, falls to the demand
    // side.
    if (last != NO_VALUE && clicked > last)
    {
        state = kSupply;
        lower = clicked;
        upper = clicked + height;
    }
    else
    {
        state = kDemand;
        upper = clicked;
        lower = clicked - height;
    }
    // The first corner stays on the clicked bar and price. The second goes to the far edge,
    // kZoneBars earlier, which makes the clicked bar the zone's later one, where the lines start.
    Segment(0).second = PointOnBar(timeAxis, i - kZoneBars, state == kSupply ? upper : lower);
    const std::int32_t t = timeAxis ? timeAxis->IndexToTime(i) : Segment(0).first.time;
    Segment(1).first = LinePoint{t, upper, i};
    Segment(1).second = LinePoint{t, lower, i};
    auto place = [&](int k, double value)
    {
        Segment(k).first = Segment(k).second = LinePoint{t, value, i};
        if (limit)
            Segment(k).second.index = i + limitLength;
    };
    place(2, lower);
    place(3, upper);
    const double percents[2] = {target1Percent, target2Percent};
    for (int k = 4; k <= 5; ++k)
        place(k, state == kSupply ? lower - percents[k - 4] / 100 * height
                                  : upper + percents[k - 4] / 100 * height);
    flags = 0;
}

// Works from the corners in either order, so the user may drag in any direction. The sizing
// settings atrPeriod and heightPercent play no part; target distances are percentages of the
// height as drawn.
void COTALine::ComputeManually(ILineStudyOwner* owner)
{
    if (SegmentCount() < kSegmentCount)
        return;
    const LineSegment& zone = Segment(0);
    const double upper = std::max(zone.first.value, zone.second.value);
    const double lower = std::min(zone.first.value, zone.second.value);
    // The lines start at the zone's later bar, and keep that bar's time so
    // that they come back to it after the data is reloaded.
    const LinePoint& later = zone.first.index > zone.second.index ? zone.first : zone.second;
    const int a = later.index;
    const std::int32_t t = later.time;
    // Without an owner or a valid last value the previous state is kept. Otherwise the zone's
    // midpoint decides: for a zone from 100 to 102, a last value of 101 or more gives demand and
    // anything lower gives supply. A failed state is replaced as well, so redrawing a zone puts it
    // back in play.
    if (const COperator* primary = owner ? owner->GetStudyPrimaryOutput() : nullptr;
        primary && primary->count() > 0)
    {
        const double last = SeriesLastValid(*primary, primary->count() - 1);
        if (last != NO_VALUE)
            state = last >= (upper + lower) / 2 ? kDemand : kSupply;
    }
    Segment(1).first = LinePoint{t, upper, a};
    Segment(1).second = LinePoint{t, lower, a};
    auto place = [&](int k, double value)
    {
        Segment(k).first = Segment(k).second = LinePoint{t, value, a};
        if (limit)
            Segment(k).second.index = a + limitLength;
    };
    place(2, lower);
    place(3, upper);
    // The two edge levels are shown whenever they are computed, whereas the targets keep the
    // visibility chosen in the dialog.
    Segment(2).flags |= LineSegment::kVisible;
    Segment(3).flags |= LineSegment::kVisible;
    const double height = upper - lower;
    const double percents[2] = {target1Percent, target2Percent};
    for (int k = 4; k <= 5; ++k)
        place(k, state == kSupply ? lower - percents[k - 4] / 100 * height
                                  : upper + percents[k - 4] / 100 * height);
}

void COTALine::OnOwnerEvent(ILineStudyOwner* owner, int event)
{
    // A zone that has already failed, or has no state, is ignored, so a break is recorded once and
    // later bars do not move the end.
    if ((event & 0xFF) == 0 || (state != kSupply && state != kDemand) || !owner || !owner->IsPriceStudy() ||
        SegmentCount() < kSegmentCount)
        return;
    const COperator* close = owner->GetStudyOutput(kClose);
    const COperator* breakSeries =
        failureTest == kCloseBreak ? close : owner->GetStudyOutput(state == kSupply ? kHigh : kLow);
    if (!close || !breakSeries)
        return;
    const int n = close->count();
    // Segment 1 runs from the upper edge (first) to the lower edge (second), as both placing
    // methods write it. The comparisons below are strict, so a bar that only touches the edge does
    // not break the zone: with an upper edge of 102, a high of 102 leaves supply standing and
    // 102.25 fails it.
    const LineSegment& edge = Segment(1);
    if (edge.first.index >= n)
        return;
    const double value = breakSeries->value(n - 1);
    if (value == NO_VALUE)
        return;
    if (state == kSupply && value > edge.first.value)
        state = kSupplyFailed;
    else if (state == kDemand && edge.second.value > value)
        state = kDemandFailed;
    else
        return;
    // Switching the limit on makes DrawExtra end the label band at segment 2's end instead of the
    // last visible bar. This overwrites the user's own limit settings.
    limit = 1;
    limitLength = n - edge.first.index;
    for (int k = 2; k <= 3; ++k)
        Segment(k).second.index = n - 1;
}

std::string COTALine::StateLabel() const
{
    switch (state)
    {
    case kSupply:
        return "Supply Zone";
    case kDemand:
        return "Demand Zone";
    case kSupplyFailed:
        return "Supply Zone (Fail)";
    case kDemandFailed:
        return "Demand Zone (Fail)";
    default:
        return {};
    }
}

void COTALine::DrawExtra(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                         const ITimeScaleMapping* timeAxis, const ValueScale& scale, int background)
{
    if (!shading || !timeAxis || SegmentCount() < kSegmentCount)
        return;
    const LineSegment& zone = Segment(0);
    if ((zone.flags | Segment(2).flags | Segment(3).flags) & LineSegment::kUnplaced)
        return;
    const int firstBar = std::min(zone.first.index, zone.second.index);
    const int lastBar = std::max(zone.first.index, zone.second.index);
    const int lastVisible = timeAxis->GetLastVisibleIndex();
    if (lastVisible < firstBar)
        return;
    const COLORREF back = static_cast<COLORREF>(background);
    // Heights come from the two level segments, sorted after conversion to pixels because y may
    // run against price. The box spans the zone's own bars, and the band continues from its right
    // edge.
    const int y2 = valueAxis.ValueToY(scale, Segment(2).first.value);
    const int y3 = valueAxis.ValueToY(scale, Segment(3).first.value);
    const int top = std::min(y2, y3);
    const int bottom = std::max(y2, y3);
    const int saved = dc->SaveDC();
    const CRect box(timeAxis->IndexToX(firstBar), top, timeAxis->IndexToX(lastBar), bottom);
    dc->FillSolidRect(&box, BlendColor(back, zoneColor, 127));
    const std::string label = StateLabel();
    if (!label.empty())
    {
        // An unlimited band runs to the last visible bar. If that is also the zone's later bar,
        // the band has no width and is skipped along with its label.
        const int bandEnd = limit ? Segment(2).second.index : lastVisible;
        CRect band(box.right, top, timeAxis->IndexToX(bandEnd), bottom);
        if (band.right > band.left && band.bottom > band.top)
        {
            const COLORREF color = state == kSupply   ? supplyColor
                                   : state == kDemand ? demandColor
                                                      : static_cast<COLORREF>(Segment(2).style.positiveColor);
            dc->FillSolidRect(&band, BlendColor(back, color, 63));
            dc->SetBkMode(TRANSPARENT);
            dc->SetTextColor(color);
            CRect textBox = band;
            dc->DrawText(label, &textBox,
                         DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
            if (state == kSupplyFailed || state == kDemandFailed)
            {
                // Strikes through the label of a failed zone. The width is capped at the band's
                // because DrawText shortens a longer label. In a band from 200 to 400, a label 80
                // wide gives a line from 260 to 340.
                const int textWidth = std::min(static_cast<int>(dc->GetTextExtent(label).cx), band.Width());
                const int left = std::max(band.left, band.left + (band.Width() - textWidth) / 2);
                const int right = std::min(band.right, left + textWidth);
                const int middle = (band.top + band.bottom) / 2;
                CPen pen(PS_SOLID, 3, color);
                CPen* oldPen = dc->SelectObject(&pen);
                dc->MoveTo(left, middle);
                dc->LineTo(right, middle);
                // The pen is destroyed at the end of this block, before RestoreDC runs, so it has
                // to be deselected here.
                dc->SelectObject(oldPen);
            }
        }
    }
    dc->RestoreDC(saved);
}

int COTALine::EditProperties(CWnd* parent, ILineStudyOwner* owner)
{
    if (SegmentCount() < kSegmentCount)
        return 2;
    CDlgOTALine dialog(parent);
    // A reference into the dialog, so after DoModal it holds the user's choices. Returning 2
    // leaves the tool untouched; 1 means the settings were applied.
    ZoneSettings& s = dialog.m_settings;
    s.placement = placement;
    s.atrPeriod = atrPeriod;
    s.heightPercent = heightPercent;
    s.color = static_cast<COLORREF>(Segment(0).style.positiveColor);
    s.thickness = Segment(0).style.width;
    s.limit = limit;
    s.limitLength = limitLength;
    s.showPrice = (Segment(2).flags & LineSegment::kValueLabel) ? 1 : 0;
    s.failureTest = failureTest;
    s.shading = shading;
    s.zoneColor = zoneColor;
    s.supplyColor = supplyColor;
    s.demandColor = demandColor;
    s.target1Shown = (Segment(4).flags & LineSegment::kVisible) ? 1 : 0;
    s.target1Percent = target1Percent;
    s.target1Color = static_cast<COLORREF>(Segment(4).style.positiveColor);
    s.target2Shown = (Segment(5).flags & LineSegment::kVisible) ? 1 : 0;
    s.target2Percent = target2Percent;
    s.target2Color = static_cast<COLORREF>(Segment(5).style.positiveColor);
    if (dialog.DoModal() != IDOK)
        return 2;
    // Must be worked out before the members are overwritten below, as it compares old with new. A
    // change of colour, say, leaves the zone where it is, while a new period or height under
    // one-click placement sizes it again.
    const bool replace = s.placement == kOneClick && (placement != kOneClick || s.atrPeriod != atrPeriod ||
                                                      s.heightPercent != heightPercent);
    const std::int32_t priceFlag = s.showPrice ? LineSegment::kValueLabel : 0;
    for (int k = 0; k < 4; ++k)
    {
        Segment(k).style.positiveColor = Segment(k).style.negativeColor = static_cast<std::int32_t>(s.color);
        Segment(k).style.width = s.thickness;
    }
    for (int k = 2; k < 4; ++k)
        Segment(k).flags = (Segment(k).flags & LineSegment::kSelected) | LineSegment::kVisible | priceFlag;
    const std::pair<int, COLORREF> targets[2] = {{s.target1Shown, s.target1Color},
                                                 {s.target2Shown, s.target2Color}};
    for (int k = 4; k < 6; ++k)
    {
        LineSegment& seg = Segment(k);
        seg.style.positiveColor = seg.style.negativeColor = static_cast<std::int32_t>(targets[k - 4].second);
        seg.style.width = s.thickness;
        // Flags are rebuilt from the dialog's choices and the existing selection; other bits are
        // dropped. The price label choice is shared with the edge levels.
        seg.flags = (seg.flags & LineSegment::kSelected) |
                    (targets[k - 4].first ? LineSegment::kVisible : 0) | priceFlag;
    }
    placement = s.placement;
    atrPeriod = s.atrPeriod;
    heightPercent = s.heightPercent;
    limit = s.limit;
    limitLength = s.limitLength;
    failureTest = s.failureTest;
    shading = s.shading;
    zoneColor = s.zoneColor;
    supplyColor = s.supplyColor;
    demandColor = s.demandColor;
    target1Percent = s.target1Percent;
    target2Percent = s.target2Percent;
    if (owner)
    {
        if (replace)
            PlaceAutomatically(owner);
        else
            ComputeManually(owner);
    }
    return 1;
}
