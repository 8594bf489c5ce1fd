/*
 * Lets the user bend a forecast line with the mouse or a dialog and publishes it as a study output
 * indexed by bar. SetProjectionRange starts the current line flat at the source's last value, and
 * Calculate copies the line into the output. Changes that matter to dependent studies set
 * m_recalcDependents, and the next Calculate recalculates them once the output is written. In
 * mouse editing, GetTooltip stores the highlighted bar, OnMouseDown grabs or inserts a point
 * there, OnMouseDrag moves it and OnMouseUp sets the flag.
 */
#include "views/projection/ProjectionLineStudy.h"

#include "chart/ChartInfo.h"
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/util/DisplayFormat.h"
#include "platform/window/Wnd.h"
#include "studies/framework/DataPane.h"
#include "ui/theme/DrawUtils.h"
#include "views/projection/DlgPropProjPoint.h"

#include <algorithm>

namespace projection_line
{
constexpr COLORREF kLineColour = RGB(102, 153, 255);
constexpr COLORREF kHandleColour = RGB(204, 204, 204);
constexpr int kLineWidth = 3;
constexpr int kProjectionFormat = 2;

// Gives null when the study has no source, so callers test the result before they read the series.
const CField* SourcePrimary(const CStudy& study)
{
    const CStudy* source = study.input.source;
    return source != nullptr ? source->GetPrimaryOutput() : nullptr;
}
} // namespace projection_line

bool StudyHasSourceData(const CStudy& study)
{
    const CField* series = projection_line::SourcePrimary(study);
    return series != nullptr && series->count() > 0;
}

CProjectionLineStudy::CProjectionLineStudy(CChartInfo* chartIn, int instanceIdIn, std::string name,
                                           CStudy* source)
    : CStudy(chartIn, instanceIdIn), m_name(std::move(name))
{
    commandId = kProjectionLineCommand;
    numberFormat = projection_line::kProjectionFormat;
    inheritsFormat = 0;
    // The line has no points until SetProjectionRange gives it a range; until then Calculate
    // returns early and leaves the output alone.
    m_lines.emplace_back(projection_line::kLineColour, projection_line::kHandleColour,
                         projection_line::kLineWidth);
    AddField(outputs, m_name, FIELD_PRIMARY);
    if (source != nullptr)
        SetSource(source, source->GetPrimaryOutputIndex());
}

// Returns DBL_MIN when there is no source or its series is empty, the same marker that
// CProjectionLine::Reset takes for no value.
double CProjectionLineStudy::SourceLastValue() const
{
    const CField* series = projection_line::SourcePrimary(*this);
    if (series == nullptr || series->count() == 0)
        return DBL_MIN;
    return SeriesLastValid(*series, series->count() - 1);
}

// Replaces all points of the current line, so the user's bends are lost. Without a source value
// the old line stays and DBL_MIN comes back. The output is not written here: a later Calculate
// does that and passes the change on.
double CProjectionLineStudy::SetProjectionRange(int startBar, int endBar)
{
    const double value = SourceLastValue();
    if (value == DBL_MIN)
        return DBL_MIN;
    CurrentLine().Reset(startBar, endBar, value);
    m_recalcDependents = true;
    return value;
}

void CProjectionLineStudy::RecalcDependentsIfFlagged()
{
    if (!m_recalcDependents)
        return;
    // Cleared before the loop, so a dependent that leads back here does not start another round.
    m_recalcDependents = false;
    for (CStudy* dependent : GetDependents())
    {
        dependent->Calculate();
        if (chart != nullptr)
            chart->QueueSegmentRefresh(dependent);
    }
}

void CProjectionLineStudy::Calculate()
{
    const CProjectionLine& line = CurrentLine();
    const int last = line.LastX();
    // A line without points leaves the output and its count as they are.
    if (last == -1)
        return;
    // Cells are indexed by chart bar, so the field must reach the line's last bar, not just its
    // length. A line from bar 100 to 130 needs 131 cells, of which the loop writes 100 to 130.
    GrowFields(outputs, 0, last + 1, kSpareCells, true);
    CField& out = *outputs[0];
    for (int bar = std::max(line.FirstX(), 0); bar <= last; ++bar)
        out[bar] = line.ValueAt(bar);
    out.SetCount(last + 1);
    SetLastComputed(last);
    // Comes last because the dependents may read the output, which now has its new values and
    // count.
    RecalcDependentsIfFlagged();
}

