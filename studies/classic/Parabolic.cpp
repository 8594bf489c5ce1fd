/*
 * Computes the parabolic stop-and-reverse series from the highs and lows of a source study and
 * draws it over the prices. Calculate fills outputs[0] and keeps the trend state in m_state, so
 * that a later run can go on from a later bar. Drawing, range and data window read that one
 * series. The three parameters also appear in the output's name, so the constructor,
 * ApplyProperties and Load each finish by renaming it.
 */
#include "studies/classic/Parabolic.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "core/util/NumberText.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropParabolic.h"

#include <algorithm>
#include <cfloat>

// --- CParabolicProperties ----------------------------------------------------------

void CParabolicProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteDouble(kTagStart, start);
    store.WriteDouble(kTagMax, maximum);
    store.WriteDouble(kTagIncrement, increment);
}

void CParabolicProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CParabolicProperties::LoadField(const FlexiRecord& record)
{
    // All three parameters are doubles, so one test at the top turns away records of any other
    // kind.
    if (record.kind != CFlexiStore::kindDouble)
        return;
    if (record.tag == kTagStart)
        start = record.GetDouble();
    else if (record.tag == kTagMax)
        maximum = record.GetDouble();
    else if (record.tag == kTagIncrement)
        increment = record.GetDouble();
}

void CParabolicProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CParabolicProperties::SetDefaults()
{
    // In the parabolic method the acceleration begins at start and gains increment with each new
    // extreme until it reaches maximum: here 0.02, 0.04 and so on, reaching 0.2 after nine steps.
    start = 0.02;
    maximum = 0.2;
    increment = 0.02;
    pen.Init();
    pen.penStyle = 5; // no line
    pen.width = 2;
    pen.color = 0;
    pen.markerType = 2; // filled circle
    pen.markerSize = 5;
    pen.markerColor = static_cast<std::int32_t>(RGB(153, 153, 38));
}

// --- CParabolic --------------------------------------------------------------------

CParabolic::CParabolic(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    AddField(outputs, "PAR", FIELD_PRIMARY);
    input.outputIndex = kHighInput;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kHighInput);
    // This needs the output added above; it replaces the plain "PAR" with the name that carries
    // the parameters.
    UpdateOutputNames();
}

void CParabolic::Calculate()
{
    const CField* highs = input.GetSeries();
    // A source without a low field computes nothing.
    const COperator* lows = input.source != nullptr ? input.source->GetStudyOutput(kLowInput) : nullptr;
    if (highs == nullptr || lows == nullptr || highs->count() <= 0)
        return;
    const int count = highs->count();
    // The output must have room for every bar before the kernel writes to it.
    GrowFields(outputs, 0, count, kSpareCells, false);
    // From the first bar the kernel finds the first trend again.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    CalcParabolicSAR(*highs, *lows, *outputs[0], from, start, maximum, increment, m_state);
    EndCalculate(count);
}

void CParabolic::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                      const CTimeScalePane* timeAxis)
{
    if (GetLastComputed() > 0)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[0], pen);
}

void CParabolic::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CField& stops = *outputs[0];
    // The limits start inverted, and they stay so when the bars hold no value. The test below then
    // fails and the study's range is left as it was.
    double low = DBL_MAX;
    double high = -DBL_MAX;
    SeriesMinMax(stops, std::max(firstBar, 0), lastBar, low, high);
    if (low <= high)
    {
        rangeHigh = high;
        rangeLow = low;
    }
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    // The default pen draws markers without a line, so the badge takes the marker colour, not the
    // line colour.
    band_study::AddBadge(valueScale, SeriesLastValid(stops, lastBar), numberFormat, pen.markerColor);
}

void CParabolic::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& stops = *outputs[0];
    if (!dataWindowFlag || bar < 0 || bar >= stops.count())
        return;
    rows.AddRow(stops.Name().c_str(), pen.color, stops.value(bar), numberFormat);
}

void CParabolic::ApplyProperties(const CStudyProperties& block)
{
    // The cast to the property base limits the copy to the parameters and the pen; the input link
    // and the computed series stay as they are.
    if (const auto* edited = dynamic_cast<const CParabolicProperties*>(&block))
        static_cast<CParabolicProperties&>(*this) = *edited;
    UpdateOutputNames();
}

int CParabolic::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropParabolic, CParabolicProperties>(*this, *this, parent, choices, isNew,
                                                                        background);
}

void CParabolic::GetTitle(std::string& title) const
{
    title = "Parabolic SAR(" + NumberToGeneralText(start) + "," + NumberToGeneralText(maximum) + "," +
            NumberToGeneralText(increment) + ")";
}

COLORREF CParabolic::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CParabolic::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    // The name is rebuilt whether or not the load succeeded, so it matches the parameters as they
    // now stand.
    UpdateOutputNames();
    return ok;
}

void CParabolic::Save(CFlexiStore& store) const
{
    // No input reference is stored, since the input is always the high column chosen in the
    // constructor.
    SaveStudyRecord(store, this, false);
}

void CParabolic::UpdateOutputNames()
{
    // The name is built from the current parameters, with the defaults "PAR(0.02,0.2,0.02)". Code
    // that changes one of them has to call this again, or the data window would show the old
    // numbers.
    outputs[0]->SetName("PAR(" + NumberToGeneralText(start) + "," + NumberToGeneralText(maximum) + "," +
                        NumberToGeneralText(increment) + ")");
}
