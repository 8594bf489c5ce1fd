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
    // Bars before the last computed one are final: the price study starts the
    // chain over when older bars change. So a pass resumes at that bar with
    // the arming both sides had reached there; the averages restart their
    // sums at fixed bars, so a resumed pass gives the same cells as a full one.
    const bool resume = IsComputed() && m_resume.bar == GetLastComputed() && m_resume.bar < count;
    const int from = resume ? m_resume.bar : 0;
    const BlockState state = resume ? m_resume.state : BlockState{};
    GrowFields(outputs, 0, count + 1, kSpareCells, true);
    SetFieldCounts(outputs, count);
    FillTrueRange(*high, *low, *close, from, count);
    CalcSimpleMA(*close, *outputs[kCloseMA], from, kAveragePeriod, 1);
    CalcSimpleMA(m_trueRange, *outputs[kShiftATR], from, kAveragePeriod, 1);
    CalcSimpleMA(m_trueRange, *outputs[kTestATR], from, kTestPeriod, 0);
    const double checksum = FindBlocks(*high, *low, from, count, state);
    if (alert == 1 && count > 0)
        SoundAlert(count, checksum);
    EndCalculate(count);
}

void CRoadblock::FillTrueRange(const CField& high, const CField& low, const CField& close, int from, int count)
{
    // The true range operator's rule on the raw cells: the prices may be shorter than the
    // close, and cells past them read as missing.
    m_trueRange.SetCount(count);
    double* out = m_trueRange.Values();
    const double* highs = high.Values();
    const double* lows = low.Values();
    const double* closes = close.Values();
    const int priced = std::min({high.count(), low.count(), count});
    for (int i = from; i < count; ++i)
    {
        const double h = i < priced ? highs[i] : NO_VALUE;
        const double l = i < priced ? lows[i] : NO_VALUE;
        if (h == NO_VALUE || l == NO_VALUE)
        {
            out[i] = NO_VALUE;
            continue;
        }
        const double previousClose = i > 0 && i - 1 < close.count() ? closes[i - 1] : NO_VALUE;
        out[i] = previousClose == NO_VALUE ? h - l : std::max(previousClose, h) - std::min(previousClose, l);
    }
}

namespace
{
// One side of the bands: a touch (the price within kTouch test ranges of the
// band, or beyond it) blocks once; the side arms again only after the price
// moved more than kRearm test ranges away.
bool TouchSide(bool& armed, double distance, double range)
{
    // A bar without range gives no block; a price away from the band still
    // re-arms the side.
    if (range == 0)
    {
        armed = armed || distance > 0;
        return false;
    }
    // The distance is compared in test ranges; a positive range (the usual
    // case) spares the division.
    const bool beyondRearm =
        range > 0 ? distance > CRoadblock::kRearm * range : distance / range > CRoadblock::kRearm;
    if (!armed)
    {
        armed = beyondRearm;
        return false;
    }
    const bool touching = range > 0 ? distance < CRoadblock::kTouch * range : distance / range < CRoadblock::kTouch;
    armed = !touching;
    return touching;
}
} // namespace

double CRoadblock::FindBlocks(const CField& high, const CField& low, int from, int count, BlockState state)
{
    double* highBlocks = outputs[kHighBlocks]->Values();
    double* lowBlocks = outputs[kLowBlocks]->Values();
    std::fill(highBlocks + from, highBlocks + count, NO_VALUE);
    std::fill(lowBlocks + from, lowBlocks + count, NO_VALUE);
    // The outputs were sized to the close; the prices are read through their bounds.
    const double* average = outputs[kCloseMA]->Values();
    const double* shiftATR = outputs[kShiftATR]->Values();
    const double* testATR = outputs[kTestATR]->Values();
    const double* highs = high.Values();
    const double* lows = low.Values();
    const int highCount = high.count();
    const int lowCount = low.count();
    const int newest = count - 1;
    for (int i = from; i < count; ++i)
    {
        if (i == newest)
            m_resume = ResumePoint{newest, state};
        if (i < kAveragePeriod)
            continue;
        const double mean = average[i];
        const double atr = shiftATR[i];
        const double range = testATR[i];
        const double h = i < highCount ? highs[i] : NO_VALUE;
        const double l = i < lowCount ? lows[i] : NO_VALUE;
        if (mean == NO_VALUE || atr == NO_VALUE || range == NO_VALUE || h == NO_VALUE || l == NO_VALUE)
            continue;
        const double lower = mean - kBandWidth * atr;
        const double upper = mean + kBandWidth * atr;
        if (TouchSide(state.lowArmed, l - lower, range))
            lowBlocks[i] = lower;
        if (TouchSide(state.highArmed, upper - h, range))
            highBlocks[i] = upper;
        // The alert's checksum leaves out the newest bar, in bar order.
        if (i < newest)
        {
            if (const double v = highBlocks[i]; v != NO_VALUE)
                state.checksum += i * v;
            if (const double v = lowBlocks[i]; v != NO_VALUE)
                state.checksum -= i * v;
        }
    }
    return state.checksum;
}

void CRoadblock::SoundAlert(int count, double checksum)
{
    const int newest = count - 1;
    if (outputs[kHighBlocks]->value(newest) == NO_VALUE && outputs[kLowBlocks]->value(newest) == NO_VALUE)
        return;
    // A tick that keeps the blocks before the newest bar sounds nothing new.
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