void CProjectionLineStudy::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                const CTimeScalePane* timeAxis)
{
    CurrentLine().Draw(dc, plot, valueAxis, timeAxis, valueScale, m_highlightedBar);
}

void CProjectionLineStudy::AddLastValueBadge(int bar)
{
    if (badgeFlag == 0)
        return;
    valueScale.KeepFirstBadge();
    const double value = outputs[0]->value(bar);
    const COLORREF colour = CurrentLine().colour;
    valueScale.AddBadge(value, numberFormat, ContrastTextColor(colour, RGB(255, 255, 255), RGB(0, 0, 0)),
                        colour);
}

// Measures the whole line, not just the bars asked for, so the scale makes room for points outside
// the visible part too. The last bar only picks the value for the badge.
void CProjectionLineStudy::GetValueRange(int firstBar, int lastBar)
{
    (void)firstBar;
    double low = DBL_MAX;
    // The start must be -DBL_MAX: DBL_MIN is a tiny positive number and would hide a line that
    // lies wholly below zero.
    double high = -DBL_MAX;
    CurrentLine().ExtendRange(low, high);
    // Without points, low is still above high, and the previous range is kept.
    if (low <= high)
    {
        rangeLow = low;
        rangeHigh = high;
    }
    AddLastValueBadge(lastBar);
}

void CProjectionLineStudy::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (dataWindowFlag == 0 || chart == nullptr)
        return;
    const int lastReal = chart->GetBarCount() - 1;
    // The forecast begins at the last real bar, and Calculate writes no cells before the line's
    // first point. With 100 real bars, rows appear from bar 99 up to the end of the output.
    if (bar < lastReal || bar >= outputs[0]->count())
        return;
    rows.AddRow(outputs[0]->Name().c_str(), static_cast<int>(CurrentLine().colour), outputs[0]->value(bar),
                numberFormat);
}

int CProjectionLineStudy::EditProperties(CWnd*, const StudyInputChoices&, bool)
{
    return kStudyDialogCancel;
}

// Reads nothing and reports success; the points are not stored, and SetProjectionRange builds the
// line anew.
bool CProjectionLineStudy::Load(CFlexiStore&)
{
    return true;
}

void CProjectionLineStudy::Save(CFlexiStore&) const {}

// Points already on the line are not clamped again; the limits take effect at the next drag or
// dialog edit. Only the current line gets them.
void CProjectionLineStudy::SetLimits(double maximum, double minimum)
{
    CurrentLine().SetLimits(maximum, minimum);
}

// Output and dependents keep their old values until the next Calculate. The index is not checked
// for being an end point; HitTestPoint with interiorOnly finds one that leaves the ends in place.
void CProjectionLineStudy::RemovePoint(int index)
{
    CurrentLine().ErasePoint(index);
    m_recalcDependents = true;
}

// Returns -1 without an axis, for a negative index and for a slot that has no time. The hit tests
// call it first, which also spares PointSquareHit a null axis.
int CProjectionLineStudy::CheckedBar(const ITimeScaleMapping* timeAxis, int x) const
{
    if (timeAxis == nullptr)
        return -1;
    const int bar = timeAxis->XToIndex(x);
    if (bar < 0 || timeAxis->IndexToTime(bar) == -1)
        return -1;
    return bar;
}

bool CProjectionLineStudy::PointSquareHit(const CVerticalPriceScale& valueAxis,
                                          const ITimeScaleMapping* timeAxis, const ProjectionPoint& point,
                                          int x, int y) const
{
    // Two pixels more than the drawn square on each side: a width of 3 gives 2 + 2 = 4, so 9
    // pixels react, as many as the highlighted square covers.
    const int half = CurrentLine().HandleHalf() + 2;
    const int px = timeAxis->IndexToX(point.bar);
    const int py = valueAxis.ValueToY(valueScale, point.value);
    return x >= px - half && x <= px + half && y >= py - half && y <= py + half;
}

