/*
 * Plots the chart's closes and those of a second symbol as percent change from a common anchor
 * bar, so the two can be compared on one scale. OnDataSetBound binds the second data set and
 * resets the study; Calculate then locks both sets and lets Compare fill the two lines. The base
 * prices are found only in a full pass and reused by later updates, so moving the anchor must go
 * through Reset. A Ctrl-click on the chart sets or clears that anchor.
 */
#include "studies/trend/NormalizedPct.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/OscillatorBands.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/DlgPropNormalizedPct.h"

#include <algorithm>
#include <cfloat>

// --- CNormalizedPctProperties --------------------------------------------------------

void CNormalizedPctProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagUseUnderlying, useUnderlying);
    store.WriteString(kTagSymbol, compareSymbol);
    store.WriteInt(kTagZeroColor, static_cast<std::int32_t>(zeroColor));
}

void CNormalizedPctProperties::SavePenList(CFlexiStore& store) const
{
    // LoadPenList reads the pens back in this same order, chart first, with nothing to tell them
    // apart. Changing one order without the other would swap the two pens.
    chartPen.Save(store);
    comparePen.Save(store);
}

void CNormalizedPctProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindString && record.tag == kTagSymbol)
    {
        const char* text = record.GetString();
        compareSymbol = text != nullptr ? text : "";
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    if (record.tag == kTagUseUnderlying)
        useUnderlying = record.GetInt();
    else if (record.tag == kTagZeroColor)
        zeroColor = static_cast<COLORREF>(record.GetInt());
}

void CNormalizedPctProperties::LoadPenList(CFlexiStore& store)
{
    chartPen.Load(store);
    comparePen.Load(store);
}

void CNormalizedPctProperties::SetDefaults()
{
    useUnderlying = 0;
    compareSymbol = "SPY";
    chartPen = band_study::SolidPen(RGB(51, 102, 204), 3);
    comparePen = band_study::SolidPen(RGB(51, 204, 51), 1);
    zeroColor = RGB(51, 102, 204);
}

// --- CNormalizedPct ------------------------------------------------------------------

CNormalizedPct::CNormalizedPct(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id), m_compare(*this)
{
    commandId = 32854;
    numberFormat = kFormat;
    inheritsFormat = 0;
    AddField(outputs, "Chart", FIELD_PRIMARY);
    AddField(outputs, "Compare", 0);
    // The record keeps no input reference: a restored study takes the close again.
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

CNormalizedPct::~CNormalizedPct() = default;

// Returns a reference, so the case without a chart needs a string that outlives the call; the
// static one serves for that.
const std::string& CNormalizedPct::CompareSymbolInUse() const
{
    static const std::string none;
    if (!useUnderlying)
        return compareSymbol;
    return chart != nullptr ? chart->symbol : none;
}

void CNormalizedPct::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // Only the chart's own set starts the comparison; other sets end here after the base class has
    // seen them.
    if (chart == nullptr || set == nullptr || set != chart->GetDataSet())
        return;
    // The lock covers just the count and is released before Bind is called.
    set->Lock();
    const int bars = set->GetCount();
    set->Unlock();
    if (bars <= 0 || !m_compare.Bind(CompareSymbolInUse()))
        return;
    // The anchor is a bar index into the chart's set and means nothing in a newly bound one. It is
    // cleared before Reset so that the next full pass starts from bar 0.
    m_anchor = -1;
    Reset();
}

void CNormalizedPct::Calculate()
{
    const CDataSet* other = m_compare.Get();
    const CDataSet* own = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (other == nullptr || own == nullptr)
        return;
    // Both sets in their lock order: the other may be a compound that holds the chart's set.
    int computed = 0;
    {
        DataSetLocks locks{own, other};
        computed = Compare(*own, *other);
    }
    // Dependents calculate without the sets' locks: they may call into the feed.
    if (computed > 0)
        EndCalculate(computed);
}

// Finds the first valid close of each series from the anchor on, which steps over a gap at the
// anchor itself. The members are written only when both are found, so a failure never leaves a
// base from one pass beside a base from another.
bool CNormalizedPct::FindAnchorValues(const CDataSet& own, const CDataSet& other, int start)
{
    const CField* closes = own.GetField(3);
    const CField* compared = other.GetField(3);
    if (closes == nullptr || compared == nullptr)
        return false;
    double chartBase = NO_VALUE;
    double compareBase = NO_VALUE;
    if (SeriesFirstValidIndex(*closes, start, chartBase) < 0)
        return false;
    // The two sets may number their bars differently, so the start is carried over by time and not
    // by index.
    if (SeriesFirstValidIndex(*compared, other.FindIndex(own.GetTime(start)), compareBase) < 0)
        return false;
    m_chartBase = chartBase;
    m_compareBase = compareBase;
    return true;
}

