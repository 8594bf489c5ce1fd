/*
 * Computes the QOsc line, a rolling deviation of its magnitude, and pairs of bands at plus and
 * minus a multiple of that deviation around zero, then draws, labels, stores and exports them. The
 * work reads the block returned by Settings(), and CalculateQOsc fills the outputs that drawing,
 * scaling, the data window and export read later. The constructor adds the first four outputs;
 * AddBandOutputs has to add the band outputs before anything indexes them through BandOutput.
 * Output names are built from the settings, so loading and applying properties both end by
 * rebuilding them.
 */
#include "studies/trend/QOscStudy.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/OscillatorBands.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/VolatilityKernels.h"

#include <algorithm>
#include <cfloat>

namespace
{
struct BandDefault
{
    double multiplier;
    COLORREF color;
};
// Indexed by band number, in the same order as the bands array that SetDefaults fills.
constexpr BandDefault kBandDefaults[CQuensOscProperties::kBandCount] = {
    {1.0, RGB(51, 204, 51)}, {2.0, RGB(204, 51, 204)}, {3.0, RGB(127, 51, 204)}, {4.0, RGB(204, 51, 51)}};

// Simple averages, and any unrecognised type, add nothing to the title.
const char* AverageTypeSuffix(int type)
{
    if (type == MA_EXPONENTIAL)
        return ",Exp";
    if (type == MA_WEIGHTED)
        return ",Wted";
    return "";
}
} // namespace

// --- CQuensOscProperties --------------------------------------------------------------

void CQuensOscProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength1, length1);
    store.WriteInt(kTagLength2, length2);
    store.WriteInt(kTagType, type);
    store.WriteInt(kTagHistogram, histogram);
    store.WriteInt(kTagSource, source);
    store.WriteInt(kTagStdDevLength, stdDevLength);
}

// Writes the line pen first and then the bands in index order. LoadPenList reads in exactly this
// sequence, so the two must change together.
void CQuensOscProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
    for (const QOscBand& band : bands)
        band.Save(store);
}

// Applies one stored field at a time. Records of another kind and unknown tags are skipped, so a
// field without a usable record keeps the value it had before.
void CQuensOscProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    // Outside bytes must not ask for windows longer than any chart.
    case kTagLength1:
        length1 = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagLength2:
        length2 = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagStdDevLength:
        stdDevLength = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagType:
        // Keeps the type within the three average kinds; a stored 7 becomes 2.
        type = std::clamp(value, 0, 2);
        break;
    case kTagHistogram:
        histogram = value;
        break;
    case kTagSource:
        source = value;
        break;
    default:
        break;
    }
}

void CQuensOscProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
    for (QOscBand& band : bands)
        band.Load(store);
}

void CQuensOscProperties::SetDefaults()
{
    source = 3;
    type = 0;
    length1 = 5;
    length2 = 35;
    histogram = 1;
    stdDevLength = 100;
    pen.width = 2;
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    pen.markerColor = pen.color;
    for (int k = 0; k < kBandCount; ++k)
    {
        QOscBand& band = bands[static_cast<size_t>(k)];
        band.enabled = 0;
        band.multiplier = kBandDefaults[k].multiplier;
        band.pen.width = 1;
        band.pen.color = static_cast<std::int32_t>(kBandDefaults[k].color);
    }
}

// Copies the QOsc fields one by one, so a new setting must be added here too or edits to it will
// not reach the study. The source is copied as well, which ApplyProperties has to undo.
void CQuensOscProperties::CopyQOscSettings(const CQuensOscProperties& other)
{
    source = other.source;
    type = other.type;
    length1 = other.length1;
    length2 = other.length2;
    histogram = other.histogram;
    pen = other.pen;
    stdDevLength = other.stdDevLength;
    bands = other.bands;
}

void CalcQOscLine(const COperator& series, CField& qosc, CField& ma1, CField& ma2, CField& stdDev, int from,
                  int length1, int length2, int type, int stdDevLength)
{
    CalcPriceOscillator(series, qosc, ma1, ma2, from, length1, 0, length2, 0, type);
    // The deviation is taken over the absolute value of the line, so it measures how much the size
    // of the swings varies, not their direction: values 2, -2, 2 have magnitudes 2, 2, 2 and a
    // deviation of 0. It reads qosc, so the oscillator has to be calculated first.
    const CAbsValueOperator magnitude(qosc);
    CalcRollingStdDev(magnitude, stdDev, from, stdDevLength, DIVISOR_SAMPLE);
}

// --- CQOscStudy -------------------------------------------------------------------------

CQOscStudy::CQOscStudy(CChartInfo* chartInfo, int id, int firstBand)
    : CStudy(chartInfo, id), m_firstBand(firstBand)
{
    // The order of these calls fixes the output indexes and must agree with kQOsc, kMA1, kMA2 and
    // kStdDev.
    AddField(outputs, "QOsc", FIELD_PRIMARY);
    AddField(outputs, "MA1", FIELD_NO_INPUT);
    AddField(outputs, "MA2", FIELD_NO_INPUT);
    AddField(outputs, "StdDev", FIELD_NO_INPUT);
    // The same index as the default source in SetDefaults, so the input and the settings start out
    // in agreement.
    input.outputIndex = 3;
}

