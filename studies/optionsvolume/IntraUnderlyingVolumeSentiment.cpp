/*
 * Splits each bar's volume into buying and selling parts and keeps running sums of them, which
 * restart at day changes and at bars the user picks. Calculate grows the output fields, then
 * SplitBars writes the raw parts and Accumulate adds them up, so that order has to stay. Draw,
 * GetValueRange and FillDataWindow only read the results. The methods share m_last, the bar the
 * next Calculate starts from; while it is zero nothing is drawn and clicks are ignored.
 * OnMouseDown edits the reset bars and puts m_last back to zero so that the sums are rebuilt.
 */
#include "studies/optionsvolume/IntraUnderlyingVolumeSentiment.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "platform/paint/Dc.h"
#include "studies/framework/Bars.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/optionsvolume/DlgPropIntraUnderlyingVolumeSentiment.h"
#include "studies/optionsvolume/OptionsVolumeSeriesStore.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>

namespace underlyingsentiment
{
constexpr int kUvsDaySeconds = 86400;
constexpr int kUvsSpareCells = 60;
constexpr int kUvsNumberFormat = 4000;

bool UvsPresent(double v)
{
    return v != NO_VALUE && std::isfinite(v);
}

// Counts whole days in the bar's time: 86399 gives 0 and 86400 gives 1. A negative time gives -1,
// the value Accumulate also starts with at bar 0, so such a bar at the front causes no restart.
int UvsDayOf(const CDataSet& set, int bar)
{
    const std::int32_t t = set.GetTime(bar);
    return t < 0 ? -1 : t / kUvsDaySeconds;
}

// A stretch without a usable maximum counts as 0, so GetValueRange never sets NO_VALUE or a
// non-finite number as a limit.
double UvsMax(const COperator& series, int first, int last)
{
    const double m = SeriesMax(series, first, last);
    return UvsPresent(m) ? m : 0.0;
}
} // namespace underlyingsentiment

using underlyingsentiment::UvsPresent;

CIntraUnderlyingVolumeSentiment::CIntraUnderlyingVolumeSentiment(CStudy* source, CChartInfo* chartInfo,
                                                                 int id)
    : CStudy(chartInfo, id)
{
    commandId = kCommandId;
    numberFormat = underlyingsentiment::kUvsNumberFormat;
    overlay = false;
    input.outputIndex = CBars::kClose;
    // The names have to follow the order of the Output enum, because the fields are indexed with
    // it: "AccumCallBuyVolume" stands third since kAccumCallBuy is 2.
    for (const char* name :
         {"RawCallBuyVolume", "RawCallSellVolume", "AccumCallBuyVolume", "AccumCallSellVolume",
          "RawPutBuyVolume", "RawPutSellVolume", "AccumPutBuyVolume", "AccumPutSellVolume"})
        AddField(outputs, name, FIELD_NO_INPUT);
    if (source != nullptr)
        SetSource(source, CBars::kClose);
}

COLORREF CIntraUnderlyingVolumeSentiment::GetColor() const
{
    return chart != nullptr ? chart->GetColors().text : CStudy::GetColor();
}

void CIntraUnderlyingVolumeSentiment::Calculate()
{
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    const CStudy* bars = input.source;
    if (set == nullptr || bars == nullptr || set->GetInterval() <= 0)
        return;
    // The day starts come from the set's times, which move when a feed thread grows it.
    DataSetLock lock(set);
    const int n = set->GetCount();
    if (n < 1)
        return;
    GrowFields(outputs, 0, n + 2, underlyingsentiment::kUvsSpareCells, true);
    // Starts at the last computed bar, not after it, because that bar may have changed since. With
    // m_last 9 and n 11, bars 9 and 10 are computed and the sums go on from bar 8, so bar 9 isn't
    // counted twice.
    const int from = m_last;
    SplitBars(from, n - 1);
    Accumulate(from, n);
    m_last = n - 1;
    SetLastComputed(m_last);
}

void CIntraUnderlyingVolumeSentiment::SplitBars(int from, int last)
{
    const COperator* volume = input.source->GetStudyOutput(CBars::kVolume);
    const COperator* open = input.source->GetStudyOutput(CBars::kOpen);
    const COperator* close = input.source->GetStudyOutput(CBars::kClose);
    const COperator* haOpen = input.source->GetStudyOutput(CBars::kHAOpen);
    const COperator* haClose = input.source->GetStudyOutput(CBars::kHAClose);
    if (volume == nullptr || open == nullptr || close == nullptr || haOpen == nullptr || haClose == nullptr)
        return;
    for (int i = std::max(from, 0); i <= last; ++i)
    {
        const double v = volume->value(i);
        // A bar without volume gets no raw values here; where Accumulate finds none, it repeats
        // the sum of the bar before.
        if (!UvsPresent(v))
            continue;
        const BuySellWeights w = ComputeBuySellWeights(open->value(i), close->value(i), haOpen->value(i),
                                                       haClose->value(i), basisFactor);
        (*outputs[kRawCallBuy])[i] = v * w.callBuy;
        (*outputs[kRawCallSell])[i] = v * w.callSell;
        (*outputs[kRawPutBuy])[i] = v * w.putBuy;
        (*outputs[kRawPutSell])[i] = v * w.putSell;
    }
    for (int k : {kRawCallBuy, kRawCallSell, kRawPutBuy, kRawPutSell})
        outputs[static_cast<size_t>(k)]->SetCount(volume->count());
}

