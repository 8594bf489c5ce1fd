/*
 * Computes five lines from the high, low and close of a source study and paints them over the
 * price bars, with a tinted cloud between the two spans. The outputs are longer than the price
 * series by the offset, which gives the spans room to the right of the last bar. Computed progress
 * is still counted in price bars, so code that walks the outputs must use their own count. Outputs
 * and pens share one index: drawing, badges and data window rows pair output i with pen i.
 */
#include "studies/classic/Ichimoku.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropIchimoku.h"
#include "studies/framework/TrendKernels.h"

#include <algorithm>
#include <cfloat>

// --- CIchimokuProperties ----------------------------------------------------------

void CIchimokuProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagTenkanLength, tenkanLength);
    store.WriteInt(kTagKijunLength, kijunLength);
    store.WriteInt(kTagSpanBLength, spanBLength);
    store.WriteInt(kTagOffset, offset);
}

void CIchimokuProperties::SavePenList(CFlexiStore& store) const
{
    // Pens carry no tag of their own here; position alone tells them apart. Saving and loading
    // must walk the array in the same order, and a new pen in the middle would shift the ones
    // after it.
    for (const CPenStyle& pen : pens)
        pen.Save(store);
}

void CIchimokuProperties::LoadField(const FlexiRecord& record)
{
    // The kind is checked before the value is read as an integer. A setting without a record keeps
    // its earlier value.
    if (record.kind != CFlexiStore::kindInt)
        return;
    // Stored values are held to what the dialog accepts: a damaged record
    // must not grow the outputs without bound or move values before bar 0.
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagTenkanLength:
        tenkanLength = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagKijunLength:
        kijunLength = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagSpanBLength:
        spanBLength = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagOffset:
        offset = std::clamp(value, 0, kMaxOffset);
        break;
    default:
        break;
    }
}

void CIchimokuProperties::LoadPenList(CFlexiStore& store)
{
    for (CPenStyle& pen : pens)
        pen.Load(store);
}

void CIchimokuProperties::SetDefaults()
{
    tenkanLength = 9;
    kijunLength = 26;
    spanBLength = 52;
    offset = 26;
    // Listed in the order of the Output enum, since the pen at each index draws the output at that
    // index.
    const COLORREF colors[kLineCount] = {RGB(51, 102, 204), RGB(127, 51, 204), RGB(51, 204, 51),
                                         RGB(204, 51, 51), RGB(204, 51, 204)};
    for (int i = 0; i < kLineCount; ++i)
        pens[i] = band_study::SolidPen(colors[i], 1);
}

// --- CIchimoku --------------------------------------------------------------------

CIchimoku::CIchimoku(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    // These calls must follow the Output enum, and their number must equal kLineCount, the bound
    // of the loops over outputs and pens.
    AddField(outputs, "Tenkan-sen", FIELD_PRIMARY);
    AddField(outputs, "Kijun-sen", 0);
    AddField(outputs, "Senkou Span A", 0);
    AddField(outputs, "Senkou Span B", 0);
    AddField(outputs, "Chikou Span", 0);
    input.outputIndex = 0;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 0);
}

void CIchimoku::Calculate()
{
    // Just the source study of the input is used; the high, low and close are fetched by fixed
    // positions, so the input's output index has no effect on the result.
    CStudy* source = input.source;
    // A source without the high, low and close fields computes nothing.
    const COperator* highs = source != nullptr ? source->GetStudyOutput(kHighInput) : nullptr;
    const COperator* lows = source != nullptr ? source->GetStudyOutput(kLowInput) : nullptr;
    const COperator* closes = source != nullptr ? source->GetStudyOutput(kCloseInput) : nullptr;
    if (highs == nullptr || lows == nullptr || closes == nullptr)
        return;
    const int count = closes->count();
    // Clamped again because ApplyProperties copies an offset without checking it; a negative one
    // would make the outputs shorter than the price series.
    const int shift = std::clamp(offset, 0, kMaxOffset);
    // The longest window decides: with 9, 26 and 52, at least 52 bars are needed.
    if (count <= 0 || count < std::max({tenkanLength, kijunLength, spanBLength}))
        return;
    // With 500 bars and an offset of 26 the outputs get 526 cells. The spans worked out at bar 499
    // go to cell 525, while the lagging line's value from that bar goes to cell 473.
    GrowFields(outputs, 0, count + shift, kSpareCells, false);
    // Counted in price bars, hence the limit of count - 1 and not the last cell of the longer
    // outputs. EndCalculate is given the same count for that reason.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    CalcIchimoku(*highs, *lows, *closes, *outputs[kTenkan], *outputs[kKijun], *outputs[kSpanA],
                 *outputs[kSpanB], *outputs[kChikou], from, tenkanLength, kijunLength, spanBLength, shift);
    EndCalculate(count);
}

