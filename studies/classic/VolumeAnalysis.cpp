/*
 * Runs one of two volume kernels over the chart's data set and shows the results as histograms and
 * lines. The alternative switch picks the kernel, and both write into one shared set of outputs.
 * ShownSeries turns the settings into the list of visible series for the scale, the badges and the
 * data window, while Draw tests the same settings itself, so the two must agree. Ctrl gestures
 * edit a sorted list of reset bars that the kernels receive, and each edit discards the results
 * and queues a new calculation.
 */
#include "studies/classic/VolumeAnalysis.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropVolumeAnalysis.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/VolumeKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

// --- CVolumeAnalysisProperties -----------------------------------------------------

void CVolumeAnalysisProperties::SaveFields(CFlexiStore& store) const
{
    // The switches are written as plain integers. clearResetBars is left out because it is a
    // one-time request from the dialog, not a setting.
    store.WriteInt(kTagAccumVolume, accumVolume);
    store.WriteInt(kTagAccumDifference, accumDifference);
    store.WriteInt(kTagAccumMomentum, accumMomentum);
    store.WriteInt(kTagPositiveVolume, positiveVolume);
    store.WriteInt(kTagNegativeVolume, negativeVolume);
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagLookback, lookback);
    store.WriteDouble(kTagK1, k1);
    store.WriteDouble(kTagK2, k2);
    store.WriteDouble(kTagW1, w1);
    store.WriteDouble(kTagW2, w2);
    store.WriteInt(kTagPositiveColor, static_cast<std::int32_t>(positiveColor));
    store.WriteInt(kTagNegativeColor, static_cast<std::int32_t>(negativeColor));
    store.WriteInt(kTagAlternative, alternative);
    store.WriteInt(kTagMedianPeriod, medianPeriod);
    store.WriteInt(kTagMedianShift, medianShift);
    store.WriteInt(kTagAccumulate, accumulate);
    store.WriteInt(kTagNetSumPeriod, netSumPeriod);
}

void CVolumeAnalysisProperties::SavePenList(CFlexiStore& store) const
{
    // LoadPenList reads the pens in this same order, and no tag is passed to tell them apart.
    // Changing the order on one side alone would give the pens to the wrong series.
    positivePen.Save(store);
    negativePen.Save(store);
    differencePen.Save(store);
    momentumPen.Save(store);
}

