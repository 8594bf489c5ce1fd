/*
 * Implements a drawing tool that splits a price move into three bands. Segment 0 is the move the
 * user drags; segments 1 to 4 are level lines that Recompute derives from it, from the high down
 * to the low. Dragging and accepted edits therefore end in Recompute when an owner supplies the
 * time scale, and DrawExtra shades between the derived lines. Most methods first check that all
 * five segments exist, since a tool made without a valid point has none.
 */
#include "chart/tools/CurveTool.h"

#include "chart/dialogs/ComputedToolDialogs.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/ToolDragSupport.h"
#include "core/store/FlexiStore.h"
#include "platform/paint/Dc.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

std::unique_ptr<CLineStudy> COTACurve::MakePrototype()
{
    auto tool = std::make_unique<COTACurve>();
    tool->typeId = 14013;
    tool->AddSegments(kSegmentCount);
    for (int k = 0; k < kSegmentCount; ++k)
    {
        LineSegment& seg = tool->Segment(k);
        // Segment 0 is the sloping move; the other four are horizontal levels, which alone carry a
        // value label.
        seg.kind = k == 0 ? LineSegment::kTrend : LineSegment::kPlainLevel;
        seg.flags = k == 0 ? LineSegment::kVisible : LineSegment::kVisible | LineSegment::kValueLabel;
        seg.style.positiveColor = seg.style.negativeColor = line_drag::kAnchorGrey;
        seg.style.width = 1;
    }
    return tool;
}

// Copies the fields this class adds to CLineStudy. A new setting has to be added here as well as
// in LoadTool, SaveTool and EditProperties, or copies and stored tools lose it.
void COTACurve::CopySettings(const COTACurve& other)
{
    limit = other.limit;
    limitLength = other.limitLength;
    shading = other.shading;
    highColor = other.highColor;
    equilibriumColor = other.equilibriumColor;
    lowColor = other.lowColor;
}

std::unique_ptr<CLineStudy> COTACurve::Create(const CLineStudy& prototype, ILineStudyOwner*,
                                              std::int32_t time, double value, int index)
{
    const auto& proto = static_cast<const COTACurve&>(prototype);
    auto tool = std::make_unique<COTACurve>();
    tool->CopySettings(proto);
    // Without a usable click point, or with an incomplete prototype, the caller gets a tool that
    // has the settings but no segments.
    if (time == -1 || value == DBL_MIN || proto.SegmentCount() < kSegmentCount)
        return tool;
    tool->CopyFrom(proto);
    for (int k = 0; k < kSegmentCount; ++k)
    {
        LineSegment& seg = tool->Segment(k);
        // All five segments start collapsed on the clicked point. The levels take their places
        // when the first drag calls Recompute.
        seg.first = seg.second = LinePoint{time, value, index};
        if (k == 0)
        {
            seg.flags = 7;
            seg.kind = LineSegment::kTrend;
        }
        else
        {
            seg.flags |= LineSegment::kSelected;
        }
    }
    tool->flags = 0; // the drag after the click moves point 2
    return tool;
}

std::unique_ptr<CLineStudy> COTACurve::Clone() const
{
    auto copy = std::make_unique<COTACurve>();
    copy->typeId = typeId;
    copy->CopyFrom(*this);
    copy->CopySettings(*this);
    return copy;
}

int COTACurve::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                           std::int32_t time, double value, int index, UINT, int, int)
{
    if (SegmentCount() < kSegmentCount)
        return 0;
    // Moves an end of the move first, then derives the levels from it. Without an owner there is
    // no time scale, and the levels stay where they were.
    line_drag::DragAnchor(*this, owner, LinePoint{time, value, index});
    if (owner)
        Recompute(owner->GetTimeScale());
    return 0;
}

int COTACurve::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                         const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                         UINT keys, int x, int y)
{
    // Runs one last drag step so that the release position counts, and only then clears the drag
    // state in flags.
    OnMouseDrag(owner, valueAxis, timeAxis, time, value, index, keys, x, y);
    flags = 0;
    return 1;
}

bool COTACurve::IsValid() const
{
    if (SegmentCount() == 0)
        return false;
    // The move alone decides, since the other lines are derived from it.
    return line_drag::EndsApart(Segment(0));
}

