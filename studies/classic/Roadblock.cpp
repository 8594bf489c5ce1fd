#include "studies/classic/Roadblock.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "platform/system/Shell.h"
#include "studies/classic/DlgPropRoadblock.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyDrawingSupport.h"

#include <algorithm>
#include <cfloat>

// --- CRoadblockProperties ----------------------------------------------------------

void CRoadblockProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagHighColor, static_cast<std::int32_t>(highColor));
    store.WriteInt(kTagLowColor, static_cast<std::int32_t>(lowColor));
    store.WriteInt(kTagAlert, alert);
}

void CRoadblockProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    if (record.tag == kTagHighColor)
        highColor = static_cast<COLORREF>(record.GetInt());
    else if (record.tag == kTagLowColor)
        lowColor = static_cast<COLORREF>(record.GetInt());
    else if (record.tag == kTagAlert)
        alert = record.GetInt();
}

void CRoadblockProperties::SetDefaults()
{
    alert = 0;
    highColor = RGB(204, 51, 204);
    lowColor = RGB(51, 204, 204);
}

// --- CRoadblock --------------------------------------------------------------------

CRoadblock::CRoadblock(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = 32827;
    overlay = true;
    for (const char* name : {"HighBlocks", "LowBlocks", "CloseMA", "ShiftATR", "TestATR"})
        AddField(outputs, name, 0);
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

const CField* CRoadblock::SourceOutput(int index) const
{
    if (input.source == nullptr || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CRoadblock::Calculate()
{
    const CField* high = SourceOutput(1);
    const CField* low = SourceOutput(2);
    const CField* close = SourceOutput(3);
    if (high == nullptr || low == nullptr || close == nullptr)
        return;
    const int count = close->count();
    GrowFields(outputs, 0, count + 1, kSpareCells, true);
    SetFieldCounts(outputs, count);
    const CTrueRangeOperator trueRange(*high, *low, *close);
    CalcSimpleMA(*close, *outputs[kCloseMA], 0, kAveragePeriod, 1);
    CalcSimpleMA(trueRange, *outputs[kShiftATR], 0, kAveragePeriod, 1);
    CalcSimpleMA(trueRange, *outputs[kTestATR], 0, kTestPeriod, 0);
    FindBlocks(*high, *low, count);
    if (alert == 1 && count > 0)
        SoundAlert(count);
    EndCalculate(count);
}

void CRoadblock::FindBlocks(const COperator& high, const COperator& low, int count)
{
    CField& highBlocks = *outputs[kHighBlocks];
    CField& lowBlocks = *outputs[kLowBlocks];
    std::fill_n(highBlocks.Values(), count, NO_VALUE);
    std::fill_n(lowBlocks.Values(), count, NO_VALUE);
    const CField& average = *outputs[kCloseMA];
    const CField& shiftATR = *outputs[kShiftATR];
    const CField& testATR = *outputs[kTestATR];
    // One side of the bands: a touch (the price within kTouch test ranges of
    // the band, or beyond it) blocks once; the side arms again only after the
    // price moved more than kRearm test ranges away.
    struct Side
    {
        bool armed = true;
        bool Touch(double distance, double range)
        {
            // A bar without range gives no block; a price away from the band
            // still re-arms the side.
            if (range == 0)
            {
                armed = armed || distance > 0;
                return false;
            }
            const double w = distance / range;
            if (!armed)
            {
                armed = w > kRearm;
                return false;
            }
            armed = !(w < kTouch);
            return !armed;
        }
    };
    Side lowSide;
    Side highSide;
    for (int i = kAveragePeriod; i < count; ++i)
    {
        const double mean = average.value(i);
        const double atr = shiftATR.value(i);
        const double range = testATR.value(i);
        const double h = high.value(i);
        const double l = low.value(i);
        if (mean == NO_VALUE || atr == NO_VALUE || range == NO_VALUE || h == NO_VALUE || l == NO_VALUE)
            continue;
        const double lower = mean - kBandWidth * atr;
        const double upper = mean + kBandWidth * atr;
        if (lowSide.Touch(l - lower, range))
            lowBlocks[i] = lower;
        if (highSide.Touch(upper - h, range))
            highBlocks[i] = upper;
    }
}

void CRoadblock::SoundAlert(int count)
{
    const CField& highBlocks = *outputs[kHighBlocks];
    const CField& lowBlocks = *outputs[kLowBlocks];
    const int newest = count - 1;
    if (highBlocks.value(newest) == NO_VALUE && lowBlocks.value(newest) == NO_VALUE)
        return;
    // The blocks before the newest bar: a tick that keeps them sounds nothing new.
    double checksum = 0;
    for (int i = 0; i < newest; ++i)
    {
        if (const double v = highBlocks.value(i); v != NO_VALUE)
            checksum += i * v;
        if (const double v = lowBlocks.value(i); v != NO_VALUE)
            checksum -= i * v;
    }
    if (checksum == m_alertChecksum)
        return;
    m_alertChecksum = checksum;
    PlaySound("SystemAsterisk", nullptr, SND_ALIAS | SND_ASYNC);
}

bool CRoadblock::IsConfirmed(int bar, bool highSide) const
{
    const CField* highs = SourceOutput(1);
    const CField* lows = SourceOutput(2);
    if (highs == nullptr || lows == nullptr)
        return false;
    // For a high block the price turns away with a lower low and runs on
    // through the band with a higher high; a low block mirrors both.
    const COperator& away = highSide ? static_cast<const COperator&>(*lows) : *highs;
    const COperator& through = highSide ? static_cast<const COperator&>(*highs) : *lows;
    const auto beyond = [highSide](double value, double reference)
    { return highSide ? value < reference : value > reference; };
    const int last = GetLastComputed();
    // Two passes at most: the very next bar running on becomes the reference.
    for (int reference = bar, start = bar + 1; reference <= bar + 1; ++reference, ++start)
    {
        const double awayRef = away.value(reference);
        const double throughRef = through.value(reference);
        if (awayRef == NO_VALUE || throughRef == NO_VALUE)
            return false;
        bool moved = false;
        for (int m = start; m <= start + 2 && !moved; ++m)
        {
            if (m > last)
                return false;
            const double awayValue = away.value(m);
            if (awayValue == NO_VALUE)
                return false;
            if (beyond(awayValue, awayRef))
                return true;
            const double throughValue = through.value(m);
            if (throughValue == NO_VALUE)
                return false;
            if (beyond(throughRef, throughValue))
            {
                if (reference != bar || m != bar + 1)
                    return false;
                moved = true;
            }
        }
    }
    return false;
}

void CRoadblock::Draw(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                      const CTimeScalePane* timeAxis)
{
    const CField& highBlocks = *outputs[kHighBlocks];
    const CField& lowBlocks = *outputs[kLowBlocks];
    study_drawing::BarWalk walk;
    if (dc == nullptr || !IsComputed() ||
        !study_drawing::BarsWalk(timeAxis, std::min(highBlocks.count(), lowBlocks.count()), walk))
        return;
    const study_drawing::Rows y{valueAxis, valueScale};
    const int s = walk.spacing;
    const auto paint = [&](COLORREF colour, int x, int top, bool filled)
    {
        study_drawing::RectPainter painter(dc, colour);
        const auto bar = [&](int left, int upper, int width, int height)
        { painter.Fill(left, upper, left + width, upper + height); };
        if (filled)
        {
            bar(x - s, top - s, 3 * s, 2 * s);
            return;
        }
        const int w = s / 8 + 2;
        bar(x - s, top - s, w, 2 * s);
        bar(x + 2 * s - w, top - s, w, 2 * s);
        bar(x - s, top - s, 3 * s, w);
        bar(x - s, top + s, 3 * s, w);
    };
    for (int i = walk.low; i <= walk.high; ++i)
    {
        const int x = walk.X(i);
        if (const double v = highBlocks.value(i); v != NO_VALUE)
            paint(highColor, x, y(v), IsConfirmed(i, true));
        if (const double v = lowBlocks.value(i); v != NO_VALUE)
            paint(lowColor, x, y(v), IsConfirmed(i, false));
    }
}

void CRoadblock::GetValueRange(int firstBar, int lastBar)
{
    int from = 0;
    int to = 0;
    if (!GetComputedSpan(firstBar, lastBar, from, to))
        return;
    double high = -DBL_MAX;
    double low = DBL_MAX;
    SeriesExtendMinMax(*outputs[kHighBlocks], from, to, low, high);
    SeriesExtendMinMax(*outputs[kLowBlocks], from, to, low, high);
    rangeHigh = high;
    rangeLow = low;
}

void CRoadblock::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& highBlocks = *outputs[kHighBlocks];
    const CField& lowBlocks = *outputs[kLowBlocks];
    if (!dataWindowFlag || bar < 0 || bar >= highBlocks.count() || bar >= lowBlocks.count())
        return;
    rows.AddRow("RdblkHigh", static_cast<int>(highColor), highBlocks.value(bar), numberFormat);
    rows.AddRow("RdblkLow", static_cast<int>(lowColor), lowBlocks.value(bar), numberFormat);
}

void CRoadblock::ApplyProperties(const CStudyProperties& block)
{
    if (const auto* edited = dynamic_cast<const CRoadblockProperties*>(&block))
        static_cast<CRoadblockProperties&>(*this) = *edited;
}

int CRoadblock::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropRoadblock, CRoadblockProperties>(*this, *this, parent, choices, isNew,
                                                                        ChartBackground());
}

bool CRoadblock::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CRoadblock::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
