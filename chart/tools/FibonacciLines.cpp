/*
 * Builds the level-projecting and speed-line tools and registers each with a prototype, a factory
 * and hooks for its defaults. The factory copies the prototype and puts its points at the click;
 * drag and release calls then move an anchor chosen by the tool's flags, and Recompute derives the
 * remaining segments from the anchors. Segments are found by position (legs, then the vertical,
 * then nine levels), so the Fibonacci tools check the segment count before they touch a level. The
 * tool's flags hold the drag in progress and are cleared by the release that ends it. Saving and
 * loading wrap the base class's record and must keep the same order.
 */
#include "chart/tools/FibonacciLines.h"

#include "chart/dialogs/LineToolDialogs.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/LineToolDrag.h"
#include "core/store/FlexiStore.h"

#include <algorithm>
#include <array>

namespace
{
using line_drag::IsEmptyRequest;
using line_drag::SetBothColors;
using line_drag::SetPoint;

constexpr COLORREF kBlue = RGB(51, 102, 204);
constexpr COLORREF kGreen = RGB(51, 204, 51);
constexpr COLORREF kRed = RGB(204, 51, 51);

// One row of a built-in level table. The ratio is in percent, so 61.8 and not 0.618; the
// show-value setting is not in the table because MakeFibPrototype turns it on for each row.
struct LevelRow
{
    double ratio;
    std::int32_t enabled;
    COLORREF color;
};

// Row order is segment order: entry r becomes Level(r). The last three rows are switched off and
// leave room for levels the user adds in the dialog.
constexpr std::array<LevelRow, CFibonacciLine::kLevelCount> kRetracementRows = {
    {{0.0, 1, line_drag::kAnchorGrey},
     {38.2, 1, kBlue},
     {50.0, 1, line_drag::kAnchorGrey},
     {61.8, 1, kGreen},
     {75.0, 1, line_drag::kAnchorGrey},
     {100.0, 1, kRed},
     {0.0, 0, kBlue},
     {0.0, 0, kBlue},
     {0.0, 0, kBlue}}};
// Ratios here are measured from the third point. With B - A = 10 and C at 50, the 161.8 row lands
// at 50 + 16.18 = 66.18.
constexpr std::array<LevelRow, CFibonacciLine::kLevelCount> kExtensionRows = {
    {{0.0, 1, line_drag::kAnchorGrey},
     {61.8, 1, kBlue},
     {100.0, 1, line_drag::kAnchorGrey},
     {161.8, 1, kGreen},
     {261.8, 1, line_drag::kAnchorGrey},
     {425.0, 1, kRed},
     {0.0, 0, kBlue},
     {0.0, 0, kBlue},
     {0.0, 0, kBlue}}};

bool Enabled(const LineSegment& level)
{
    // Exactly 1 counts as on; any other stored number, and a segment without level data, counts as
    // off.
    return level.level && level.level->enabled == 1;
}

// A Fibonacci prototype: grey legs and vertical of width 1, then the level rows.
template <class Tool>
std::unique_ptr<Tool> MakeFibPrototype(int typeId,
                                       const std::array<LevelRow, CFibonacciLine::kLevelCount>& rows)
{
    auto tool = std::make_unique<Tool>();
    tool->typeId = typeId;
    // Gives 2 + 9 = 11 segments for the retracement and 3 + 9 = 12 for the extension, the same sum
    // HasAllSegments tests. A change to one must go with the other.
    tool->AddSegments(tool->FirstLevel() + CFibonacciLine::kLevelCount);
    for (int i = 0; i < tool->FirstLevel(); ++i)
    {
        tool->Segment(i).style.width = 1;
        // Legs can rise or fall, and the trend painter picks the positive or negative colour by
        // slope, so both are set to keep the leg grey either way.
        SetBothColors(tool->Segment(i).style, line_drag::kAnchorGrey);
    }
    for (int row = 0; row < CFibonacciLine::kLevelCount; ++row)
    {
        LineSegment& level = tool->Level(row);
        // The kind has to be set before EnsureExtra, which allocates level data for level kinds
        // and does nothing for others; the assignment below dereferences that data.
        level.kind = LineSegment::kPercentLevel;
        level.style.width = 1;
        // A percentage level is painted in its positive colour whatever the direction, so the
        // negative one is left alone.
        level.style.positiveColor = static_cast<std::int32_t>(rows[static_cast<size_t>(row)].color);
        level.EnsureExtra();
        *level.level =
            LineLevel{rows[static_cast<size_t>(row)].enabled, 1, rows[static_cast<size_t>(row)].ratio};
    }
    return tool;
}

// A new Fibonacci tool: the prototype's segments with every point at the click.
template <class Tool>
std::unique_ptr<CLineStudy> StartFibTool(const CLineStudy& proto, std::int32_t time, double value, int index)
{
    auto tool = std::make_unique<Tool>();
    // The cast is unchecked: the factory must be registered together with a prototype of the same
    // tool type.
    const auto& prototype = static_cast<const Tool&>(proto);
    tool->limit = prototype.limit;
    tool->limitLength = prototype.limitLength;
    // An empty request, or a prototype with the wrong segment count, gives a tool with the limit
    // settings but no segments. Callers test the count before they index into it.
    if (IsEmptyRequest(time, value) || !prototype.HasAllSegments())
        return tool;
    // CopyFrom appends, which gives the right count here because the new tool has no segments yet.
    tool->CopyFrom(prototype);
    for (auto& seg : tool->segments)
    {
        SetPoint(seg->first, time, value, index);
        // Both ends start on the same point, so the tool has no extent until a drag moves one of
        // them.
        seg->second = seg->first;
        seg->EnsureExtra();
    }
    tool->Segment(0).flags = 7;
    tool->flags = 4; // the drag after the click moves B
    return tool;
}

// Defaults share the record layout of a saved tool, so a change to LoadTool or SaveTool changes
// both. The calls go through virtual methods, which lets the speed-line tool use the same hooks.
void UseFibRecordAsDefaults(LineToolType& type)
{
    type.readDefaults = [](CLineStudy& prototype, CFlexiStore& store) { return prototype.LoadTool(store); };
    type.writeDefaults = [](const CLineStudy& prototype, CFlexiStore& store) { prototype.SaveTool(store); };
    // EditProperties answers 1 when the dialog was accepted and 2 otherwise. The null owner is
    // allowed because the overrides used here ignore that argument.
    type.editDefaults = [](CWnd* parent, CLineStudy& prototype)
    { return prototype.EditProperties(parent, nullptr) == 1; };
}

} // namespace