void COTACurve::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                          const ValueScale& scale, int x, int y)
{
    if (SegmentCount() == 0)
        return;
    // Only the ends of segment 0 are offered for grabbing; the level lines cannot be dragged by
    // their own ends.
    line_drag::GrabEnds(*this, 0, valueAxis, timeAxis, scale, x, y);
}

bool COTACurve::LoadTool(CFlexiStore& store)
{
    if (!Load(store))
        return false;
    // The base record has to load first. These tags must stay paired with the same fields as in
    // SaveTool, or stored curves come back with mixed-up settings.
    ReadLineSettings(store, {{160, &limit},
                             {231, &limitLength},
                             {368, &shading},
                             {296, ColorWord(highColor)},
                             {223, ColorWord(equilibriumColor)},
                             {297, ColorWord(lowColor)}});
    BoundLimitLength(limit, limitLength, computed_dialog::kMinLimitBars, computed_dialog::kMaxLimitBars);
    if (SegmentCount() < kSegmentCount)
        return false; // a curve without its lines cannot be drawn
    return true;
}

void COTACurve::SaveTool(CFlexiStore& store) const
{
    store.WriteInt(line_tags::kType, typeId);
    Save(store);
    // The const is cast away so that the table of tags and field pointers has the same form as the
    // one used for reading.
    auto* self = const_cast<COTACurve*>(this);
    WriteLineSettings(store, {{160, &self->limit},
                              {231, &self->limitLength},
                              {368, &self->shading},
                              {296, ColorWord(self->highColor)},
                              {223, ColorWord(self->equilibriumColor)},
                              {297, ColorWord(self->lowColor)}});
}

// A limited line ends a fixed number of bars after the later anchor, so its end is counted again
// once the anchors have their new indexes. With anchors at 10 and 40 and a length of 100, the
// lines end at 140. Negative end indexes are left alone.
void COTACurve::RemapAnchors(const ITimeScaleMapping* timeAxis)
{
    CLineStudy::RemapAnchors(timeAxis);
    if (!limit || SegmentCount() < kSegmentCount)
        return;
    const int later = std::max(Segment(0).first.index, Segment(0).second.index);
    for (int k = 1; k < kSegmentCount; ++k)
        if (Segment(k).second.index >= 0)
            Segment(k).second.index = later + limitLength;
}

// Finds the bar where the move crosses each level and starts that level's line there. A move from
// bar 10 at 100 to bar 40 at 130 has slope 1 and a third of 10, so the lines at 130, 120, 110 and
// 100 start on bars 40, 30, 20 and 10.
void COTACurve::Recompute(const ITimeScaleMapping* timeAxis)
{
    if (SegmentCount() < kSegmentCount)
        return;
    const LineSegment& move = Segment(0);
    const int i1 = move.first.index;
    const int i2 = move.second.index;
    const double y1 = move.first.value;
    const double y2 = move.second.value;
    double slope = 0;
    int highBar = i2;
    int lowBar = i2;
    int laterBar = i2;
    // With both ends on one bar the slope stays 0 and all the lines start on that bar, which also
    // avoids a division by zero.
    if (i1 != i2)
    {
        // The later bar is always the minuend, so the sign tells rising from falling whichever end
        // was placed first.
        slope = i1 < i2 ? (y2 - y1) / (i2 - i1) : (y1 - y2) / (i1 - i2);
        laterBar = std::max(i1, i2);
        highBar = y1 < y2 ? i2 : i1;
        lowBar = y1 < y2 ? i1 : i2;
    }
    const double hi = std::max(y1, y2);
    const double lo = std::min(y1, y2);
    const double third = (hi - lo) / 3;
    // Turns a height above the low into a bar. In a falling move the slope is negative, so the
    // bars count back from the low, which lies on the right. The zero test also covers a flat
    // move, and the cast drops fractions of a bar.
    auto startBar = [&](double distance)
    { return slope == 0 ? lowBar : lowBar + static_cast<int>(distance / slope); };
    const int bars[4] = {highBar, startBar(hi - third - lo), startBar(third), lowBar};
    const double values[4] = {hi, hi - third, lo + third, lo};
    for (int k = 1; k <= 4; ++k)
    {
        LineSegment& line = Segment(k);
        // Both ends begin on the crossing point; only a limited line gets a separate end index.
        line.first = line.second = PointOnBar(timeAxis, bars[k - 1], values[k - 1]);
        if (limit)
            line.second.index = laterBar + limitLength;
    }
}

