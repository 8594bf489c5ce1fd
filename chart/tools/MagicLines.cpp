/*
 * Places, drags, stores and edits two chart tools whose segments have fixed roles. In both,
 * segment 0 holds what the user placed, and Recompute derives the other segments from it after a
 * drag step, a release or an accepted dialog. The first tool looks for a pivot in the study's
 * outputs at the anchor bar and spaces levels by square root. The second works from its two end
 * points and a time axis alone, and keeps its derived lines hidden from the first click until
 * ShowFan runs on release. Segments are indexed by role, so the segment count is checked before
 * they are used.
 */
#include "chart/tools/MagicLines.h"

#include "chart/dialogs/ComputedToolDialogs.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/ToolDragSupport.h"
#include "chart/tools/ToolSeriesMath.h"
#include "core/store/FlexiStore.h"

#include <algorithm>
#include <cmath>

namespace
{
// Keys of the stored settings. Loading and saving share these constants, so a changed number no
// longer matches tools that were saved before.
constexpr std::int32_t kExponentTag = 394;
constexpr std::int32_t kAutoTag = 225;
constexpr std::int32_t kAboveTag = 143;
constexpr std::int32_t kBelowTag = 144;
constexpr std::int32_t kModeTag = 112;

// Entry k - 1 colours main level k and, in the prototype, both of its copies.
constexpr COLORREF kLevelColors[6] = {RGB(204, 127, 51), RGB(51, 204, 51),  RGB(51, 102, 204),
                                      RGB(204, 51, 204), RGB(127, 51, 204), RGB(204, 51, 51)};

// Swing detection of the automatic scale.
constexpr int kSwingLookback = 21;
constexpr int kSwingLookAhead = 11;
constexpr int kSwingUnexamined = 3;
constexpr int kSwingLegs = 11;

// The ratio is the distance from the pivot's square root that CQMLine::Recompute later reads as
// level->level. A level the segment already had is replaced.
void MakeLevel(LineSegment& seg, const CFillStyle& style, double ratio, bool enabled, int penStyle)
{
    seg.kind = LineSegment::kValueLevel;
    seg.style = style;
    // Set after the style is copied, or the copy would overwrite it.
    seg.style.penStyle = penStyle;
    seg.level = std::make_unique<LineLevel>(LineLevel{enabled ? 1 : 0, 1, ratio});
}
} // namespace

// ---- Magic lines ------------------------------------------------------------

std::unique_ptr<CLineStudy> CQMLine::MakePrototype()
{
    auto tool = std::make_unique<CQMLine>();
    tool->typeId = 14011;
    // Segment 0 is the anchor, 1 to 6 are the main levels, 7 to 12 their copies one exponent up
    // and 13 to 18 their copies one exponent down: 19 in all. Create, Recompute and the dialog
    // depend on this order.
    tool->AddSegments(kSegmentCount);
    LineSegment& anchor = tool->Segment(0);
    anchor.kind = LineSegment::kExtended;
    anchor.style.positiveColor = anchor.style.negativeColor = line_drag::kAnchorGrey;
    anchor.style.width = 1;
    for (int k = 1; k <= 6; ++k)
    {
        CFillStyle style;
        style.positiveColor = style.negativeColor = kLevelColors[k - 1];
        style.width = 1;
        MakeLevel(tool->Segment(k), style, kRatios[static_cast<size_t>(k - 1)], true, PS_SOLID);
        tool->Segment(k).flags = LineSegment::kVisible;
        // The copies start disabled with ratio 1.0. Recompute replaces their level with that of
        // the main level when it shows them, while the dashed pen stays.
        MakeLevel(tool->Segment(6 + k), style, 1.0, false, PS_DASH);
        MakeLevel(tool->Segment(12 + k), style, 1.0, false, PS_DASH);
    }
    return tool;
}

