/*
 * Plots another symbol's bars on the chart's time axis by pairing the two data sets on bar time.
 * Calculate hands Compare to the data-set holder, which fetches and locks both sets; Compare fills
 * the outputs that Draw, GetValueRange and FillDataWindow later read. The settings are a base
 * class of the study, so loading and editing change the same fields that calculation and drawing
 * use. The output names carry the symbol and are rebuilt after loading or applying settings.
 */
#include "studies/classic/CompareChart.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropCompareChart.h"
#include "studies/framework/StudyDialog.h"

#include <algorithm>
#include <cfloat>

// --- CCompareChartProperties --------------------------------------------------------

void CCompareChartProperties::SaveFields(CFlexiStore& store) const
{
    // LoadField finds each value by kind and tag, so the order of writing is free, but a tag must
    // keep its meaning once data has been stored with it.
    store.WriteString(kTagSymbol, symbol);
    store.WriteInt(kTagDrawBars, drawBars);
    store.WriteInt(kTagDrawLine, drawLine);
}

void CCompareChartProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CCompareChartProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindString && record.tag == kTagSymbol)
    {
        // A null text becomes an empty symbol, for which the holder asks the feed for no set, so
        // nothing is computed.
        const char* text = record.GetString();
        symbol = text != nullptr ? text : "";
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    if (record.tag == kTagDrawBars)
        drawBars = record.GetInt();
    else if (record.tag == kTagDrawLine)
        drawLine = record.GetInt();
}

void CCompareChartProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CCompareChartProperties::SetDefaults()
{
    // The constructor of the properties calls this too, so these values override the member
    // initialisers.
    symbol = DefaultCompareSymbol;
    drawBars = 1;
    drawLine = 0;
    pen = band_study::SolidPen(RGB(204, 51, 51));
}

// --- CCompareChart ---------------------------------------------------------------------

CCompareChart::CCompareChart(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id), m_other(*this)
{
    commandId = 32832;
    numberFormat = 2;
    inheritsFormat = 0;
    for (const char* name : {"O", "H", "L", "C", "HL/2", "HLC/3", "V", "OI"})
        AddField(outputs, name, 0);
    outputs[kClose]->SetFlags(FIELD_PRIMARY);
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
    // Replaces the short names given above with ones that carry the symbol, such as "SPY : HL/2".
    UpdateOutputNames();
}

// Members go before base classes, so m_other unsubscribes while the CStudy part it registered with
// the feed still exists.
CCompareChart::~CCompareChart() = default;

void CCompareChart::Calculate()
{
    // The lambda runs while both sets are locked. Without a held set the holder only subscribes
    // and the result is 0; the feed's first event then queues the study for another pass.
    const int computed = m_other.CompareWithChart(symbol, [this](const CDataSet& own, const CDataSet& other)
                                                  { return Compare(own, other); });
    // Dependents calculate without the sets' locks: they may call into the feed.
    if (computed > 0)
        EndCalculate(computed);
}

// Expects both sets to be locked by the caller, as CompareWithChart does, since counts and indexes
// must stay valid throughout the loop.
int CCompareChart::Compare(const CDataSet& own, const CDataSet& other)
{
    const int n = own.GetCount();
    const int m = other.GetCount();
    if (n <= 0 || m <= 0)
        return 0;
    GrowFields(outputs, 0, n, kSpareCells, true);
    // With 100 chart bars and 60 bars in the other set, a full pass starts at bar 40. If both
    // counts are unchanged on the next pass, it starts at 99 and refreshes just the last bar.
    const int first = m_other.FirstBar(*this, n, m);
    for (int i = first; i < n; ++i)
    {
        // Bars are matched by time, not by position, so the sets may have different gaps. On -1
        // nothing is written for the chart bar.
        const int j = other.FindIndex(own.GetTime(i));
        if (j == -1)
            continue;
        // Columns 0..3 are open, high, low and close; 4 volume, 5 open interest.
        const std::pair<Output, int> columns[] = {{kOpen, 0},  {kHigh, 1},   {kLow, 2},
                                                  {kClose, 3}, {kVolume, 4}, {kOpenInterest, 5}};
        for (const auto& [output, column] : columns)
        {
            const double value = other.GetValue(column, j);
            if (value != NO_VALUE)
                (*outputs[output])[i] = value;
        }
        // With high 12, low 9 and close 12 the median is 10.5 and the typical price 11. Without a
        // close the median is still written.
        const double high = (*outputs[kHigh])[i];
        const double low = (*outputs[kLow])[i];
        const double close = (*outputs[kClose])[i];
        if (high != NO_VALUE && low != NO_VALUE)
        {
            (*outputs[kMedian])[i] = (high + low) / 2;
            if (close != NO_VALUE)
                (*outputs[kTypical])[i] = (high + low + close) / 3;
        }
    }
    SetFieldCounts(outputs, n);
    // FirstBar compares this with the next pass's m - 1; a difference forces a full pass.
    m_other.lastIndex = m - 1;
    return n;
}

