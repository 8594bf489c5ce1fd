/*
 * Compares the implied volatility of the chart symbol with the historic volatility of its bars and
 * shows which is higher. Binding a data set starts a request, and Calculate leaves the outputs
 * alone until its reply has come; it then builds both volatilities and their difference in one
 * pass. The histogram setting does not alter that calculation, only the display: either signed
 * bars of the difference, or two lines with the area between them filled. Drawing, value range and
 * data window all follow this setting, so a change to one display mode usually touches several
 * methods.
 */
#include "studies/classic/VolaDiff.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "platform/paint/Dc.h"
#include "studies/classic/DlgPropVolaDiff.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/VolatilityKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

// --- CVolaDiffProperties -------------------------------------------------------

void CVolaDiffProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagCivKind, civKind);
    store.WriteInt(kTagHistLength, histLength);
    store.WriteInt(kTagHistSource, histSource);
    store.WriteInt(kTagHistType, histType);
    // Colours are stored as signed integers and cast back in LoadField, which accepts integer
    // records only.
    store.WriteInt(kTagOverColor, static_cast<std::int32_t>(overColor));
    store.WriteInt(kTagUnderColor, static_cast<std::int32_t>(underColor));
    store.WriteInt(kTagHistogram, histogram);
}

void CVolaDiffProperties::SavePenList(CFlexiStore& store) const
{
    // Written without tags here, so LoadPenList must read the implied pen first and the historic
    // pen second.
    civPen.Save(store);
    histPen.Save(store);
}

void CVolaDiffProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagCivKind:
        civKind = value;
        break;
    case kTagHistLength:
        // Only the length is limited here. A price field outside the source's outputs is caught
        // later, when SourceOutput answers null and Calculate returns without doing anything.
        histLength = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagHistSource:
        histSource = value;
        break;
    case kTagHistType:
        histType = value;
        break;
    case kTagOverColor:
        overColor = static_cast<COLORREF>(value);
        break;
    case kTagUnderColor:
        underColor = static_cast<COLORREF>(value);
        break;
    case kTagHistogram:
        histogram = value;
        break;
    default:
        break;
    }
}

void CVolaDiffProperties::LoadPenList(CFlexiStore& store)
{
    civPen.Load(store);
    histPen.Load(store);
}

void CVolaDiffProperties::SetDefaults()
{
    civKind = 0;
    histLength = 45;
    histSource = 3;
    histType = 0;
    overColor = RGB(102, 153, 153);
    underColor = RGB(204, 102, 153);
    // Init comes first for each pen, so that the width and colour set after it are the ones that
    // stay.
    civPen.Init();
    civPen.width = 3;
    civPen.color = static_cast<std::int32_t>(RGB(51, 204, 51));
    histPen.Init();
    histPen.width = 3;
    histPen.color = static_cast<std::int32_t>(RGB(204, 51, 204));
    histogram = 1;
}

// --- CVolaDiff -----------------------------------------------------------------

CVolaDiff::CVolaDiff(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id), m_civ(*this)
{
    commandId = 32833;
    numberFormat = 6002;
    inheritsFormat = 0;
    // The order of these calls gives each series its index in outputs, which the other methods
    // rely on; a new field belongs at the end.
    AddField(outputs, "VolaDiff", FIELD_PRIMARY);
    AddField(outputs, "VolaCIV", 0);
    AddField(outputs, "VolaHist", 0);
    AddField(outputs, "LogDiffA", FIELD_NO_INPUT);
    AddField(outputs, "LogDiffB", FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 3);
}

// Null means no source or no such output, and callers have to test for it.
const CField* CVolaDiff::SourceOutput(int index) const
{
    if (input.source == nullptr || index < 0 || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CVolaDiff::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // Unbinding stops here and keeps the request and the computed bars. A new set drops the old
    // request first, then marks the bars as not computed, and only then asks again.
    if (set == nullptr)
        return;
    m_civ.Release();
    SetLastComputed(kNotComputed);
    RequestVolatility();
}

void CVolaDiff::RequestVolatility()
{
    // Without a chart or a symbol there is nothing to ask for, and Calculate goes on waiting for a
    // reply.
    if (chart == nullptr || chart->symbol.empty())
        return;
    m_civ.Request(chart->symbol, AllCivCodes(), chart->barsToLoad);
}

void CVolaDiff::Calculate()
{
    // Held in a local shared pointer, so the reply lives until the end of the pass whatever
    // happens to m_civ.
    const std::shared_ptr<const CGroupStrengthRequest> reply = m_civ.GetReply();
    // Nothing at all, the historic part included, until the reply is there.
    if (!reply || chart == nullptr || chart->GetDataSet() == nullptr)
        return;
    // The input series supplies the bar count, whereas the historic volatility reads the price
    // field chosen in the settings. The two may be different columns of the source.
    const CField* series = input.GetSeries();
    const CField* price = SourceOutput(histSource);
    if (series == nullptr || price == nullptr || series->count() <= 0)
        return;
    // Asked only after the checks above, so a pass that returns early does not use up the signal.
    if (m_civ.TakeFullRecalc())
        SetLastComputed(kNotComputed);
    const int count = series->count();
    GrowFields(outputs, 0, count, kSpareCells, false);
    // The last computed bar is done again because it may have changed. With bar 99 computed and
    // 101 bars, the pass starts at 99; with only 50 bars left it starts at 49.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    // The request covers the whole list of series codes; civKind picks the one that is merged.
    const std::string code = VolatilitySeriesCode(civKind);
    MergeCivSeries(*reply, chart->symbol, code, *chart->GetDataSet(), *outputs[kCiv], from, count);
    // Each step reads what an earlier one wrote: returns, then their volatility, then the
    // difference. All start at the same bar, so no step meets stale values from there on.
    CalcLogReturns(*price, *outputs[kLogDiffB], from);
    CalcHistoricalVolatility(*outputs[kLogDiffB], *outputs[kHist], from, histLength, histType);
    // Implied minus historic: 25 against 20 gives 5, which is shown as overpriced, and 18 against
    // 20 gives -2, which is underpriced.
    CalcSeriesDifference(*outputs[kCiv], *outputs[kHist], *outputs[kDiff], from);
    EndCalculate(count);
}

void CVolaDiff::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                               const CTimeScalePane* timeAxis)
{
    if (histogram || !IsComputed())
        return;
    // The two calls swap the series, so each fills just the stretches where its first one is
    // higher: overColor where the implied line is above, underColor where the historic line is.
    FillWhereAbove(dc, plot, valueAxis, timeAxis, *outputs[kCiv], *outputs[kHist], overColor);
    FillWhereAbove(dc, plot, valueAxis, timeAxis, *outputs[kHist], *outputs[kCiv], underColor);
}

