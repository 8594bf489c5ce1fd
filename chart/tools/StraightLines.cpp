/*
 * Implements the tools that are built on one dragged segment: trend line, ray, extended line,
 * note, rectangle, ellipse and profit line. RegisterStraightLineTools pairs each type id with a
 * prototype and callbacks; a create callback builds a tool from the prototype at the clicked
 * point, and mouse drags then move segment 0 until the mouse-up handler clears the drag flags.
 * CTrendLine and CRectangleEllipseLine serve several kinds each, so their behaviour depends on
 * Segment(0).kind as well as on the class. The profit line has two further segments that Recompute
 * derives from segment 0, so it has to run after each change there.
 */
#include "chart/tools/StraightLines.h"

#include "chart/dialogs/DlgRectangleEllipse.h"
#include "chart/dialogs/LineToolDialogs.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/LineToolDrag.h"
#include "core/store/FlexiStore.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <utility>

namespace
{
using line_drag::IsEmptyRequest;
using line_drag::SetBothColors;
using line_drag::SetPoint;

constexpr COLORREF kProfitColor = RGB(51, 102, 204);
constexpr COLORREF kLossColor = RGB(204, 51, 51);
constexpr int kShadingAlpha = 63;

// Works on the dialog's own copy, so a cancelled dialog leaves the caller's text as it was.
bool RunTextDialog(CWnd* parent, LineText& text)
{
    CDlgChartAddText dialog(parent);
    dialog.m_settings = text;
    if (dialog.DoModal() != IDOK)
        return false;
    text = dialog.m_settings;
    return true;
}

// Returns a reference so that SetLineTextPrompt can replace the stored prompt. Being a static
// inside the function, it is set up at first use and does not depend on the order in which files
// are initialised.
LineTextPrompt& TextPrompt()
{
    static LineTextPrompt prompt = RunTextDialog;
    return prompt;
}

// Shared validity test of the three classes: a tool without segments fails it, and so does one
// whose ends line_drag::EndsApart does not find apart.
bool FirstSegmentHasExtent(const CLineStudy& tool)
{
    return tool.SegmentCount() > 0 && line_drag::EndsApart(tool.Segment(0));
}

// ---- Prototypes and registration ---------------------------------------------

template <class Tool> Tool& As(CLineStudy& tool)
{
    // Unchecked cast. It holds because each create callback is registered together with a
    // prototype of the class it casts to.
    return static_cast<Tool&>(tool);
}
template <class Tool> const Tool& As(const CLineStudy& tool)
{
    return static_cast<const Tool&>(tool);
}

// The defaults entry of these tools is the tool's own record.
void UseToolRecordAsDefaults(LineToolType& type)
{
    type.readDefaults = [](CLineStudy& prototype, CFlexiStore& store) { return prototype.LoadTool(store); };
    type.writeDefaults = [](const CLineStudy& prototype, CFlexiStore& store) { prototype.SaveTool(store); };
    // The null owner marks the tool as a prototype, which CTrendLine::EditProperties uses to
    // withhold the choice of kind. A result of 1 means the dialog was accepted; 2 becomes false
    // here.
    type.editDefaults = [](CWnd* parent, CLineStudy& prototype)
    { return prototype.EditProperties(parent, nullptr) == 1; };
}

// Registers one CTrendLine flavour. The create callback captures kind by value because it is
// called long after this function has returned.
void RegisterTrendKind(LineStudyPrototypes& prototypes, int typeId, std::int32_t kind)
{
    auto prototype = std::make_unique<CTrendLine>();
    prototype->typeId = typeId;
    prototype->AddSegments(1);
    prototype->Segment(0).kind = kind;
    prototype->Segment(0).EnsureExtra();

    LineToolType type;
    type.prototype = std::move(prototype);
    type.create = [kind](const CLineStudy& proto, ILineStudyOwner*, std::int32_t time, double value,
                         int index) -> std::unique_ptr<CLineStudy>
    {
        auto tool = std::make_unique<CTrendLine>();
        const bool note = kind == LineSegment::kText;
        // An empty request gets a tool without segments, which LoadTool can fill. No note prompt
        // appears on this path, so loading a stored note does not open a dialog here.
        if (IsEmptyRequest(time, value))
            return tool;
        // A note starts unlocked: its point is where the text goes.
        tool->constrain = note ? 0 : As<CTrendLine>(proto).constrain;
        StartToolAt(*tool, proto, 1, kind, time, value, index);
        if (note)
        {
            // The new note takes over the prototype's text settings but not its words: the lines
            // are reset to a single empty one before the prompt shows them.
            LineText text;
            if (proto.SegmentCount() > 0 && proto.Segment(0).text)
                text.CopyFrom(*proto.Segment(0).text);
            text.lines = {std::string()};
            // A cancelled prompt returns null, meaning no tool at all, unlike the empty tool
            // returned for an empty request.
            if (!TextPrompt() || !TextPrompt()(nullptr, text))
                return nullptr;
            // Relies on StartToolAt having given a segment of kind kText its text record.
            tool->Segment(0).text->CopyFrom(text);
        }
        return tool;
    };
    UseToolRecordAsDefaults(type);
    if (kind == LineSegment::kText)
        type.editDefaults = nullptr; // the text dialog keeps its own defaults
    prototypes.Register(typeId, std::move(type));
}

void RegisterRectangleKind(LineStudyPrototypes& prototypes, int typeId, std::int32_t kind)
{
    auto prototype = std::make_unique<CRectangleEllipseLine>();
    prototype->typeId = typeId;
    prototype->AddSegments(1);
    prototype->Segment(0).kind = kind;

    LineToolType type;
    type.prototype = std::move(prototype);
    type.create = [kind](const CLineStudy& proto, ILineStudyOwner*, std::int32_t time, double value,
                         int index) -> std::unique_ptr<CLineStudy>
    {
        auto tool = std::make_unique<CRectangleEllipseLine>();
        // Copied before the test for an empty request, so even an empty tool carries the
        // prototype's shading. The trend line differs: it takes over constrain only for a placed
        // tool.
        tool->shading = As<CRectangleEllipseLine>(proto).shading;
        tool->shadingColor = As<CRectangleEllipseLine>(proto).shadingColor;
        if (!IsEmptyRequest(time, value))
            StartToolAt(*tool, proto, 1, kind, time, value, index);
        return tool;
    };
    UseToolRecordAsDefaults(type);
    prototypes.Register(typeId, std::move(type));
}

void RegisterProfitLine(LineStudyPrototypes& prototypes)
{
    auto prototype = std::make_unique<CProfitLine>();
    prototype->typeId = line_tool::kProfitLine;
    prototype->AddSegments(3);
    // Segments 0 and 1 share the anchor's look here, and EditProperties keeps them alike. Segment
    // 2 has its own colours, one for a positive and one for a negative result.
    for (int i = 0; i < 2; ++i)
    {
        prototype->Segment(i).style.width = 1;
        SetBothColors(prototype->Segment(i).style, line_drag::kAnchorGrey);
    }
    LineSegment& level = prototype->Segment(2);
    level.kind = LineSegment::kProfitLevel;
    level.style.positiveColor = static_cast<std::int32_t>(kProfitColor);
    level.style.negativeColor = static_cast<std::int32_t>(kLossColor);
    level.profit = std::make_unique<LineProfit>(LineProfit{1, 0, 100, 0});

    LineToolType type;
    type.prototype = std::move(prototype);
    type.create = [](const CLineStudy& proto, ILineStudyOwner*, std::int32_t time, double value,
                     int index) -> std::unique_ptr<CLineStudy>
    {
        auto tool = std::make_unique<CProfitLine>();
        tool->limit = As<CProfitLine>(proto).limit;
        tool->limitLength = As<CProfitLine>(proto).limitLength;
        if (IsEmptyRequest(time, value))
            return tool;
        // Brings in the styles and profit settings along with the prototype's points; the loop
        // below then moves both ends of every segment to the clicked point.
        tool->CopyFrom(proto);
        static constexpr std::int32_t kFlags[3] = {7, 3, 3};
        for (int i = 0; i < tool->SegmentCount(); ++i)
        {
            LineSegment& seg = tool->Segment(i);
            // The index is capped at 2, so a prototype with more than three segments does not read
            // past the table.
            seg.flags = kFlags[std::min(i, 2)];
            SetPoint(seg.first, time, value, index);
            seg.second = seg.first;
        }
        if (tool->SegmentCount() > 2 && !tool->Segment(2).profit)
            tool->Segment(2).profit = std::make_unique<LineProfit>();
        tool->flags = CProfitLine::kPlacingExit;
        // Both ends still coincide, so the amount starts at zero and the derived segments are
        // consistent before the first drag.
        tool->Recompute();
        return tool;
    };
    // No entry in the defaults file: edited defaults last until the program ends.
    type.editDefaults = [](CWnd* parent, CLineStudy& proto)
    { return proto.EditProperties(parent, nullptr) == 1; };
    prototypes.Register(line_tool::kProfitLine, std::move(type));
}
} // namespace