// Each block hands its prototype and callbacks over to the registry by move, so the local type
// must not be used after Register.
void RegisterFibonacciTools(LineStudyPrototypes& prototypes)
{
    {
        LineToolType type;
        type.prototype = MakeFibPrototype<CRetracementLine>(line_tool::kRetracement, kRetracementRows);
        type.create =
            [](const CLineStudy& proto, ILineStudyOwner*, std::int32_t time, double value, int index)
        {
            auto tool = StartFibTool<CRetracementLine>(proto, time, value, index);
            // Without this test an empty request would index into a tool that has no segments.
            if (tool->SegmentCount() > 0)
            {
                auto& fib = static_cast<CRetracementLine&>(*tool);
                fib.Segment(1).flags = 3;
                // Levels follow from A and B alone, so the enabled rows show from the first drag
                // on. A row that is off gets no flags and is neither drawn nor hit.
                for (int row = 0; row < CFibonacciLine::kLevelCount; ++row)
                    fib.Level(row).flags = Enabled(fib.Level(row)) ? 3 : 0;
            }
            return tool;
        };
        UseFibRecordAsDefaults(type);
        prototypes.Register(line_tool::kRetracement, std::move(type));
    }
    {
        LineToolType type;
        type.prototype = MakeFibPrototype<CExtensionLine>(line_tool::kExtension, kExtensionRows);
        type.create =
            [](const CLineStudy& proto, ILineStudyOwner*, std::int32_t time, double value, int index)
        {
            auto tool = StartFibTool<CExtensionLine>(proto, time, value, index);
            if (tool->SegmentCount() > 0)
            {
                // The second leg, the vertical and the levels show once B is placed.
                auto& fib = static_cast<CExtensionLine&>(*tool);
                // Leaving out kVisible is what marks the tool as waiting for B: SecondLegShown
                // reads that bit, and Recompute and OnMouseUp depend on it.
                fib.Segment(1).flags = LineSegment::kHandles;
                fib.Segment(2).flags = 0;
                for (int row = 0; row < CFibonacciLine::kLevelCount; ++row)
                    fib.Level(row).flags = 0;
            }
            return tool;
        };
        UseFibRecordAsDefaults(type);
        prototypes.Register(line_tool::kExtension, std::move(type));
    }
    {
        auto prototype = std::make_unique<CSpeedResistLine>();
        prototype->typeId = line_tool::kSpeedResist;
        // Segment 0 is the leg the user places; 1 and 2 are derived from it. LoadTool accepts no
        // other count.
        prototype->AddSegments(3);
        LineToolType type;
        type.prototype = std::move(prototype);
        type.create = [](const CLineStudy& proto, ILineStudyOwner*, std::int32_t time, double value,
                         int index) -> std::unique_ptr<CLineStudy>
        {
            auto tool = std::make_unique<CSpeedResistLine>();
            // The tool comes back without segments, and PlaceDragged then ignores it.
            if (IsEmptyRequest(time, value))
                return tool;
            StartToolAt(*tool, proto, 3, LineSegment::kRay, time, value, index, 3);
            return tool;
        };
        UseFibRecordAsDefaults(type);
        prototypes.Register(line_tool::kSpeedResist, std::move(type));
    }
}

