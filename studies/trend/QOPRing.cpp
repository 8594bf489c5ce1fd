/*
 * Finds zones where price paused before a decisive bar or a gap, follows how later bars return to
 * them, and paints the surviving ones over the prices. Calculate works on m_zones, one entry per
 * bar, in a fixed order: SearchRingZones sets signals and levels, ScanRingTouches records the
 * first bars that reach those levels, and ScoreRingOutcomes turns these into a success percentage.
 * Recorded touches are kept between calls, so Reset has to clear the list. DrawBackground fills
 * the bands and Draw adds outlines, rings and text, both using GetGeometry and the same visibility
 * test.
 */
#include "studies/trend/QOPRing.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "platform/paint/Dc.h"
#include "platform/paint/Graphics.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/DlgPropQOPRing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
bool RingPresent(double value)
{
    return value != NO_VALUE;
}

// A price in whole ticks. The small allowance keeps a price such as 10.07,
// stored a hair below its decimal value, on its own tick.
double RingTicks(double price, double tickScale)
{
    return std::floor(price * tickScale + 1e-7);
}

// The highest and lowest open or close of the consolidation start .. i - 1,
// from the last bar before i (down to bar 1) that has both.
bool RingBodyBounds(const COperator& open, const COperator& close, int start, int i, double& top,
                    double& bottom)
{
    // Stepping back can pass start when the consolidation has no usable bar; the bounds then come
    // from that earlier bar alone, because the loop from start to b is empty.
    int b = i - 1;
    while (b >= 1 && (!RingPresent(open.value(b)) || !RingPresent(close.value(b))))
        --b;
    if (b < 1)
        return false;
    top = std::max(open.value(b), close.value(b));
    bottom = std::min(open.value(b), close.value(b));
    for (int j = start; j < b; ++j)
    {
        const double o = open.value(j);
        const double c = close.value(j);
        if (!RingPresent(o) || !RingPresent(c))
            continue;
        top = std::max({top, o, c});
        bottom = std::min({bottom, o, c});
    }
    return true;
}

// The zone's levels once its signal and consolidation are known.
void SetRingLevels(const COperator& open, const COperator& high, const COperator& low, const COperator& close,
                   int i, RingZone& zone)
{
    // A reversal also counts the bar before the consolidation into the outer level; a continuation
    // does not. With a consolidation of bars 11 and 12 and the signal on 13, the outer level spans
    // 10 to 13 for a reversal and 11 to 13 for a continuation, while the inner level spans 11 to
    // 12 in both.
    const int first = zone.continuation ? zone.start : zone.start - 1;
    double top = NO_VALUE;
    double bottom = NO_VALUE;
    const bool bodies = RingBodyBounds(open, close, zone.start, i, top, bottom);
    if (zone.signal > 0)
    {
        // For a rising signal, outer is the zone's floor and inner the ceiling of its
        // consolidation. The near body is the upper body edge, which a falling price meets before
        // the far one. The other branch mirrors this.
        zone.outer = SeriesMin(low, first, i);
        zone.inner = SeriesMax(high, zone.start, i - 1);
        zone.nearBody = bodies ? top : NO_VALUE;
        zone.farBody = bodies ? bottom : NO_VALUE;
    }
    else
    {
        zone.outer = SeriesMax(high, first, i);
        zone.inner = SeriesMin(low, zone.start, i - 1);
        zone.nearBody = bodies ? bottom : NO_VALUE;
        zone.farBody = bodies ? top : NO_VALUE;
    }
}

// Whether bar j reaches a level from the zone's side (beyond it for a break).
bool RingMeets(const COperator& high, const COperator& low, int j, int signal, double level, bool beyond)
{
    // Price comes back to a rising zone from above, so the low is tested; for a falling zone it is
    // the high. Reaching a level exactly is a touch but not a break: with an outer level of 48, a
    // low of 48 leaves the zone whole and 47.99 breaks it.
    const double price = signal > 0 ? low.value(j) : high.value(j);
    if (!RingPresent(price))
        return false;
    if (signal > 0)
        return beyond ? price < level : price <= level;
    return beyond ? price > level : price >= level;
}