void SetLineTextPrompt(LineTextPrompt prompt)
{
    // An empty prompt restores the standard dialog, so the stored function is never left empty.
    TextPrompt() = prompt ? std::move(prompt) : LineTextPrompt(RunTextDialog);
}

void RegisterStraightLineTools(LineStudyPrototypes& prototypes)
{
    RegisterTrendKind(prototypes, line_tool::kTrendLine, LineSegment::kTrend);
    RegisterTrendKind(prototypes, line_tool::kRay, LineSegment::kRay);
    RegisterTrendKind(prototypes, line_tool::kExtendedLine, LineSegment::kExtended);
    RegisterTrendKind(prototypes, line_tool::kText, LineSegment::kText);
    RegisterRectangleKind(prototypes, line_tool::kRectangle, LineSegment::kRectangle);
    RegisterRectangleKind(prototypes, line_tool::kEllipse, LineSegment::kEllipse);
    RegisterProfitLine(prototypes);
}

// ---- Trend line ---------------------------------------------------------------

std::unique_ptr<CLineStudy> CTrendLine::Clone() const
{
    // The fields that this class adds are copied by hand next to CopyFrom. A new field has to be
    // added here too, or the copy falls back to its default.
    auto copy = std::make_unique<CTrendLine>();
    copy->typeId = typeId;
    copy->name = name;
    copy->CopyFrom(*this);
    copy->constrain = constrain;
    return copy;
}