// ---- Both Fibonacci tools --------------------------------------------------------

void CFibonacciLine::CopySettingsTo(CFibonacciLine& copy) const
{
    // The target must be newly made, since CopyFrom appends to whatever segments it has. The
    // tool's own flags are not copied, so a clone made during a drag does not inherit the drag.
    copy.typeId = typeId;
    copy.name = name;
    copy.CopyFrom(*this);
    copy.limit = limit;
    copy.limitLength = limitLength;
}

// For an anchor at 100 and a span of 20, the 38.2 row goes to 100 + 20 * 38.2 / 100 = 107.64. A
// negative span places the levels below the anchor.
void CFibonacciLine::PlaceLevels(const LinePoint& anchor, double span)
{
    // Starting from the anchor makes the vertical reach it even when the 0 % row is off; with no
    // enabled row the vertical shrinks to that point.
    double high = anchor.value;
    double low = anchor.value;
    for (int row = 0; row < kLevelCount; ++row)
    {
        LineSegment& level = Level(row);
        level.EnsureExtra();
        const double value = anchor.value + span * level.level->level / 100;
        level.first = LinePoint{anchor.time, value, anchor.index};
        // Equal bars at both ends mean "no limit" to the level painter, which then runs the line
        // to the last visible bar.
        level.second = level.first;
        // An index of -1 means the anchor has no bar, and adding the length would turn it into one
        // that looks real. Just the index moves; the time stays the anchor's, which RemapAnchors
        // relies on.
        if (limit != 0 && anchor.index >= 0)
            level.second.index = anchor.index + limitLength;
        const bool enabled = Enabled(level);
        level.SetVisible(enabled);
        // Levels that are off get a position too, but they must not stretch the vertical.
        if (enabled)
        {
            high = std::max(high, value);
            low = std::min(low, value);
        }
    }
    LineSegment& vertical = Segment(Vertical());
    vertical.first = LinePoint{anchor.time, high, anchor.index};
    vertical.second = LinePoint{anchor.time, low, anchor.index};
}

void CFibonacciLine::RemapAnchors(const ITimeScaleMapping* timeAxis)
{
    // The base call has to come first. Both ends of a level carry the anchor's time, so it puts
    // them on the same bar and the shift below starts afresh instead of adding up over repeated
    // calls. An anchor on bar 40 with a length of 100 ends at bar 140.
    CLineStudy::RemapAnchors(timeAxis);
    if (limit == 0 || !HasAllSegments())
        return;
    for (int row = 0; row < kLevelCount; ++row)
        if (LineSegment& level = Level(row); level.second.index >= 0)
            level.second.index += limitLength;
}