// The settings are copied before the early return, so a tool made without a click point still
// carries them.
std::unique_ptr<CLineStudy> CQMLine::Create(const CLineStudy& prototype, ILineStudyOwner* owner,
                                            std::int32_t time, double value, int index)
{
    const auto& proto = static_cast<const CQMLine&>(prototype);
    auto tool = std::make_unique<CQMLine>();
    tool->exponent = proto.exponent;
    tool->autoScale = proto.autoScale;
    tool->oneAbove = proto.oneAbove;
    tool->oneBelow = proto.oneBelow;
    // A time of -1 or a value of DBL_MIN means there is no click point; the tool is then returned
    // before CopyFrom has brought over the prototype's segments.
    if (time == -1 || value == DBL_MIN || proto.SegmentCount() < kSegmentCount)
        return tool;
    tool->CopyFrom(proto);
    const LinePoint click{time, value, index};
    for (int k = 0; k < kSegmentCount; ++k)
    {
        LineSegment& seg = tool->Segment(k);
        // Every segment collapses onto the click. If Recompute finds no pivot there, the levels
        // simply stay at this point.
        seg.first = seg.second = click;
        if (k == 0)
            seg.flags = 7;
        else if (k <= 6)
            seg.flags = (seg.level && seg.level->enabled) ? 3 : 0;
        else
        {
            // Copies never inherit the prototype's levels; they stay hidden until Recompute builds
            // them from the main levels.
            seg.level = std::make_unique<LineLevel>(LineLevel{0, 1, 1.0});
            seg.flags = 0;
        }
    }
    // The click runs straight on into a drag of the anchor.
    tool->flags = kDragging | kDragFirst;
    if (owner)
        tool->Recompute(owner);
    return tool;
}

// The four settings are carried by hand beside CopyFrom. A new setting has to be added here and
// also in Create, LoadTool, SaveTool and EditProperties.
std::unique_ptr<CLineStudy> CQMLine::Clone() const
{
    auto copy = std::make_unique<CQMLine>();
    copy->typeId = typeId;
    copy->CopyFrom(*this);
    copy->exponent = exponent;
    copy->autoScale = autoScale;
    copy->oneAbove = oneAbove;
    copy->oneBelow = oneBelow;
    return copy;
}

// The levels are recalculated on each step, so they follow the anchor from pivot to pivot. On a
// bar that is no pivot they keep their last position.
int CQMLine::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                         std::int32_t time, double value, int index, UINT, int, int)
{
    if (SegmentCount() < kSegmentCount)
        return 0;
    line_drag::DragAnchor(*this, owner, LinePoint{time, value, index}, true);
    Recompute(owner);
    return 0;
}

// The release counts as one last drag step, so the final mouse position is applied before the drag
// flags are cleared.
int CQMLine::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                       const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                       UINT keys, int x, int y)
{
    OnMouseDrag(owner, valueAxis, timeAxis, time, value, index, keys, x, y);
    flags = 0;
    return 1;
}

void CQMLine::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                        const ValueScale& scale, int x, int y)
{
    if (SegmentCount() == 0)
        return;
    const LineSegment& anchor = Segment(0);
    // A hit on the anchor's handle moves the anchor; a hit elsewhere moves the whole tool. The hit
    // size grows with the line width, for example 7 for a width of 1.
    flags = InHandle(valueAxis, timeAxis, scale, anchor.first, anchor.style.width + 6, x, y)
                ? kDragging | kDragFirst
                : kDragging | kMoveAll;
    SetDragReference(*this, valueAxis, timeAxis, scale, x, y);
}

bool CQMLine::LoadTool(CFlexiStore& store)
{
    if (!Load(store))
        return false;
    ReadLineSettings(
        store,
        {{kExponentTag, &exponent}, {kAutoTag, &autoScale}, {kAboveTag, &oneAbove}, {kBelowTag, &oneBelow}});
    // Tops up a tool stored with fewer segments. One with 7, for example, gets 7 to 18 as disabled
    // dashed levels in the anchor's style. AddSegments has to come first, because Segment(k) does
    // not exist before it.
    for (int k = SegmentCount(); k < kSegmentCount; ++k)
    {
        AddSegments(1);
        MakeLevel(Segment(k), Segment(0).style, 1.0, false, PS_DASH);
    }
    return true;
}

void CQMLine::SaveTool(CFlexiStore& store) const
{
    store.WriteInt(line_tags::kType, typeId);
    Save(store);
    // The settings list takes non-const pointers, as it does for loading, hence the cast in a
    // const method.
    auto* self = const_cast<CQMLine*>(this);
    WriteLineSettings(store, {{kExponentTag, &self->exponent},
                              {kAutoTag, &self->autoScale},
                              {kAboveTag, &self->oneAbove},
                              {kBelowTag, &self->oneBelow}});
}

