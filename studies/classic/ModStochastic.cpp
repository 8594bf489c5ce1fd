/*
 * Runs a stochastic whose %K length is derived from price swings, and draws %K and %D over level
 * bands. Settings live in the property block, which builds on the plain stochastic's block; the
 * derived length lives in the study, out of reach of loading and editing. Calculate makes one
 * kernel call that fills all five outputs, and Draw, GetValueRange and FillDataWindow then read %K
 * and %D. The settings are copied into the dialog and come back only when it is confirmed.
 */
#include "studies/classic/ModStochastic.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropModStoch.h"
#include "studies/framework/SwingKernels.h"

#include <algorithm>

// --- CModStochasticProperties ----------------------------------------------------

void CModStochasticProperties::SaveFields(CFlexiStore& store) const
{
    // The %K length is not among the fields written, as it is found anew from the swings.
    store.WriteInt(kTagDisplayType, displayType);
    store.WriteInt(kTagSwingType, swingType);
    store.WriteInt(kTagPivots, pivots);
    store.WriteInt(kTagUseAll, useAll);
    store.WriteInt(kTagSpeed, speed);
    store.WriteInt(kTagDLength, dLength);
    SaveBandLevels(store, upperLevel, lowerLevel, upperColor, lowerColor);
}

void CModStochasticProperties::LoadField(const FlexiRecord& record)
{
    // Non-integer records, such as those of the levels, hold none of the fields added here, so the
    // base block gets them unseen.
    if (record.kind != CFlexiStore::kindInt)
        return CStochasticProperties::LoadField(record);
    switch (record.tag)
    {
    case kTagSwingType:
        swingType = std::clamp(record.GetInt(), 0, 2);
        break;
    case kTagPivots:
        pivots = std::clamp(record.GetInt(), kMinPivots, kMaxPivots);
        break;
    case kTagUseAll:
        useAll = record.GetInt();
        break;
    // Must not fall to the default case: the base block would then be handed a length that this
    // study derives for itself.
    case kTagKLength:
        break;
    default:
        CStochasticProperties::LoadField(record);
        break;
    }
}

void CModStochasticProperties::SetDefaults()
{
    CStochasticProperties::SetDefaults();
    swingType = 1;
    pivots = 6;
    useAll = 0;
    // Set after the base defaults, since it replaces the speed they may have chosen.
    speed = 1;
}

// --- CModStochastic ----------------------------------------------------------------

CModStochastic::CModStochastic(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    numberFormat = 2;
    inheritsFormat = 0;
    valueScale.formatCode = numberFormat;
    // The order of these calls fixes the output indices and must match the Output enum: "Osc" is
    // third and so becomes kRaw. %D is the primary output, not %K.
    AddField(outputs, "Mod %K", 0);
    AddField(outputs, "Mod %D", FIELD_PRIMARY);
    AddField(outputs, "Osc", FIELD_NO_INPUT);
    AddField(outputs, "Upper", FIELD_NO_INPUT);
    AddField(outputs, "Lower", FIELD_NO_INPUT);
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

void CModStochastic::Calculate()
{
    const CField* series = input.GetSeries();
    // The high and low are read from outputs 1 and 2 of the source, so fewer than three outputs
    // end the pass. input.source is safe to read only after the null test on the series.
    if (series == nullptr || input.source->outputs.size() < 3)
        return;
    const int count = series->count();
    if (count <= 0)
        return;
    GrowFields(outputs, 0, count, kSpareCells, false);
    // Starts over on the last computed bar, whose price may have changed since. With 200 as that
    // bar and a count of 201, only bar 200 is redone; with a count of 150, from drops to 149.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    // The kernel takes the raw output before %K and %D, unlike the enum order, so mind the
    // sequence when changing this call. With useAll set, PivotCount passes 300 instead of pivots.
    m_derivedLength = CalcCycleStochastic(*input.source->outputs[1], *input.source->outputs[2], *series,
                                          *outputs[kRaw], *outputs[kK], *outputs[kD], *outputs[kUpper],
                                          *outputs[kLower], from, swingType, PivotCount(), speed, dLength);
    EndCalculate(count);
}

void CModStochastic::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    // Painting order decides what is on top: bands, then %K, then %D. The raw output is not drawn.
    DrawOscillatorBands(*this, dc, plot, valueAxis, timeAxis, {outputs[kK].get(), outputs[kD].get()},
                        Bands());
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kK], kPen);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kD], dPen);
}

void CModStochastic::GetValueRange(int firstBar, int lastBar)
{
    // The scale is fixed before any early return, so it holds with no bars computed too.
    rangeHigh = 100.0;
    rangeLow = 0.0;
    if (!badgeFlag || !IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    valueScale.KeepFirstBadge();
    AddLastValueBadge(*this, *outputs[kK], lastBar, 2, static_cast<COLORREF>(kPen.color));
    AddLastValueBadge(*this, *outputs[kD], lastBar, 2, static_cast<COLORREF>(dPen.color));
}

void CModStochastic::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& k = *outputs[kK];
    const CField& d = *outputs[kD];
    // Testing the count of %K covers %D as well, because Calculate grows all the outputs to one
    // size together.
    if (!dataWindowFlag || bar < 0 || bar >= k.count())
        return;
    rows.AddRow(k.Name().c_str(), kPen.color, k.value(bar), 4);
    rows.AddRow(d.Name().c_str(), dPen.color, d.value(bar), 4);
}

void CModStochastic::ApplyProperties(const CStudyProperties&) {}

int CModStochastic::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    CDlgPropModStoch dialog(parent);
    ApplyDefaultFiles(*this, dialog.files, isNew);
    static_cast<CModStochasticProperties&>(dialog) = *this;
    dialog.inputChoices = choices;
    dialog.chartBackground = ChartBackground();
    const int result = static_cast<int>(dialog.DoModal());
    // Only the property block is copied back, so m_derivedLength still describes the outputs of
    // the last pass.
    if (result == kStudyDialogOk)
        static_cast<CModStochasticProperties&>(*this) = static_cast<const CModStochasticProperties&>(dialog);
    return result;
}

void CModStochastic::GetTitle(std::string& title) const
{
    // With the default speed of 1, a derived length of 14 and a dLength of 3, this gives "Mod
    // Stoch(14,1,3)".
    title = "Mod Stoch(" + std::to_string(m_derivedLength) + "," + std::to_string(speed) + "," +
            std::to_string(dLength) + ")";
}

COLORREF CModStochastic::GetColor() const
{
    return static_cast<COLORREF>(kPen.color);
}

bool CModStochastic::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CModStochastic::Save(CFlexiStore& store) const
{
    // The input reference keeps a chosen input across a page (older records
    // lack it and link to the price study's Close).
    SaveStudyRecord(store, this, true);
}
