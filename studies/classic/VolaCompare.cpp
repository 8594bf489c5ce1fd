/*
 * Fills two groups of lines that advance independently within one Calculate. The implied
 * volatilities come from a request started when a data set is bound and are merged onto the bars
 * once the reply is there, with a restart bar for each variant. The historic ones are worked out
 * from price columns of the source study and do not wait for the reply. Outputs 0 to 5 are the
 * lines to show and share their index with the pens, while 6 to 11 hold intermediate series.
 * Drawing, scaling and the data window pass over lines that are switched off.
 */
#include "studies/classic/VolaCompare.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropVolaCompare.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/VolatilityKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

// --- CVolaCompareProperties ----------------------------------------------------

void CVolaCompareProperties::SaveFields(CFlexiStore& store) const
{
    // Pairs tag i with value i, so the position in the arrays decides which variant a stored
    // number belongs to.
    const auto write = [&store](const std::array<std::int32_t, 3>& tags, const std::array<int, 3>& values)
    {
        for (size_t i = 0; i < 3; ++i)
            store.WriteInt(tags[i], values[i]);
    };
    write(kTagShowCiv, showCiv);
    write(kTagShowHist, showHist);
    write(kTagDisabled, disabled);
    write(kTagSmooth, smooth);
    write(kTagSmoothLength, smoothLength);
    write(kTagHistLength, histLength);
    write(kTagHistSource, histSource);
    write(kTagHistType, histType);
}

void CVolaCompareProperties::SavePenList(CFlexiStore& store) const
{
    // No tag is given with the pens, so LoadPenList has to read them in this same array order.
    for (const CPenStyle& pen : pens)
        pen.Save(store);
}

void CVolaCompareProperties::LoadField(const FlexiRecord& record)
{
    // Records of another kind are skipped before the value is read as an integer.
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    // Answers true on a match, which ends the chain of calls below. Only lengths are limited: a
    // stored 5000 becomes 1000 and a stored 1 becomes 2, while flags, source and type are taken as
    // they are.
    const auto take = [&](const std::array<std::int32_t, 3>& tags, std::array<int, 3>& values, bool isLength)
    {
        for (size_t i = 0; i < 3; ++i)
            if (record.tag == tags[i])
            {
                // Outside bytes must not ask for a window longer than any chart.
                values[i] = isLength ? std::clamp(value, kMinLength, kMaxLength) : value;
                return true;
            }
        return false;
    };
    // Only the side effect counts; the result of the chain is dropped. A tag that no group knows
    // runs through all eight calls and changes nothing.
    take(kTagShowCiv, showCiv, false) || take(kTagShowHist, showHist, false) ||
        take(kTagDisabled, disabled, false) || take(kTagSmooth, smooth, false) ||
        take(kTagSmoothLength, smoothLength, true) || take(kTagHistLength, histLength, true) ||
        take(kTagHistSource, histSource, false) || take(kTagHistType, histType, false);
}

void CVolaCompareProperties::LoadPenList(CFlexiStore& store)
{
    for (CPenStyle& pen : pens)
        pen.Load(store);
}

void CVolaCompareProperties::SetDefaults()
{
    showCiv = {1, 0, 0};
    showHist = {1, 0, 0};
    smooth = {1, 1, 1};
    disabled = {0, 0, 0};
    smoothLength = {3, 3, 3};
    histLength = {45, 30, 15};
    histSource = {3, 3, 3};
    histType = {0, 0, 0};
    // In the order of the pens: three colours for mean, calls and puts, then three for the
    // historic lines.
    const COLORREF colours[6] = {RGB(51, 204, 51),  RGB(51, 102, 204), RGB(204, 51, 51),
                                 RGB(204, 51, 204), RGB(127, 51, 204), RGB(51, 204, 204)};
    for (size_t i = 0; i < pens.size(); ++i)
    {
        pens[i].Init();
        pens[i].color = static_cast<std::int32_t>(colours[i]);
    }
}

// --- CVolaCompare --------------------------------------------------------------

CVolaCompare::CVolaCompare(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id), m_civ(*this)
{
    commandId = 32826;
    numberFormat = 6002;
    inheritsFormat = 0;
    // The position in the two lists is the output index: these six are 0 to 5, the working series
    // below are 6 to 11, as Output expects. The name is compared as a std::string because
    // comparing the bare pointers would compare addresses.
    for (const char* name : {"CIVMeanMA", "CIVCallsMA", "CIVPutsMA", "HstVol01", "HstVol02", "HstVol03"})
        AddField(outputs, name, std::string(name) == "CIVMeanMA" ? FIELD_PRIMARY : 0);
    for (const char* name : {"Mean", "Calls", "Puts", "LogDiff01", "LogDiff02", "LogDiff03"})
        AddField(outputs, name, FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 3);
}

// Expects 0 to 5; a larger number would index past showHist. Output 4, for example, reads
// showHist[1]. Just the value 1 counts as shown, not any nonzero number.
bool CVolaCompare::IsShown(int output) const
{
    return output < 3 ? showCiv[static_cast<size_t>(output)] == 1
                      : showHist[static_cast<size_t>(output - 3)] == 1;
}

