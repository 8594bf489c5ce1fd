/*
 * Computes a volatility line with its look-back high and low, and saves, loads, draws and lists
 * the result. OnDataSetBound hands level and kind to m_civ; the reply is later merged in
 * Calculate, unless the historic kind takes its values from the bars. Calculate fills the output
 * fields in a chain: raw, line, signal, then the range and the percentage lines. The drawing,
 * scaling and data window methods only read those fields, so they show what the last Calculate
 * left there. A full recalculation may also switch the study to historic volatility on behalf of a
 * projection pane.
 */
#include "studies/classic/VolaRange.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropVolaRange.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/VolatilityKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

// --- CVolaRangeProperties ------------------------------------------------------

void CVolaRangeProperties::SaveFields(CFlexiStore& store) const
{
    // LoadField finds a value by its tag, so the order of this table is free, but a setting added
    // here needs a case there as well. Colours travel as 32-bit integers and are cast back on
    // loading.
    const std::pair<std::int32_t, std::int32_t> fields[] = {
        {kTagLevel, level},
        {kTagKind, kind},
        {kTagHistLength, histLength},
        {kTagLookBack, lookBack},
        {kTagSmoothing, smoothing},
        {kTagShowSignal, showSignal},
        {kTagSmoothLength, smoothLength},
        {kTagSignalLength, signalLength},
        {kTagUpperPercent, upperPercent},
        {kTagLowerPercent, lowerPercent},
        {kTagShowBands, showBands},
        {kTagRangeColor, static_cast<std::int32_t>(rangeColor)},
        {kTagUpperColor, static_cast<std::int32_t>(upperColor)},
        {kTagLowerColor, static_cast<std::int32_t>(lowerColor)},
        {kTagSolidBands, solidBands},
    };
    for (const auto& [tag, value] : fields)
        store.WriteInt(tag, value);
}

void CVolaRangeProperties::SavePenList(CFlexiStore& store) const
{
    // The pens are written without a tag of their own here, so LoadPenList has to read them in
    // this same order.
    linePen.Save(store);
    signalPen.Save(store);
}

void CVolaRangeProperties::LoadField(const FlexiRecord& record)
{
    // Every setting in SaveFields is an integer, so a record of another kind is ignored even if
    // its tag matches.
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    // Lengths and percentages from outside bytes are held to the dialog's ranges.
    switch (record.tag)
    {
    case kTagLevel:
        level = std::clamp(value, 0, 2);
        break;
    case kTagKind:
        // A stored 7 becomes 3, the historic kind, and -1 becomes 0.
        kind = std::clamp(value, 0, kHistoricKind);
        break;
    case kTagHistLength:
        histLength = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagLookBack:
        lookBack = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagSmoothing:
        // Kept as read: Calculate averages the line only when this is exactly 1, and any other
        // value means the raw series is copied.
        smoothing = value;
        break;
    case kTagShowSignal:
        showSignal = value;
        break;
    case kTagSmoothLength:
        // The averages start at 2, unlike the other lengths, which may be 1.
        smoothLength = std::clamp(value, kMinAverage, kMaxLength);
        break;
    case kTagSignalLength:
        signalLength = std::clamp(value, kMinAverage, kMaxLength);
        break;
    case kTagUpperPercent:
        upperPercent = std::clamp(value, kMinPercent, kMaxPercent);
        break;
    case kTagLowerPercent:
        lowerPercent = std::clamp(value, kMinPercent, kMaxPercent);
        break;
    case kTagShowBands:
        showBands = value;
        break;
    case kTagRangeColor:
        rangeColor = static_cast<COLORREF>(value);
        break;
    case kTagUpperColor:
        upperColor = static_cast<COLORREF>(value);
        break;
    case kTagLowerColor:
        lowerColor = static_cast<COLORREF>(value);
        break;
    case kTagSolidBands:
        solidBands = value;
        break;
    default:
        break;
    }
}

