/*
 * Computes and paints a stochastic oscillator from a source study's outputs 1 and 2 and a chosen
 * input series. The settings live in the properties base, which reads and writes the store
 * records; the study inherits them, so calculation, drawing and naming work on the same members.
 * Calculate fills the three output fields, and the drawing, range and data window methods only
 * read them. Code that changes the lengths has to call UpdateOutputNames afterwards, because the
 * output names carry the numbers.
 */
#include "studies/classic/Stochastic.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropStoch.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/StudyDialog.h"

#include <algorithm>

// --- CStochasticProperties -------------------------------------------------------

void CStochasticProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagDisplayType, displayType);
    store.WriteInt(kTagKLength, kLength);
    store.WriteInt(kTagSpeed, speed);
    store.WriteInt(kTagDLength, dLength);
    SaveBandLevels(store, upperLevel, lowerLevel, upperColor, lowerColor);
}

void CStochasticProperties::SavePenList(CFlexiStore& store) const
{
    kPen.Save(store);
    dPen.Save(store);
}

void CStochasticProperties::LoadField(const FlexiRecord& record)
{
    // A record taken by LoadBandField goes no further, so the switch below has cases for the three
    // lengths only.
    if (LoadBandField(record, displayType, upperLevel, lowerLevel, upperColor, lowerColor))
        return;
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    // Outside bytes must not ask for windows longer than any chart.
    case kTagKLength:
        // The limits are 1 and 1000: a stored 0 loads as 1, a stored 5000 as 1000.
        kLength = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagSpeed:
        speed = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagDLength:
        dLength = std::clamp(value, kMinLength, kMaxLength);
        break;
    default:
        break;
    }
}

void CStochasticProperties::LoadPenList(CFlexiStore& store)
{
    // No tag tells the two pens apart here; they are read in the order in which SavePenList writes
    // them, %K first.
    kPen.Load(store);
    dPen.Load(store);
}

void CStochasticProperties::SetDefaults()
{
    kLength = 21;
    speed = 3;
    dLength = 3;
    displayType = oscillator_display::kLineWithBands;
    kPen.Init();
    kPen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    dPen.Init();
    dPen.color = static_cast<std::int32_t>(RGB(204, 51, 51));
    upperLevel = 80.0;
    lowerLevel = 20.0;
    upperColor = RGB(37, 153, 37);
    lowerColor = RGB(153, 38, 38);
}

OscillatorBands CStochasticProperties::Bands() const
{
    return {displayType, upperLevel, lowerLevel, upperColor, lowerColor, 1};
}

// --- CStochastic -----------------------------------------------------------------

CStochastic::CStochastic(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    numberFormat = 2;
    inheritsFormat = 0;
    valueScale.formatCode = numberFormat;
    // The order has to follow the Output enum, since the rest of the class finds its fields by
    // kRaw, kK and kD.
    AddField(outputs, "Osc", FIELD_NO_INPUT);
    AddField(outputs, "%K", 0);
    AddField(outputs, "%D", FIELD_PRIMARY);
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
    // Comes after the AddField calls because it dereferences the %K and %D fields.
    UpdateOutputNames();
}

void CStochastic::Calculate()
{
    // Outputs 1 and 2 are dereferenced below, so the source must have at least three outputs.
    if (input.source == nullptr || input.source->outputs.size() < 3)
        return;
    int from = 0;
    // WarmUp is the number of bars behind the first %D: with the defaults 21 for the raw value, 2
    // more for the speed of 3 and 2 more for the %D length of 3, which makes 25.
    const COperator* series = BeginCalculate(WarmUp(), from);
    if (series == nullptr)
        return;
    CalcStochastic(*input.source->outputs[1], *input.source->outputs[2], *series, *outputs[kRaw],
                   *outputs[kK], *outputs[kD], from, kLength, speed, dLength);
    EndCalculate(series->count());
}

void CStochastic::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                       const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    // Painted first, so that both lines lie on top of the shading and the level lines.
    DrawOscillatorBands(*this, dc, plot, valueAxis, timeAxis, {outputs[kK].get(), outputs[kD].get()},
                        Bands());
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kK], kPen);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kD], dPen);
}

void CStochastic::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    // The scale does not follow the visible values, so scrolling never rescales the pane.
    rangeHigh = 100.0;
    rangeLow = 0.0;
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    AddLastValueBadge(*this, *outputs[kK], lastBar, 2, static_cast<COLORREF>(kPen.color));
    AddLastValueBadge(*this, *outputs[kD], lastBar, 2, static_cast<COLORREF>(dPen.color));
}

void CStochastic::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& k = *outputs[kK];
    const CField& d = *outputs[kD];
    // The bar is checked against the count of %K alone; %D is then read at the same bar.
    if (!dataWindowFlag || bar < 0 || bar >= k.count())
        return;
    rows.AddRow(k.Name().c_str(), kPen.color, k.value(bar), 2);
    rows.AddRow(d.Name().c_str(), dPen.color, d.value(bar), 2);
}

void CStochastic::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type fails the cast and changes nothing. The assignment goes through the
    // properties base, so it replaces the settings and leaves the CStudy part, with its input and
    // outputs, alone.
    if (const auto* edited = dynamic_cast<const CStochasticProperties*>(&block))
        static_cast<CStochasticProperties&>(*this) = *edited;
    UpdateOutputNames();
}

int CStochastic::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropStoch, CStochasticProperties>(*this, *this, parent, choices, isNew,
                                                                     background);
}

void CStochastic::GetTitle(std::string& title) const
{
    title = "Stoch(" + std::to_string(kLength) + "," + std::to_string(speed) + "," + std::to_string(dLength) +
            ")";
}

COLORREF CStochastic::GetColor() const
{
    return static_cast<COLORREF>(kPen.color);
}

bool CStochastic::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    // Runs even when the load failed, because some lengths may have been read before the failure.
    UpdateOutputNames();
    return ok;
}

void CStochastic::Save(CFlexiStore& store) const
{
    // The input reference keeps a chosen input across a page (older records
    // lack it and link to the price study's Close).
    SaveStudyRecord(store, this, true);
}

void CStochastic::UpdateOutputNames()
{
    outputs[kK]->SetName("%K(" + std::to_string(kLength) + "," + std::to_string(speed) + ")");
    outputs[kD]->SetName("%D(" + std::to_string(dLength) + ")");
}