// Tests whether pivot plus swing falls between the 0.25 and 0.38 steps at exponent 0, and
// otherwise moves one power of ten at a time. A lower exponent spreads the levels, a higher one
// packs them closer.
int CQMLine::AutoExponent(double pivot, double averageSwing)
{
    if (averageSwing == NO_VALUE || pivot <= 0)
        return 0;
    const double d = pivot + averageSwing;
    const double r = std::sqrt(pivot);
    const double upper = (r + 0.38) * (r + 0.38);
    const double lower = (r + 0.25) * (r + 0.25);
    // The price q root steps above the pivot at scale f, where f is 10 to the power e. This is the
    // formula of levelValue in Recompute for a low pivot, and the two have to stay in step.
    auto step = [pivot](double f, double q)
    {
        const double root = std::sqrt(f * pivot) + q;
        return root * root / f;
    };
    int e = 0;
    double f = 1;
    // Up to 1 % outside the band still counts as exponent 0. For a pivot of 100 the band is
    // 105.0625 to 107.7444. A swing of 20 gives 120, about 11 % above it; at e = -1 the 0.38 step
    // reaches 125.48, so the search ends with -1.
    if (d > upper && (d - upper) / upper > 0.01)
    {
        // A swing of 0 or one beyond any scale would never stop: the range
        // the dialog can show bounds the search.
        do
        {
            f /= 10;
            --e;
        } while (e > kMinExponent && d > step(f, 0.38));
    }
    else if (d < lower && (lower - d) / lower > 0.01)
    {
        // With a pivot of 100 and a swing of 1 the target is 101. The 0.25 step is 101.59 at e =
        // 1, still too wide, and 100.50 at e = 2, so the result is 2.
        do
        {
            f *= 10;
            ++e;
        } while (e < kMaxExponent && step(f, 0.25) > d);
    }
    return e;
}

void CQMLine::Recompute(ILineStudyOwner* owner)
{
    if (!owner || SegmentCount() < kSegmentCount)
        return;
    const int i = Segment(0).first.index;
    const std::int32_t t = Segment(0).first.time;
    // On the price study outputs 1 and 2 serve as high and low. On another study the primary
    // output plays both parts, so a peak or a trough of a single line can be the pivot.
    const COperator* high = owner->IsPriceStudy() ? owner->GetStudyOutput(1) : owner->GetStudyPrimaryOutput();
    const COperator* low = owner->IsPriceStudy() ? owner->GetStudyOutput(2) : high;
    if (!high || !low)
        return;
    const int hc = SeriesHighRun(*high, i);
    const int lc = SeriesLowRun(*low, i);
    if (hc == 0 && lc == 0)
        return;
    // The longer run decides the kind of pivot; equal runs above 0 count as a low.
    const bool highPivot = hc > lc;
    const double pivot = highPivot ? high->value(i) : low->value(i);
    // A missing pivot, or one at or below 0 (an oscillator's value), has no
    // square root: the levels stay as they are.
    if (pivot == NO_VALUE || pivot <= 0)
        return;
    if (autoScale)
    {
        std::vector<double> swingHighs, swingLows;
        MarkSwingPoints(*high, *low, swingHighs, swingLows, kSwingLookback, kSwingLookAhead,
                        kSwingUnexamined);
        // The automatic scale overwrites the exponent member, so this is also the value that the
        // dialog shows and SaveTool stores.
        exponent = AutoExponent(pivot, AverageSwingSize(swingHighs, swingLows, i, kSwingLegs));
    }
    // Levels run down from a high and up from a low.
    const double d = highPivot ? -1.0 : 1.0;
    // Takes the root of the scaled pivot, steps by q and scales back. For a high of 100 and q =
    // 0.25, exponent 0 gives 9.75 squared, or 95.06; exponent 1 gives about 98.43 and exponent -1
    // about 84.81.
    auto levelValue = [&](int e, double q)
    {
        const double m = std::pow(10.0, e);
        const double root = std::sqrt(pivot * m) + d * q;
        return root * root / m;
    };
    const LinePoint at{t, 0, i};
    for (int k = 1; k <= 6; ++k)
    {
        LineSegment& seg = Segment(k);
        // The level is read just below, so it has to exist by then.
        seg.EnsureExtra();
        seg.first = seg.second = at;
        seg.first.value = seg.second.value = levelValue(exponent, seg.level->level);
        seg.SetVisible(seg.level->enabled != 0);
    }
    // Has to run after the main loop, because it copies the levels and visibility flags set there.
    auto copyLevels = [&](int offset, bool shown, int e, bool wider)
    {
        for (int k = 1; k <= 6; ++k)
        {
            LineSegment& seg = Segment(offset + k);
            if (!shown)
            {
                seg.flags = 0;
                continue;
            }
            const LineSegment& main = Segment(k);
            seg.level = std::make_unique<LineLevel>(*main.level);
            // Only colour and width are taken over; the pen style of the copy is left alone.
            seg.style.positiveColor = main.style.positiveColor;
            seg.flags = main.flags;
            // The closer-spaced copies are thinner and the wider-spaced ones thicker: a main width
            // of 3 gives 1 and 6. The lower limit of 1 keeps a main width of 1 from halving to 0.
            seg.style.width = wider ? 2 * main.style.width : std::max(1, main.style.width / 2);
            seg.first = seg.second = at;
            seg.first.value = seg.second.value = levelValue(e, main.level->level);
        }
    };
    // A copy needs a neighbouring exponent within the range, so at 5 none is shown above and at -5
    // none below, even when the setting is on.
    copyLevels(6, oneAbove != 0 && exponent < kMaxExponent, exponent + 1, false);
    copyLevels(12, oneBelow != 0 && exponent > kMinExponent, exponent - 1, true);
}

