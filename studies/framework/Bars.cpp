/*
 * Turns the chart's data set into the price series that other studies build on, and draws it in
 * the chosen chart type. Binding a set, new data and chart events all lead to Calculate(), which
 * copies the raw columns under the set's lock, derives the median, typical and Heikin-Ashi prices
 * from the copies, and then has the dependent studies recalculate. Work resumes at the last
 * computed bar unless the bar count shrank or a set was bound, which resets the whole chain first.
 * Drawing, the value range and the exports read the outputs, while the data window takes its raw
 * prices from the set itself.
 */
#include "studies/framework/Bars.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "platform/paint/Dc.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/TrendKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

namespace
{
// The data-set columns copied into the outputs of the same meaning.
struct ColumnCopy
{
    int column;
    int output;
};
// Outputs not listed here, the median, typical and Heikin-Ashi prices, are computed from these
// copies.
constexpr ColumnCopy kCopies[] = {
    {COL_OPEN, CBars::kOpen},   {COL_HIGH, CBars::kHigh},     {COL_LOW, CBars::kLow},
    {COL_CLOSE, CBars::kClose}, {COL_VOLUME, CBars::kVolume}, {COL_OPENINT, CBars::kOpenInt},
};

// The order must match kHAOpen to kHAClose, since the outputs are found by index and not by name.
const char* const kHANames[] = {"HAOpen", "HAHigh", "HALow", "HAClose"};

} // namespace

CBars::CBars(CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = ID_STUDY_BARS;
    editable = false;
    removable = false;
    overlay = true;
    inheritsFormat = 0;
    input.sourceId = -1;
    // Fields are added in code order, so a field's index equals its price code. The close is the
    // one flagged as primary.
    for (int code = 0; code < kHAOpen; ++code)
        AddField(outputs, PriceFieldName(code), code == kClose ? FIELD_PRIMARY : 0);
    for (const char* name : kHANames)
        AddField(outputs, name, 0);
}

CDataSet* CBars::CurrentSet(const CDataSet* set) const
{
    CDataSet* current = chart != nullptr ? chart->GetDataSet() : nullptr;
    // A null `set` asks for whatever set the chart has now. Any other value must be that same set,
    // which filters out events about a set the chart no longer shows.
    if (current == nullptr || (set != nullptr && set != current))
        return nullptr;
    return current;
}

void CBars::Calculate()
{
    CDataSet* set = CurrentSet();
    if (set == nullptr)
        return;
    int from = 0;
    int count = 0;
    bool shrank = false;
    {
        DataSetLock lock(set);
        const int total = set->GetCount();
        const int hidden = chart->GetHiddenBars();
        // Hidden bars are cut from the end: 500 bars with 20 hidden leave a count of 480, so bars
        // 0 to 479 are computed.
        count = total - hidden;
        if (total <= 0 || count <= 0)
            return;
        // The set shrank below what was computed (a reload, or replay stepped
        // back without its event): everything below starts over. The dependents
        // are reset after the lock: a reset may give back feed subscriptions,
        // and the feed takes its registry lock before a set's.
        shrank = IsComputed() && GetLastComputed() >= count;
        if (shrank)
            CStudy::Reset();
        // Starts at the last computed bar rather than the one after it, because that bar may have
        // changed since. With 479 computed and a count of 481, bars 479 and 480 are done.
        from = IsComputed() ? GetLastComputed() : 0;
        GrowFields(outputs, 0, total, kSpareCells, false);
        for (const ColumnCopy& copy : kCopies)
        {
            CField& out = *outputs[static_cast<size_t>(copy.output)];
            if (const CField* column = set->GetField(copy.column))
            {
                out.CopyFrom(*column, from, hidden);
                continue;
            }
            // A set without this column: the output has the bars, all missing.
            for (int i = from; i < count; ++i)
                out[i] = NO_VALUE;
            out.SetCount(count);
        }
    }
    if (shrank)
        ResetDependents();
    // These read the copied outputs and not the set, so they can run after the lock is released. A
    // Heikin-Ashi open builds on the bar before it, so the values ahead of `from` must still be in
    // place.
    CalcMedianPrice(Output(kHigh), Output(kLow), *outputs[kMedian], from);
    CalcTypicalPrice(Output(kHigh), Output(kLow), Output(kClose), *outputs[kTypical], from);
    CalcHeikinAshi(Output(kOpen), Output(kHigh), Output(kLow), Output(kClose), *outputs[kHAOpen],
                   *outputs[kHAHigh], *outputs[kHALow], *outputs[kHAClose], from);
    // Stores an index, not a count, and does so before the dependents run, since they work from
    // these outputs.
    SetLastComputed(count - 1);
    RecalcDependents();
}