// Turns the raw parts into sums for the bars from `from` to n - 1. The four sums restart together,
// and the restarting bar counts in the new sum: raw values 5, 3, 4 with a reset at bar 1 give 5,
// 3, 7.
void CIntraUnderlyingVolumeSentiment::Accumulate(int from, int n)
{
    const CDataSet& set = *chart->GetDataSet();
    const int raws[4] = {kRawCallBuy, kRawCallSell, kRawPutBuy, kRawPutSell};
    const int sums[4] = {kAccumCallBuy, kAccumCallSell, kAccumPutBuy, kAccumPutSell};
    double running[4];
    for (int k = 0; k < 4; ++k)
    {
        const double before = outputs[static_cast<size_t>(sums[k])]->value(from - 1);
        running[k] = UvsPresent(before) ? before : 0.0;
    }
    // Bar 0 has no day before it. The -1 differs from the day of any non-negative time, so the
    // first bar then counts as a day start.
    int day = from > 0 ? underlyingsentiment::UvsDayOf(set, from - 1) : -1;
    // Reset bars before `from` already had their effect on the carried sums. One equal to `from`
    // is found again, so recomputing that bar repeats its restart.
    auto nextReset = std::lower_bound(m_resetBars.begin(), m_resetBars.end(), from);
    for (int i = from; i < n; ++i)
    {
        bool restart = false;
        if (autoResetAtDayStart != 0)
        {
            const int today = underlyingsentiment::UvsDayOf(set, i);
            restart = today != day;
            day = today;
        }
        // Equal reset bars restart once; all of them are passed.
        while (nextReset != m_resetBars.end() && *nextReset <= i)
        {
            restart = restart || *nextReset == i;
            ++nextReset;
        }
        // This has to come before the bar's raw values are added, or the restarting bar would lose
        // its own volume.
        if (restart)
            std::fill(std::begin(running), std::end(running), 0.0);
        for (int k = 0; k < 4; ++k)
        {
            const double raw = outputs[static_cast<size_t>(raws[k])]->value(i);
            if (UvsPresent(raw))
                running[k] += raw;
            (*outputs[static_cast<size_t>(sums[k])])[i] = running[k];
        }
    }
    for (int k : sums)
        outputs[static_cast<size_t>(k)]->SetCount(n);
}

void CIntraUnderlyingVolumeSentiment::Reset()
{
    CStudy::Reset();
    // The next Calculate begins at bar 0 again. m_resetBars is left alone, so the same bar numbers
    // restart the sums again.
    m_last = 0;
}

CIntraUnderlyingVolumeSentiment::Buttons
CIntraUnderlyingVolumeSentiment::GetButtons(const CRect& plot, const ITimeScaleMapping* timeAxis) const
{
    Buttons b;
    if (chart == nullptr || timeAxis == nullptr)
        return b;
    // Both buttons are squares one text row high. In a plot from 0 to 200 with a row of 10, the
    // mode switch spans 95 to 105 and the reset button 190 to 200. Draw and OnMouseDown both take
    // the rectangles from here, which keeps the painted and the clickable places the same.
    const int r = std::max(chart->textHeight, 1);
    const int x0 = timeAxis->IndexToX(m_last + 1);
    const int middle = (plot.top + plot.bottom) / 2 - r / 2;
    b.mode = CRect(x0, middle, x0 + r, middle + r);
    b.reset = CRect(x0, plot.bottom - r, x0 + r, plot.bottom);
    return b;
}

