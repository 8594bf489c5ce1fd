/*
 * Finds swing points that the price leaves alone for a while and then breaks, and projects two
 * targets from each. Calculate clears the outputs, collects the swings into the two pivot fields,
 * and lets ProjectTargets write a setup's three values at its swing bar; KeepOnlyRecent may then
 * erase the older ones. Both directions share the same outputs, so Draw works out the direction
 * again from the first target and the swing bar's high. The scans are capped by GetLastComputed,
 * which therefore has to be set before they start.
 */
#include "studies/classic/DravikBVS.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropDravikBVS.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyDrawingSupport.h"
#include "studies/framework/SwingKernels.h"

#include <algorithm>
#include <cfloat>

// --- CDravikBVSProperties --------------------------------------------------------

void CDravikBVSProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagMinBars, minBars);
    store.WriteInt(kTagMaxBars, maxBars);
    store.WriteInt(kTagShowTarget1, showTarget1);
    store.WriteInt(kTagShowTarget2, showTarget2);
    store.WriteInt(kTagShowUps, showUps);
    store.WriteInt(kTagShowDowns, showDowns);
    store.WriteInt(kTagStrongTrend, strongTrend);
    store.WriteInt(kTagUseAllPivots, useAllPivots);
    store.WriteInt(kTagOnlyRecent, onlyRecent);
    store.WriteInt(kTagRecentCount, recentCount);
    store.WriteInt(kTagApplyMinPercent, applyMinPercent);
}

void CDravikBVSProperties::SavePenList(CFlexiStore& store) const
{
    // No tag tells the two pens apart here, so LoadPenList has to read them in this order.
    upPen.Save(store);
    downPen.Save(store);
}

void CDravikBVSProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    // The three bar counts are clamped, while the switches are taken as stored and count as on
    // unless zero. An unknown tag changes nothing.
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    // Outside bytes must not ask for windows beyond what the dialog allows.
    case kTagMinBars:
        minBars = std::clamp(value, kMinCount, kMaxCount);
        break;
    case kTagMaxBars:
        maxBars = std::clamp(value, kMinCount, kMaxCount);
        break;
    case kTagRecentCount:
        recentCount = std::clamp(value, kMinCount, kMaxCount);
        break;
    case kTagShowTarget1:
        showTarget1 = value;
        break;
    case kTagShowTarget2:
        showTarget2 = value;
        break;
    case kTagShowUps:
        showUps = value;
        break;
    case kTagShowDowns:
        showDowns = value;
        break;
    case kTagStrongTrend:
        strongTrend = value;
        break;
    case kTagUseAllPivots:
        useAllPivots = value;
        break;
    case kTagOnlyRecent:
        onlyRecent = value;
        break;
    case kTagApplyMinPercent:
        applyMinPercent = value;
        break;
    default:
        break;
    }
}

void CDravikBVSProperties::LoadPenList(CFlexiStore& store)
{
    upPen.Load(store);
    downPen.Load(store);
}

void CDravikBVSProperties::SetDefaults()
{
    minBars = 20;
    maxBars = 55;
    recentCount = 3;
    showUps = 1;
    showDowns = 1;
    showTarget1 = 1;
    showTarget2 = 1;
    strongTrend = 0;
    useAllPivots = 0;
    onlyRecent = 0;
    applyMinPercent = 0;
    // Init comes first so that the width and colour set after it stand.
    upPen.Init();
    upPen.width = 1;
    upPen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    downPen.Init();
    downPen.width = 1;
    downPen.color = static_cast<std::int32_t>(RGB(204, 51, 51));
}

// --- CDravikBVS ------------------------------------------------------------------

