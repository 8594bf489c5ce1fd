/*
 * Turns price bars into a list of cases and run statistics, then paints both. Calculate fills the
 * average, directional and range outputs first, because ClassifyMoodCases reads them to write
 * m_cases; ComputeMoodRunStats then walks the whole of m_cases into m_stats. Drawing, scaling and
 * the data window work from those two members, so they show the state of the last completed
 * Calculate. Classification can resume at a given bar, while the run statistics start over on each
 * call. The chosen source needs extra care on load and on edit, because the study's input link has
 * to follow it.
 */
#include "studies/trend/QOPMood.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "platform/paint/Dc.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/TrendKernels.h"
#include "studies/framework/VolatilityKernels.h"
#include "studies/trend/DlgPropQOPMood.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/PenStyle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Runs older than this many stay out of the deviations.
constexpr int kMoodTailRuns = 500;

bool MoodPresent(double value)
{
    return value != NO_VALUE;
}

// The sample deviation of the last runs, 0 with fewer than two.
double MoodTailDeviation(const std::vector<double>& values)
{
    if (values.size() < 2)
        return 0.0;
    const int count = static_cast<int>(values.size());
    // The window ends at the newest entry: with 620 runs it takes indices 120 to 619, with 40 runs
    // all of them. A missing result becomes 0, so the summary can print it as a number.
    const double deviation =
        StdDevOfValues(values, count - 1, std::min(count, kMoodTailRuns), DIVISOR_SAMPLE);
    return MoodPresent(deviation) ? deviation : 0.0;
}

// The lists one side's runs fill.
struct MoodRunLists
{
    std::vector<double> lengths;
    std::vector<double> distances;
    std::vector<double> ranges;
};

// The run being walked over.
struct MoodRun
{
    int kind = 0;
    int length = 0;
    double maxDistance = 0.0;
    // Both prices stay NO_VALUE until a bar supplies them; an extreme starting at 0 would beat
    // every positive low in a run below the average.
    double start = NO_VALUE;
    double extreme = NO_VALUE;
};

// Enters a finished (or the last, open) run into its side's lists; answers
// its range percent when the run counted for the range, else NO_VALUE.
double EnterMoodRun(const MoodRun& run, int minRunLength, MoodRunLists& up, MoodRunLists& down)
{
    MoodRunLists& lists = run.kind == MoodCase::kAbove ? up : down;
    // The length is stored before the minimum is tested, so short runs still shape the length
    // deviation while distance and range ignore them.
    lists.lengths.push_back(run.length);
    if (run.length < minRunLength)
        return NO_VALUE;
    lists.distances.push_back(run.maxDistance);
    // A start price of 0 has no percentage.
    if (!MoodPresent(run.start) || !MoodPresent(run.extreme) || run.start == 0.0)
        return NO_VALUE;
    // The move is taken in the run's own direction, so progress is positive on both sides: above,
    // 50 to a high of 55 gives 10 percent; below, 50 to a low of 45 also gives 10 percent.
    const double move = run.kind == MoodCase::kAbove ? run.extreme - run.start : run.start - run.extreme;
    const double percent = move / run.start * 100.0;
    lists.ranges.push_back(percent);
    return percent;
}

void ExtendMoodRun(MoodRun& run, const MoodCase& bar, int i, const COperator& high, const COperator& low,
                   const COperator& close)
{
    // A run's first bar gives the start price. After a crossing that is the next bar, since the
    // crossing resets the run without joining it.
    if (run.length == 0)
        run.start = close.value(i);
    run.kind = bar.kind;
    ++run.length;
    run.maxDistance = std::max(run.maxDistance, bar.distance);
    if (bar.kind == MoodCase::kAbove)
    {
        const double h = high.value(i);
        if (MoodPresent(h) && (!MoodPresent(run.extreme) || h > run.extreme))
            run.extreme = h;
    }
    else
    {
        const double l = low.value(i);
        if (MoodPresent(l) && (!MoodPresent(run.extreme) || l < run.extreme))
            run.extreme = l;
    }
}