// Returns 2 when nothing changed, either because segments are lacking or the dialog was cancelled,
// and 1 once the settings are applied.
int CQMLine::EditProperties(CWnd* parent, ILineStudyOwner* owner)
{
    if (SegmentCount() < kSegmentCount)
        return 2;
    CDlgMagicLines dialog(parent);
    MagicLinesSettings& s = dialog.m_settings;
    s.exponent = exponent;
    s.autoScale = autoScale;
    s.oneAbove = oneAbove;
    s.oneBelow = oneBelow;
    s.anchorColor = static_cast<COLORREF>(Segment(0).style.positiveColor);
    s.thickness = Segment(0).style.width;
    for (int k = 1; k <= 6; ++k)
    {
        LineSegment& seg = Segment(k);
        // Makes sure there is a level to read here and to write to after the dialog closes.
        seg.EnsureExtra();
        s.levels[static_cast<size_t>(k - 1)] = {
            seg.level->enabled, static_cast<COLORREF>(seg.style.positiveColor), seg.level->showValue};
    }
    if (dialog.DoModal() != IDOK)
        return 2;
    // Keeps a typed exponent inside the range that AutoExponent also respects. With the automatic
    // scale on, Recompute replaces it as soon as it finds a pivot.
    exponent = std::clamp(s.exponent, kMinExponent, kMaxExponent);
    autoScale = s.autoScale;
    oneAbove = s.oneAbove;
    oneBelow = s.oneBelow;
    Segment(0).style.positiveColor = Segment(0).style.negativeColor =
        static_cast<std::int32_t>(s.anchorColor);
    // One thickness serves the anchor and the main levels; the copies derive theirs in Recompute.
    for (int k = 0; k <= 6; ++k)
        Segment(k).style.width = s.thickness;
    for (int k = 1; k <= 6; ++k)
    {
        LineSegment& seg = Segment(k);
        const MagicLevelSettings& level = s.levels[static_cast<size_t>(k - 1)];
        seg.style.positiveColor = static_cast<std::int32_t>(level.color);
        seg.level->enabled = level.show;
        seg.level->showValue = level.showPrice;
        // Recompute sets visibility too, but it returns early without an owner or a pivot, and the
        // user's choice should show even then.
        seg.SetVisible(level.show != 0);
    }
    Recompute(owner);
    return 1;
}

// ---- Magic lines B ----------------------------------------------------------