CDravikBVS::CDravikBVS(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = 32834;
    overlay = true;
    // The order must match enum Output, whose values index the outputs.
    for (const char* name : {"IdxTargLeftBar", "Targ01", "Targ02"})
        AddField(outputs, name, 0);
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

// Returns a pointer that the source study still owns, or null without a source or when it has too
// few outputs. Only the upper end of the index is checked, so callers must not pass a negative
// one.
const CField* CDravikBVS::SourceOutput(int index) const
{
    if (input.source == nullptr || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CDravikBVS::Calculate()
{
    const CField* high = SourceOutput(1);
    const CField* low = SourceOutput(2);
    const CField* close = SourceOutput(kDefaultInputIndex);
    if (high == nullptr || low == nullptr || close == nullptr)
        return;
    const int count = close->count();
    // The fields need room for all bars before the fill below writes to them.
    GrowFields(outputs, 0, count, kSpareCells, true);
    // Setups of swings that no longer qualify must not stay behind.
    for (auto& field : outputs)
        std::fill_n(field->Values(), count, NO_VALUE);
    SetFieldCounts(outputs, count);
    // Set before the search because FindBreakout and ProjectTargets stop at this bar; with the
    // value of an earlier pass they would miss the newer bars.
    SetLastComputed(count - 1);
    if (count > 0)
    {
        int strength = 0;
        double percent = 0;
        GetSwingPreset(useAllPivots ? SWING_WEAK : SWING_MEDIUM, strength, percent);
        FindSwingPoints(*high, *low, m_upperPivots, m_lowerPivots, 0, strength, strength / 2, 1,
                        applyMinPercent ? percent : 0.0);
        // Both passes write to the same cells. If one bar is the swing of an upper and a lower
        // setup, the lower one, written second, remains.
        ProjectTargets(m_upperPivots, true, *high, *low);
        ProjectTargets(m_lowerPivots, false, *high, *low);
        if (onlyRecent)
            KeepOnlyRecent();
    }
    EndCalculate(count);
}

int CDravikBVS::FindBreakout(double p, bool upper, int from, int to, const COperator& high,
                             const COperator& low) const
{
    // Cuts the window at the last bar, so a recent swing is judged on the bars it has so far. A
    // window that starts past the end gives -1.
    const int last = std::min(to, GetLastComputed());
    for (int j = std::max(from, 0); j <= last; ++j)
    {
        const double value = upper ? high.value(j) : low.value(j);
        if (value == NO_VALUE)
            continue;
        // The two sides differ on equality: a high that just touches p counts as a breakout, a low
        // that just touches it does not.
        if (upper ? value >= p : value < p)
            return j;
    }
    return -1;
}

// For each swing, the bars before minBars must hold no breakout and one must come by maxBars. With
// 20 and 55, a swing at bar 100 needs bars 101 to 119 unbroken and a breakout in 120 to 155. If
// minBars exceeds maxBars, the second window is empty and no setup results.
void CDravikBVS::ProjectTargets(const CField& swings, bool upper, const COperator& high, const COperator& low)
{
    CField& targetBar = *outputs[kTargetBar];
    CField& target1 = *outputs[kTarget1];
    CField& target2 = *outputs[kTarget2];
    const int last = GetLastComputed();
    for (int i = std::min(last, swings.count() - 1); i >= 0; --i)
    {
        const double p = swings.value(i);
        if (p == NO_VALUE || p <= 0)
            continue;
        if (FindBreakout(p, upper, i + 1, i + minBars - 1, high, low) >= 0)
            continue;
        const int g = FindBreakout(p, upper, i + minBars, i + maxBars, high, low);
        if (g < 0)
            continue;
        // The range runs from the swing to the bar before the breakout; a
        // breakout on the very next bar leaves no range to extend.
        double x = upper ? DBL_MAX : -DBL_MAX;
        // The opposite extreme: the lowest low after a swing high, the highest high after a swing
        // low.
        const COperator& extremes = upper ? low : high;
        for (int k = i + 1; k <= std::min(g - 1, last); ++k)
            if (const double v = extremes.value(k); v != NO_VALUE)
                x = upper ? std::min(x, v) : std::max(x, v);
        // Still at its start value, so no bar gave an extreme.
        if (x == DBL_MAX || x == -DBL_MAX)
            continue;
        targetBar[i] = g - kZoneLead;
        // Extends the range from x through the swing level. A swing high of 100 with a low of 90
        // gives 102.5 for factor 1.25 and 103.8 for 1.38; a swing low of 50 with a high of 60
        // gives 47.5 and 46.2.
        target1[i] = (p - x) * Factor1() + x;
        target2[i] = (p - x) * Factor2() + x;
    }
}

// Counts setups from the newest swing bar back, both directions together and including those that
// showUps or showDowns hides.
void CDravikBVS::KeepOnlyRecent()
{
    const CField& targetBar = *outputs[kTargetBar];
    int seen = 0;
    int i = GetLastComputed();
    for (; i >= 0 && seen < recentCount; --i)
        if (targetBar.value(i) != NO_VALUE)
            ++seen;
    // Fewer setups than allowed: all of them stay.
    if (seen < recentCount)
        return;
    // The loop's last step moved i below the oldest setup kept. With setups at 40, 30, 20 and 10
    // and a count of 3, i is 19 and bars 0 to 19 are cleared.
    for (auto& field : outputs)
        std::fill_n(field->Values(), i + 1, NO_VALUE);
}

void CDravikBVS::Draw(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                      const CTimeScalePane* timeAxis)
{
    const CField* high = SourceOutput(1);
    const CField* low = SourceOutput(2);
    const CField& targetBar = *outputs[kTargetBar];
    const CField& target1 = *outputs[kTarget1];
    const CField& target2 = *outputs[kTarget2];
    const int n = targetBar.count();
    study_drawing::BarWalk walk;
    if (dc == nullptr || high == nullptr || low == nullptr || !study_drawing::BarsWalk(timeAxis, n, walk))
        return;
    const study_drawing::Rows y{valueAxis, valueScale};
    CPen up(PS_SOLID, upPen.width, static_cast<COLORREF>(upPen.color));
    CPen down(PS_SOLID, downPen.width, static_cast<COLORREF>(downPen.color));
    // Declared after both pens so that it is destroyed before them, while they still exist.
    study_drawing::PenGuard guard(dc, &up);
    for (int i = walk.high; i >= walk.low; --i)
    {
        const double zone = targetBar.value(i);
        const double t1 = target1.value(i);
        const double t2 = target2.value(i);
        if (zone == NO_VALUE || t1 == NO_VALUE || t2 == NO_VALUE)
            continue;
        // A bullish target lies above the swing high and a bearish one does not, so this
        // comparison recovers the direction that the outputs do not store.
        const bool bullish = t1 > high->value(i);
        if (bullish ? !showUps : !showDowns)
            continue;
        const double swing = bullish ? high->value(i) : low->value(i);
        if (swing == NO_VALUE)
            continue;
        dc->SelectObject(bullish ? &up : &down);
        const int xi = walk.X(i);
        const int py = y(swing);
        // The lines run to the end bar, or to the plot's right edge past the data.
        const int end = i + maxBars + kZoneLead <= n - 1 ? i + maxBars + kZoneLead : 2 * n;
        const int xe = timeAxis->IndexToX(end);
        if (showTarget1 || showTarget2)
        {
            const int xt = timeAxis->IndexToX(static_cast<int>(zone));
            // The leg ends midway between the two targets and the upright joins them, even when
            // only one target line is shown.
            dc->MoveTo(xi, py);
            dc->LineTo(xt, y((t1 + t2) / 2));
            dc->MoveTo(xt, y(t1));
            dc->LineTo(xt, y(t2));
            if (showTarget2)
            {
                dc->MoveTo(xt, y(t2));
                dc->LineTo(xe, y(t2));
            }
            if (showTarget1)
            {
                dc->MoveTo(xt, y(t1));
                dc->LineTo(xe, y(t1));
            }
        }
        dc->MoveTo(xi, py);
        dc->LineTo(xe, py);
    }
}

void CDravikBVS::GetValueRange(int firstBar, int lastBar)
{
    int from = 0;
    int to = 0;
    if (!GetComputedSpan(firstBar, lastBar, from, to))
        return;
    double high = -DBL_MAX;
    double low = DBL_MAX;
    // Targets are stored at the swing bar, so a setup counts only while that bar is in view.
    SeriesExtendMinMax(*outputs[kTarget1], from, to, low, high);
    SeriesExtendMinMax(*outputs[kTarget2], from, to, low, high);
    rangeHigh = high;
    rangeLow = low;
}

void CDravikBVS::ApplyProperties(const CStudyProperties& block)
{
    if (const auto* edited = dynamic_cast<const CDravikBVSProperties*>(&block))
        static_cast<CDravikBVSProperties&>(*this) = *edited;
}

int CDravikBVS::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropDravikBVS, CDravikBVSProperties>(*this, *this, parent, choices, isNew,
                                                                        ChartBackground());
}

bool CDravikBVS::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CDravikBVS::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}