void COTACurve::DrawExtra(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                          const ITimeScaleMapping* timeAxis, const ValueScale& scale, int background)
{
    if (!shading || !timeAxis || SegmentCount() < kSegmentCount)
        return;
    // One unplaced segment cancels the whole shading, because the bands need the positions of all
    // the lines.
    for (const auto& seg : segments)
        if (seg->flags & LineSegment::kUnplaced)
            return;
    const LineSegment& move = Segment(0);
    const int firstBar = std::min(move.first.index, move.second.index);
    const int lastVisible = timeAxis->GetLastVisibleIndex();
    // The whole move lies to the right of the visible bars, so there is nothing to shade.
    if (lastVisible < firstBar)
        return;
    const COLORREF back = static_cast<COLORREF>(background);
    const int left = timeAxis->IndexToX(std::max(move.first.index, move.second.index));
    // All limited lines share one end, so segment 1 stands for the four; otherwise the bands run
    // to the last visible bar.
    const int right = timeAxis->IndexToX(limit ? Segment(1).second.index : lastVisible);
    auto y = [&](double value) { return valueAxis.ValueToY(scale, value); };
    struct Band
    {
        // These are segment numbers: the band {2, 3} lies between the two-thirds line and the
        // one-third line.
        int upper;
        int lower;
        COLORREF color;
        const char* text;
    };
    const Band bands[3] = {{1, 2, highColor, "High (Curve)"},
                           {2, 3, equilibriumColor, "Equilibrium"},
                           {3, 4, lowColor, "Low (Curve)"}};
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    for (const Band& band : bands)
    {
        const LineSegment& u = Segment(band.upper);
        const LineSegment& l = Segment(band.lower);
        const int yu = y(u.first.value);
        const int yl = y(l.first.value);
        // The outline runs from the start of the upper line to the right edge, down, and back to
        // the start of the lower line. The two starts lie on the move, so the left side of the
        // band slants along it.
        dc->BeginPath();
        dc->MoveTo(timeAxis->IndexToX(u.first.index), yu);
        dc->LineTo(right, yu);
        dc->LineTo(right, yl);
        dc->LineTo(timeAxis->IndexToX(l.first.index), yl);
        FillPathSolid(dc, BlendColor(back, band.color, 31));
        dc->SetTextColor(band.color);
        // The label's box begins at the later end of the move, clear of the slanted part, and min
        // and max keep its top above its bottom whichever way the axis runs.
        CRect box(left, std::min(yu, yl), right, std::max(yu, yl));
        dc->DrawText(band.text, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    dc->RestoreDC(saved);
}

// Returns 1 when changes were accepted and 2 when nothing changed; the defaults editor in the
// registry tests for 1.
int COTACurve::EditProperties(CWnd* parent, ILineStudyOwner* owner)
{
    if (SegmentCount() < kSegmentCount)
        return 2;
    CDlgOTACurve dialog(parent);
    CurveSettings& s = dialog.m_settings;
    s.color = static_cast<COLORREF>(Segment(0).style.positiveColor);
    s.thickness = Segment(0).style.width;
    s.limit = limit;
    s.limitLength = limitLength;
    // Segment 1 speaks for all four levels here, as segment 0 does for the common colour and
    // width. On OK the values are written back to every line they apply to.
    s.showPrice = (Segment(1).flags & LineSegment::kValueLabel) ? 1 : 0;
    s.shading = shading;
    s.highColor = highColor;
    s.equilibriumColor = equilibriumColor;
    s.lowColor = lowColor;
    if (dialog.DoModal() != IDOK)
        return 2;
    for (int k = 0; k < kSegmentCount; ++k)
    {
        LineSegment& seg = Segment(k);
        seg.style.positiveColor = seg.style.negativeColor = static_cast<std::int32_t>(s.color);
        seg.style.width = s.thickness;
        if (k > 0)
            seg.flags = (seg.flags & LineSegment::kSelected) | LineSegment::kVisible |
                        (s.showPrice ? LineSegment::kValueLabel : 0);
    }
    limit = s.limit;
    limitLength = s.limitLength;
    shading = s.shading;
    highColor = s.highColor;
    equilibriumColor = s.equilibriumColor;
    lowColor = s.lowColor;
    // A changed limit moves the line ends, so the levels are derived again; a prototype edited
    // without an owner keeps its geometry.
    if (owner)
        Recompute(owner->GetTimeScale());
    return 1;
}