// Common to drag and mouse-up, so the final position obeys the same locking rule as the ones
// before it.
void CTrendLine::PlaceDragged(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                              UINT keys, int x, int y)
{
    if (SegmentCount() == 0)
        return;
    // Locking applies when the tool is set to it or while Ctrl is held, but not when the whole
    // line is moved, since then there is no fixed end to measure from.
    const bool snap = (constrain != 0 || (keys & MK_CONTROL) != 0) && (flags & kMoveAll) == 0;
    const ValueScale* scale = line_drag::ScaleOf(owner, valueAxis);
    // Locking works from the mouse position in pixels and so needs both the value scale and the
    // time axis; if either is missing, the end simply follows the mouse.
    if (!snap || scale == nullptr || timeAxis == nullptr)
    {
        line_drag::DragAnchor(*this, owner, LinePoint{time, value, index});
        return;
    }
    LineSegment& seg = Segment(0);
    const bool first = (flags & kDragFirst) != 0;
    // The end that is not dragged is passed first, as the fixed reference, and the dragged end
    // second, as the point to change. Without kDragFirst the second end is the one that moves.
    ConstrainPoint(valueAxis, timeAxis, *scale, x, y, time, value, index, first ? seg.second : seg.first,
                   first ? seg.first : seg.second);
}

int CTrendLine::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                            UINT keys, int x, int y)
{
    PlaceDragged(owner, valueAxis, timeAxis, time, value, index, keys, x, y);
    return 1;
}

int CTrendLine::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                          const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                          UINT keys, int x, int y)
{
    PlaceDragged(owner, valueAxis, timeAxis, time, value, index, keys, x, y);
    // Has to come after PlaceDragged, which reads kMoveAll and kDragFirst to know what is being
    // dragged.
    flags = 0;
    return 1;
}