void CVolaRangeProperties::LoadPenList(CFlexiStore& store)
{
    linePen.Load(store);
    signalPen.Load(store);
}

// The constructor of the properties runs this after the member initialisers in the header, so
// these values win. A new default takes effect only when it is changed here.
void CVolaRangeProperties::SetDefaults()
{
    level = 0;
    kind = 0;
    histLength = 21;
    lookBack = 90;
    upperPercent = 80;
    lowerPercent = 20;
    smoothLength = 3;
    signalLength = 3;
    showBands = 1;
    solidBands = 0;
    smoothing = 1;
    showSignal = 0;
    rangeColor = RGB(127, 127, 127);
    upperColor = RGB(204, 127, 51);
    lowerColor = RGB(204, 127, 51);
    linePen.Init();
    // The colour is set after Init, so that Init cannot replace it.
    linePen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    signalPen.Init();
    signalPen.color = static_cast<std::int32_t>(RGB(51, 204, 51));
}

// --- CVolaRange ----------------------------------------------------------------

CVolaRange::CVolaRange(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id), m_civ(*this, [this] { OnDataSetBound(nullptr); })
{
    // The AddField calls below must follow the order of the Output enum, because all other methods
    // reach the fields by that index. The callback given to m_civ calls OnDataSetBound without a
    // data set, which runs Bind again with the current level and kind.
    commandId = 32829;
    numberFormat = 6002;
    valueScale.formatCode = 6002;
    inheritsFormat = 0;
    AddField(outputs, "VltRgMa", 0);
    AddField(outputs, "VltRgSignal", 0);
    AddField(outputs, "VltRgMaHigh", 0);
    AddField(outputs, "VltRgMaLow", 0);
    AddField(outputs, "VltRgPctUpper", 0);
    AddField(outputs, "VltRgPctLower", 0);
    AddField(outputs, "NotSmooth", FIELD_NO_INPUT);
    AddField(outputs, "LogDiff", FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 3);
}

// Bind sees level and kind as they are at this moment. Code that changes either one has to come
// through here again before the request matches, as CheckProjectionPane does after its switch.
void CVolaRange::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    m_civ.Bind(level, kind);
}

// Returns the pane that Calculate must refresh when it is done, or null when there is no such
// pane, its baseline is already set, or there are no bars to look at. It may change kind and
// histLength on the way, so it has to run before Calculate reads either of them.
IVolatilityProjectionPane* CVolaRange::CheckProjectionPane(const CGroupStrengthRequest* reply, int count)
{
    auto* pane = dynamic_cast<IVolatilityProjectionPane*>(FindPane());
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (pane == nullptr || pane->GetBaselineVolatility() != 0.0 || set == nullptr || count <= 0)
        return nullptr;
    // Nothing to judge yet: historic volatility needs no reply, and without a reply a lack of
    // values proves nothing. The pane is still returned for the refresh.
    if (kind == kHistoricKind || reply == nullptr)
        return pane;
    const Json::Value& data = reply->FindSymbolData(m_civ.GetRequestSymbol());
    const std::string code = VolatilitySeriesCode(kind);
    {
        // The lock covers only the scan of the bar times. It is released before the reset and the
        // new binding below.
        DataSetLock lock(set);
        for (int i = 0; i < count; ++i)
        {
            double value = NO_VALUE;
            // A single bar with a value is enough to keep the implied kind; the switch needs all
            // bars to come up empty.
            if (GroupStrengthReply::GetValue(data, set->GetTime(i), code, value))
                return pane;
        }
    }
    // No implied volatility for this symbol at all: the pane shows historic
    // volatility from now on (the study is saved that way).
    kind = kHistoricKind;
    histLength = kFallbackHistLength;
    Reset();
    ResetDependents();
    OnDataSetBound(set);
    return pane;
}