void CQOscStudy::AdoptSource(CStudy* sourceStudy)
{
    if (sourceStudy == nullptr)
        return;
    SetSource(sourceStudy, sourceStudy->GetPrimaryOutputIndex());
    // Read back from the input after SetSource, so the settings hold the index actually in use.
    Settings().source = input.outputIndex;
    // The oscillator is shown in the number format of its source, on the scale as well as in the
    // badges and the data window.
    numberFormat = StudyFormatCode(sourceStudy->numberFormat);
    valueScale.formatCode = numberFormat;
}

// Adds an upper and a lower output for each band. They land at the current end of the list, so the
// moment of the call must fit the positions BandOutput returns.
void CQOscStudy::AddBandOutputs()
{
    for (int k = 0; k < 2 * CQuensOscProperties::kBandCount; ++k)
        AddField(outputs, "Band", 0);
}

// Returns the number of bars covered and sets from to the first bar recalculated. A result of 0
// means there was no series or too few bars, and from is then left untouched. With lengths 5 and
// 35, at least 35 bars are needed.
int CQOscStudy::CalculateQOsc(int& from)
{
    const CQuensOscProperties& settings = Settings();
    const CField* series = input.GetSeries();
    if (series == nullptr)
        return 0;
    const int n = series->count();
    if (n <= 0 || n < std::max(settings.length1, settings.length2))
        return 0;
    GrowFields(outputs, 0, n, kSpareCells, true);
    // Resumes on the last computed bar itself, not the one after it, because that bar may have
    // changed since. With last computed bar 99 and 101 bars, bars 99 and 100 are redone; if the
    // series has shrunk to 80 bars, work starts at 79.
    from = IsComputed() ? std::min(GetLastComputed(), n - 1) : 0;

    CField& stdDev = *outputs[kStdDev];
    CalcQOscLine(*series, *outputs[kQOsc], *outputs[kMA1], *outputs[kMA2], stdDev, from, settings.length1,
                 settings.length2, settings.type, settings.stdDevLength);

    // Every band is computed whether shown or not, so turning one on needs no recalculation.
    for (int k = 0; k < CQuensOscProperties::kBandCount; ++k)
    {
        const double m = settings.bands[static_cast<size_t>(k)].multiplier;
        CField& upper = *outputs[BandOutput(k, true)];
        CField& lower = *outputs[BandOutput(k, false)];
        for (int i = from; i < n; ++i)
        {
            // Bars without a deviation stay NO_VALUE, because multiplying the marker would turn it
            // into an ordinary-looking number. Otherwise a deviation of 0.4 with multiplier 2
            // gives bands at 0.8 and -0.8.
            const double deviation = i < stdDev.count() ? stdDev.value(i) : NO_VALUE;
            upper[i] = deviation == NO_VALUE ? NO_VALUE : deviation * m;
            lower[i] = deviation == NO_VALUE ? NO_VALUE : -(deviation * m);
        }
        upper.SetCount(n);
        lower.SetCount(n);
    }
    return n;
}

void CQOscStudy::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                      const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    const CQuensOscProperties& settings = Settings();
    if (settings.histogram)
        DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[kQOsc],
                      static_cast<COLORREF>(settings.pen.color), true);
    else
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kQOsc], settings.pen);
    for (int k = 0; k < CQuensOscProperties::kBandCount; ++k)
    {
        const QOscBand& band = settings.bands[static_cast<size_t>(k)];
        if (!band.enabled)
            continue;
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[BandOutput(k, true)], band.pen);
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[BandOutput(k, false)], band.pen);
    }
}

// Takes the range from the QOsc line alone, so a wide band may run off the scale. Before the first
// calculation, or when the bars asked for lie outside the computed ones, the previous range stays.
void CQOscStudy::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CQuensOscProperties& settings = Settings();
    const CField& qosc = *outputs[kQOsc];
    double low = DBL_MAX;
    double high = -DBL_MAX;
    SeriesMinMax(qosc, std::max(firstBar, 0), std::min(lastBar, qosc.count() - 1), low, high);
    // Zero always lies inside the scale.
    rangeLow = std::min(low, 0.0);
    // Values between 0.3 and 1.2 give a range of 0 to 1.2. If low and high still hold their
    // starting extremes, both ends collapse to 0.
    rangeHigh = std::max(high, 0.0);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    AddLastValueBadge(*this, qosc, lastBar, numberFormat, static_cast<COLORREF>(settings.pen.color));
    for (int k = 0; k < CQuensOscProperties::kBandCount; ++k)
    {
        const QOscBand& band = settings.bands[static_cast<size_t>(k)];
        if (!band.enabled)
            continue;
        for (const bool upper : {true, false})
            AddLastValueBadge(*this, *outputs[BandOutput(k, upper)], lastBar, numberFormat,
                              static_cast<COLORREF>(band.pen.color));
    }
}