void CIntraUnderlyingVolumeSentiment::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                           const CTimeScalePane* timeAxis)
{
    if (m_last <= 0 || chart == nullptr || timeAxis == nullptr)
        return;
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    const Buttons b = GetButtons(plot, timeAxis);
    if (CMXVisualManager* manager = GetMXVisualManager())
    {
        manager->DrawAlignedText(dc, b.mode, 0, 99);
        manager->DrawAlignedText(dc, b.reset, 0, 110);
    }
    dc->SetTextColor(chart->GetColors().text);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->TextOut(b.mode.right + std::max(chart->spaceWidth, 1), b.mode.top,
                buySellMode == 0 ? "Buy Volume" : "Sell Volume");
    const bool buys = buySellMode == 0;
    const CField& calls = *outputs[buys ? kAccumCallBuy : kAccumCallSell];
    // The put sums are stored with the same sign as the call sums and turned over only for
    // display. GetValueRange negates the put maximum to match: maxima of 500 for calls and 300 for
    // puts give a range from -300 to 500.
    const CInvertOperator puts(*outputs[buys ? kAccumPutBuy : kAccumPutSell], 0.0);
    DrawHistogram(dc, plot, valueAxis, timeAxis, calls, buys ? callBuyColor : callSellColor, false);
    DrawHistogram(dc, plot, valueAxis, timeAxis, puts, buys ? putBuyColor : putSellColor, false);
    dc->RestoreDC(saved);
}

void CIntraUnderlyingVolumeSentiment::GetValueRange(int firstBar, int lastBar)
{
    if (m_last < 1)
        return;
    const bool buys = buySellMode == 0;
    rangeHigh =
        underlyingsentiment::UvsMax(*outputs[buys ? kAccumCallBuy : kAccumCallSell], firstBar, lastBar);
    rangeLow = -underlyingsentiment::UvsMax(*outputs[buys ? kAccumPutBuy : kAccumPutSell], firstBar, lastBar);
}

void CIntraUnderlyingVolumeSentiment::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (m_last < 1)
        return;
    const struct
    {
        const char* name;
        int output;
        COLORREF color;
    } table[] = {
        {"Call Buys", kRawCallBuy, callBuyColor},    {"Accum Call Buys", kAccumCallBuy, callBuyColor},
        {"Call Sells", kRawCallSell, callSellColor}, {"Accum Call Sells", kAccumCallSell, callSellColor},
        {"Put Buys", kRawPutBuy, putBuyColor},       {"Accum Put Buys", kAccumPutBuy, putBuyColor},
        {"Put Sells", kRawPutSell, putSellColor},    {"Accum Put Sells", kAccumPutSell, putSellColor}};
    // The rows show the stored values, so puts appear without the histogram's sign change, and
    // buys and sells are both listed whatever buySellMode is.
    for (const auto& row : table)
        rows.AddRow(row.name, static_cast<int>(row.color),
                    outputs[static_cast<size_t>(row.output)]->value(bar),
                    underlyingsentiment::kUvsNumberFormat);
}

void CIntraUnderlyingVolumeSentiment::ApplyProperties(const CStudyProperties& block)
{
    // Assigning through the properties base copies the settings alone and leaves the outputs, the
    // reset bars and m_last in place. A block of another type changes nothing.
    if (const auto* edited = dynamic_cast<const CIntraUnderlyingVolumeSentimentProperties*>(&block))
        static_cast<CIntraUnderlyingVolumeSentimentProperties&>(*this) = *edited;
}

int CIntraUnderlyingVolumeSentiment::EditProperties(CWnd* parent, const StudyInputChoices& choices,
                                                    bool isNew)
{
    return EditOptionsVolumeProperties<CDlgPropIntraUnderlyingVolumeSentiment,
                                       CIntraUnderlyingVolumeSentimentProperties>(
        *this, *this, parent, choices, isNew, nullptr, -1);
}

bool CIntraUnderlyingVolumeSentiment::OnMouseDown(CDataPane* pane, const CVerticalPriceScale&,
                                                  const CTimeScalePane* timeAxis, UINT keys, int x, int y)
{
    if (m_last <= 0 || chart == nullptr || timeAxis == nullptr)
        return false;
    CRect plot;
    if (pane != nullptr)
        pane->GetPlotRect(plot);
    const Buttons b = GetButtons(plot, timeAxis);
    const CPoint at(x, y);
    if (b.mode.PtInRect(at))
    {
        // Buy and sell sums are both kept up to date, so switching the view leaves m_last as it
        // is.
        buySellMode = buySellMode == 0 ? 1 : 0;
        chart->QueueSegmentRefresh(this);
        return false;
    }
    if (b.reset.PtInRect(at))
    {
        m_resetBars.clear();
        m_last = 0;
        chart->QueueSegmentRefresh2(this);
        return false;
    }
    if ((keys & MK_CONTROL) == 0)
        return false;
    const int bar = timeAxis->XToIndex(x);
    // Inserting at the upper bound keeps the list ascending, which the binary search in Accumulate
    // depends on. A bar beyond the data stays in the list and takes effect once the data reaches
    // it.
    m_resetBars.insert(std::upper_bound(m_resetBars.begin(), m_resetBars.end(), bar), bar);
    m_last = 0;
    chart->QueueSegmentRefresh2(this);
    return true;
}