// Works incrementally: bars before the last computed one keep their values, and that bar is
// calculated again because it may still have changed. The early returns skip EndCalculate and the
// pane's refresh.
void CVolaRange::Calculate()
{
    const CField* series = input.GetSeries();
    if (series == nullptr || series->count() <= 0)
        return;
    const int count = series->count();
    GrowFields(outputs, 0, count, kSpareCells, false);
    IVolatilityProjectionPane* projection = nullptr;
    if (m_civ.Path().TakeFullRecalc())
    {
        // Forgetting the last computed bar makes the start below 0, so a new reply reaches the old
        // bars too.
        SetLastComputed(kNotComputed);
        projection = CheckProjectionPane(m_civ.Path().GetReply().get(), count);
    }
    // With bar 99 computed last and 101 bars now, the pass starts at 99. If the series has shrunk
    // to 80 bars, it starts at 79, which is still a valid index.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    // A full pass starts clean: bars a new setting or reply leaves empty show nothing.
    if (from == 0)
        for (auto& field : outputs)
            field->ClearFrom(0);
    CField& raw = *outputs[kRaw];
    if (kind == kHistoricKind)
    {
        // A length of 21 needs 21 returns and so 22 bars; with 21 bars or fewer nothing is
        // calculated.
        if (histLength >= count)
            return;
        CalcLogReturns(*series, *outputs[kLogDiff], from);
        CalcHistoricalVolatility(*outputs[kLogDiff], raw, from, histLength, 0);
    }
    else
    {
        // The local shared pointer keeps the reply alive while it is merged, even if another one
        // replaces it meanwhile.
        const std::shared_ptr<const CGroupStrengthRequest> reply = m_civ.Path().GetReply();
        if (!reply || chart == nullptr || chart->GetDataSet() == nullptr)
            return;
        MergeCivSeries(*reply, m_civ.GetRequestSymbol(), VolatilitySeriesCode(kind), *chart->GetDataSet(),
                       raw, from, count);
    }
    CField& line = *outputs[kLine];
    if (smoothing == 1)
        CalcSimpleMA(raw, line, from, smoothLength, 0);
    else
        line.CopyFrom(raw, from, 0);
    // The signal averages the line and not the raw series, so with smoothing on it is smoothed
    // twice.
    CalcSimpleMA(line, *outputs[kSignal], from, signalLength, 0);

    // The historic length counts for every kind, so switching kinds keeps the range's start.
    const int first = std::max(lookBack, histLength) - 1;
    // With the defaults of 90 and 21 the first bar is 89, whose window covers bars 0 to 89. A
    // start below lookBack - 1 would give a negative index.
    for (int i = std::max(from, first); i < count; ++i)
    {
        // The window includes bar i itself, so the line's current value lies within its own range.
        const double high = SeriesMax(line, i - lookBack + 1, i);
        const double low = SeriesMin(line, i - lookBack + 1, i);
        (*outputs[kHigh])[i] = high;
        (*outputs[kLow])[i] = low;
        if (!showBands || high == NO_VALUE || low == NO_VALUE)
            continue;
        // For a high of 40 and a low of 20 a step is 0.2, so 80 percent gives 36 and 20 percent
        // gives 24.
        const double step = (high - low) / 100.0;
        (*outputs[kPctUpper])[i] = upperPercent * step + low;
        (*outputs[kPctLower])[i] = lowerPercent * step + low;
    }
    // These four fields are filled cell by cell above, so their counts are set here, also when the
    // loop wrote nothing.
    for (int output = kHigh; output <= kPctLower; ++output)
        outputs[static_cast<size_t>(output)]->SetCount(count);
    EndCalculate(count);
    // Comes after EndCalculate because the pane derives its baseline from the finished line.
    if (projection != nullptr)
        projection->RefreshBaseline();
}

void CVolaRange::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                const CTimeScalePane* timeAxis)
{
    // The shading does not depend on showBands, which governs the percentage lines only.
    FillBetweenSeries(dc, plot, valueAxis, timeAxis, *outputs[kHigh], *outputs[kLow],
                      BlendColor(ChartBackground(), rangeColor, 127));
}