int CFibonacciLine::EditProperties(CWnd* parent, ILineStudyOwner*)
{
    // Answers 2 for "nothing changed", the same as a cancelled dialog.
    if (!HasAllSegments())
        return 2;
    CDlgFibLine dialog(parent, Caption());
    FibLineSettings& s = dialog.m_settings;
    // Segment 0 speaks for the legs and the vertical, and further down Level(0) for the width of
    // all levels; accepting the dialog writes the shared values back to each of them.
    s.anchorColor = static_cast<COLORREF>(Segment(0).style.positiveColor);
    s.anchorThickness = Segment(0).style.width;
    for (int row = 0; row < kLevelCount; ++row)
    {
        LineSegment& level = Level(row);
        // Makes sure the level data exists, for the reads here and for the write after the dialog
        // closes.
        level.EnsureExtra();
        FibLevelSetting& out = s.levels[static_cast<size_t>(row)];
        out.show = level.level->enabled;
        out.percent = level.level->level;
        out.color = static_cast<COLORREF>(level.style.positiveColor);
        out.showPrice = level.level->showValue;
    }
    s.lineThickness = Level(0).style.width;
    s.extent = limit;
    s.limitBars = limitLength;
    if (dialog.DoModal() != IDOK)
        return 2;
    for (int i = 0; i < FirstLevel(); ++i)
    {
        SetBothColors(Segment(i).style, s.anchorColor);
        Segment(i).style.width = s.anchorThickness;
    }
    for (int row = 0; row < kLevelCount; ++row)
    {
        LineSegment& level = Level(row);
        const FibLevelSetting& in = s.levels[static_cast<size_t>(row)];
        level.style.width = s.lineThickness;
        level.style.positiveColor = static_cast<std::int32_t>(in.color);
        *level.level = LineLevel{in.show, in.showPrice, in.percent};
    }
    limit = s.extent;
    limitLength = s.limitBars;
    // Ratios, on/off switches and the limit all affect positions, so the levels are placed again.
    // An extension still waiting for B skips this and gets its levels later.
    Recompute();
    return 1;
}

bool CFibonacciLine::LoadTool(CFlexiStore& store)
{
    if (!Load(store))
        return false;
    // Settings follow the base record and must be read in the place where SaveTool writes them.
    ReadLineSettings(store, {{line_tags::kLimit, &limit}, {line_tags::kLimitLength, &limitLength}});
    BoundLimitLength(limit, limitLength, line_dialog::kMinLimitBars, line_dialog::kMaxLimitBars);
    // Levels are found by position: a record with other segments, or with a row that is
    // not a level, is damage.
    if (store.HasError() || !HasAllSegments())
        return false;
    // The kind check protects PlaceLevels and EditProperties, which dereference level data that
    // EnsureExtra creates just for level kinds.
    for (int row = 0; row < kLevelCount; ++row)
        if (Level(row).kind != LineSegment::kPercentLevel)
            return false;
    return true;
}

void CFibonacciLine::SaveTool(CFlexiStore& store) const
{
    // The type goes first, ahead of the base record. LoadTool does not read it, so its caller has
    // to deal with that entry.
    store.WriteInt(line_tags::kType, typeId);
    Save(store);
    // Inside a const method the members' addresses point to const integers; the local copies
    // supply writable ones for the list.
    std::int32_t on = limit;
    std::int32_t length = limitLength;
    WriteLineSettings(store, {{line_tags::kLimit, &on}, {line_tags::kLimitLength, &length}});
}

// ---- Retracement -----------------------------------------------------------------

std::unique_ptr<CLineStudy> CRetracementLine::Clone() const
{
    auto copy = std::make_unique<CRetracementLine>();
    CopySettingsTo(*copy);
    return copy;
}

void CRetracementLine::Recompute()
{
    if (!HasAllSegments())
        return;
    const LinePoint& a = Segment(0).first;
    // These references stay valid and unchanged during PlaceLevels, which writes the vertical
    // (segment 1) and the levels but not segment 0.
    const LinePoint& b = Segment(0).second;
    // 0 % lies at B and 100 % at A.
    PlaceLevels(b, a.value - b.value);
}

int CRetracementLine::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&,
                                  const ITimeScaleMapping*, std::int32_t time, double value, int index, UINT,
                                  int, int)
{
    if (!HasAllSegments())
        return 0;
    line_drag::DragAnchor(*this, owner, LinePoint{time, value, index});
    Recompute();
    return 1;
}

// Runs the release through the drag code so the final position counts, then clears the flags. The
// flags say which point moves, so clearing them earlier would lose the last step.
int CRetracementLine::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                                const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                                UINT keys, int x, int y)
{
    OnMouseDrag(owner, valueAxis, timeAxis, time, value, index, keys, x, y);
    flags = 0;
    return 1;
}

// A click without a drag leaves A on B and gives a tool that is not valid.
bool CRetracementLine::IsValid() const
{
    return SegmentCount() > 0 && line_drag::Differ(Segment(0).first, Segment(0).second);
}

void CRetracementLine::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                                 const ValueScale& scale, int x, int y)
{
    if (SegmentCount() == 0)
        return;
    const LineSegment& seg = Segment(0);
    line_drag::BeginHandleDrag(
        *this, valueAxis, timeAxis, scale, x, y,
        {{&seg.first, kDragFirst | kDragging}, {&seg.second, kDragSecond | kDragging}});
}