double RingTarget(const std::vector<RingZone>& zones, const RingZone& zone)
{
    if (zone.inner == zone.outer)
        return RingZone::kUndecided;
    const int c = zone.innerTouch;
    // Looks back from the touching bar, that bar included, for the nearest opposite zone not
    // broken before the touch; a breakBar of 0 means unbroken.
    for (int q = std::min(c, static_cast<int>(zones.size()) - 1); q >= 0; --q)
    {
        const RingZone& other = zones[static_cast<size_t>(q)];
        if (other.signal != -zone.signal || (other.breakBar != 0 && other.breakBar < c) ||
            !RingPresent(other.inner))
            continue;
        // The room up to the opposite zone, in multiples of this zone's height. With inner 50,
        // outer 48 and an opposite inner of 56, the target is (56 - 50) / (50 - 48) = 3.
        return zone.signal > 0 ? (other.inner - zone.inner) / (zone.inner - zone.outer)
                               : (zone.inner - other.inner) / (zone.outer - zone.inner);
    }
    return RingZone::kUndecided;
}

double RingExcursion(const COperator& high, const COperator& low, const RingZone& zone)
{
    const int c = zone.innerTouch;
    // Until the zone is broken its best move can still grow, so nothing is decided. A break on the
    // very bar of the first touch leaves no later bar for a reaction and counts as -1.
    if (zone.breakBar == 0)
        return RingZone::kUndecided;
    if (zone.breakBar == c)
        return -1.0;
    if (zone.signal > 0)
    {
        // The best price after the touch, up to and including the breaking bar, in the same unit
        // as the target: inner 50, outer 48 and a high of 55 give 2.5. A best price short of inner
        // gives -1.
        const double e = SeriesMax(high, c + 1, zone.breakBar);
        if (!RingPresent(e))
            return RingZone::kUndecided;
        if (e < zone.inner)
            return -1.0;
        return zone.inner == zone.outer ? RingZone::kUndecided : (e - zone.inner) / (zone.inner - zone.outer);
    }
    const double e = SeriesMin(low, c + 1, zone.breakBar);
    if (!RingPresent(e))
        return RingZone::kUndecided;
    if (e > zone.inner)
        return -1.0;
    return zone.inner == zone.outer ? RingZone::kUndecided : (zone.inner - e) / (zone.outer - zone.inner);
}

COLORREF RingColor(const RingZone& zone)
{
    return zone.signal > 0 ? kRingBullColor : kRingBearColor;
}

// The direction and signal of one searched bar.
void DecideRingSignal(const COperator& atr, int i, double h, double l, double o, double c, double range,
                      double tickScale, bool previousIndecision, RingZone& zone)
{
    // A decisive bar takes its direction from its body. It becomes a signal only directly after an
    // indecision bar, so a second decisive bar in a row starts no zone.
    if (!zone.indecision)
    {
        zone.direction = c > o ? 1 : (c < o ? -1 : 0);
        if (previousIndecision)
            zone.signal = zone.direction;
    }
    else
    {
        // An indecision bar wider than three average ranges still gets a direction, from the end
        // its close lies nearer to: low 10, high 20 and close 16 compare 6 with 4 and give 1.
        const double a = atr.value(i);
        if (RingPresent(a) && range > RingTicks(a * 3.0, tickScale))
        {
            zone.direction = c - l > h - c ? 1 : (h - c > c - l ? -1 : 0);
            if (previousIndecision)
                zone.signal = zone.direction;
        }
    }
    // Runs last so that a gap between two indecision bars overrides a signal set above; it leaves
    // the direction as it is.
    if (zone.gap != 0 && previousIndecision && zone.indecision)
        zone.signal = zone.gap;
}
} // namespace

