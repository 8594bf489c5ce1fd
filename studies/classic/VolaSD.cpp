/*
 * Computes a volatility series, its simple average and two bands around that average, and stores,
 * draws and lists them. OnDataSetBound passes level and kind to m_civ, and Calculate later merges
 * the reply into the first output, or fills it from the bars for the historic kind. The average is
 * taken from that output, and the bands from the average. Drawing, scaling and the data window
 * only read the fields, relying on the four visible outputs being numbered 0 to 3 in the same
 * order as their pens.
 */
#include "studies/classic/VolaSD.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "core/util/NumberText.h"
#include "studies/classic/DlgPropVolaSD.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/VolatilityKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

// --- CVolaSDProperties ---------------------------------------------------------

void CVolaSDProperties::SaveFields(CFlexiStore& store) const
{
    // Tags have a meaning only within one study: 139 is the average's length here, but the
    // historic length in CVolaRangeProperties. The deviations are stored as a double, and
    // LoadField accepts them only in that form.
    store.WriteInt(kTagLevel, level);
    store.WriteInt(kTagKind, kind);
    store.WriteInt(kTagMaLength, maLength);
    store.WriteDouble(kTagStdDevs, stdDevs);
    store.WriteInt(kTagHistLength, histLength);
}

void CVolaSDProperties::SavePenList(CFlexiStore& store) const
{
    // LoadPenList reads the pens back by position, so both methods must keep the same order.
    volaPen.Save(store);
    maPen.Save(store);
    upperPen.Save(store);
    lowerPen.Save(store);
}

void CVolaSDProperties::LoadField(const FlexiRecord& record)
{
    // Doubles are dealt with first and leave here whatever their tag, so the switch below sees
    // integers only.
    if (record.kind == CFlexiStore::kindDouble)
    {
        if (record.tag == kTagStdDevs)
            stdDevs = record.GetDouble();
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagLevel:
        level = std::clamp(value, 0, 2);
        break;
    case kTagKind:
        // The upper limit is the historic kind, so a stored 9 is read as 3.
        kind = std::clamp(value, 0, kHistoricKind);
        break;
    case kTagMaLength:
        // Outside bytes must not ask for a window longer than any chart.
        maLength = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagHistLength:
        histLength = std::clamp(value, kMinLength, kMaxLength);
        break;
    default:
        break;
    }
}

void CVolaSDProperties::LoadPenList(CFlexiStore& store)
{
    volaPen.Load(store);
    maPen.Load(store);
    upperPen.Load(store);
    lowerPen.Load(store);
}

void CVolaSDProperties::SetDefaults()
{
    level = 0;
    kind = 0;
    maLength = 21;
    histLength = 45;
    stdDevs = 2.0;
    // The two arrays are matched by index, so a colour and its pen must hold the same place. The
    // values set here replace the header's initialisers, because the constructor of the properties
    // calls this method.
    const COLORREF colours[] = {RGB(204, 51, 204), RGB(51, 204, 51), RGB(51, 102, 204), RGB(204, 51, 51)};
    CPenStyle* pens[] = {&volaPen, &maPen, &upperPen, &lowerPen};
    for (int i = 0; i < 4; ++i)
    {
        pens[i]->Init();
        pens[i]->color = static_cast<std::int32_t>(colours[i]);
    }
}

// --- CVolaSD -------------------------------------------------------------------

CVolaSD::CVolaSD(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id), m_civ(*this, [this] { OnDataSetBound(nullptr); })
{
    // The fields are added in the order of the Output enum, which is how the other methods index
    // them. The log returns come last, behind the four visible outputs, so that loops from kVola
    // to kLower pass them by.
    commandId = 32828;
    numberFormat = 6002;
    inheritsFormat = 0;
    AddField(outputs, "Vola", 0);
    AddField(outputs, "VolaMa", 0);
    AddField(outputs, "VolaSDUpper", 0);
    AddField(outputs, "VolaSDLower", 0);
    AddField(outputs, "LogDiff", FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 3);
}

// The base class is bound first, then the request is made from the current level and kind. The
// callback set in the constructor comes through here as well, with no data set.
void CVolaSD::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    m_civ.Bind(level, kind);
}