int CTrendLine::EditProperties(CWnd* parent, ILineStudyOwner* owner)
{
    if (SegmentCount() == 0)
        return 2;
    LineSegment& seg = Segment(0);
    if (seg.kind == LineSegment::kText)
    {
        // Makes sure the text record exists before it is dereferenced below.
        seg.EnsureExtra();
        CDlgChartAddText dialog(parent);
        dialog.m_settings.CopyFrom(*seg.text);
        if (dialog.DoModal() != IDOK)
            return 2;
        seg.text->CopyFrom(dialog.m_settings);
        return 1;
    }
    // The kind is offered only for a placed tool; a prototype keeps its type's kind.
    const bool placed = owner != nullptr;
    CDlgLineStudyType dialog(placed, parent);
    LineStudyTypeSettings& s = dialog.m_settings;
    s.positiveColor = static_cast<COLORREF>(seg.style.positiveColor);
    s.negativeColor = static_cast<COLORREF>(seg.style.negativeColor);
    s.singleColor = seg.style.singleColor;
    s.thickness = seg.style.width;
    s.lock = constrain;
    s.drawArrow = seg.style.drawArrow;
    s.arrowStyle = seg.style.arrowStyle;
    s.style = seg.kind;
    if (dialog.DoModal() != IDOK)
        return 2;
    seg.style.positiveColor = static_cast<std::int32_t>(s.positiveColor);
    seg.style.negativeColor = static_cast<std::int32_t>(s.negativeColor);
    seg.style.singleColor = s.singleColor;
    seg.style.width = s.thickness;
    seg.style.drawArrow = s.drawArrow;
    seg.style.arrowStyle = s.arrowStyle;
    constrain = s.lock;
    // The kind changes only to one of the line kinds in this range, so a line cannot become a note
    // or a rectangle here. typeId stays as it was, so a tool created as a ray keeps that type id
    // even when its kind becomes a trend line.
    if (placed && s.style >= LineSegment::kTrend && s.style <= LineSegment::kExtended)
        seg.kind = s.style;
    return 1;
}

bool CTrendLine::OnDoubleClick(CWnd* parent, ILineStudyOwner* owner)
{
    if (SegmentCount() > 0 && Segment(0).kind == LineSegment::kText)
    {
        LineSegment& seg = Segment(0);
        seg.EnsureExtra();
        // Double-clicking a note folds or unfolds it instead of going to the base class. Any
        // nonzero value counts as collapsed and turns to 0.
        seg.text->collapsed = seg.text->collapsed != 0 ? 0 : 1;
        return true;
    }
    return CLineStudy::OnDoubleClick(parent, owner);
}

bool CTrendLine::IsValid() const
{
    return FirstSegmentHasExtent(*this);
}

void CTrendLine::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                           const ValueScale& scale, int x, int y)
{
    line_drag::GrabEnds(*this, 0, valueAxis, timeAxis, scale, x, y);
}

bool CTrendLine::LoadTool(CFlexiStore& store)
{
    if (!Load(store))
        return false;
    ReadLineSettings(store, {{line_tags::kConstrain, &constrain}});
    // Read errors are collected in the store and checked once at the end. A record without
    // segments is refused as well, as there would be nothing to draw or grab.
    return !store.HasError() && SegmentCount() > 0;
}

void CTrendLine::SaveTool(CFlexiStore& store) const
{
    store.WriteInt(line_tags::kType, typeId);
    Save(store);
    // In a const method the address of the member would be a pointer to const, so a local copy is
    // handed over instead.
    std::int32_t lock = constrain;
    WriteLineSettings(store, {{line_tags::kConstrain, &lock}});
}

// ---- Rectangle and ellipse ----------------------------------------------------

CRect CRectangleEllipseLine::FillBox(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping& timeAxis,
                                     const ValueScale& scale) const
{
    if (SegmentCount() == 0 || (Segment(0).flags & LineSegment::kUnplaced) != 0)
        return CRect();
    const LineSegment& seg = Segment(0);
    const int x1 = timeAxis.IndexToX(seg.first.index);
    const int y1 = valueAxis.ValueToY(scale, seg.first.value);
    const int x2 = timeAxis.IndexToX(seg.second.index);
    const int y2 = valueAxis.ValueToY(scale, seg.second.value);
    // An ellipse's box is mirrored round its centre, point 1.
    const int fromX = seg.kind == LineSegment::kEllipse ? 2 * x1 - x2 : x1;
    const int fromY = seg.kind == LineSegment::kEllipse ? 2 * y1 - y2 : y1;
    return CRect(std::min(fromX, x2), std::min(fromY, y2), std::max(fromX, x2), std::max(fromY, y2));
}