void CBars::OnDataSetBound(CDataSet* set)
{
    CDataSet* current = CurrentSet(set);
    // `set` needs its own test because CurrentSet() takes null to mean any set.
    if (current == nullptr || set == nullptr)
        return;
    {
        DataSetLock lock(current);
        numberFormat = current->GetDecimals();
    }
    // The scale keeps its own copy of the format, which the price badge uses, so it has to follow
    // numberFormat.
    valueScale.formatCode = numberFormat;
    // Bars computed from an earlier set mean nothing for this one, so this study and its
    // dependents are cleared before Calculate() fills them again.
    CStudy::Reset();
    ResetDependents();
    CStudy::OnDataSetBound(set);
    Calculate();
}

void CBars::OnDataUpdated(CDataSet* set)
{
    if (set != nullptr && CurrentSet(set) != nullptr)
        Calculate();
}

void CBars::OnChartEvent(int event)
{
    const int count = chart != nullptr ? chart->GetBarCount() : 0;
    if (count > 0)
    {
        // Replay stepped back below the computed bars: the whole chain starts over.
        if (IsComputed() && GetLastComputed() >= count)
        {
            // With bar 479 computed and only 470 bars left, results exist for bars no longer
            // shown. Resuming would keep them, so the dependents are reset too.
            CStudy::Reset();
            ResetDependents();
        }
        Calculate();
    }
    // The base class gets the event even when there are no bars, and after the recalculation when
    // there are.
    CStudy::OnChartEvent(event);
}

void CBars::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                           const CTimeScalePane* timeAxis)
{
    // Only the area chart has a fill. It is separate from Draw() because the pane paints
    // backgrounds before the grid and overlays, while the close line goes on top of them.
    if (chart == nullptr || chart->chartType != ID_CHART_AREA || !IsComputed())
        return;
    const ChartColorTable& colours = chart->GetColors();
    const COLORREF bottom = colours.chartGradientOn ? colours.chartGradient : colours.chartBackground;
    DrawAreaFill(dc, plot, valueAxis, timeAxis, Output(kClose), colours.area, bottom);
}

void CBars::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                 const CTimeScalePane* timeAxis)
{
    if (chart == nullptr || !IsComputed())
        return;
    const ChartColorTable& colours = chart->GetColors();
    const int width = chart->barWidth;
    switch (chart->chartType)
    {
    case ID_CHART_LINE:
    case ID_CHART_AREA:
        DrawCloseLine(dc, plot, valueAxis, timeAxis, colours.closeLine, width);
        break;
    case ID_CHART_CANDLES:
        DrawCandles(dc, valueAxis, timeAxis, Output(kOpen), Output(kHigh), Output(kLow), Output(kClose),
                    colours.upBars, colours.downBars, width, colours.candleOutlineOn != 0,
                    colours.candleOutline);
        break;
    case ID_CHART_HEIKIN_ASHI:
        // Uses the same candle drawing as above, fed with the Heikin-Ashi outputs instead of the
        // raw prices.
        DrawCandles(dc, valueAxis, timeAxis, Output(kHAOpen), Output(kHAHigh), Output(kHALow),
                    Output(kHAClose), colours.upBars, colours.downBars, width, colours.candleOutlineOn != 0,
                    colours.candleOutline);
        break;
    case ID_CHART_COLOR_OHLC:
        DrawColorOHLCBars(dc, valueAxis, timeAxis, Output(kOpen), Output(kHigh), Output(kLow), Output(kClose),
                          colours.upBars, colours.downBars, width);
        break;
    // Plain OHLC bars are also the fallback for a chart type not listed above.
    default:
        DrawOHLCBars(dc, valueAxis, timeAxis, Output(kOpen), Output(kHigh), Output(kLow), Output(kClose),
                     colours.ohlcBars, width);
        break;
    }
}

void CBars::DrawCloseLine(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis, COLORREF colour, int width) const
{
    DrawColoredSeriesLine(dc, plot, valueAxis, timeAxis, Output(kClose), colour, width, nullptr);
}