void SearchRingZones(const COperator& open, const COperator& high, const COperator& low,
                     const COperator& close, const COperator& atr, int start, int last, int atrPeriod,
                     double calibration, double tickScale, std::vector<RingZone>& zones)
{
    last = std::min(last, static_cast<int>(zones.size()) - 1);
    const auto complete = [&](int i)
    {
        return RingPresent(open.value(i)) && RingPresent(high.value(i)) && RingPresent(low.value(i)) &&
               RingPresent(close.value(i));
    };
    double previousHigh = NO_VALUE;
    double previousLow = NO_VALUE;
    double previousClose = NO_VALUE;
    int i = start;
    if (start <= 0)
    {
        // A full search begins no earlier than bar atrPeriod - 2, which is 11 for a period of 13.
        // The first complete bar from there supplies the previous prices and is not searched
        // itself, so i is at least 1 in the loop.
        i = std::max(atrPeriod - 2, 0);
        while (i <= last && !complete(i))
            ++i;
        if (i > last)
            return;
        previousHigh = high.value(i);
        previousLow = low.value(i);
        previousClose = close.value(i);
        ++i;
    }
    else
    {
        previousHigh = SeriesLastValid(high, start - 1);
        previousLow = SeriesLastValid(low, start - 1);
        previousClose = SeriesLastValid(close, start - 1);
    }
    for (; i <= last; ++i)
    {
        if (!complete(i))
            continue;
        const double o = open.value(i);
        const double h = high.value(i);
        const double l = low.value(i);
        const double c = close.value(i);
        RingZone& zone = zones[static_cast<size_t>(i)];
        // Searching a bar again discards its old levels and touches, so ScanRingTouches must run
        // afterwards to find them anew.
        zone = RingZone{};
        zone.close = c;
        const bool previousIndecision = i > 0 && zones[static_cast<size_t>(i - 1)].indecision;
        const double range = RingTicks(h, tickScale) - RingTicks(l, tickScale);
        const double body = std::abs(RingTicks(o, tickScale) - RingTicks(c, tickScale));
        // With a calibration of 0.5 and a range of 10 ticks, a body of 5 is indecision and a body
        // of 6 is not. A bar without any range counts as indecision too, since 0 >= 0.
        zone.indecision = range * calibration >= body;
        // The gap must hold for the whole bar: after a close of 10 and a high of 12, the open has
        // to be above 10 and the low above 11.
        if (o > previousClose && l > (previousClose + previousHigh) / 2)
            zone.gap = 1;
        else if (o < previousClose && h < (previousClose + previousLow) / 2)
            zone.gap = -1;
        DecideRingSignal(atr, i, h, l, o, c, range, tickScale, previousIndecision, zone);
        if (zone.signal != 0)
        {
            // Walks back over bars with neither direction nor gap; the bar it stops at is the move
            // into the consolidation, or bar 0. The same direction before and after makes the zone
            // a continuation. If bar i - 1 already has a direction or gap, start equals i and the
            // consolidation is empty.
            int j = i - 1;
            while (j > 0 && zones[static_cast<size_t>(j)].direction == 0 &&
                   zones[static_cast<size_t>(j)].gap == 0)
                --j;
            zone.start = j + 1;
            zone.continuation = j >= 0 && zone.signal == zones[static_cast<size_t>(j)].direction;
            SetRingLevels(open, high, low, close, i, zone);
        }
        previousHigh = h;
        previousLow = l;
        previousClose = c;
    }
}

void ScanRingTouches(const COperator& high, const COperator& low, std::vector<RingZone>& zones)
{
    const int n = std::min(high.count(), low.count());
    // Bar 0 is skipped and touches are searched from k + 1, so a real touch index is at least 2
    // and 0 can stand for "not reached".
    for (size_t k = 1; k < zones.size(); ++k)
    {
        RingZone& zone = zones[k];
        if (zone.signal == 0)
            continue;
        struct Watch
        {
            int* bar;
            double level;
            bool beyond;
        };
        Watch watches[] = {{&zone.innerTouch, zone.inner, false},
                           {&zone.nearTouch, zone.nearBody, false},
                           {&zone.farTouch, zone.farBody, false},
                           {&zone.breakBar, zone.outer, true}};
        for (Watch& watch : watches)
        {
            // A touch found earlier is kept. A level not yet met is scanned again from the bar
            // after the signal, which also catches a bar that was still forming in the previous
            // pass.
            if (*watch.bar != 0 || !RingPresent(watch.level))
                continue;
            for (int j = static_cast<int>(k) + 1; j < n; ++j)
            {
                if (RingMeets(high, low, j, zone.signal, watch.level, watch.beyond))
                {
                    *watch.bar = j;
                    break;
                }
            }
        }
    }
}

