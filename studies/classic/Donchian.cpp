/*
 * Fills three output fields with the channel's upper line, lower line and mean, and draws them
 * over the price. Calculate reads the highs and lows of one source study; Draw, GetValueRange and
 * FillDataWindow work only from the fields it leaves behind. The settings are a base class of the
 * study, so ApplyProperties and Load replace them in place. Because the length is part of the
 * output names, UpdateOutputNames has to follow each such replacement.
 */
#include "studies/classic/Donchian.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropDonchian.h"
#include "studies/framework/TrendKernels.h"

#include <algorithm>
#include <cfloat>

// --- CDonchianProperties ---------------------------------------------------------

void CDonchianProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagShowMean, showMean);
}

void CDonchianProperties::SavePenList(CFlexiStore& store) const
{
    channelPen.Save(store);
    meanPen.Save(store);
}

void CDonchianProperties::LoadField(const FlexiRecord& record)
{
    // Records of another kind are ignored. A stored length of 0 becomes 1 and one of 5000 becomes
    // 1000; showMean is kept as stored, and anything but zero shows the mean.
    if (record.kind != CFlexiStore::kindInt)
        return;
    if (record.tag == kTagLength)
        length = std::clamp(record.GetInt(), kMinLength, kMaxLength);
    else if (record.tag == kTagShowMean)
        showMean = record.GetInt();
}

void CDonchianProperties::LoadPenList(CFlexiStore& store)
{
    // Must keep the order of SavePenList, since these calls do not say which pen they expect.
    channelPen.Load(store);
    meanPen.Load(store);
}

void CDonchianProperties::SetDefaults()
{
    length = 21;
    showMean = 1;
    channelPen = band_study::SolidPen(RGB(51, 102, 204));
    meanPen = band_study::SolidPen(RGB(51, 204, 51));
}

// --- CDonchian -----------------------------------------------------------------------

CDonchian::CDonchian(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    // Added in the order of enum Output, whose values index this list. UpdateOutputNames
    // dereferences all three, so it can run only after this.
    AddField(outputs, "High", 0);
    AddField(outputs, "Low", 0);
    AddField(outputs, "Mean", 0);
    input.outputIndex = kHighInput;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kHighInput);
    UpdateOutputNames();
}

void CDonchian::Calculate()
{
    const CField* highs = input.GetSeries();
    // A source without a low field computes nothing.
    const COperator* lows = input.source != nullptr ? input.source->GetStudyOutput(kLowInput) : nullptr;
    if (highs == nullptr || lows == nullptr)
        return;
    const int count = highs->count();
    // With a length of 21, a series of 20 bars ends here and the outputs stay as they were.
    if (count <= 0 || count < length)
        return;
    GrowFields(outputs, 0, count, kSpareCells, false);
    // Resumes at the last computed bar rather than the one after it, so that a bar whose prices
    // still change is worked out again. The cap covers a series that became shorter: 99 with 80
    // bars gives 79.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    CalcDonchianChannel(*highs, *lows, *outputs[kHigh], *outputs[kLow], *outputs[kMean], from, length, 0);
    EndCalculate(count);
}

void CDonchian::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                     const CTimeScalePane* timeAxis)
{
    // Bar 0 alone makes no line.
    if (GetLastComputed() <= 0)
        return;
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kHigh], channelPen);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kLow], channelPen);
    if (showMean)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kMean], meanPen);
}

void CDonchian::GetValueRange(int firstBar, int lastBar)
{
    const CField& mean = *outputs[kMean];
    if (lastBar < 0 || firstBar >= mean.count())
        return;
    const int first = std::max(firstBar, 0);
    const int last = std::min(lastBar, mean.count() - 1);
    double high = -DBL_MAX;
    double low = DBL_MAX;
    // Takes the bound that is not wanted: the high line supplies only the top of the range, the
    // low line only the bottom.
    double ignored = 0;
    SeriesExtendMinMax(*outputs[kHigh], first, last, ignored, high);
    ignored = 0;
    SeriesExtendMinMax(*outputs[kLow], first, last, low, ignored);
    // If neither call moved its bound, low is still above high and the former range stays.
    if (low <= high)
    {
        rangeHigh = high;
        rangeLow = low;
    }
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    // The badges show the values at the last bar in view, which need not be the newest one.
    band_study::AddBadge(valueScale, outputs[kHigh]->value(last), numberFormat, channelPen.color);
    band_study::AddBadge(valueScale, outputs[kLow]->value(last), numberFormat, channelPen.color);
    if (showMean)
        band_study::AddBadge(valueScale, mean.value(last), numberFormat, meanPen.color);
}

void CDonchian::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || bar < 0)
        return;
    const auto row = [&](int output, const CPenStyle& pen)
    {
        const CField& field = *outputs[static_cast<size_t>(output)];
        rows.AddRow(field.Name().c_str(), pen.color, SeriesLastValid(field, bar), numberFormat);
    };
    // The mean goes between the two lines, so the rows read from top to bottom as on the chart.
    row(kHigh, channelPen);
    if (showMean)
        row(kMean, meanPen);
    row(kLow, channelPen);
}

void CDonchian::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type leaves the settings alone.
    if (const auto* edited = dynamic_cast<const CDonchianProperties*>(&block))
        static_cast<CDonchianProperties&>(*this) = *edited;
    UpdateOutputNames();
}

int CDonchian::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropDonchian, CDonchianProperties>(*this, *this, parent, choices, isNew,
                                                                      background);
}

void CDonchian::GetTitle(std::string& title) const
{
    title = "Donchian Channels(" + std::to_string(length) + ")";
}

COLORREF CDonchian::GetColor() const
{
    return static_cast<COLORREF>(channelPen.color);
}

bool CDonchian::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    UpdateOutputNames();
    return ok;
}

void CDonchian::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

void CDonchian::UpdateOutputNames()
{
    const std::string suffix = "(" + std::to_string(length) + ")";
    outputs[kHigh]->SetName("DonchHigh" + suffix);
    outputs[kLow]->SetName("DonchLow" + suffix);
    outputs[kMean]->SetName("DonchMean" + suffix);
}