COLORREF CIchimoku::GetCloudColor(int span) const
{
    const COLORREF background = ChartBackground();
    return BlendColor(background, static_cast<COLORREF>(pens[span].color), kCloudAlpha);
}

void CIchimoku::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                               const CTimeScalePane* timeAxis)
{
    if (GetLastComputed() <= 0)
        return;
    const CField& spanA = *outputs[kSpanA];
    const CField& spanB = *outputs[kSpanB];
    // The two calls swap the spans, so each stretch of cloud takes the tint of the span that is on
    // top there.
    FillWhereAbove(dc, plot, valueAxis, timeAxis, spanA, spanB, GetCloudColor(kSpanA));
    FillWhereAbove(dc, plot, valueAxis, timeAxis, spanB, spanA, GetCloudColor(kSpanB));
}

void CIchimoku::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                     const CTimeScalePane* timeAxis)
{
    if (GetLastComputed() <= 0)
        return;
    for (int i = 0; i < kLineCount; ++i)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[static_cast<size_t>(i)], pens[i]);
}

void CIchimoku::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    const int first = std::max(firstBar, 0);
    // The limit is the output length, so cells to the right of the last price bar count too and
    // the cloud ahead stays inside the scale.
    const int last = std::min(lastBar, outputs[kTenkan]->count() - 1);
    double high = -DBL_MAX;
    double low = DBL_MAX;
    for (const auto& output : outputs)
        SeriesExtendMinMax(*output, first, last, low, high);
    // If no line has a value in view, low stays above high and the earlier range is kept.
    if (low <= high)
    {
        rangeHigh = high;
        rangeLow = low;
    }
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    // Looks back for the last present value because the lines end at different bars: in the
    // 500-bar example the lagging line stops at 473, well before the others.
    for (int i = 0; i < kLineCount; ++i)
        band_study::AddBadge(valueScale, SeriesLastValid(*outputs[static_cast<size_t>(i)], last),
                             numberFormat, pens[i].color);
}

void CIchimoku::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || bar < 0 || bar >= outputs[kTenkan]->count())
        return;
    for (int i = 0; i < kLineCount; ++i)
    {
        const CField& field = *outputs[static_cast<size_t>(i)];
        rows.AddRow(field.Name().c_str(), pens[i].color, field.value(bar), numberFormat);
    }
}

void CIchimoku::ApplyProperties(const CStudyProperties& block)
{
    // Takes over the whole settings part, offset included, and ignores a block of another type.
    // The computed outputs are not touched here.
    if (const auto* edited = dynamic_cast<const CIchimokuProperties*>(&block))
        static_cast<CIchimokuProperties&>(*this) = *edited;
}

int CIchimoku::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropIchimoku, CIchimokuProperties>(*this, *this, parent, choices, isNew,
                                                                      background);
}

void CIchimoku::GetTitle(std::string& title) const
{
    title = "Ichimoku Cloud";
}

COLORREF CIchimoku::GetColor() const
{
    // Five lines with five colours have no single one to stand for the study; without a chart it
    // is black.
    return chart != nullptr ? chart->GetColors().text : RGB(0, 0, 0);
}

bool CIchimoku::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CIchimoku::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