void CVolaDiff::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                     const CTimeScalePane* timeAxis)
{
    if (IsComputed())
    {
        if (histogram)
            DrawSignedHistogram(dc, plot, valueAxis, timeAxis, *outputs[kDiff], overColor, underColor, true);
        else
        {
            DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kCiv], civPen);
            DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kHist], histPen);
        }
    }
    // The two labels show even before any data has arrived.
    const int saved = dc->SaveDC();
    // The letters take the chart background colour, and the opaque mode fills the box behind them
    // with overColor or underColor. The labels thus also serve as the colour key.
    dc->SetTextColor(ChartBackground());
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(overColor);
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    dc->TextOut(plot.right, plot.top, "Overpriced");
    // Only the background colour and alignment change for the second label. With TA_BOTTOM the y
    // coordinate is the lower edge of the text, which keeps it inside the plot.
    dc->SetBkColor(underColor);
    dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc->TextOut(plot.right, plot.bottom, "Underpriced");
    dc->RestoreDC(saved);
}

void CVolaDiff::GetValueRange(int firstBar, int lastBar)
{
    int from = 0;
    int to = 0;
    if (!GetComputedSpan(firstBar, lastBar, from, to))
        return;
    const auto badge = [this](double value, COLORREF fill)
    {
        valueScale.AddBadge(value, numberFormat, ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)),
                            fill);
    };
    if (histogram)
    {
        // Zero always lies inside the range.
        rangeHigh = 0;
        rangeLow = 0;
        for (int i = from; i <= to; ++i)
            ExtendValueRange(*outputs[kDiff], i);
        if (!badgeFlag)
            return;
        valueScale.KeepFirstBadge();
        const double last = SeriesLastValid(*outputs[kDiff], lastBar);
        // NO_VALUE is tested before the sign, so that the marker for a missing value is not taken
        // for a positive difference. A difference of exactly 0 gets underColor, like a negative
        // one.
        badge(last, last != NO_VALUE && last > 0 ? overColor : underColor);
        return;
    }
    // The two lines need no zero line, so the ends start reversed and close in on the values:
    // lines between 18 and 25 give a range of 18 to 25.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
    for (int i = from; i <= to; ++i)
    {
        ExtendValueRange(*outputs[kCiv], i);
        ExtendValueRange(*outputs[kHist], i);
    }
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    badge(SeriesLastValid(*outputs[kCiv], lastBar), static_cast<COLORREF>(civPen.color));
    badge(SeriesLastValid(*outputs[kHist], lastBar), static_cast<COLORREF>(histPen.color));
}

void CVolaDiff::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag)
        return;
    const double difference = outputs[kDiff]->value(bar);
    // The label and colour for a difference that is missing or exactly 0. The qualified call takes
    // the base class colour, whatever a derived class may return.
    const char* label = "---";
    COLORREF colour = CStudy::GetColor();
    if (difference != NO_VALUE && difference > 0)
    {
        label = "Overpriced";
        colour = overColor;
    }
    else if (difference != NO_VALUE && difference < 0)
    {
        label = "Underpriced";
        colour = underColor;
    }
    rows.AddRow(label, static_cast<int>(colour), difference, numberFormat);
    // With the histogram the two volatilities are not on display, so their rows are left out too.
    if (histogram)
        return;
    rows.AddRow("VolaCIV", civPen.color, outputs[kCiv]->value(bar), numberFormat);
    rows.AddRow("VolaHist", histPen.color, outputs[kHist]->value(bar), numberFormat);
}

void CVolaDiff::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type changes nothing, and a matching one replaces the settings part
    // alone, not the outputs or the request.
    if (const auto* edited = dynamic_cast<const CVolaDiffProperties*>(&block))
        static_cast<CVolaDiffProperties&>(*this) = *edited;
}

int CVolaDiff::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropVolaDiff, CVolaDiffProperties>(*this, *this, parent, choices, isNew,
                                                                      background);
}

void CVolaDiff::GetTitle(std::string& title) const
{
    title = "KV Options Over/Under Priced";
}

bool CVolaDiff::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CVolaDiff::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}