// ---- Extension -------------------------------------------------------------------

std::unique_ptr<CLineStudy> CExtensionLine::Clone() const
{
    auto copy = std::make_unique<CExtensionLine>();
    CopySettingsTo(*copy);
    return copy;
}

// The visible bit of segment 1 doubles as the placement state. It is saved with the segment's
// flags, so a loaded tool knows whether its second leg was placed.
bool CExtensionLine::SecondLegShown() const
{
    return SegmentCount() > 1 && (Segment(1).flags & LineSegment::kVisible) != 0;
}

void CExtensionLine::Recompute()
{
    // Until B is released there is no third point to project from, and the levels stay as they
    // are.
    if (!HasAllSegments() || !SecondLegShown())
        return;
    const double a = Segment(0).first.value;
    const double b = Segment(0).second.value;
    // With A at 100, B at 120 and C at 110 the span is 20, so the 61.8 row lands at 110 + 12.36 =
    // 122.36.
    PlaceLevels(Segment(1).second, b - a);
}

void CExtensionLine::PlaceDragged(ILineStudyOwner* owner, std::int32_t time, double value, int index)
{
    // The tests run in order of priority: a move of the whole tool wins over a single point. With
    // none of these flags set nothing moves.
    if ((flags & kMoveAll) != 0)
    {
        MoveBy(owner, value, index);
    }
    else if ((flags & kDragFirst) != 0)
    {
        SetPoint(Segment(0).first, time, value, index);
    }
    else if ((flags & kDragMiddle) != 0)
    {
        SetPoint(Segment(0).second, time, value, index);
        // B is stored twice, as the end of the first leg and the start of the second; without this
        // copy the legs would come apart.
        Segment(1).first = Segment(0).second;
    }
    else if ((flags & kDragSecond) != 0)
    {
        SetPoint(Segment(1).second, time, value, index);
    }
}

int CExtensionLine::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                                std::int32_t time, double value, int index, UINT, int, int)
{
    if (!HasAllSegments())
        return 0;
    PlaceDragged(owner, time, value, index);
    Recompute();
    return 1;
}

int CExtensionLine::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                              std::int32_t time, double value, int index, UINT, int, int)
{
    // An empty tool answers 1, so it does not stay in placement waiting for a third point.
    if (!HasAllSegments())
    {
        flags = 0;
        return 1;
    }
    PlaceDragged(owner, time, value, index);
    // A later edit of B carries the same drag flag, but the second leg is visible by then, so that
    // release ends the drag below instead of starting placement again.
    if ((flags & kDragMiddle) != 0 && !SecondLegShown())
    {
        // B is placed: the second leg starts there and follows the mouse to C.
        SetPoint(Segment(1).second, time, value, index);
        // Replaces the drag of B with a drag of C, so the following mouse moves reach the last
        // branch of PlaceDragged.
        flags = kDragSecond;
        Segment(1).flags |= LineSegment::kVisible | LineSegment::kSelected;
        Segment(2).flags |= LineSegment::kVisible | LineSegment::kSelected;
        for (int row = 0; row < kLevelCount; ++row)
            if (Enabled(Level(row)))
                Level(row).flags |= LineSegment::kVisible | LineSegment::kSelected;
        // C still equals B here, so the levels first appear projected from B. This must follow the
        // flag changes, as Recompute does nothing while the second leg is hidden.
        Recompute();
        return 0;
    }
    Recompute();
    flags = 0;
    return 1;
}

// While the second leg is hidden the first leg alone decides; afterwards C must also differ from
// B.
bool CExtensionLine::IsValid() const
{
    if (SegmentCount() < 2 || !line_drag::Differ(Segment(0).first, Segment(0).second))
        return false;
    return !SecondLegShown() || line_drag::Differ(Segment(1).first, Segment(1).second);
}

void CExtensionLine::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                               const ValueScale& scale, int x, int y)
{
    if (SegmentCount() < 2)
        return;
    // B is listed once, as the end of the first leg. Its copy in segment 1 needs no handle because
    // PlaceDragged updates both.
    line_drag::BeginHandleDrag(*this, valueAxis, timeAxis, scale, x, y,
                               {{&Segment(0).first, kDragFirst | kDragging},
                                {&Segment(0).second, kDragMiddle | kDragging},
                                {&Segment(1).second, kDragSecond | kDragging}});
}