// Gives null without a source or for an index outside its outputs. The stored price field is not
// limited on loading, so this check is what keeps a wrong number from indexing past the end.
const CField* CVolaCompare::SourceOutput(int index) const
{
    if (input.source == nullptr || index < 0 || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CVolaCompare::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // The old request goes before a new one is made, and both kinds of progress are reset, so
    // values of the previous data set are not carried on. This also happens when the set is null;
    // then no request follows.
    m_civ.Release();
    m_nextBar = {0, 0, 0};
    SetLastComputed(kNotComputed);
    if (set != nullptr && !(disabled[0] && disabled[1] && disabled[2]))
        RequestVolatility();
}

void CVolaCompare::RequestVolatility()
{
    if (chart == nullptr || chart->symbol.empty())
        return;
    m_civ.Request(chart->symbol, AllCivCodes(), chart->barsToLoad);
}

void CVolaCompare::Calculate()
{
    const CField* series = input.GetSeries();
    if (series == nullptr || series->count() <= 0)
        return;
    const int count = series->count();
    GrowFields(outputs, 0, count, kSpareCells, false);
    // A full recalculation has to reset the shared progress and the three restart bars together,
    // since the two groups of lines below each follow their own.
    if (m_civ.TakeFullRecalc())
    {
        SetLastComputed(kNotComputed);
        m_nextBar = {0, 0, 0};
    }
    // The local shared pointer keeps the reply alive for the whole loop, even if m_civ lets go of
    // it meanwhile.
    const std::shared_ptr<const CGroupStrengthRequest> reply = m_civ.GetReply();
    const CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    for (size_t v = 0; v < 3; ++v)
    {
        // A reference, so the changes below are kept for the next pass. A restart bar beyond the
        // end means the series got shorter: with 200 bars and a restart at 249, the merge begins
        // again at 0.
        int& next = m_nextBar[v];
        if (next >= count)
            next = 0;
        // Skipping leaves the restart bar where it is. A reply that comes late is therefore merged
        // from bar 0 after a binding, although the historic lines may already be complete.
        if (disabled[v] || !reply || set == nullptr)
            continue;
        CField& merged = *outputs[kMerged + v];
        CField& shown = *outputs[kCivMeanMA + v];
        // The raw series goes into its own output and the smoothing reads it there. Smoothing in
        // place would mix averaged bars into the next window.
        MergeCivSeries(*reply, chart->symbol, AllCivCodes()[v], *set, merged, next, count);
        if (smooth[v] == 1)
            CalcSimpleMA(merged, shown, next, std::max(smoothLength[v], 1), 0);
        else
            shown.CopyFrom(merged, next, 0);
        // One less than the count, so the newest bar is merged again next time: after 100 bars the
        // next pass starts at 99.
        next = count - 1;
    }
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    for (size_t k = 0; k < 3; ++k)
    {
        const CField* price = SourceOutput(histSource[k]);
        if (price == nullptr)
            continue;
        CField& returns = *outputs[kLogDiff + k];
        // The returns have to be up to date from the same bar on before the volatility is taken
        // over them. Each line has its own returns, because each may use another price field.
        CalcLogReturns(*price, returns, from);
        CalcHistoricalVolatility(returns, *outputs[kHistVol1 + k], from, histLength[k], histType[k]);
    }
    EndCalculate(count);
}

void CVolaCompare::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis)
{
    for (int output = 0; output < 6; ++output)
        if (IsShown(output))
            DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[static_cast<size_t>(output)],
                           pens[static_cast<size_t>(output)]);
}

void CVolaCompare::GetValueRange(int firstBar, int lastBar)
{
    int from = 0;
    int to = 0;
    if (!GetComputedSpan(firstBar, lastBar, from, to))
        return;
    // The ends start reversed so that the first value found sets both. Zero is not forced into the
    // range, and with no line shown the ends stay reversed.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
    for (int i = from; i <= to; ++i)
        for (int output = 0; output < 6; ++output)
            if (IsShown(output))
                ExtendValueRange(*outputs[static_cast<size_t>(output)], i);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    for (int output = 0; output < 6; ++output)
    {
        if (!IsShown(output))
            continue;
        const COLORREF fill = static_cast<COLORREF>(pens[static_cast<size_t>(output)].color);
        // The text is white or black, whichever ContrastTextColor picks against the pen colour.
        valueScale.AddBadge(SeriesLastValid(*outputs[static_cast<size_t>(output)], lastBar), numberFormat,
                            ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
    }
}

void CVolaCompare::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || bar < 0 || bar > GetLastComputed())
        return;
    for (int output = 0; output < 6; ++output)
    {
        if (!IsShown(output))
            continue;
        const CField& series = *outputs[static_cast<size_t>(output)];
        rows.AddRow(series.Name().c_str(), pens[static_cast<size_t>(output)].color, series.value(bar),
                    numberFormat);
    }
}

void CVolaCompare::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type is ignored. The cast on the left limits the assignment to the
    // settings part, so outputs, request and progress are not touched here.
    if (const auto* edited = dynamic_cast<const CVolaCompareProperties*>(&block))
        static_cast<CVolaCompareProperties&>(*this) = *edited;
}

int CVolaCompare::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropVolaCompare, CVolaCompareProperties>(*this, *this, parent, choices,
                                                                            isNew, background);
}

void CVolaCompare::GetTitle(std::string& title) const
{
    static const char* const names[3] = {"Mean", "Calls", "Puts"};
    title = "KV Volatility Comparison";
    // Built apart from the title so that the brackets appear only if a line is shown. An
    // unsmoothed mean with puts smoothed over 5 gives "KV Volatility Comparison(Mean,Puts(5))".
    std::string lines;
    for (size_t v = 0; v < 3; ++v)
    {
        if (showCiv[v] != 1)
            continue;
        if (!lines.empty())
            lines += ",";
        lines += names[v];
        if (smooth[v] == 1)
            lines += "(" + std::to_string(smoothLength[v]) + ")";
    }
    if (!lines.empty())
        title += "(" + lines + ")";
}

bool CVolaCompare::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CVolaCompare::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