// The pointer must be over the point's own bar as well as within its square. Where bars are
// narrow, the part of the square that covers a neighbouring bar does not count.
int CProjectionLineStudy::HitTestPoint(const CVerticalPriceScale& valueAxis,
                                       const ITimeScaleMapping* timeAxis, int x, int y,
                                       bool interiorOnly) const
{
    const int bar = CheckedBar(timeAxis, x);
    if (bar < 0)
        return -1;
    const CProjectionLine& line = CurrentLine();
    const int index = line.FindPointIndex(bar, interiorOnly);
    if (index < 0)
        return -1;
    return PointSquareHit(valueAxis, timeAxis, line.points[static_cast<size_t>(index)], x, y) ? index : -1;
}

bool CProjectionLineStudy::HitTestLine(const CVerticalPriceScale& valueAxis,
                                       const ITimeScaleMapping* timeAxis, int x, int y, int bar,
                                       int lineIndex) const
{
    if (timeAxis == nullptr || lineIndex < 0 || lineIndex >= GetLineCount())
        return false;
    const CProjectionLine& line = m_lines[static_cast<size_t>(lineIndex)];
    // With a width of 3 the line reacts up to 7 pixels away. The current line's width is used for
    // whichever line is tested.
    const int reach = CurrentLine().width + 4;
    for (int i = 0; i < line.SegmentCount(); ++i)
    {
        ProjectionPoint a;
        ProjectionPoint b;
        line.GetSegment(i, a, b);
        // Both ends count, so a bar that carries an interior point is tested against the segments
        // on either side of it.
        if (bar < a.bar || bar > b.bar)
            continue;
        const int distance =
            DistanceToSegment(timeAxis->IndexToX(a.bar), valueAxis.ValueToY(valueScale, a.value),
                              timeAxis->IndexToX(b.bar), valueAxis.ValueToY(valueScale, b.value), x, y);
        if (distance <= reach)
            return true;
    }
    return false;
}

int CProjectionLineStudy::FindOtherLineAt(const CVerticalPriceScale& valueAxis,
                                          const ITimeScaleMapping* timeAxis, int x, int y) const
{
    const int bar = CheckedBar(timeAxis, x);
    if (bar < 0)
        return -1;
    // Where several other lines are in reach, the one with the lowest index is returned.
    for (int i = 0; i < GetLineCount(); ++i)
        if (i != m_current && HitTestLine(valueAxis, timeAxis, x, y, bar, i))
            return i;
    return -1;
}

// Changes which line is edited and repaints its pane, but does not recalculate: the output holds
// the previous line until the next Calculate.
void CProjectionLineStudy::SetCurrentLine(int index)
{
    if (index == m_current || index < 0 || index >= GetLineCount())
        return;
    m_current = index;
    if (chart == nullptr)
        return;
    if (auto* window = dynamic_cast<CWnd*>(chart->FindPaneOfStudy(this));
        window != nullptr && window->GetSafeHwnd())
        window->Invalidate(FALSE);
}

// Tracks the pointer rather than building a text. It returns true while the pointer is on the
// current line and once more when it has left, because the highlight has just been removed.
bool CProjectionLineStudy::GetTooltip(CDataPane*, const CVerticalPriceScale& valueAxis,
                                      const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    const int bar = CheckedBar(timeAxis, x);
    if (bar >= 0 && HitTestLine(valueAxis, timeAxis, x, y, bar, m_current))
    {
        m_highlightedBar = bar;
        return true;
    }
    if (m_highlightedBar != -1)
    {
        m_highlightedBar = -1;
        return true;
    }
    return false;
}

bool CProjectionLineStudy::OnMouseLeave()
{
    if (m_highlightedBar == -1)
        return false;
    m_highlightedBar = -1;
    return true;
}

bool CProjectionLineStudy::OnMouseDown(CDataPane*, const CVerticalPriceScale&, const CTimeScalePane*, UINT,
                                       int, int)
{
    // Only a press on the line counts, and the highlighted bar is the sign of that; it also lies
    // between the line's ends, as SelectOrInsertPoint needs.
    if (m_highlightedBar == -1)
        return false;
    CProjectionLine& line = CurrentLine();
    // A new point gets the value the line already has there, so inserting it does not change the
    // shape until it is dragged.
    line.SelectOrInsertPoint(m_highlightedBar, line.ValueAt(m_highlightedBar));
    return true;
}