void CVolaRange::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                      const CTimeScalePane* timeAxis)
{
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kLine], linePen);
    if (showSignal)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kSignal], signalPen);
    if (!showBands)
        return;
    // The percentage lines have no stored pen. One is built here from the two colours and
    // solidBands, and reused for both lines.
    CPenStyle band;
    band.penStyle = solidBands ? PS_SOLID : PS_DASH;
    band.color = static_cast<std::int32_t>(upperColor);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kPctUpper], band);
    band.color = static_cast<std::int32_t>(lowerColor);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kPctLower], band);
}

void CVolaRange::GetValueRange(int firstBar, int lastBar)
{
    int from = 0;
    int to = 0;
    if (!GetComputedSpan(firstBar, lastBar, from, to))
        return;
    // Reversed limits, so that the first valid value replaces both. The percentage lines need no
    // check of their own, since between 0 and 100 percent they lie inside the high and low.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
    for (int i = from; i <= to; ++i)
        for (int output : {kLine, kHigh, kLow})
            ExtendValueRange(*outputs[static_cast<size_t>(output)], i);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    const auto badge = [&](int output, COLORREF fill)
    {
        valueScale.AddBadge(SeriesLastValid(*outputs[static_cast<size_t>(output)], lastBar), numberFormat,
                            ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
    };
    badge(kLine, static_cast<COLORREF>(linePen.color));
    if (showSignal)
        badge(kSignal, static_cast<COLORREF>(signalPen.color));
    badge(kHigh, rangeColor);
    badge(kLow, rangeColor);
    if (showBands)
    {
        badge(kPctUpper, upperColor);
        badge(kPctLower, lowerColor);
    }
}

void CVolaRange::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || bar < 0 || bar > GetLastComputed())
        return;
    const auto row = [&](int output, COLORREF colour)
    {
        const CField& field = *outputs[static_cast<size_t>(output)];
        rows.AddRow(field.Name().c_str(), static_cast<int>(colour), field.value(bar), numberFormat);
    };
    // The rows for the range run from high through the percentage lines to low, so they read top
    // down as on the chart.
    row(kLine, static_cast<COLORREF>(linePen.color));
    if (showSignal)
        row(kSignal, static_cast<COLORREF>(signalPen.color));
    row(kHigh, rangeColor);
    if (showBands)
    {
        row(kPctUpper, upperColor);
        row(kPctLower, lowerColor);
    }
    row(kLow, rangeColor);
}

void CVolaRange::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type is ignored. The assignment replaces only the settings part of the
    // study; its fields and its request stay, and a new level or kind reaches m_civ with the next
    // OnDataSetBound.
    if (const auto* edited = dynamic_cast<const CVolaRangeProperties*>(&block))
        static_cast<CVolaRangeProperties&>(*this) = *edited;
}

int CVolaRange::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropVolaRange, CVolaRangeProperties>(*this, *this, parent, choices, isNew,
                                                                        ChartBackground());
}

void CVolaRange::GetTitle(std::string& title) const
{
    static constexpr const char* kShortNames[] = {"CIV Mean", "CIV Calls", "CIV Puts", "Hist"};
    // The default settings give "CIV Mean,90" after the level's prefix, and historic volatility
    // with a length of 21 gives "Hist,90,21". The clamp keeps the index inside the four names
    // whatever kind holds.
    title = "KV Volatility Range(" + m_civ.TitlePrefix(level) + kShortNames[std::clamp(kind, 0, 3)] + "," +
            std::to_string(lookBack);
    if (kind == kHistoricKind)
        title += "," + std::to_string(histLength);
    title += ")";
}

COLORREF CVolaRange::GetColor() const
{
    return static_cast<COLORREF>(linePen.color);
}

bool CVolaRange::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CVolaRange::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