// ---- Speed and resistance ------------------------------------------------------------

std::unique_ptr<CLineStudy> CSpeedResistLine::Clone() const
{
    auto copy = std::make_unique<CSpeedResistLine>();
    copy->typeId = typeId;
    copy->name = name;
    copy->CopyFrom(*this);
    return copy;
}

void CSpeedResistLine::Recompute()
{
    if (SegmentCount() < 3)
        return;
    const LineSegment& leg = Segment(0);
    // With A at 100 and B at 130 a third is 10, so the two rays pass through 120 and 110 on B's
    // bar.
    const double third = (leg.second.value - leg.first.value) / 3;
    for (int i = 1; i < 3; ++i)
    {
        LineSegment& ray = Segment(i);
        ray.first = leg.first;
        ray.second = leg.second;
        ray.second.value -= third * i;
    }
}

void CSpeedResistLine::PlaceDragged(ILineStudyOwner* owner, std::int32_t time, double value, int index,
                                    UINT keys)
{
    if (SegmentCount() < 3)
        return;
    // A move of the whole tool is left out, because there the value is the mouse position that
    // MoveBy measures its offset from.
    if ((flags & kMoveAll) == 0 && (keys & MK_CONTROL) != 0)
    {
        // Ctrl keeps the leg horizontal: the dragged end takes the other end's value.
        const LineSegment& leg = Segment(0);
        value = (flags & kDragFirst) != 0 ? leg.second.value : leg.first.value;
    }
    line_drag::DragAnchor(*this, owner, LinePoint{time, value, index});
    Recompute();
}

int CSpeedResistLine::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&,
                                  const ITimeScaleMapping*, std::int32_t time, double value, int index,
                                  UINT keys, int, int)
{
    PlaceDragged(owner, time, value, index, keys);
    return 1;
}

int CSpeedResistLine::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                                std::int32_t time, double value, int index, UINT keys, int, int)
{
    // The flags are cleared after the last placement, since they name the end being dragged.
    PlaceDragged(owner, time, value, index, keys);
    flags = 0;
    return 1;
}

int CSpeedResistLine::EditProperties(CWnd* parent, ILineStudyOwner*)
{
    if (SegmentCount() == 0)
        return 2;
    const CFillStyle& style = Segment(0).style;
    CDlgLineStudyType dialog(false, parent);
    LineStudyTypeSettings& s = dialog.m_settings;
    s.positiveColor = static_cast<COLORREF>(style.positiveColor);
    s.negativeColor = static_cast<COLORREF>(style.negativeColor);
    s.singleColor = style.singleColor;
    s.thickness = style.width;
    s.drawArrow = style.drawArrow;
    s.arrowStyle = style.arrowStyle;
    s.style = -1;
    if (dialog.DoModal() != IDOK)
        return 2;
    // Starting from a full copy keeps the style fields that are not written back here, such as the
    // pen style. Segment 0's values for those fields then go to all rays too.
    CFillStyle edited = style;
    edited.positiveColor = static_cast<std::int32_t>(s.positiveColor);
    edited.negativeColor = static_cast<std::int32_t>(s.negativeColor);
    edited.singleColor = s.singleColor;
    edited.width = s.thickness;
    edited.drawArrow = s.drawArrow;
    edited.arrowStyle = s.arrowStyle;
    for (auto& seg : segments)
        seg->style = edited;
    return 1;
}

bool CSpeedResistLine::IsValid() const
{
    return SegmentCount() > 0 && line_drag::Differ(Segment(0).first, Segment(0).second);
}

void CSpeedResistLine::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                                 const ValueScale& scale, int x, int y)
{
    if (SegmentCount() == 0)
        return;
    const LineSegment& seg = Segment(0);
    line_drag::BeginHandleDrag(
        *this, valueAxis, timeAxis, scale, x, y,
        {{&seg.first, kDragFirst | kDragging}, {&seg.second, kDragSecond | kDragging}});
}

bool CSpeedResistLine::LoadTool(CFlexiStore& store)
{
    // The derived rays are stored like the leg, so they are used as read and not recomputed; a
    // record with another segment count is refused.
    return Load(store) && !store.HasError() && SegmentCount() == 3;
}

void CSpeedResistLine::SaveTool(CFlexiStore& store) const
{
    store.WriteInt(line_tags::kType, typeId);
    Save(store);
}