bool CProjectionLineStudy::OnMouseDrag(double value, int bar)
{
    CProjectionLine& line = CurrentLine();
    double rounded = RoundToTick(value, numberFormat);
    // DragSelected clamps the rounded value in place, so the code below works with the value the
    // point really has.
    if (!line.DragSelected(bar, rounded))
        return false;
    // Read back from the line, because the bounds may have refused the pointer's bar and the
    // highlight must stay on the point.
    m_highlightedBar = line.SelectedX();
    // A manual scale does not adapt by itself, so its axis is widened to keep the dragged point in
    // view.
    if (!valueScale.autoScale && chart != nullptr)
    {
        if (auto* pane = dynamic_cast<CDataPane*>(chart->FindPaneOfStudy(this)))
            pane->ScalePaneFor(*this).GetAxis().IncludeValue(rounded);
    }
    return true;
}

double CProjectionLineStudy::ValueAtPoint(const CVerticalPriceScale& valueAxis, int y, int) const
{
    return valueAxis.YToValue(valueScale, y);
}

// Dragging does not set the flag, so dependents are spared a recalculation for each mouse move and
// catch up after the release.
bool CProjectionLineStudy::OnMouseUp(CDataPane*)
{
    CurrentLine().EndDrag();
    m_recalcDependents = true;
    return true;
}

bool CProjectionLineStudy::OnDoubleClick(const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                                         UINT, int x, int y)
{
    if (chart == nullptr || chart->GetDataSet() == nullptr)
        return false;
    const int bar = CheckedBar(timeAxis, x);
    if (bar < 0)
        return false;
    // End points are included here: their value can be edited, while EditPoint locks their date.
    const int index = CurrentLine().FindPointIndex(bar, false);
    if (index < 0 ||
        !PointSquareHit(valueAxis, timeAxis, CurrentLine().points[static_cast<size_t>(index)], x, y))
        return false;
    return EditPoint(index);
}

int CProjectionLineStudy::ShowPointDialog(CDlgPropProjPoint& dialog)
{
    return static_cast<int>(dialog.DoModal());
}

bool CProjectionLineStudy::EditPoint(int index)
{
    CProjectionLine& line = CurrentLine();
    if (chart == nullptr || chart->GetDataSet() == nullptr || index < 0 ||
        index >= static_cast<int>(line.points.size()))
        return false;
    const CDataSet& set = *chart->GetDataSet();
    const int first = line.FirstX();
    const int last = line.LastX();
    const ProjectionPoint point = line.points[static_cast<size_t>(index)];

    CDlgPropProjPoint dialog(nullptr);
    int lower = -1;
    int upper = -1;
    {
        // Never across the dialog: the feed would wait on the set for as long as it is open.
        DataSetLock lock(&set);
        dialog.date = set.GetTime(point.bar);
        // An interior point may go anywhere between the line's ends, past its neighbours if need
        // be. With ends at 100 and 130 the dialog offers the dates of bars 101 to 129, and the
        // exclusive bounds 100 and 130 allow the same bars.
        if (first < point.bar && point.bar < last)
        {
            dialog.earliest = set.GetTime(first + 1);
            dialog.latest = set.GetTime(last - 1);
            lower = first;
            upper = last;
        }
        else
        {
            // For an end point both bounds stay -1, which makes SetPoint keep its bar whatever
            // date comes back.
            dialog.dateDisabled = true;
        }
    }
    // The dialog shows the value without the offset and in display scale; both steps are undone in
    // reverse order after it closes.
    dialog.value = ToDisplayScale(RoundToTick(point.value - offset, numberFormat), numberFormat);
    if (ShowPointDialog(dialog) != IDOK)
        return false;

    int bar = -1;
    {
        DataSetLock lock(&set);
        // The date is looked up again under a new lock, as bars can have been added while the
        // dialog was open.
        bar = set.FindIndex(dialog.date);
    }
    if (bar == -1)
        return false;
    const double value = FromDisplayScale(dialog.value, numberFormat) + offset;
    if (line.SetPoint(index, bar, value, lower, upper))
    {
        // Set before Calculate, so the same call also updates the dependents.
        m_recalcDependents = true;
        Calculate();
        if (chart != nullptr)
            chart->QueueSegmentRefresh(this);
    }
    // True means the dialog was accepted with a date that has a bar, even if the point did not
    // change.
    return true;
}