// One bar measured against the side its previous close stood on.
MoodCase ClassifyMoodBar(double previousClose, double previousAverage, double close, double average,
                         double plusDI, double minusDI, double atr)
{
    MoodCase bar;
    if (previousClose > previousAverage)
    {
        // Distance is positive on the side the previous close stood on and turns negative on a
        // crossing. With an average of 100 and a range of 4, a bar coming from above gets 0.5 and
        // kAbove for a close of 102, but -0.5 and kCrossDown for a close of 98.
        bar.distance = (close - average) / atr;
        bar.dotColor = kMoodUpColor;
        bar.dotWeight = plusDI > minusDI ? 0.75 : (minusDI > plusDI ? 0.5 : 0.0);
        // A close exactly on the average stays on its old side, since crossing needs a strict
        // inequality. The next bar then finds the previous pair equal and is left unclassified.
        bar.kind = average > close ? MoodCase::kCrossDown : MoodCase::kAbove;
        bar.barColor = bar.kind == MoodCase::kAbove ? kMoodUpColor : kMoodCrossColor;
    }
    else if (previousClose < previousAverage)
    {
        bar.distance = (average - close) / atr;
        bar.dotColor = kMoodDownColor;
        bar.dotWeight = minusDI > plusDI ? 0.75 : (plusDI > minusDI ? 0.5 : 0.0);
        bar.kind = close > average ? MoodCase::kCrossUp : MoodCase::kBelow;
        bar.barColor = bar.kind == MoodCase::kBelow ? kMoodDownColor : kMoodCrossColor;
    }
    return bar;
}

std::string MoodDecimals(double value)
{
    return NumberToText(value, 2);
}
} // namespace

void ClassifyMoodCases(const COperator& close, const COperator& average, const COperator& plusDI,
                       const COperator& minusDI, const COperator& atr, int start,
                       std::vector<MoodCase>& cases)
{
    const int n = std::max(close.count(), 0);
    cases.resize(static_cast<size_t>(n));
    start = std::clamp(start, 0, n);
    // A bar skipped below must not keep what an earlier pass (other settings) left.
    std::fill(cases.begin() + start, cases.end(), MoodCase{});
    double previousClose = NO_VALUE;
    double previousAverage = NO_VALUE;
    // A resumed call needs the same predecessor a full pass would have carried along, so the
    // search goes back past bars lacking either value. With start 0 it finds nothing, and the
    // first usable bar becomes the seed.
    for (int j = start - 1; j >= 0; --j)
    {
        if (MoodPresent(close.value(j)) && MoodPresent(average.value(j)))
        {
            previousClose = close.value(j);
            previousAverage = average.value(j);
            break;
        }
    }
    for (int i = start; i < n; ++i)
    {
        const double c = close.value(i);
        const double m = average.value(i);
        // A bar with a missing value is passed over without touching the previous pair, so the
        // next good bar is compared with the last good one across the gap.
        if (!MoodPresent(c) || !MoodPresent(m))
            continue;
        // The directional values gate the classification but not the hand-over below: without them
        // the bar stays unclassified, yet its close and average still become the previous pair.
        const double plus = plusDI.value(i);
        const double minus = minusDI.value(i);
        // The first bar with both values only seeds the previous ones.
        if (MoodPresent(previousClose) && MoodPresent(plus) && MoodPresent(minus))
        {
            // With no usable range the divisor becomes 1, which avoids a division by zero and
            // leaves the distance in plain price units.
            double range = atr.value(i);
            if (!MoodPresent(range) || range == 0.0)
                range = 1.0;
            cases[static_cast<size_t>(i)] =
                ClassifyMoodBar(previousClose, previousAverage, c, m, plus, minus, range);
        }
        previousClose = c;
        previousAverage = m;
    }
}