// Recalculates from the last computed bar on, or from 0 after a new reply or a reset. If it
// returns early, EndCalculate is not reached and the last computed bar is not moved forward.
void CVolaSD::Calculate()
{
    const CField* series = input.GetSeries();
    if (series == nullptr || series->count() <= 0)
        return;
    const int count = series->count();
    GrowFields(outputs, 0, count, kSpareCells, false);
    if (m_civ.Path().TakeFullRecalc())
        SetLastComputed(kNotComputed);
    // The last computed bar is done again since it may have changed; the minimum keeps the start
    // inside a series that has become shorter.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    // A full pass starts clean: bars a new setting or reply leaves empty show nothing.
    if (from == 0)
        for (auto& field : outputs)
            field->ClearFrom(0);
    CField& vola = *outputs[kVola];
    if (kind == kHistoricKind)
    {
        CalcLogReturns(*series, *outputs[kLogDiff], from);
        CalcHistoricalVolatility(*outputs[kLogDiff], vola, from, histLength, 0);
    }
    else
    {
        const std::shared_ptr<const CGroupStrengthRequest> reply = m_civ.Path().GetReply();
        // Without a reply there is nothing to merge. After a full pass the fields have just been
        // cleared, so the study stays empty until a reply arrives.
        if (!reply || chart == nullptr || chart->GetDataSet() == nullptr)
            return;
        MergeCivSeries(*reply, m_civ.GetRequestSymbol(), VolatilitySeriesCode(kind), *chart->GetDataSet(),
                       vola, from, count);
    }
    CField& average = *outputs[kVolaMa];
    // An average over one bar is the series itself, so it is copied.
    if (maLength < 2)
        average.CopyFrom(vola, from, 0);
    else
        CalcSimpleMA(vola, average, from, maLength, 0);
    // One value has no sample deviation: with a length of 1 the bands stay empty.
    if (maLength >= 2)
    {
        // The average's deviation over its last maLength bars by the rolling kernel, into
        // the upper band's cells, which then take the bands.
        CField& upper = *outputs[kUpper];
        CField& lower = *outputs[kLower];
        // With a length of 21 a full pass starts at bar 20, the first with 21 bars behind it,
        // itself included. A later pass can start at its first changed bar.
        const int first = from == 0 ? maLength - 1 : from;
        // This has to run over the same bars as the loop below. From an earlier pass the upper
        // cells hold finished bands, and the loop would take those for deviations.
        CalcRollingStdDev(average, upper, first, maLength, 0);
        for (int i = first; i < std::min(count, average.count()); ++i)
        {
            const double middle = average.Cell(i);
            // Read before the cell is overwritten with the band. A middle of 30, a deviation of
            // 1.5 and 2.0 deviations give bands at 33 and 27.
            const double deviation = upper.Cell(i);
            if (middle == NO_VALUE || deviation == NO_VALUE)
            {
                // Clearing both cells matters for the upper one, which could otherwise keep a bare
                // deviation and be drawn as a band.
                upper[i] = lower[i] = NO_VALUE;
                continue;
            }
            upper[i] = middle + deviation * stdDevs;
            lower[i] = middle - deviation * stdDevs;
        }
    }
    // Set outside the condition, so the bands cover all bars even when a length of 1 leaves them
    // without values.
    outputs[kUpper]->SetCount(count);
    outputs[kLower]->SetCount(count);
    EndCalculate(count);
}

void CVolaSD::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                   const CTimeScalePane* timeAxis)
{
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kVola], volaPen);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kVolaMa], maPen);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kUpper], upperPen);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kLower], lowerPen);
}

void CVolaSD::GetValueRange(int firstBar, int lastBar)
{
    int from = 0;
    int to = 0;
    // Without a computed bar in view the previous range stays as it is.
    if (!GetComputedSpan(firstBar, lastBar, from, to))
        return;
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
    // All four lines count, so the bands stay in view too; the log returns are left out, being no
    // volatility values.
    for (int i = from; i <= to; ++i)
        for (int output = kVola; output <= kLower; ++output)
            ExtendValueRange(*outputs[static_cast<size_t>(output)], i);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    // Only the volatility and its average get a badge on the scale, each filled with the colour of
    // its pen.
    for (const auto& [output, pen] : {std::pair{kVola, &volaPen}, std::pair{kVolaMa, &maPen}})
    {
        const auto fill = static_cast<COLORREF>(pen->color);
        valueScale.AddBadge(SeriesLastValid(*outputs[output], lastBar), numberFormat,
                            ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
    }
}

void CVolaSD::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || bar < 0 || bar > GetLastComputed())
        return;
    // Indexed by output number, so the order must match the Output enum.
    const CPenStyle* pens[] = {&volaPen, &maPen, &upperPen, &lowerPen};
    for (int output = kVola; output <= kLower; ++output)
    {
        const CField& field = *outputs[static_cast<size_t>(output)];
        rows.AddRow(field.Name().c_str(), pens[output]->color, field.value(bar), numberFormat);
    }
}

void CVolaSD::ApplyProperties(const CStudyProperties& block)
{
    // Copies the settings part alone and leaves the calculated fields and the request untouched. A
    // block of another type changes nothing.
    if (const auto* edited = dynamic_cast<const CVolaSDProperties*>(&block))
        static_cast<CVolaSDProperties&>(*this) = *edited;
}

int CVolaSD::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropVolaSD, CVolaSDProperties>(*this, *this, parent, choices, isNew,
                                                                  ChartBackground());
}

void CVolaSD::GetTitle(std::string& title) const
{
    static constexpr const char* kShortNames[] = {"CIVMean", "CIVCalls", "CIVPuts", "Historic"};
    title = "KV Volatility Standard Deviation(" + m_civ.TitlePrefix(level) +
            kShortNames[std::clamp(kind, 0, 3)] + "," + std::to_string(maLength) + "," +
            NumberToText(stdDevs, 1);
    // The historic length is named only where it affects the values: 45 is appended for the
    // historic kind and left out for the implied ones.
    if (kind == kHistoricKind)
        title += "," + std::to_string(histLength);
    title += ")";
}

COLORREF CVolaSD::GetColor() const
{
    return static_cast<COLORREF>(volaPen.color);
}

bool CVolaSD::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CVolaSD::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