void CRectangleEllipseLine::DrawExtra(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                      const ITimeScaleMapping* timeAxis, const ValueScale& scale,
                                      int passThrough)
{
    if (shading == 0 || timeAxis == nullptr || SegmentCount() == 0)
        return;
    const CRect box = FillBox(valueAxis, *timeAxis, scale);
    // Also skips a shape that is flat in one direction, as it has no area to fill.
    if (box.IsRectEmpty())
        return;
    // The last argument serves as the background colour here, and the shading is blended into it
    // rather than painted at full strength.
    const COLORREF fill = BlendColor(static_cast<COLORREF>(passThrough), shadingColor, kShadingAlpha);
    const int saved = dc->SaveDC();
    if (Segment(0).kind == LineSegment::kEllipse)
    {
        CBrush brush(fill);
        dc->SelectObject(&brush);
        // Keeps this fill from drawing an outline of its own in whatever pen happens to be
        // selected.
        dc->SelectStockObject(NULL_PEN);
        dc->Ellipse(box.left, box.top, box.right, box.bottom);
        // Has to happen inside this block: it takes the brush out of the DC before the brush is
        // destroyed at the closing brace.
        dc->RestoreDC(saved);
        return;
    }
    dc->FillSolidRect(&box, fill);
    dc->RestoreDC(saved);
}

std::unique_ptr<CLineStudy> CRectangleEllipseLine::Clone() const
{
    auto copy = std::make_unique<CRectangleEllipseLine>();
    copy->typeId = typeId;
    copy->name = name;
    copy->CopyFrom(*this);
    copy->shading = shading;
    copy->shadingColor = shadingColor;
    return copy;
}

int CRectangleEllipseLine::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&,
                                       const ITimeScaleMapping*, std::int32_t time, double value, int index,
                                       UINT, int, int)
{
    line_drag::DragAnchor(*this, owner, LinePoint{time, value, index});
    return 1;
}

int CRectangleEllipseLine::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale&,
                                     const ITimeScaleMapping*, std::int32_t time, double value, int index,
                                     UINT, int, int)
{
    line_drag::DragAnchor(*this, owner, LinePoint{time, value, index});
    // Ends the drag, after the last move has been applied.
    flags = 0;
    return 1;
}

int CRectangleEllipseLine::EditProperties(CWnd* parent, ILineStudyOwner*)
{
    if (SegmentCount() == 0)
        return 2;
    LineSegment& seg = Segment(0);
    CDlgRectangleEllipse dialog(parent, seg.kind == LineSegment::kEllipse ? "Ellipse" : "Rectangle");
    RectangleEllipseSettings& s = dialog.m_settings;
    s.color = static_cast<COLORREF>(seg.style.positiveColor);
    s.thickness = seg.style.width;
    s.shading = shading;
    s.shadingColor = shadingColor;
    if (dialog.DoModal() != IDOK)
        return 2;
    // The dialog offers one line colour, so it goes into both the positive and the negative one.
    SetBothColors(seg.style, s.color);
    seg.style.width = s.thickness;
    shading = s.shading;
    shadingColor = s.shadingColor;
    return 1;
}

bool CRectangleEllipseLine::IsValid() const
{
    return FirstSegmentHasExtent(*this);
}

void CRectangleEllipseLine::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                                      const ValueScale& scale, int x, int y)
{
    line_drag::GrabEnds(*this, 0, valueAxis, timeAxis, scale, x, y);
}

bool CRectangleEllipseLine::LoadTool(CFlexiStore& store)
{
    if (!Load(store))
        return false;
    // The settings are read through 32-bit integers, so the colour makes a round trip through a
    // local. It starts with the current colour, which therefore survives if the read leaves the
    // local untouched.
    std::int32_t color = static_cast<std::int32_t>(shadingColor);
    ReadLineSettings(store, {{line_tags::kShading, &shading}, {line_tags::kShadingColor, &color}});
    shadingColor = static_cast<COLORREF>(color);
    return !store.HasError() && SegmentCount() > 0;
}

void CRectangleEllipseLine::SaveTool(CFlexiStore& store) const
{
    store.WriteInt(line_tags::kType, typeId);
    Save(store);
    std::int32_t on = shading;
    std::int32_t color = static_cast<std::int32_t>(shadingColor);
    WriteLineSettings(store, {{line_tags::kShading, &on}, {line_tags::kShadingColor, &color}});
}

// ---- Profit line ----------------------------------------------------------------

std::unique_ptr<CLineStudy> CProfitLine::Clone() const
{
    auto copy = std::make_unique<CProfitLine>();
    copy->typeId = typeId;
    copy->name = name;
    copy->CopyFrom(*this);
    copy->limit = limit;
    copy->limitLength = limitLength;
    return copy;
}

