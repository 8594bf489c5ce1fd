/*
 * Computes a moving average with a band above and below it, set off by factors of the average true
 * range, and draws the three lines over the price bars. One setting picks the price that is
 * averaged, while the true range is worked from high, low and close. Calculate fills four fields
 * in one pass, and the true range field is kept for the calculation without being drawn, scaled or
 * listed. Drawing, range and data window read the other three fields, paired by name with their
 * pens.
 */
#include "studies/classic/Keltner.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "core/util/NumberText.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropKeltner.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/TrendKernels.h"

#include <algorithm>
#include <cfloat>

// --- CKeltnerProperties ----------------------------------------------------------

void CKeltnerProperties::SaveFields(CFlexiStore& store) const
{
    // LoadField sorts records by kind before it looks at the tag, so the kind written here must
    // stay the same: a factor written as an integer would be passed over on loading.
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagSource, source);
    store.WriteDouble(kTagUpperFactor, upperFactor);
    store.WriteDouble(kTagLowerFactor, lowerFactor);
}

void CKeltnerProperties::SavePenList(CFlexiStore& store) const
{
    // The pens have no tags here and are told apart by position, so LoadPenList must read them in
    // this order.
    averagePen.Save(store);
    upperPen.Save(store);
    lowerPen.Save(store);
}

void CKeltnerProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindDouble)
    {
        if (record.tag == kTagUpperFactor)
            upperFactor = record.GetDouble();
        else if (record.tag == kTagLowerFactor)
            lowerFactor = record.GetDouble();
        // Leaves for every double, known tag or not, so the code below handles integers alone.
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    // Outside bytes must not ask for windows longer than any chart.
    if (record.tag == kTagLength)
        length = std::clamp(record.GetInt(), kMinLength, kMaxLength);
    else if (record.tag == kTagSource)
        source = record.GetInt();
}

void CKeltnerProperties::LoadPenList(CFlexiStore& store)
{
    averagePen.Load(store);
    upperPen.Load(store);
    lowerPen.Load(store);
}

void CKeltnerProperties::SetDefaults()
{
    length = 21;
    source = 5;
    upperFactor = 2.0;
    lowerFactor = 2.0;
    averagePen = band_study::SolidPen(RGB(51, 102, 204));
    upperPen = band_study::SolidPen(RGB(51, 204, 51));
    lowerPen = band_study::SolidPen(RGB(204, 51, 51));
}

// --- CKeltner ------------------------------------------------------------------------

CKeltner::CKeltner(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    // outputs is indexed by the order of these calls, which must agree with the kAverage, kUpper,
    // kLower and kATR constants.
    AddField(outputs, "KeltMA", FIELD_PRIMARY);
    AddField(outputs, "KeltUpper", 0);
    AddField(outputs, "KeltLower", 0);
    AddField(outputs, "ATR", FIELD_NO_INPUT);
    input.outputIndex = 0;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 0);
}

void CKeltner::Calculate()
{
    if (input.source == nullptr)
        return;
    // Two different things are called source: input.source is the study read from, and the plain
    // source is the setting that gives the position of the averaged price among its outputs.
    // Changing the setting leaves the three fetches below as they are.
    const COperator* price = input.source->GetStudyOutput(source);
    const COperator* highs = input.source->GetStudyOutput(kHighInput);
    const COperator* lows = input.source->GetStudyOutput(kLowInput);
    const COperator* closes = input.source->GetStudyOutput(kCloseInput);
    // One missing field stops the calculation before the outputs are touched.
    if (price == nullptr || highs == nullptr || lows == nullptr || closes == nullptr)
        return;
    const int count = price->count();
    // With length 21, a series of 20 bars computes nothing.
    if (count <= 0 || count < length)
        return;
    GrowFields(outputs, 0, count, kSpareCells, false);
    // Starts again at the last computed position, so a last bar that has changed is recalculated;
    // the limit keeps the start inside a shortened series.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    // The true range goes in second here, although it was added as the fourth output.
    CalcKeltnerChannel(*price, *highs, *lows, *closes, *outputs[kAverage], *outputs[kATR], *outputs[kUpper],
                       *outputs[kLower], from, length, upperFactor, lowerFactor);
    EndCalculate(count);
}

void CKeltner::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                    const CTimeScalePane* timeAxis)
{
    if (GetLastComputed() <= 0)
        return;
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kAverage], averagePen);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kUpper], upperPen);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kLower], lowerPen);
}

void CKeltner::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    // Starts inverted so that the first real value replaces either bound.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
    const CField& average = *outputs[kAverage];
    const int first = std::max(firstBar, 0);
    const int last = std::min(lastBar, average.count() - 1);
    double ignored = 0;
    // The top of the scale comes from the upper band alone and the bottom from the lower band
    // alone; the other result of each call is thrown away. An upper band running from 98 to 110
    // and a lower one from 90 to 101 give a range of 90 to 110.
    SeriesExtendMinMax(*outputs[kUpper], first, last, ignored, rangeHigh);
    ignored = 0;
    SeriesExtendMinMax(*outputs[kLower], first, last, rangeLow, ignored);
    // last is -1 when the average has no cells, and the look-back below needs a real position.
    if (!badgeFlag || last < 0)
        return;
    valueScale.KeepFirstBadge();
    // Each badge shows the last present value at or before the last visible bar, so a gap at that
    // bar does not remove it.
    band_study::AddBadge(valueScale, SeriesLastValid(*outputs[kUpper], last), numberFormat, upperPen.color);
    band_study::AddBadge(valueScale, SeriesLastValid(*outputs[kLower], last), numberFormat, lowerPen.color);
    band_study::AddBadge(valueScale, SeriesLastValid(average, last), numberFormat, averagePen.color);
}

void CKeltner::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || bar < 0 || bar >= outputs[kAverage]->count())
        return;
    // Rows run upper, average, lower, which differs from the order of the outputs.
    rows.AddRow(outputs[kUpper]->Name().c_str(), upperPen.color, outputs[kUpper]->value(bar), numberFormat);
    rows.AddRow(outputs[kAverage]->Name().c_str(), averagePen.color, outputs[kAverage]->value(bar),
                numberFormat);
    rows.AddRow(outputs[kLower]->Name().c_str(), lowerPen.color, outputs[kLower]->value(bar), numberFormat);
}

void CKeltner::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type is ignored; a matching one replaces the whole settings part and
    // leaves the computed fields alone.
    if (const auto* edited = dynamic_cast<const CKeltnerProperties*>(&block))
        static_cast<CKeltnerProperties&>(*this) = *edited;
}

int CKeltner::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropKeltner, CKeltnerProperties>(*this, *this, parent, choices, isNew,
                                                                    ChartBackground());
}

void CKeltner::GetTitle(std::string& title) const
{
    // Built from the settings alone, so it needs neither a source nor a finished calculation.
    title = std::string("Keltner Channels(") + PriceFieldName(source) + "," + std::to_string(length) + "," +
            NumberToText(upperFactor, 1) + "," + NumberToText(lowerFactor, 1) + ")";
}

COLORREF CKeltner::GetColor() const
{
    return static_cast<COLORREF>(averagePen.color);
}

bool CKeltner::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CKeltner::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