void CQOscStudy::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CQuensOscProperties& settings = Settings();
    const CField& qosc = *outputs[kQOsc];
    // The bar is checked against the QOsc line only; the band lines are read at the same bar,
    // which relies on CalculateQOsc giving them the full bar count.
    if (!dataWindowFlag || bar < 0 || bar >= qosc.count())
        return;
    rows.AddRow(qosc.Name().c_str(), settings.pen.color, qosc.value(bar), numberFormat);
    for (int k = 0; k < CQuensOscProperties::kBandCount; ++k)
    {
        const QOscBand& band = settings.bands[static_cast<size_t>(k)];
        if (!band.enabled)
            continue;
        for (const bool upper : {true, false})
        {
            const CField& line = *outputs[BandOutput(k, upper)];
            rows.AddRow(line.Name().c_str(), band.pen.color, line.value(bar), numberFormat);
        }
    }
}

// Ignores a block of another type. The names are rebuilt last, since they contain the source,
// lengths and multipliers.
void CQOscStudy::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CQuensOscProperties*>(&block);
    if (edited == nullptr)
        return;
    CQuensOscProperties& settings = Settings();
    const int previousSource = settings.source;
    settings.CopyQOscSettings(*edited);
    // The copy has just overwritten the source. Putting the old one back lets FollowSourceChoice
    // see both the current source and the edited choice.
    settings.source = previousSource;
    FollowSourceChoice(*this, block, edited->source, settings.source);
    UpdateOutputNames();
}

// Gives for example "QOsc(Close,5,35)" for simple averages and "QOsc(Close,5,35,Exp)" for
// exponential ones.
void CQOscStudy::GetTitle(std::string& title) const
{
    const CQuensOscProperties& settings = Settings();
    title = "QOsc(" + input.GetSeriesName() + "," + std::to_string(settings.length1) + "," +
            std::to_string(settings.length2) + AverageTypeSuffix(settings.type) + ")";
}

COLORREF CQOscStudy::GetColor() const
{
    return static_cast<COLORREF>(Settings().pen.color);
}

bool CQOscStudy::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, &Settings());
    // Runs even when loading failed, because some settings may already have been replaced by then.
    UpdateOutputNames();
    return ok;
}

void CQOscStudy::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, &Settings(), true);
}

// Both lines of a band get the same name, so the data window and the export headers show it twice,
// upper line first.
void CQOscStudy::UpdateOutputNames()
{
    std::string title;
    GetTitle(title);
    outputs[kQOsc]->SetName(title);
    const CQuensOscProperties& settings = Settings();
    for (int k = 0; k < CQuensOscProperties::kBandCount; ++k)
    {
        const std::string name =
            NumberToGeneralText(settings.bands[static_cast<size_t>(k)].multiplier) + " StdDevs";
        outputs[BandOutput(k, true)]->SetName(name);
        outputs[BandOutput(k, false)]->SetName(name);
    }
}

int CQOscStudy::GetExportHeaders(std::vector<std::string>& headers) const
{
    std::string name = outputs[kQOsc]->Name();
    // Works on a copy, so the output keeps its own name. The commas in the title would otherwise
    // split the header in comma-separated text: "QOsc(Close,5,35)" becomes "QOsc(Close;5;35)".
    std::replace(name.begin(), name.end(), ',', ';');
    headers.push_back(name);
    int written = 1;
    const CQuensOscProperties& settings = Settings();
    for (int k = 0; k < CQuensOscProperties::kBandCount; ++k)
    {
        if (!settings.bands[static_cast<size_t>(k)].enabled)
            continue;
        headers.push_back(outputs[BandOutput(k, true)]->Name());
        headers.push_back(outputs[BandOutput(k, false)]->Name());
        written += 2;
    }
    // One column for the line plus two for each enabled band, so two bands switched on give 5.
    return written;
}

// Must push the same columns in the same order as GetExportHeaders, with the same test for enabled
// bands, or values end up under the wrong headers.
int CQOscStudy::GetExportValues(int bar, std::vector<double>& values) const
{
    // A bar outside a field yields NO_VALUE instead of being skipped, which keeps the column count
    // constant from row to row.
    const auto at = [bar](const CField& field)
    { return bar >= 0 && bar < field.count() ? field.value(bar) : NO_VALUE; };
    values.push_back(at(*outputs[kQOsc]));
    int written = 1;
    const CQuensOscProperties& settings = Settings();
    for (int k = 0; k < CQuensOscProperties::kBandCount; ++k)
    {
        if (!settings.bands[static_cast<size_t>(k)].enabled)
            continue;
        values.push_back(at(*outputs[BandOutput(k, true)]));
        values.push_back(at(*outputs[BandOutput(k, false)]));
        written += 2;
    }
    return written;
}