std::unique_ptr<CLineStudy> CQMBLine::MakePrototype()
{
    auto tool = std::make_unique<CQMBLine>();
    tool->typeId = 14018;
    tool->AddSegments(kSegmentCount);
    // Segment 0 is the A-B line and 1 the vertical marker, which share the anchor colour; 2 to 6
    // are the fan lines.
    for (int k = 0; k < 2; ++k)
    {
        tool->Segment(k).style.positiveColor = tool->Segment(k).style.negativeColor = line_drag::kAnchorGrey;
        tool->Segment(k).style.width = 1;
    }
    return tool;
}

std::unique_ptr<CLineStudy> CQMBLine::Create(const CLineStudy& prototype, ILineStudyOwner*, std::int32_t time,
                                             double value, int index)
{
    const auto& proto = static_cast<const CQMBLine&>(prototype);
    auto tool = std::make_unique<CQMBLine>();
    tool->mode = proto.mode;
    if (time == -1 || value == DBL_MIN || proto.SegmentCount() < kSegmentCount)
        return tool;
    tool->CopyFrom(proto);
    for (int k = 0; k < kSegmentCount; ++k)
    {
        LineSegment& seg = tool->Segment(k);
        seg.first = seg.second = LinePoint{time, value, index};
        // Only the A-B line shows at first; the other segments stay hidden until ShowFan runs on
        // release.
        seg.flags = k == 0 ? 7 : 0;
    }
    tool->flags = LineSegment::kHandles; // the drag after the click moves B
    return tool;
}

std::unique_ptr<CLineStudy> CQMBLine::Clone() const
{
    auto copy = std::make_unique<CQMBLine>();
    copy->typeId = typeId;
    copy->CopyFrom(*this);
    copy->mode = mode;
    return copy;
}

int CQMBLine::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                          std::int32_t time, double value, int index, UINT, int, int)
{
    if (SegmentCount() < kSegmentCount)
        return 0;
    line_drag::DragAnchor(*this, owner, LinePoint{time, value, index});
    // The fan is kept up to date while hidden, so on release it only has to be made visible.
    Recompute(OwnerTimeAxis(owner));
    return 0;
}

int CQMBLine::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                        const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                        UINT keys, int x, int y)
{
    OnMouseDrag(owner, valueAxis, timeAxis, time, value, index, keys, x, y);
    flags = 0;
    ShowFan();
    return 1;
}

bool CQMBLine::IsValid() const
{
    if (SegmentCount() == 0)
        return false;
    return line_drag::EndsApart(Segment(0));
}

void CQMBLine::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                         const ValueScale& scale, int x, int y)
{
    if (SegmentCount() < kSegmentCount)
        return;
    if (line_drag::GrabEnds(*this, 0, valueAxis, timeAxis, scale, x, y)) // the fan hides until the release
        for (int k = 1; k < kSegmentCount; ++k)
            Segment(k).flags = 0;
}

bool CQMBLine::LoadTool(CFlexiStore& store)
{
    if (!Load(store))
        return false;
    if (SegmentCount() != kSegmentCount)
    {
        // Has to be a copy, since DeleteSegments discards the original. The layout is then rebuilt
        // from the prototype and only the A-B line is put back.
        const LineSegment leg = SegmentCount() > 0 ? Segment(0) : LineSegment();
        auto prototype = MakePrototype();
        DeleteSegments();
        CopyFrom(*prototype);
        Segment(0) = leg;
    }
    ReadLineSettings(store, {{kModeTag, &mode}});
    return true;
}

void CQMBLine::SaveTool(CFlexiStore& store) const
{
    store.WriteInt(line_tags::kType, typeId);
    Save(store);
    WriteLineSettings(store, {{kModeTag, const_cast<std::int32_t*>(&mode)}});
}