void CCompareChart::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                         const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    // The line joins across bars the other symbol lacks (see BridgesGaps).
    if (drawLine)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kClose], pen);
    if (drawBars && chart != nullptr)
        DrawOHLCBars(dc, valueAxis, timeAxis, *outputs[kOpen], *outputs[kHigh], *outputs[kLow],
                     *outputs[kClose], chart->GetColors().ohlcBars, chart->barWidth);
}

void CCompareChart::GetValueRange(int firstBar, int lastBar)
{
    const CField& high = *outputs[kHigh];
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed() || high.count() <= 0)
        return;
    // The requested bars may reach past the data: with 100 values a lastBar of 120 becomes 99. The
    // empty case has returned above, so last cannot be -1 here.
    const int last = std::min(lastBar, high.count() - 1);
    const int first = std::max(firstBar, 0);
    const double top = SeriesMax(high, first, last);
    const double bottom = SeriesMin(*outputs[kLow], first, last);
    if (top != NO_VALUE && bottom != NO_VALUE)
    {
        rangeHigh = top;
        rangeLow = bottom;
    }
    // The range is already set at this point, so it does not depend on the badge. The badge takes
    // the close at the clamped last bar, not necessarily the newest one.
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    band_study::AddBadge(valueScale, outputs[kClose]->value(last), numberFormat, pen.color);
}

void CCompareChart::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || !IsComputed())
        return;
    const auto row = [&](Output output)
    {
        const CField& series = *outputs[output];
        rows.AddRow(series.Name().c_str(), pen.color, series.value(bar), numberFormat);
    };
    if (drawBars)
        for (Output output : {kOpen, kHigh, kLow})
            row(output);
    row(kClose);
}

void CCompareChart::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type changes no settings. The cast to the base limits the assignment to
    // the settings, leaving outputs and the held set alone.
    if (const auto* edited = dynamic_cast<const CCompareChartProperties*>(&block))
        static_cast<CCompareChartProperties&>(*this) = *edited;
    UpdateOutputNames();
}

int CCompareChart::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropCompareChart, CCompareChartProperties>(*this, *this, parent, choices,
                                                                              isNew, background);
}

void CCompareChart::GetTitle(std::string& title) const
{
    title = "Comparative Chart (" + symbol + ")";
}

COLORREF CCompareChart::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CCompareChart::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    UpdateOutputNames();
    return ok;
}

void CCompareChart::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}

void CCompareChart::Reset()
{
    CStudy::Reset();
    // Without this the holder would keep returning the set it has, even for a different symbol.
    m_other.MarkReset();
}

void CCompareChart::UpdateOutputNames()
{
    // One suffix for each output, in the order of the Output enum. The loop runs over the outputs,
    // so a new output needs a suffix here as well.
    static constexpr const char* kSuffixes[] = {" : O",    " : H",     " : L", " : C",
                                                " : HL/2", " : HLC/3", " : V", " : OI"};
    for (size_t k = 0; k < outputs.size(); ++k)
        outputs[k]->SetName(symbol + kSuffixes[k]);
}