double ScoreRingOutcomes(const COperator& high, const COperator& low, std::vector<RingZone>& zones)
{
    for (RingZone& zone : zones)
    {
        // Both results are worked out anew on each pass, because a newly recorded touch or break
        // can settle what was undecided before.
        zone.target = RingZone::kUndecided;
        zone.excursion = RingZone::kUndecided;
        if (zone.signal == 0 || zone.innerTouch == 0)
            continue;
        zone.target = RingTarget(zones, zone);
        zone.excursion = RingExcursion(high, low, zone);
    }
    int successes = 0;
    int failures = 0;
    for (size_t k = 1; k < zones.size(); ++k)
    {
        const RingZone& zone = zones[k];
        if (zone.signal == 0 || zone.excursion == RingZone::kUndecided)
            continue;
        // An excursion of -1 fails outright; otherwise the move must match the target, so 2.5
        // against a target of 3 fails and 3 against 3 succeeds. Three successes and one failure
        // return 75.
        if (zone.excursion >= 0 && zone.excursion >= zone.target)
            ++successes;
        else
            ++failures;
    }
    if (successes + failures == 0)
        return NO_VALUE;
    return successes * 100.0 / (successes + failures);
}

bool IsRingZoneShown(const RingZone& zone, bool hideHit)
{
    if (zone.signal == 0 || zone.breakBar != 0 || !RingPresent(zone.outer) || !RingPresent(zone.inner) ||
        !RingPresent(zone.close))
        return false;
    // The signal bar itself has to close past inner. With hideHit set, a return as far as the near
    // body hides the zone, while a touch of inner alone just dims it through RingZoneAlpha.
    const bool closedBeyond = zone.signal > 0 ? zone.close > zone.inner : zone.close < zone.inner;
    return closedBeyond && (zone.nearTouch == 0 || !hideHit);
}

int RingZoneAlpha(const RingZone& zone)
{
    // The deeper price has come back, the fainter the band: 127 of 255 while untouched, then 63,
    // 31 and 15. The value 31 needs a near-body touch, so it is drawn only with hideHit off.
    if (zone.innerTouch == 0 && zone.nearTouch == 0 && zone.farTouch == 0)
        return 127;
    if (zone.innerTouch != 0 && zone.nearTouch == 0 && zone.farTouch == 0)
        return 63;
    if (zone.innerTouch != 0 && zone.nearTouch != 0 && zone.farTouch == 0)
        return 31;
    return 15;
}

// --- CQOPRingProperties -----------------------------------------------------------------

void CQOPRingProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteDouble(kTagCalibration, calibration);
    store.WriteInt(kTagATRPeriod, atrPeriod);
    store.WriteInt(kTagShowStats, showStats);
    store.WriteInt(kTagShowBands, showBands);
    store.WriteInt(kTagShowLabels, showLabels);
    store.WriteInt(kTagHideHit, hideHit);
    store.WriteInt(kTagOffset, offset);
}

void CQOPRingProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindDouble)
    {
        // A NaN or infinite calibration would upset the indecision test, so it is dropped and the
        // present value kept. Returning afterwards keeps a double record away from the integer
        // tags below.
        if (record.tag == kTagCalibration && std::isfinite(record.GetDouble()))
            calibration = record.GetDouble();
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagATRPeriod:
        // Outside bytes must not ask for windows longer than any chart.
        atrPeriod = std::clamp(value, kMinPeriod, kMaxPeriod);
        break;
    case kTagShowStats:
        showStats = value;
        break;
    case kTagShowBands:
        showBands = value;
        break;
    case kTagShowLabels:
        showLabels = value;
        break;
    case kTagHideHit:
        hideHit = value;
        break;
    case kTagOffset:
        offset = std::clamp(value, kMinOffset, kMaxOffset);
        break;
    default:
        break;
    }
}