// Walks the cases once, oldest first, and collects each run when a crossing closes it. The spreads
// come from the collected lists at the end, so they rest on the whole history and not on the bar
// where a calculation resumed. Unclassified bars neither lengthen nor close the open run.
MoodRunStats ComputeMoodRunStats(const std::vector<MoodCase>& cases, const COperator& high,
                                 const COperator& low, const COperator& close, int minRunLength)
{
    MoodRunLists up;
    MoodRunLists down;
    MoodRun run;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const MoodCase& bar = cases[k];
        if (bar.kind == MoodCase::kAbove || bar.kind == MoodCase::kBelow)
            ExtendMoodRun(run, bar, static_cast<int>(k), high, low, close);
        else if (bar.kind == MoodCase::kCrossDown || bar.kind == MoodCase::kCrossUp)
        {
            // The crossing bar itself belongs to no run.
            if (run.kind != 0 && run.length > 0)
                EnterMoodRun(run, minRunLength, up, down);
            run = MoodRun{};
        }
    }
    MoodRunStats stats;
    // The run still open joins the lists too, so the deviations can move while it grows. If the
    // last classified bar was a crossing, no run is open and case and length stay 0.
    if (run.kind != 0 && run.length > 0)
    {
        const double percent = EnterMoodRun(run, minRunLength, up, down);
        if (MoodPresent(percent))
            stats.runRangePercent = percent;
    }
    stats.runCase = run.kind;
    stats.runLength = run.length;
    stats.runMaxDistance = run.maxDistance;
    stats.upLengthSD = static_cast<int>(std::lround(MoodTailDeviation(up.lengths)));
    stats.downLengthSD = static_cast<int>(std::lround(MoodTailDeviation(down.lengths)));
    // Distances are reported as two deviations, the ranges below as one; the labels 2SDev and SDev
    // in DrawSummary rely on this.
    stats.upDistance2SD = MoodTailDeviation(up.distances) * 2.0;
    stats.downDistance2SD = MoodTailDeviation(down.distances) * 2.0;
    stats.upRangeSD = MoodTailDeviation(up.ranges);
    stats.downRangeSD = MoodTailDeviation(down.ranges);
    return stats;
}

// --- CQOPMoodProperties -----------------------------------------------------------------

void CQOPMoodProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagEmaPeriod, emaPeriod);
    store.WriteInt(kTagSource, source);
    store.WriteInt(kTagDIPeriod, diPeriod);
    store.WriteInt(kTagADXPeriod, adxPeriod);
    store.WriteInt(kTagATRPeriod, atrPeriod);
    store.WriteInt(kTagShowMaxDistance, showMaxDistance);
    store.WriteInt(kTagShowMaxRange, showMaxRange);
    store.WriteInt(kTagMinRunLength, minRunLength);
}

void CQOPMoodProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    // Outside bytes must not ask for windows longer than any chart.
    const std::int32_t value = record.GetInt();
    const std::int32_t period = std::clamp(value, kMinPeriod, kMaxPeriod);
    switch (record.tag)
    {
    case kTagEmaPeriod:
        emaPeriod = period;
        break;
    case kTagSource:
        // The source indexes the outputs of the study's input, so it is held to 0 .. 5.
        source = std::clamp(value, 0, kSourceCount - 1);
        break;
    case kTagDIPeriod:
        diPeriod = period;
        break;
    case kTagADXPeriod:
        adxPeriod = period;
        break;
    case kTagATRPeriod:
        atrPeriod = period;
        break;
    case kTagShowMaxDistance:
        showMaxDistance = value;
        break;
    case kTagShowMaxRange:
        showMaxRange = value;
        break;
    case kTagMinRunLength:
        minRunLength = std::clamp(value, kMinRunLength, kMaxRunLength);
        break;
    default:
        break;
    }
}

void CQOPMoodProperties::SetDefaults()
{
    emaPeriod = 9;
    source = 3;
    diPeriod = 14;
    adxPeriod = 14;
    atrPeriod = 14;
    showMaxDistance = 1;
    showMaxRange = 0;
    minRunLength = 3;
}

// --- CQOPMood ---------------------------------------------------------------------------

CQOPMood::CQOPMood(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    // The names must be added in the order of the Output enum, because Calculate addresses the
    // outputs by those indices.
    for (const char* name : {"MA", "+DI", "-DI", "ADX", "ATR"})
        AddField(outputs, name, FIELD_NO_INPUT);
    input.outputIndex = source;
    if (sourceStudy != nullptr)
    {
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        SetSource(sourceStudy, source);
    }
}