void CVolumeAnalysisProperties::LoadField(const FlexiRecord& record)
{
    // The kind is checked before the tag, so an integer record that carries the tag of a factor is
    // not read as a double, nor the reverse. The four factors are taken as stored, without bounds.
    if (record.kind == CFlexiStore::kindDouble)
    {
        switch (record.tag)
        {
        case kTagK1:
            k1 = record.GetDouble();
            break;
        case kTagK2:
            k2 = record.GetDouble();
            break;
        case kTagW1:
            w1 = record.GetDouble();
            break;
        case kTagW2:
            w2 = record.GetDouble();
            break;
        default:
            break;
        }
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t v = record.GetInt();
    // Periods from outside bytes are kept within the dialog's bounds.
    switch (record.tag)
    {
    case kTagAccumVolume:
        accumVolume = v;
        break;
    case kTagAccumDifference:
        accumDifference = v;
        break;
    case kTagAccumMomentum:
        accumMomentum = v;
        break;
    case kTagPositiveVolume:
        positiveVolume = v;
        break;
    case kTagNegativeVolume:
        negativeVolume = v;
        break;
    case kTagLength:
        // A stored 0 becomes 1 and a stored 5000 becomes 1000, so the kernels get a window of at
        // least one bar.
        length = std::clamp(v, 1, 1000);
        break;
    case kTagLookback:
        lookback = std::clamp(v, 1, 100);
        break;
    case kTagPositiveColor:
        positiveColor = static_cast<COLORREF>(v);
        break;
    case kTagNegativeColor:
        negativeColor = static_cast<COLORREF>(v);
        break;
    case kTagAlternative:
        alternative = v;
        break;
    case kTagMedianPeriod:
        medianPeriod = std::clamp(v, 1, 1000);
        break;
    case kTagMedianShift:
        // The shift may be 0, unlike the periods, whose lower bound is 1.
        medianShift = std::clamp(v, 0, 500);
        break;
    case kTagAccumulate:
        accumulate = v;
        break;
    case kTagNetSumPeriod:
        netSumPeriod = std::clamp(v, 1, 1000);
        break;
    default:
        break;
    }
}

void CVolumeAnalysisProperties::LoadPenList(CFlexiStore& store)
{
    positivePen.Load(store);
    negativePen.Load(store);
    differencePen.Load(store);
    momentumPen.Load(store);
}

void CVolumeAnalysisProperties::SetDefaults()
{
    accumVolume = 1;
    accumDifference = 1;
    accumMomentum = 0;
    positiveVolume = 0;
    negativeVolume = 0;
    length = 20;
    lookback = 2;
    k1 = 1.0;
    k2 = 2.0;
    w1 = 1.0;
    w2 = 2.0;
    alternative = 0;
    medianPeriod = 5;
    medianShift = 3;
    accumulate = 0;
    netSumPeriod = 3;
    positiveColor = RGB(51, 204, 51);
    negativeColor = RGB(204, 51, 51);
    // For the four pens Init runs first and the colour, or here the width too, is set afterwards,
    // so that these values stand.
    differencePen.Init();
    differencePen.width = 3;
    differencePen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    momentumPen.Init();
    momentumPen.color = static_cast<std::int32_t>(RGB(204, 51, 204));
    positivePen.Init();
    positivePen.color = static_cast<std::int32_t>(RGB(37, 153, 37));
    negativePen.Init();
    negativePen.color = static_cast<std::int32_t>(RGB(153, 38, 38));
    clearResetBars = 0;
}

// --- CVolumeAnalysis ----------------------------------------------------------------

CVolumeAnalysis::CVolumeAnalysis(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = study_ids::kVolumeAnalysis;
    overlay = false;
    numberFormat = kDisplayFormat;
    inheritsFormat = 0;
    // The fields are added in the order of the Output enum, whose values index this vector. A new
    // output must go into the same place in both.
    AddField(outputs, "VAAccumPos", FIELD_PRIMARY);
    AddField(outputs, "VAAccumNeg", 0);
    AddField(outputs, "VAAccumDiff", 0);
    AddField(outputs, "VAAccumMom", 0);
    AddField(outputs, "VAPos", 0);
    AddField(outputs, "VANeg", 0);
    // Bands and averages that the kernels fill while calculating. ShownSeries does not list them,
    // so they affect neither the scale nor the data window.
    for (const char* name : {"UpperOne", "UpperTwo", "LowerOne", "LowerTwo", "MA", "MAAlt"})
        AddField(outputs, name, FIELD_NO_INPUT);
    // The same column that CVolume uses as the close. Calculate does not read this input; it takes
    // its numbers from the data set.
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 3);
}

void CVolumeAnalysis::Calculate()
{
    const CDataSet* data = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (data == nullptr)
        return;
    // Declared outside the block because EndCalculate needs it after the lock has been released.
    int count = 0;
    {
        // The kernels read the set's columns, which move when a feed thread grows the set.
        DataSetLock lock(data);
        count = data->GetCount();
        // Fewer bars than the length leave the study as it was, without EndCalculate. With the
        // default length of 20, 19 bars give no result and 20 bars do.
        if (count <= 0 || count < length)
            return;
        // A study added to a loaded chart learns the interval and the symbol here.
        m_interval = data->GetInterval();
        m_symbol = data->GetSymbol();
        GrowFields(outputs, 0, count, kSpareCells, false);
        // Continues at the last computed bar, which may still be changing, or starts at 0 after
        // RestartAccumulation has reset the study.
        const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
        FieldVector& o = outputs;
        // The two kernels fill different outputs: this one gets no kAccumPos or kAccumNeg, the
        // other no kMedianAverage. Code that reads the outputs must therefore follow the mode, as
        // ShownSeries and Draw do.
        if (alternative)
            CalcBandCloseVolume(*data, *o[kAverage], *o[kUpperOne], *o[kUpperTwo], *o[kLowerOne],
                                *o[kLowerTwo], *o[kPos], *o[kNeg], *o[kAccumDiff], *o[kAccumMom],
                                *o[kMedianAverage], from, length, medianPeriod, medianShift, k1, k2, w1, w2,
                                netSumPeriod, m_resetBars);
        else
            CalcBandRangeVolume(*data, *o[kAverage], *o[kUpperOne], *o[kUpperTwo], *o[kLowerOne],
                                *o[kLowerTwo], *o[kPos], *o[kNeg], *o[kAccumPos], *o[kAccumNeg],
                                *o[kAccumDiff], *o[kAccumMom], from, length, lookback, k1, k2, w1, w2,
                                m_resetBars);
    }
    EndCalculate(count);
}