void CQMBLine::Recompute(const ITimeScaleMapping* timeAxis)
{
    if (SegmentCount() < kSegmentCount)
        return;
    const LineSegment& leg = Segment(0);
    // The user may draw in either direction, so the ends are sorted by bar. Both references point
    // into segment 0, which the code below never writes.
    const bool bIsLater = leg.second.index > leg.first.index;
    const LinePoint& later = bIsLater ? leg.second : leg.first;
    const LinePoint& earlier = bIsLater ? leg.first : leg.second;
    const int b = earlier.index;
    const int a = later.index;
    const double l = earlier.value;
    const double h = later.value;
    const std::int32_t tL = later.time;
    // At least 1, so that each target lies right of the earlier bar and the division in fanLine
    // cannot be by zero when both ends share a bar.
    const int f = std::max(1, a - b);
    const double m = h - l;
    const double extended = l + 1.25 * m;

    // The line runs from the earlier point to the target, but only the part from the later bar
    // onward is stored. With 100 at bar 10 and 108 at bar 14, the first target is 108 at bar 18,
    // so the segment starts at bar 14 with 100 + 8 * 4 / 8 = 104. The rise has to equal
    // targetValue - l.
    auto fanLine = [&](int segment, int target, double targetValue, double rise)
    {
        LineSegment& seg = Segment(segment);
        seg.second = PointOnBar(timeAxis, target, targetValue);
        seg.first = LinePoint{tL, l + rise * f / static_cast<double>(target - b), a};
    };
    int last = 6;
    if (mode == kHybrid)
    {
        // The hybrid uses multiples 1, 3 and 5, the first to the plain price and the others to the
        // 125 % price. Segments 5 and 6 keep old points, which is harmless because ShowFan hides
        // them.
        fanLine(2, a + f, h, m);
        fanLine(3, a + 3 * f, extended, 1.25 * m);
        fanLine(4, a + 5 * f, extended, 1.25 * m);
        last = 4;
    }
    else
    {
        const double target = mode == kExtended ? extended : h;
        const double rise = mode == kExtended ? 1.25 * m : m;
        for (int k = 1; k <= 5; ++k)
            fanLine(1 + k, a + k * f, target, rise);
    }
    LineSegment& marker = Segment(1);
    marker.first = marker.second = LinePoint{tL, h, a};
    // The last line is the flattest, so the marker from the later price down or up to it covers
    // the starts of all the fan lines. In the example above it runs from 108 to 101.33.
    marker.second.value = Segment(last).first.value;
}

void CQMBLine::ShowFan()
{
    // Must agree with the last segment that Recompute fills for the mode.
    const int shown = mode == kHybrid ? 4 : 6;
    for (int k = 1; k < std::min(SegmentCount(), kSegmentCount); ++k)
        Segment(k).flags = k <= shown ? LineSegment::kVisible : 0;
}

int CQMBLine::EditProperties(CWnd* parent, ILineStudyOwner* owner)
{
    if (SegmentCount() < kSegmentCount)
        return 2;
    CDlgPropQMB dialog(parent);
    MagicLinesBSettings& s = dialog.m_settings;
    // The fan lines share one style when edited here, so segment 2 speaks for all of them.
    s.resistanceColor = static_cast<COLORREF>(Segment(2).style.positiveColor);
    s.supportColor = static_cast<COLORREF>(Segment(2).style.negativeColor);
    s.fanThickness = Segment(2).style.width;
    s.anchorColor = static_cast<COLORREF>(Segment(0).style.positiveColor);
    s.anchorThickness = Segment(0).style.width;
    s.mode = mode;
    if (dialog.DoModal() != IDOK)
        return 2;
    for (int k = 2; k < kSegmentCount; ++k)
    {
        Segment(k).style.positiveColor = static_cast<std::int32_t>(s.resistanceColor);
        Segment(k).style.negativeColor = static_cast<std::int32_t>(s.supportColor);
        Segment(k).style.width = s.fanThickness;
    }
    for (int k = 0; k < 2; ++k)
    {
        Segment(k).style.positiveColor = Segment(k).style.negativeColor =
            static_cast<std::int32_t>(s.anchorColor);
        Segment(k).style.width = s.anchorThickness;
    }
    // Keeps the mode within the enum before Recompute and ShowFan branch on it.
    mode = std::clamp(s.mode, static_cast<std::int32_t>(kNormal), static_cast<std::int32_t>(kHybrid));
    if (owner)
    {
        Recompute(owner->GetTimeScale());
        // A change of mode can change the number of lines in use, so visibility is set again after
        // the points.
        ShowFan();
    }
    return 1;
}