// Derives segments 1 and 2 and the amount from segment 0, whose first point is the entry and whose
// second is the exit. It has to follow any change to those points, the quantity or the limit. It
// needs no owner, so it also works on a prototype.
void CProfitLine::Recompute()
{
    if (SegmentCount() < 3)
        return;
    const LinePoint entry = Segment(0).first;
    const LinePoint exit = Segment(0).second;
    LineSegment& level = Segment(2);
    level.first = exit;
    level.second = exit;
    if (limit != 0)
        level.second.index = exit.index + limitLength;
    level.flags |= LineSegment::kVisible;
    if (!level.profit)
        level.profit = std::make_unique<LineProfit>();
    LineProfit& p = *level.profit;
    // Negative when the exit lies below the entry. A quantity of 2 from 50 to 53 gives 6, or 600
    // when calculateFor is 1.
    p.amount = p.quantity * (exit.value - entry.value);
    if (p.calculateFor == 1)
        p.amount *= 100;
    // Segment 1 has no length: it marks the exit point alone.
    Segment(1).first = exit;
    Segment(1).second = exit;
}

int CProfitLine::OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                             std::int32_t time, double value, int index, UINT, int, int)
{
    line_drag::DragAnchor(*this, owner, LinePoint{time, value, index});
    // DragAnchor moves segment 0, so the level and the amount have to be brought up to date before
    // the tool is drawn again.
    Recompute();
    return 1;
}

int CProfitLine::OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale&, const ITimeScaleMapping*,
                           std::int32_t time, double value, int index, UINT, int, int)
{
    line_drag::DragAnchor(*this, owner, LinePoint{time, value, index});
    Recompute();
    flags = 0;
    return 1;
}

int CProfitLine::EditProperties(CWnd* parent, ILineStudyOwner*)
{
    if (SegmentCount() < 3)
        return 2;
    LineSegment& anchor = Segment(0);
    LineSegment& level = Segment(2);
    // The dialog fields below are filled from this record, so it is created if the segment has
    // none yet.
    if (!level.profit)
        level.profit = std::make_unique<LineProfit>();
    CDlgProfitLine dialog(parent, "Profit Line");
    ProfitLineSettings& s = dialog.m_settings;
    s.anchorColor = static_cast<COLORREF>(anchor.style.positiveColor);
    s.anchorThickness = anchor.style.width;
    s.calculateFor = level.profit->calculateFor;
    s.quantity = level.profit->quantity;
    s.positiveColor = static_cast<COLORREF>(level.style.positiveColor);
    s.negativeColor = static_cast<COLORREF>(level.style.negativeColor);
    s.lineThickness = level.style.width;
    s.showPrice = level.profit->showValue;
    s.extent = limit;
    s.limitBars = limitLength;
    if (dialog.DoModal() != IDOK)
        return 2;
    // Nothing is written to the tool before the dialog is accepted. The anchor's colour and width
    // go to both segments 0 and 1.
    for (int i = 0; i < 2; ++i)
    {
        SetBothColors(Segment(i).style, s.anchorColor);
        Segment(i).style.width = s.anchorThickness;
    }
    level.style.positiveColor = static_cast<std::int32_t>(s.positiveColor);
    level.style.negativeColor = static_cast<std::int32_t>(s.negativeColor);
    level.style.width = s.lineThickness;
    level.profit->calculateFor = s.calculateFor;
    level.profit->quantity = s.quantity;
    level.profit->showValue = s.showPrice;
    limit = s.extent;
    limitLength = s.limitBars;
    // The quantity, the calculation mode and the limit all feed the amount or the level's length,
    // so those are worked out again at once.
    Recompute();
    return 1;
}

bool CProfitLine::IsValid() const
{
    return FirstSegmentHasExtent(*this);
}

void CProfitLine::BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                            const ValueScale& scale, int x, int y)
{
    line_drag::GrabEnds(*this, 0, valueAxis, timeAxis, scale, x, y);
}

// Reads nothing and reports success, as SaveTool puts nothing into the store that could be read
// back.
bool CProfitLine::LoadTool(CFlexiStore&)
{
    return true;
}

// Writes nothing, not even the type id that the other tools here put first, so a profit line
// leaves no trace in the store. A change here needs a matching one in LoadTool.
void CProfitLine::SaveTool(CFlexiStore&) const {}