void CVolumeAnalysis::OnDataSetBound(CDataSet* set)
{
    if (set == nullptr)
    {
        m_resetBars.clear();
        return;
    }
    // An empty optional means that no set has been seen yet, so there is nothing to compare and
    // the list is kept. One difference, in interval or in symbol, is enough to empty it.
    if ((m_interval && set->GetInterval() != *m_interval) || (m_symbol && set->GetSymbol() != *m_symbol))
        m_resetBars.clear();
    // Stored after the comparison; stored earlier, the new values would be compared with
    // themselves and the stale bars would stay.
    m_interval = set->GetInterval();
    m_symbol = set->GetSymbol();
}

// The order of the list is the order of the badges and of the data window rows. With the default
// settings it holds kAccumPos, kAccumNeg and kAccumDiff.
std::vector<CVolumeAnalysis::Shown> CVolumeAnalysis::ShownSeries() const
{
    std::vector<Shown> shown;
    if (alternative)
    {
        if (accumulate)
        {
            const double last = SeriesLastValid(*outputs[kAccumDiff], GetLastComputed());
            // A total of zero or a missing one takes the negative colour. The colour follows the
            // last computed bar, so callers that look at another bar choose their own.
            shown.push_back({kAccumDiff, last != NO_VALUE && last > 0 ? positiveColor : negativeColor});
        }
        else
        {
            shown.push_back({kPos, positiveColor});
            shown.push_back({kNeg, negativeColor});
        }
        // In the alternative mode the five switches of the standard mode have no effect.
        return shown;
    }
    if (accumVolume)
    {
        shown.push_back({kAccumPos, positiveColor});
        shown.push_back({kAccumNeg, negativeColor});
    }
    // The momentum depends on the difference: with accumMomentum 1 and accumDifference 0, neither
    // line is listed.
    if (accumDifference)
    {
        shown.push_back({kAccumDiff, static_cast<COLORREF>(differencePen.color)});
        if (accumMomentum)
            shown.push_back({kAccumMom, static_cast<COLORREF>(momentumPen.color)});
    }
    if (positiveVolume)
        shown.push_back({kPos, static_cast<COLORREF>(positivePen.color)});
    if (negativeVolume)
        shown.push_back({kNeg, static_cast<COLORREF>(negativePen.color)});
    return shown;
}

void CVolumeAnalysis::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                           const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    // The branches here mirror ShownSeries. A series added in one place but not the other would be
    // painted outside the fitted scale, or widen the scale without being seen.
    if (alternative)
    {
        if (accumulate)
            DrawSignedHistogram(dc, plot, valueAxis, timeAxis, *outputs[kAccumDiff], positiveColor,
                                negativeColor, true);
        else
        {
            DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[kPos], positiveColor, true);
            DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[kNeg], negativeColor, true);
        }
        return;
    }
    // The histograms come first so that the lines are painted over them.
    if (accumVolume)
    {
        DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[kAccumPos], positiveColor, true);
        DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[kAccumNeg], negativeColor, true);
    }
    if (accumDifference)
    {
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kAccumDiff], differencePen);
        if (accumMomentum)
            DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kAccumMom], momentumPen);
    }
    if (positiveVolume)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kPos], positivePen);
    if (negativeVolume)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kNeg], negativePen);
}

void CVolumeAnalysis::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    // Zero is always part of the range, since the histograms grow from it in either direction.
    rangeHigh = 0;
    rangeLow = 0;
    // Only visible series stretch the scale, so a large hidden total cannot flatten the rest.
    const std::vector<Shown> shown = ShownSeries();
    // The view may reach past the calculated bars: with lastBar 120 and the last computed bar 99,
    // the loop ends at 99.
    const int last = std::min(lastBar, GetLastComputed());
    for (int bar = std::max(firstBar, 0); bar <= last; ++bar)
        for (const Shown& s : shown)
            ExtendValueRange(*outputs[static_cast<size_t>(s.output)], bar);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    for (const Shown& s : shown)
    {
        const double value = SeriesLastValid(*outputs[static_cast<size_t>(s.output)], lastBar);
        if (value == NO_VALUE)
            continue;
        COLORREF fill = s.color;
        // The colour from ShownSeries belongs to the last computed bar, but the badge shows the
        // value at the right edge of the view. If the total is 50 at the newest bar and -20 at
        // lastBar, the badge must have the negative colour.
        if (alternative && s.output == kAccumDiff)
            fill = value > 0 ? positiveColor : negativeColor;
        valueScale.AddBadge(value, kDisplayFormat, ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)),
                            fill);
    }
}