const CField* CQOPMood::PriceOutput(int index) const
{
    if (input.source == nullptr || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CQOPMood::Calculate()
{
    // Classification and true range need high, low and close whatever source the average uses; if
    // one is absent, the earlier results stay as they are.
    const CField* high = PriceOutput(1);
    const CField* low = PriceOutput(2);
    const CField* close = PriceOutput(3);
    if (high == nullptr || low == nullptr || close == nullptr)
        return;
    int from = 0;
    // The length passed is the longer of the average's period and the directional warm-up: with
    // the defaults, max(9, 14 + 14 - 1) = 27.
    const COperator* series = BeginCalculate(std::max(emaPeriod, diPeriod + adxPeriod - 1), from);
    if (series == nullptr)
        return;
    CalcMovingAverage(*series, *outputs[kMA], from, emaPeriod, 0, MA_EXPONENTIAL);
    // The three sums are members because the directional smoothing carries on from them when a
    // later call resumes at a bar other than 0.
    CalcDirectionalMovement(*high, *low, *close, *outputs[kPlusDI], *outputs[kMinusDI], *outputs[kADX], from,
                            diPeriod, adxPeriod, m_trueRangeSum, m_plusSum, m_minusSum);
    const CTrueRangeOperator trueRange(*high, *low, *close);
    CalcMovingAverage(trueRange, *outputs[kATR], from, atrPeriod, 0, MA_SIMPLE);
    ClassifyMoodCases(*close, *outputs[kMA], *outputs[kPlusDI], *outputs[kMinusDI], *outputs[kATR], from,
                      m_cases);
    m_cases.resize(static_cast<size_t>(series->count()));
    m_stats = ComputeMoodRunStats(m_cases, *high, *low, *close, minRunLength);
    EndCalculate(series->count());
}

void CQOPMood::DrawSummary(CDC* dc, const CRect& plot) const
{
    const COLORREF text = dc->GetTextColor();
    COLORREF run = text;
    if (m_stats.runCase == 1)
        run = kMoodUpColor;
    else if (m_stats.runCase == 2)
        run = kMoodDownColor;
    // With TA_UPDATECP, TextOut ignores its coordinates and moves the current position instead,
    // which is why the pieces below can pass 0, 0.
    const UINT oldAlign = dc->SetTextAlign(TA_BOTTOM | TA_RIGHT | TA_UPDATECP);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->MoveTo(plot.right, plot.bottom);
    // Right-aligned output from the right edge: each piece ends where the
    // previous one began, so the line reads in the reverse order.
    const auto out = [dc](const std::string& piece, COLORREF color)
    {
        dc->SetTextColor(color);
        dc->TextOut(0, 0, piece);
    };
    // The count part ends up reading like "Count: SDev: 4 - SDev: 3 - Current: 5", the up side
    // before the down side.
    out("Current: " + std::to_string(m_stats.runLength) + "  ", run);
    out(" - ", text);
    out("SDev: " + std::to_string(m_stats.downLengthSD), kMoodDownColor);
    out(" - ", text);
    out("SDev: " + std::to_string(m_stats.upLengthSD), kMoodUpColor);
    out("Count: ", text);
    if (showMaxDistance)
    {
        out("    ", text);
        out("Current: " + MoodDecimals(m_stats.runMaxDistance) + " ", run);
        out(" - ", text);
        out("2SDev: " + MoodDecimals(m_stats.downDistance2SD), kMoodDownColor);
        out(" - ", text);
        out("2SDev: " + MoodDecimals(m_stats.upDistance2SD), kMoodUpColor);
        out("Max Distance: ", text);
    }
    if (showMaxRange)
    {
        out("    ", text);
        out("Current: " + MoodDecimals(m_stats.runRangePercent) + "%", run);
        out(" - ", text);
        out("SDev: " + MoodDecimals(m_stats.downRangeSD) + "%", kMoodDownColor);
        out(" - ", text);
        out("SDev: " + MoodDecimals(m_stats.upRangeSD) + "%", kMoodUpColor);
        out("Max Range: ", text);
    }
    dc->SetTextColor(text);
    dc->SetBkMode(oldMode);
    dc->SetTextAlign(oldAlign);
}

void CQOPMood::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                    const CTimeScalePane* timeAxis)
{
    if (dc == nullptr || timeAxis == nullptr || GetLastComputed() <= 0)
        return;
    const int caseCount = static_cast<int>(m_cases.size());
    if (timeAxis->GetFirstVisibleIndex() >= caseCount || timeAxis->GetLastVisibleIndex() < 0)
        return;
    DrawSummary(dc, plot);

    const int y0 = valueAxis.ValueToY(valueScale, 0.0);
    const int spacing = timeAxis->GetBarSpacing();
    const int last = std::min(caseCount - 1, timeAxis->GetLastVisibleIndex());
    const int first = std::max(timeAxis->GetFirstVisibleIndex(), 0);
    const MarkerPainter dot = GetLinePainter(2);
    // One position is looked up and the others follow at one spacing each to the left, so x has to
    // step even past a bar that draws nothing.
    int x = timeAxis->IndexToX(last);
    for (int i = last; i >= first; --i, x -= spacing)
    {
        const MoodCase& bar = m_cases[static_cast<size_t>(i)];
        if (bar.kind > 0)
        {
            const int y = valueAxis.ValueToY(valueScale, bar.distance);
            // The bar spans the rows between the zero line and the distance, on either side; the
            // extra row keeps a distance of 0 visible.
            dc->FillSolidRect(x - 1, std::min(y, y0), 2, std::abs(y - y0) + 1, bar.barColor);
        }
        // Spacing 10 and weight 0.75 give a size of 7. The floor of 1 keeps the dot at narrow
        // spacing, where 1 * 0.5 would truncate to 0.
        if (bar.dotWeight > 0 && dot != nullptr)
            dot(dc, x, y0, std::max(1, static_cast<int>(spacing * bar.dotWeight)), bar.dotColor);
    }
}

void CQOPMood::GetValueRange(int firstBar, int lastBar)
{
    const int lastComputed = GetLastComputed();
    if (lastComputed <= 0 || lastBar < 0 || firstBar > lastComputed)
        return;
    // The smallest of the three bounds the index; an empty case list gives -1, which skips both
    // the loop and the badge.
    const int last = std::min({lastBar, lastComputed, static_cast<int>(m_cases.size()) - 1});
    // Starting both limits at 0 keeps the zero line, on which bars and dots stand, inside the
    // range.
    rangeHigh = 0.0;
    rangeLow = 0.0;
    for (int i = std::max(firstBar, 0); i <= last; ++i)
    {
        const MoodCase& bar = m_cases[static_cast<size_t>(i)];
        if (bar.kind <= 0)
            continue;
        rangeHigh = std::max(rangeHigh, bar.distance);
        rangeLow = std::min(rangeLow, bar.distance);
    }
    if (!badgeFlag || last < 0)
        return;
    valueScale.KeepFirstBadge();
    // The badge belongs to the last bar of the requested range, so after scrolling back it shows
    // that bar's distance and not the latest one.
    const MoodCase& newest = m_cases[static_cast<size_t>(last)];
    valueScale.AddBadge(newest.distance, 2,
                        ContrastTextColor(newest.barColor, RGB(255, 255, 255), RGB(0, 0, 0)),
                        newest.barColor);
}

void CQOPMood::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || bar < 0 || bar >= static_cast<int>(m_cases.size()))
        return;
    const MoodCase& c = m_cases[static_cast<size_t>(bar)];
    if (c.kind <= 0)
        return;
    const std::string name = "Case #" + std::to_string(c.kind);
    rows.AddRow(name.c_str(), static_cast<int>(c.barColor), c.distance, 2);
}

void CQOPMood::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CQOPMoodProperties*>(&block);
    if (edited == nullptr)
        return;
    // The block copy below also overwrites source. Putting the old value back lets
    // FollowSourceChoice receive both the edited choice and the one in force.
    const int previousSource = source;
    static_cast<CQOPMoodProperties&>(*this) = *edited;
    source = previousSource;
    FollowSourceChoice(*this, block, edited->source, source);
}

int CQOPMood::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditSourcedStudyProperties<CDlgPropQOPMood, CQOPMoodProperties>(*this, *this, parent, choices,
                                                                           isNew);
}

void CQOPMood::GetTitle(std::string& title) const
{
    title = "Mood Gauge(" + std::to_string(emaPeriod) + ", " + std::to_string(adxPeriod) + ", " +
            std::to_string(diPeriod) + ")";
}

bool CQOPMood::Load(CFlexiStore& store)
{
    // The result is held back so that the input index is set whether or not the record loaded
    // completely.
    const bool ok = LoadStudyRecord(store, this);
    // The record keeps no input group: re-linking connects the average to
    // the stored price field of the bar study.
    input.outputIndex = source;
    return ok;
}

void CQOPMood::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}