void CQOPRingProperties::SetDefaults()
{
    calibration = 0.5;
    atrPeriod = 13;
    showStats = 0;
    showBands = 1;
    showLabels = 1;
    hideHit = 1;
    offset = 25;
}

// --- CQOPRing ---------------------------------------------------------------------------

// Where the zones end on the right and how wide the ring is.
struct CQOPRing::Geometry
{
    const CTimeScalePane* timeAxis = nullptr;
    int right = 0;      // x_right: half a value label past the last bar
    int labelWidth = 0; // the chart's value-label width
    int spaceWidth = 0;
    int textHeight = 0;
    int decimals = 2;
};

CQOPRing::CQOPRing(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    AddField(outputs, "ATR", FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 3);
}

CDataSet* CQOPRing::DataSet() const
{
    // Without a chart, the set from the last OnDataSetBound stands in, so a calculation can still
    // ask for decimals and session times.
    return chart != nullptr ? chart->GetDataSet() : m_boundSet;
}

std::int32_t CQOPRing::Now() const
{
    return clock != nullptr ? clock() : NowLocal();
}

const CField* CQOPRing::PriceOutput(int index) const
{
    if (input.source == nullptr || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CQOPRing::OnDataSetBound(CDataSet* set)
{
    // The base binds the symbol's drawing tools, which this overlay carries too.
    CStudy::OnDataSetBound(set);
    m_boundSet = set;
    // Noted at binding, so that LastSearchBar can tell a chart opened before the session from one
    // opened during it.
    if (set != nullptr)
        m_beforeSession = set->IsBeforeSession(Now());
}

int CQOPRing::LastSearchBar(int n)
{
    const CDataSet* set = DataSet();
    if (set == nullptr || set->GetInterval() <= 0)
        return n - 1;
    // Intraday: the forming bar waits, except that a chart opened before the
    // session searches the previous session's last bar until the session begins.
    if (m_beforeSession && set->IsBeforeSession(Now()))
        return n - 1;
    // Clearing the flag makes the switch one-way until the next binding. With 100 bars, the last
    // searched index is then 98 instead of 99.
    m_beforeSession = false;
    return n - 2;
}

void CQOPRing::Calculate()
{
    const CField* open = PriceOutput(0);
    const CField* high = PriceOutput(1);
    const CField* low = PriceOutput(2);
    const CField* close = input.GetSeries();
    if (open == nullptr || high == nullptr || low == nullptr || close == nullptr)
        return;
    const int n = close->count();
    // Only an appended bar brings a new search; ticks on the last bar do not.
    if (n <= 0 || n < atrPeriod || n - 1 == GetLastComputed())
        return;
    const int last = LastSearchBar(n);
    // Resumes on the last computed bar, not after it, since that bar may have been left out while
    // it was forming. Growing from 100 to 101 bars during a session gives from 99 and last 99.
    const int from = IsComputed() ? std::min(GetLastComputed(), n - 1) : 0;
    GrowFields(outputs, 0, n, kSpareCells, false);
    const CTrueRangeOperator trueRange(*high, *low, *close);
    CalcMovingAverage(trueRange, *outputs[0], from, atrPeriod, 0, MA_SIMPLE);
    m_zones.resize(static_cast<size_t>(n));
    const CDataSet* set = DataSet();
    const double tickScale = std::pow(10.0, set != nullptr ? set->GetDecimals() : 2);
    SearchRingZones(*open, *high, *low, *close, *outputs[0], from, last, atrPeriod, calibration, tickScale,
                    m_zones);
    // Touches come before scores, because both target and excursion read the bars recorded here.
    ScanRingTouches(*high, *low, m_zones);
    m_successPercent = ScoreRingOutcomes(*high, *low, m_zones);
    EndCalculate(n);
}

void CQOPRing::Reset()
{
    CStudy::Reset();
    m_zones.clear();
    m_successPercent = NO_VALUE;
}

bool CQOPRing::GetGeometry(CDC* dc, const CTimeScalePane* timeAxis, Geometry& geometry) const
{
    const int size = static_cast<int>(m_zones.size());
    if (dc == nullptr || timeAxis == nullptr || !IsComputed() || timeAxis->GetFirstVisibleIndex() >= size ||
        timeAxis->GetLastVisibleIndex() < 0)
        return false;
    geometry.timeAxis = timeAxis;
    CFont* old = chart != nullptr ? dc->SelectObject(&chart->normalFont) : nullptr;
    geometry.spaceWidth = chart != nullptr ? chart->spaceWidth : dc->GetTextExtent(" ").cx;
    geometry.labelWidth = dc->GetTextExtent("99.99").cx + 2 * geometry.spaceWidth + 2;
    geometry.textHeight = chart != nullptr ? chart->textHeight : dc->GetTextExtent("0").cy;
    if (old != nullptr)
        dc->SelectObject(old);
    // Half a label past the last computed bar centres the ring on that bar: with the bar at 500
    // and a width of 40, right is 520 and the ring runs from 479 to 519.
    geometry.right = timeAxis->IndexToX(GetLastComputed()) + geometry.labelWidth / 2;
    const CDataSet* set = DataSet();
    geometry.decimals = set != nullptr ? set->GetDecimals() : 2;
    return true;
}

void CQOPRing::DrawBackground(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                              const CTimeScalePane* timeAxis)
{
    Geometry geometry;
    if (!showBands || !GetGeometry(dc, timeAxis, geometry))
        return;
    Gdiplus::Graphics graphics(dc);
    for (size_t k = 0; k < m_zones.size(); ++k)
    {
        const RingZone& zone = m_zones[k];
        if (!IsRingZoneShown(zone, hideHit != 0))
            continue;
        // The band starts two bars left of the signal bar, whatever the length of the
        // consolidation.
        const int left = timeAxis->IndexToX(static_cast<int>(k) - 2);
        const int yInner = valueAxis.ValueToY(valueScale, zone.inner);
        const int yOuter = valueAxis.ValueToY(valueScale, zone.outer);
        const COLORREF color = RingColor(zone);
        Gdiplus::SolidBrush brush(Gdiplus::Color(static_cast<BYTE>(RingZoneAlpha(zone)), GetRValue(color),
                                                 GetGValue(color), GetBValue(color)));
        graphics.FillRectangle(&brush, static_cast<Gdiplus::REAL>(left),
                               static_cast<Gdiplus::REAL>(std::min(yInner, yOuter)),
                               static_cast<Gdiplus::REAL>(geometry.right - left),
                               static_cast<Gdiplus::REAL>(std::abs(yOuter - yInner)));
    }
}

void CQOPRing::DrawZone(CDC* dc, const CVerticalPriceScale& valueAxis, const Geometry& geometry,
                        const RingZone& zone) const
{
    const COLORREF color = RingColor(zone);
    const int yInner = valueAxis.ValueToY(valueScale, zone.inner);
    const int yOuter = valueAxis.ValueToY(valueScale, zone.outer);
    const int yNear = valueAxis.ValueToY(valueScale, zone.nearBody);
    const int yFar = valueAxis.ValueToY(valueScale, zone.farBody);
    const int w = geometry.labelWidth;
    {
        // The enclosing block ends the GDI+ object before the GDI text calls below use the same
        // dc.
        Gdiplus::Graphics graphics(dc);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        const Gdiplus::Color opaque(GetRValue(color), GetGValue(color), GetBValue(color));
        Gdiplus::Pen pen(opaque, 4.0f);
        // A bearish zone's outer level lies above its inner one: the ring
        // spans the same rows either way.
        const int ringTop = std::min(yInner, yOuter);
        graphics.DrawEllipse(&pen, static_cast<Gdiplus::REAL>(geometry.right - w - 1),
                             static_cast<Gdiplus::REAL>(ringTop), static_cast<Gdiplus::REAL>(w),
                             static_cast<Gdiplus::REAL>(std::max(std::abs(yOuter - yInner) - 1, 0)));
        Gdiplus::SolidBrush brush(opaque);
        const int coreTop = std::min(yNear, yFar);
        // The core is half the ring's width, inset by a quarter, and covers the rows of the body
        // range, while the ring covers the whole zone. The height is floored at 0, as equal levels
        // would otherwise give -1.
        graphics.FillEllipse(&brush, static_cast<Gdiplus::REAL>(geometry.right - w - 1 + w / 4),
                             static_cast<Gdiplus::REAL>(coreTop), static_cast<Gdiplus::REAL>(w / 2),
                             static_cast<Gdiplus::REAL>(std::max(std::abs(yFar - yNear) - 1, 0)));
    }
    if (!showLabels)
        return;
    std::string innerText;
    std::string outerText;
    FormatPrice(innerText, zone.inner, geometry.decimals);
    FormatPrice(outerText, zone.outer, geometry.decimals);
    const int y =
        valueAxis.ValueToY(valueScale, (zone.nearBody + zone.farBody) / 2) - geometry.textHeight / 2;
    const COLORREF oldColor = dc->SetTextColor(color);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->TextOut(geometry.right + geometry.spaceWidth, y, innerText + "-" + outerText);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColor);
}

void CQOPRing::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                    const CTimeScalePane* timeAxis)
{
    Geometry geometry;
    if (!GetGeometry(dc, timeAxis, geometry))
        return;
    for (size_t k = 0; k < m_zones.size(); ++k)
    {
        const RingZone& zone = m_zones[k];
        // This test is stricter than the one in DrawBackground, because the core and the label's
        // height are placed from both body levels.
        if (!IsRingZoneShown(zone, hideHit != 0) || !RingPresent(zone.nearBody) || !RingPresent(zone.farBody))
            continue;
        if (showBands)
        {
            const int left = timeAxis->IndexToX(static_cast<int>(k) - 2);
            const int yInner = valueAxis.ValueToY(valueScale, zone.inner);
            const int yOuter = valueAxis.ValueToY(valueScale, zone.outer);
            CPen pen(PS_DOT, 1, RingColor(zone));
            CPen* oldPen = dc->SelectObject(&pen);
            // The hollow brush leaves the fill from DrawBackground visible. GDI's Rectangle
            // excludes its bottom edge, hence the extra 1 in the call.
            CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
            dc->Rectangle(left, std::min(yInner, yOuter), geometry.right, std::max(yInner, yOuter) + 1);
            // Brush and pen are put back before the local pen goes out of scope, since a pen must
            // not be destroyed while selected.
            dc->SelectObject(oldBrush);
            dc->SelectObject(oldPen);
        }
        DrawZone(dc, valueAxis, geometry, zone);
    }
    if (!showStats || !RingPresent(m_successPercent))
        return;
    const UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_TOP);
    const COLORREF oldColor = dc->SetTextColor(kRingStatsColor);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->TextOut(geometry.right + geometry.spaceWidth, plot.top,
                "[" + NumberToText(m_successPercent, 2) + "%]");
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColor);
    dc->SetTextAlign(oldAlign);
}

void CQOPRing::GetValueRange(int, int)
{
    // An inverted range holds no price, so the zones ask for no room of their own on the price
    // scale.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
}

void CQOPRing::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CQOPRingProperties*>(&block);
    if (edited == nullptr)
        return;
    // Remembered before the copy overwrites it, so that the time axis has its spacing reset only
    // when the offset has changed.
    const int previousOffset = offset;
    static_cast<CQOPRingProperties&>(*this) = *edited;
    if (offset != previousOffset && chart != nullptr && chart->timeScalePane != nullptr)
        chart->timeScalePane->ResetSpacing(false);
}

int CQOPRing::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropQOPRing, CQOPRingProperties>(*this, *this, parent, choices, isNew,
                                                                    ChartBackground());
}

bool CQOPRing::Load(CFlexiStore& store)
{
    // No source index is restored here, as the constructor sets the input to output 3 and no
    // property stores another.
    return LoadStudyRecord(store, this);
}

void CQOPRing::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}