void CVolumeAnalysis::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || !IsComputed() || bar < 0 || bar > GetLastComputed())
        return;
    // Handled apart from the loop below because the colour follows the sign at this very bar, not
    // at the last one.
    if (alternative && accumulate)
    {
        const double value = outputs[kAccumDiff]->value(bar);
        // The neutral text colour remains for a value that is exactly zero or missing.
        COLORREF colour = GetColor();
        if (value != NO_VALUE && value > 0)
            colour = positiveColor;
        else if (value != NO_VALUE && value < 0)
            colour = negativeColor;
        rows.AddRow("Accum", static_cast<int>(colour), value, kDisplayFormat);
        return;
    }
    for (const Shown& s : ShownSeries())
    {
        const CField& series = *outputs[static_cast<size_t>(s.output)];
        rows.AddRow(series.Name().c_str(), static_cast<int>(s.color), series.value(bar), kDisplayFormat);
    }
}

void CVolumeAnalysis::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CVolumeAnalysisProperties*>(&block);
    if (edited == nullptr)
        return;
    // Copies the settings including clearResetBars, which is why the flag can be tested on this
    // object next.
    static_cast<CVolumeAnalysisProperties&>(*this) = *edited;
    if (clearResetBars)
        m_resetBars.clear();
    // The request is used up here; left set, it would empty the reset bars again the next time
    // these settings were applied.
    clearResetBars = 0;
}

int CVolumeAnalysis::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropVolumeAnalysis, CVolumeAnalysisProperties>(*this, *this, parent,
                                                                                  choices, isNew, background);
}

void CVolumeAnalysis::GetTitle(std::string& title) const
{
    title = alternative ? "Volume Analysis(Alt)" : "Volume Analysis";
}

COLORREF CVolumeAnalysis::GetColor() const
{
    // The study has several series and no single colour of its own, so it uses the chart's text
    // colour, or black without a chart.
    return chart != nullptr ? chart->GetColors().text : RGB(0, 0, 0);
}

bool CVolumeAnalysis::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CVolumeAnalysis::Save(CFlexiStore& store) const
{
    // Passes false where CVolume passes true to keep its input reference: the results here come
    // from the data set, not from a chosen input.
    SaveStudyRecord(store, this, false);
}

int CVolumeAnalysis::ResetBarAt(const CTimeScalePane* timeAxis, UINT keys, int x) const
{
    // Without Ctrl the gesture is not meant for this study. The test on the last computed bar also
    // rejects a study that has calculated bar 0 alone.
    if ((keys & MK_CONTROL) == 0 || GetLastComputed() <= 0 || timeAxis == nullptr)
        return -1;
    return timeAxis->XToIndexChecked(x);
}

void CVolumeAnalysis::RestartAccumulation()
{
    // The sums depend on every reset bar before them: start again from bar 0.
    ClearFields(outputs);
    // Makes the next Calculate begin at bar 0; otherwise it would go on from the last bar with
    // sums that ignore the changed reset bars.
    Reset();
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

bool CVolumeAnalysis::OnMouseDown(CDataPane*, const CVerticalPriceScale&, const CTimeScalePane* timeAxis,
                                  UINT keys, int x, int)
{
    const int bar = ResetBarAt(timeAxis, keys, x);
    // False reports that the click was not used here, and the reset bars stay untouched.
    if (bar < 0)
        return false;
    // Finds the place that keeps the list sorted and free of duplicates. With {10, 40}, a click on
    // bar 25 finds 40 and inserts before it, giving {10, 25, 40}; a second click finds 25 itself
    // and removes it.
    const auto at = std::lower_bound(m_resetBars.begin(), m_resetBars.end(), bar);
    if (at != m_resetBars.end() && *at == bar)
        m_resetBars.erase(at);
    else
        m_resetBars.insert(at, bar);
    RestartAccumulation();
    return true;
}

bool CVolumeAnalysis::OnDoubleClick(const CVerticalPriceScale&, const CTimeScalePane* timeAxis, UINT keys,
                                    int x, int)
{
    const int bar = ResetBarAt(timeAxis, keys, x);
    if (bar < 0)
        return false;
    // Windows sends a button-down message before the double click, so OnMouseDown may already have
    // toggled this bar. Replacing the whole list gives the same result whether it was added or
    // removed.
    m_resetBars.assign(1, bar);
    RestartAccumulation();
    return true;
}