void CBars::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed())
    {
        // Before anything is computed the range is 0 to 1, which gives the axis a height other
        // than zero.
        rangeHigh = 1;
        rangeLow = 0;
        return;
    }
    // When the view does not overlap the computed bars, the previous range is kept.
    if (lastBar < 0 || GetLastComputed() < firstBar)
        return;
    const CField& high = Output(kHigh);
    const CField& low = Output(kLow);
    const int last = std::min(lastBar, high.count() - 1);
    double top = -DBL_MAX;
    double bottom = DBL_MAX;
    // Highs and lows are tested separately, so a bar missing one still counts with the other.
    // Highs of 12, missing and 15 with lows of 10, 9 and 11 give a range of 9 to 15.
    for (int i = std::max(firstBar, 0); i <= last; ++i)
    {
        const double h = high.value(i);
        const double l = low.value(i);
        if (h != NO_VALUE)
            top = std::max(top, h);
        if (l != NO_VALUE)
            bottom = std::min(bottom, l);
    }
    // Only missing prices in view: the range stays as it was rather than
    // becoming the whole number line.
    if (top != -DBL_MAX && bottom != DBL_MAX)
    {
        rangeHigh = top;
        rangeLow = bottom;
    }
    // The badge shows the close of the last bar in view, so it changes as the chart is scrolled
    // back. Its text colour is picked to contrast with the fill.
    if (badgeFlag && high.count() > 0)
    {
        valueScale.KeepFirstBadge();
        const COLORREF fill = chart != nullptr ? chart->GetColors().ohlcBars : RGB(0, 0, 0);
        valueScale.AddBadge(Output(kClose).value(last), valueScale.formatCode,
                            ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
    }
}

void CBars::FillDataWindow(int bar, DataWindowRows& rows)
{
    CDataSet* set = CurrentSet();
    if (!dataWindowFlag || !IsComputed() || set == nullptr)
        return;
    // `chart` needs no test of its own here, because CurrentSet() returns a set only when there is
    // a chart.
    const COLORREF colour = chart->GetColors().ohlcBars;
    DataSetLock lock(set);
    const int format = set->GetDecimals();
    rows.barTime = set->GetTime(bar);
    const char* const names[] = {"O", "H", "L", "C"};
    // The column number also indexes `names`, so this relies on the open, high, low and close
    // columns being 0 to 3 in that order.
    for (int column = COL_OPEN; column <= COL_CLOSE; ++column)
        rows.AddRow(names[column], static_cast<int>(colour), set->GetValue(column, bar), format);
    if (chart->chartType != ID_CHART_HEIKIN_ASHI)
        return;
    const char* const haNames[] = {"HA-O", "HA-H", "HA-L", "HA-C"};
    for (int k = 0; k < 4; ++k)
        rows.AddRow(haNames[k], static_cast<int>(colour), Output(kHAOpen + k).value(bar), format);
}

int CBars::EditProperties(CWnd*, const StudyInputChoices&, bool)
{
    // The bars have no dialog, so the answer is OK at once.
    return kStudyDialogOk;
}

void CBars::GetTitle(std::string& title) const
{
    title.clear();
    if (CDataSet* set = CurrentSet())
    {
        DataSetLock lock(set);
        title = set->GetTitle();
    }
}

bool CBars::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, nullptr);
}

void CBars::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, nullptr, false);
}

void CBars::ListOutputs(StudyInputChoices& choices)
{
    ListOutputs(choices, false);
}

void CBars::ListOutputs(StudyInputChoices& choices, bool forOverlay)
{
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        // Skipping the volume does not renumber what follows: each choice stores the output's real
        // index, not its place in the list.
        if (forOverlay && i == kVolume)
            continue;
        choices.push_back({"Price - " + outputs[i]->Name(), this, static_cast<int>(i)});
    }
}

int CBars::GetExportHeaders(std::vector<std::string>& headers) const
{
    const size_t before = headers.size();
    // Names and order must stay in step with GetExportValues(), which pushes one value for each
    // header added here.
    for (int i = kOpen; i <= kClose && i < static_cast<int>(outputs.size()); ++i)
        headers.push_back(Output(i).Name());
    if (static_cast<int>(outputs.size()) > kHAClose)
    {
        headers.push_back("HA Up/Down");
        headers.push_back(Output(kHAHigh).Name());
        headers.push_back(Output(kHALow).Name());
    }
    return static_cast<int>(headers.size() - before);
}

int CBars::GetExportValues(int bar, std::vector<double>& values) const
{
    const size_t before = values.size();
    for (int i = kOpen; i <= kClose && i < static_cast<int>(outputs.size()); ++i)
        values.push_back(Output(i).value(bar));
    if (static_cast<int>(outputs.size()) > kHAClose)
    {
        // 1 marks a rising Heikin-Ashi bar and -1 a falling one. A close of 10.5 over an open of
        // 10.2 gives 1, and so does a close equal to the open.
        values.push_back(Output(kHAClose).value(bar) >= Output(kHAOpen).value(bar) ? 1.0 : -1.0);
        values.push_back(Output(kHAHigh).value(bar));
        values.push_back(Output(kHALow).value(bar));
    }
    // Returns how many values were added, not the size of the vector, which may already hold other
    // studies' values.
    return static_cast<int>(values.size() - before);
}