int CNormalizedPct::Compare(const CDataSet& own, const CDataSet& other)
{
    const int n = own.GetCount();
    const int m = other.GetCount();
    const CField* closes = own.GetField(3);
    const CField* compared = other.GetField(3);
    if (n <= 0 || m <= 0 || closes == nullptr || compared == nullptr)
        return 0;
    GrowFields(outputs, 0, n, kSpareCells, false);
    // An update starts again at the last computed bar, not after it, so a bar whose close has
    // changed since is refreshed. The limit of n - 1 keeps the start inside the set if it now has
    // fewer bars.
    int from = IsComputed() ? std::min(GetLastComputed(), n - 1) : 0;
    if (!IsComputed())
    {
        // A full pass: an anchor beyond the bars (fewer bars after a reload) counts as none.
        const int start = m_anchor >= 0 && m_anchor < n ? m_anchor : 0;
        if (!FindAnchorValues(own, other, start))
            return 0;
        // Bars before the anchor show nothing, whatever an earlier pass left there.
        for (auto& field : outputs)
            field->ClearFrom(0);
        from = start;
    }
    CField& chartLine = *outputs[kChart];
    CField& compareLine = *outputs[kCompare];
    for (int i = from; i < n; ++i)
    {
        const double close = closes->value(i);
        // With a base of 50, a close of 55 gives 10.0. A bar without a close is skipped and its
        // cell is not written.
        if (close != NO_VALUE)
            chartLine[i] = (close - m_chartBase) / m_chartBase * 100.0;
        const int j = other.FindIndex(own.GetTime(i));
        // A gap in the other series carries its last close forward.
        const double last = j >= 0 ? SeriesLastValid(*compared, j) : NO_VALUE;
        // The second line has its own base: 190 against a base of 200 gives -5.0. A bar with no
        // index in the other set, or no earlier close to carry, gets no value.
        if (last != NO_VALUE)
            compareLine[i] = (last - m_compareBase) / m_compareBase * 100.0;
    }
    SetFieldCounts(outputs, n);
    return n;
}

void CNormalizedPct::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis)
{
    if (dc == nullptr || !IsComputed())
        return;
    // The zero line is drawn first so that both series lie over it.
    DrawLevelLine(dc, plot, valueAxis, 0.0, zeroColor, 1);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kChart], chartPen);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kCompare], comparePen);
}

void CNormalizedPct::GetValueRange(int firstBar, int lastBar)
{
    const CField& chartLine = *outputs[kChart];
    if (lastBar < 0 || !IsComputed() || GetLastComputed() < firstBar)
        return;
    const int first = std::max(firstBar, 0);
    const int last = std::min(lastBar, chartLine.count() - 1);
    // Starting both limits at zero keeps the zero line in view. The two lines extend the same
    // pair, so a chart line from 2 to 7 and a second one from -3 to 4 give a range of -3 to 7.
    double low = 0.0;
    double high = 0.0;
    SeriesExtendMinMax(chartLine, first, last, low, high);
    SeriesExtendMinMax(*outputs[kCompare], first, last, low, high);
    rangeHigh = high;
    rangeLow = low;
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    AddLastValueBadge(*this, chartLine, last, kFormat, static_cast<COLORREF>(chartPen.color));
    AddLastValueBadge(*this, *outputs[kCompare], last, kFormat, static_cast<COLORREF>(comparePen.color));
}

void CNormalizedPct::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag)
        return;
    const CField& chartLine = *outputs[kChart];
    const CField& compareLine = *outputs[kCompare];
    rows.AddRow(chartLine.Name().c_str(), chartPen.color, chartLine.value(bar), kFormat);
    rows.AddRow(compareLine.Name().c_str(), comparePen.color, compareLine.value(bar), kFormat);
}

void CNormalizedPct::ApplyProperties(const CStudyProperties& block)
{
    // The cast to the properties base copies all the settings in one step and leaves the rest of
    // the study, such as its outputs and anchor, alone.
    if (const auto* edited = dynamic_cast<const CNormalizedPctProperties*>(&block))
        static_cast<CNormalizedPctProperties&>(*this) = *edited;
}

int CNormalizedPct::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropNormalizedPct, CNormalizedPctProperties>(*this, *this, parent, choices,
                                                                                isNew, ChartBackground());
}

void CNormalizedPct::GetTitle(std::string& title) const
{
    title = "Norm%";
}

COLORREF CNormalizedPct::GetColor() const
{
    return static_cast<COLORREF>(chartPen.color);
}

bool CNormalizedPct::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CNormalizedPct::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}

void CNormalizedPct::UpdateOutputNames()
{
    const std::string own = chart != nullptr ? chart->symbol : std::string();
    const CDataSet* other = m_compare.Get();
    // The bound set's own symbol comes first; the configured one stands in until a set is
    // available. These names also label the data window rows.
    const std::string compared = other != nullptr ? other->GetSymbol() : CompareSymbolInUse();
    outputs[kChart]->SetName(own.empty() ? "Chart" : own);
    outputs[kCompare]->SetName(compared.empty() ? "Compare" : compared);
}

bool CNormalizedPct::OnMouseDown(CDataPane*, const CVerticalPriceScale&, const CTimeScalePane* timeAxis,
                                 UINT keys, int x, int)
{
    // Only a click with Ctrl held is taken; a plain click returns false and changes nothing.
    if ((keys & MK_CONTROL) == 0 || !IsComputed() || timeAxis == nullptr)
        return false;
    const int bar = timeAxis->XToIndexChecked(x);
    // A click off the bars with no anchor set has nothing to clear, so it is not taken.
    if (bar < 0 && m_anchor < 0)
        return false;
    // The anchor is removed by a click off the bars, past the last computed bar, or on the anchor
    // itself. With the anchor at 40, a click on 60 moves it there and a second click on 60 clears
    // it, after which the next full pass measures from bar 0.
    const bool clears = bar < 0 || bar > GetLastComputed() || bar == m_anchor;
    m_anchor = clears ? -1 : bar;
    Reset();
    return true;
}

bool CNormalizedPct::OnMouseUp(CDataPane*)
{
    return true;
}
