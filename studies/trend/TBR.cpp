/*
 * Finds eight kinds of short candle pattern in the price study's bars, marks them, and can
 * highlight and sound the new ones. Calculate brings the QOsc line and its deviation up to date,
 * passes them with the price series to three pattern finders, and then compares each kind's last
 * signal bar with the one remembered from the pass before. A later bar starts that kind's
 * highlight and may start an alert; the drawing methods only read these results. An alert thread
 * gets its sound by value and shares just two flags with the study, so it can outlive it.
 */
#include "studies/trend/TBR.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/LockOrder.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "studies/framework/Bars.h"
#include "studies/framework/SignalKernels.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/AlertSound.h"
#include "studies/trend/DlgPropTBR.h"
#include "studies/trend/QOscStudy.h"
#include "studies/trend/SignalBars.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace
{
// One alert sequence at a time across the process: a sound already playing wins. A leaf,
// only ever tried (never waited for); a plain mutex for that, its hold told to the lock-order
// check.
std::mutex g_tbrAlertMutex;

struct TBRMarkerDefault
{
    int type;
    COLORREF color;
};
// Row k holds the defaults of kind k, so the rows must stay in the order of the first eight
// outputs.
constexpr TBRMarkerDefault kTBRMarkers[CTBRProperties::kKinds] = {
    {2, RGB(51, 204, 51)},  {2, RGB(51, 204, 204)}, {3, RGB(51, 204, 204)}, {2, RGB(204, 51, 51)},
    {2, RGB(204, 127, 51)}, {3, RGB(204, 127, 51)}, {4, RGB(204, 204, 51)}, {4, RGB(204, 51, 204)}};

void TBRAlertThread(std::string sound, int repeatCount, std::shared_ptr<const std::atomic<bool>> stop,
                    std::shared_ptr<std::atomic<bool>> done)
{
    // An alert that finds the mutex taken does not queue: it skips the sound and goes straight to
    // setting its done flag.
    std::unique_lock<std::mutex> lock(g_tbrAlertMutex, std::try_to_lock);
    if (lock.owns_lock())
    {
        lockorder::Acquiring(&g_tbrAlertMutex, lockorder::RANK_LEAF, 0, "the Three Bar Reversal alert");
        // The stop flag is tested before each repetition and is also passed to the player.
        for (int k = 0; k < repeatCount && !stop->load(); ++k)
            PlayAlertSoundAndWait(sound, *stop);
        lockorder::Released(&g_tbrAlertMutex);
    }
    // Set on both paths, also when nothing was played, because the study joins a thread only after
    // seeing this flag.
    done->store(true);
}

int ClampTBRLength(std::int32_t value)
{
    return std::clamp(value, CTBRProperties::kMinLength, CTBRProperties::kMaxLength);
}
} // namespace

// --- CTBRProperties ---------------------------------------------------------------------

void CTBRProperties::SaveFields(CFlexiStore& store) const
{
    // The display tags are not consecutive and come from a table; the alert, repeat and pattern
    // tags are a first tag plus an index.
    for (int k = 0; k < kKinds; ++k)
        store.WriteInt(kTagDisplay[k], display[static_cast<size_t>(k)]);
    store.WriteInt(kTagCompletedBarsOnly, completedBarsOnly);
    store.WriteInt(kTagLimitAlerts, limitAlerts);
    store.WriteInt(kTagAlertLimit, alertLimit);
    store.WriteString(kTagUpSound, upSound);
    store.WriteString(kTagDownSound, downSound);
    for (int k = 0; k < kKinds; ++k)
        store.WriteInt(kTagFirstAlert + k, alert[static_cast<size_t>(k)]);
    for (int k = 0; k < kKinds; ++k)
        store.WriteInt(kTagFirstRepeat + k, repeat[static_cast<size_t>(k)]);
    store.WriteInt(kTagConfirm, confirm);
    store.WriteInt(kTagLength1, length1);
    store.WriteInt(kTagLength2, length2);
    store.WriteInt(kTagType, type);
    store.WriteInt(kTagSource, source);
    store.WriteInt(kTagStdDevLength, stdDevLength);
    store.WriteDouble(kTagStdDevAbove, stdDevAbove);
    store.WriteDouble(kTagStdDevBelow, stdDevBelow);
    for (int k = 0; k < 3; ++k)
        store.WriteInt(kTagFirstPattern + k, upPattern[static_cast<size_t>(k)]);
    // The downward pattern takes the three tags after the upward one: 809 to 811 are up, 812 to
    // 814 are down.
    for (int k = 0; k < 3; ++k)
        store.WriteInt(kTagFirstPattern + 3 + k, downPattern[static_cast<size_t>(k)]);
    store.WriteInt(kTagHighlight, highlight);
    store.WriteInt(kTagHighlightTime, highlightTime);
}

void CTBRProperties::SavePenList(CFlexiStore& store) const
{
    // The markers are written without a tag of their own here, so LoadPenList has to read them in
    // this same order.
    for (const CPenStyle& marker : markers)
        marker.Save(store);
}

void CTBRProperties::LoadPenList(CFlexiStore& store)
{
    for (CPenStyle& marker : markers)
        marker.Load(store);
}

void CTBRProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindString)
    {
        if (record.tag == kTagUpSound)
            upSound = record.GetString();
        else if (record.tag == kTagDownSound)
            downSound = record.GetString();
        return;
    }
    if (record.kind == CFlexiStore::kindDouble)
    {
        const double value = record.GetDouble();
        // An infinite or NaN limit is dropped and the present one stays, since a comparison with
        // NaN would be false for each bar.
        if (!std::isfinite(value))
            return;
        if (record.tag == kTagStdDevAbove)
            stdDevAbove = value;
        else if (record.tag == kTagStdDevBelow)
            stdDevBelow = value;
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    const std::int32_t tag = record.tag;
    // A match does not return, and the range tests and the switch still run. That works because no
    // integer tag is used twice, so a record sets one field at most; a new tag must keep clear of
    // the ranges.
    for (int k = 0; k < kKinds; ++k)
        if (tag == kTagDisplay[k])
            display[static_cast<size_t>(k)] = value;
    // The distance from the first tag is the index: 833 sets repeat[1], and 813 sets
    // downPattern[1], as 813 - 809 - 3 is 1. Values are limited on loading, so a stored repeat of
    // 0 becomes 1 and the alert still plays once.
    if (tag >= kTagFirstAlert && tag < kTagFirstAlert + kKinds)
        alert[static_cast<size_t>(tag - kTagFirstAlert)] = value;
    else if (tag >= kTagFirstRepeat && tag < kTagFirstRepeat + kKinds)
        repeat[static_cast<size_t>(tag - kTagFirstRepeat)] = std::clamp(value, 1, 10);
    else if (tag >= kTagFirstPattern && tag < kTagFirstPattern + 3)
        upPattern[static_cast<size_t>(tag - kTagFirstPattern)] = std::clamp(value, 0, 2);
    else if (tag >= kTagFirstPattern + 3 && tag < kTagFirstPattern + 6)
        downPattern[static_cast<size_t>(tag - kTagFirstPattern - 3)] = std::clamp(value, 0, 2);
    switch (tag)
    {
    case kTagCompletedBarsOnly:
        completedBarsOnly = value;
        break;
    case kTagLimitAlerts:
        limitAlerts = value;
        break;
    case kTagAlertLimit:
        alertLimit = std::clamp(value, 1, 600);
        break;
    case kTagHighlight:
        highlight = value;
        break;
    case kTagHighlightTime:
        highlightTime = std::clamp(value, 1, 300);
        break;
    case kTagConfirm:
        confirm = value;
        break;
    case kTagSource:
        source = value;
        break;
    case kTagType:
        type = std::clamp(value, 0, 2);
        break;
    case kTagLength1:
        // Lengths are held between 1 and 1000: a stored 0 loads as 1 and 5000 as 1000.
        length1 = ClampTBRLength(value);
        break;
    case kTagLength2:
        length2 = ClampTBRLength(value);
        break;
    case kTagStdDevLength:
        stdDevLength = ClampTBRLength(value);
        break;
    default:
        break;
    }
}

void CTBRProperties::SetDefaults()
{
    display.fill(1);
    alert.fill(0);
    repeat.fill(1);
    completedBarsOnly = 0;
    limitAlerts = 0;
    alertLimit = 30;
    upSound.clear();
    downSound.clear();
    highlight = 1;
    highlightTime = 5;
    for (int k = 0; k < kKinds; ++k)
    {
        CPenStyle& marker = markers[static_cast<size_t>(k)];
        marker.penStyle = 5;
        marker.markerType = kTBRMarkers[k].type;
        marker.markerSize = 15;
        marker.markerColor = static_cast<std::int32_t>(kTBRMarkers[k].color);
    }
    // Oldest bar first: red, red, green for the upward continuation, and the mirror of it for the
    // downward one.
    upPattern = {2, 2, 1};
    downPattern = {1, 1, 2};
    confirm = 1;
    source = 3;
    type = 0;
    length1 = 5;
    length2 = 35;
    stdDevLength = 100;
    stdDevAbove = 2.0;
    stdDevBelow = 2.0;
}

// --- CTBR -------------------------------------------------------------------------------

bool CTBR::IsUpKind(int kind)
{
    // The upward kinds are 0, 1, 2 and 6, which is not one range, so they are named one by one.
    // The result decides both the marker's side and the alert sound.
    return kind == kUp || kind == kUpWarningA || kind == kUpWarningB || kind == kUpContinuation;
}

CTBR::CTBR(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    dataWindowFlag = 0;
    // The names are added in the order of the Output enum, because the outputs are later indexed
    // by it; the four helper series must follow the eight signals.
    for (const char* name : {"Up", "UpWarningA", "UpWarningB", "Down", "DownWarningA", "DownWarningB",
                             "UpContinuation", "DownContinuation"})
        AddField(outputs, name, 0);
    for (const char* name : {"QOsc", "MA1", "MA2", "StdDev"})
        AddField(outputs, name, FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
    {
        SetSource(sourceStudy, sourceStudy->GetPrimaryOutputIndex());
        // Keeps the saved source property in step with the input actually attached.
        source = input.outputIndex;
    }
    // -1 stands for no signal and no highlight; as it is below any bar index, a first signal at
    // bar 0 still counts as new.
    m_lastSignal.fill(-1);
    m_highlightTime.fill(-1);
}

// Closing the chart does not wait for a sound: the platform plays it to its end, so a
// thread still playing is handed over and joined once it ends.
CTBR::~CTBR()
{
    // Set before the loop, so that threads between two repetitions end without starting another.
    m_stopAlerts->store(true);
    for (AlertThread& alertThread : m_alerts)
    {
        if (!alertThread.thread.joinable())
            continue;
        // A std::thread that is still joinable when destroyed ends the program, so each one is
        // either joined here or moved out.
        if (alertThread.done->load())
            alertThread.thread.join();
        else
            AdoptAlertThread(std::move(alertThread.thread), alertThread.done);
    }
}

void CTBR::JoinFinishedAlerts()
{
    for (auto it = m_alerts.begin(); it != m_alerts.end();)
    {
        // Once done is set the thread has no sound left to play, so this join does not hold up the
        // UI thread.
        if (it->done->load())
        {
            it->thread.join();
            it = m_alerts.erase(it);
        }
        else
            ++it;
    }
}

void CTBR::StartAlert(bool up, int repeatCount)
{
    // Clearing out ended threads first keeps the list from growing with each alert.
    JoinFinishedAlerts();
    // The thread gets its own copy of what to play: later edits cannot reach it.
    AlertThread alertThread;
    // The flag must exist before the thread starts, since the thread receives its own copy of the
    // pointer.
    alertThread.done = std::make_shared<std::atomic<bool>>(false);
    alertThread.thread =
        std::thread(&TBRAlertThread, up ? upSound : downSound, repeatCount, m_stopAlerts, alertThread.done);
    m_alerts.push_back(std::move(alertThread));
}

void CTBR::Calculate()
{
    const CStudy* price = input.source;
    const CField* series = input.GetSeries();
    // The pattern finders index the price outputs up to the Heikin-Ashi close, so a source with
    // fewer outputs is refused.
    if (price == nullptr || series == nullptr || price->outputs.size() <= CBars::kHAClose)
        return;
    int n = price->outputs[CBars::kClose]->count();
    if (chart != nullptr)
    {
        if (chart->GetDataSet() == nullptr)
            return;
        // The price study and the chart can differ in length; using the smaller count keeps the
        // bar indexes valid for both.
        n = std::min(n, chart->GetBarCount());
    }
    // The reversal patterns span four bars. With fewer the study stays uncomputed, and the first
    // longer pass is still treated as history.
    if (n < 4)
        return;
    // Read before EndCalculate changes the state it tests; the alert logic below depends on it.
    const bool firstCalculation = !IsComputed();
    GrowFields(outputs, 0, n, kSpareCells, true);
    // The start is never later than the last bar: with n at 500 it is 499 at most, so a pass that
    // adds no bar still recalculates the one in progress.
    const int from = firstCalculation ? 0 : std::min(GetLastComputed(), n - 1);

    CField& qosc = *outputs[kQOsc];
    CField& deviation = *outputs[kStdDev];
    // Has to run before the pattern finders, which read the line and its deviation for
    // confirmation.
    CalcQOscLine(*series, qosc, *outputs[kMA1], *outputs[kMA2], deviation, from, length1, length2, type,
                 stdDevLength);
    const auto& p = price->outputs;
    const bool excludeLast = completedBarsOnly != 0;
    FindThreeBarReversals(*p[CBars::kOpen], *p[CBars::kHigh], *p[CBars::kLow], *p[CBars::kClose], qosc,
                          deviation, *outputs[kUp], *outputs[kUpWarningA], *outputs[kUpWarningB],
                          *outputs[kDown], *outputs[kDownWarningA], *outputs[kDownWarningB], from,
                          excludeLast, confirm != 0, stdDevAbove, stdDevBelow);
    // The continuations use Heikin-Ashi bars, with the low for the upward pattern and the high for
    // the downward one; each side has its own deviation limit.
    FindBarPatternLong(*p[CBars::kHAOpen], *p[CBars::kHALow], *p[CBars::kHAClose], qosc, deviation,
                       *outputs[kUpContinuation], from, upPattern[0], upPattern[1], upPattern[2], excludeLast,
                       confirm != 0, stdDevAbove);
    FindBarPatternShort(*p[CBars::kHAOpen], *p[CBars::kHAHigh], *p[CBars::kHAClose], qosc, deviation,
                        *outputs[kDownContinuation], from, downPattern[0], downPattern[1], downPattern[2],
                        excludeLast, confirm != 0, stdDevBelow);

    if (firstCalculation)
    {
        // History raises no alert and no highlight.
        for (int k = 0; k < kKinds; ++k)
        {
            // Remembering the present signals makes the next pass react only to later ones.
            m_lastSignal[static_cast<size_t>(k)] = LastPresentBar(*outputs[static_cast<size_t>(k)]);
            m_highlightTime[static_cast<size_t>(k)] = -1;
        }
    }
    else
    {
        const std::int32_t now = NowLocal();
        bool due = false;
        bool up = true;
        int repeatCount = 1;
        for (int k = 0; k < kKinds; ++k)
        {
            const auto s = static_cast<size_t>(k);
            const int v = LastPresentBar(*outputs[s]);
            // If the remembered bar is 480 and a signal now stands at 499, it is new. If the
            // signal at 480 vanishes and the last one left is at 300, the highlight is cleared and
            // no alert is raised.
            if (v > m_lastSignal[s])
            {
                m_highlightTime[s] = now;
                // The highlight time is noted even for a hidden kind, but the sound needs both
                // settings.
                if (display[s] && alert[s])
                {
                    // The last kind in order decides the sound.
                    due = true;
                    up = IsUpKind(k);
                    repeatCount = repeat[s];
                }
            }
            else if (v < m_lastSignal[s])
                m_highlightTime[s] = -1;
            // Stored when the bar went back as well, so a signal that vanishes and then returns on
            // the same bar counts as new again.
            m_lastSignal[s] = v;
        }
        // With a limit of 30 and the last alert at second 1000, a signal at 1020 is silent and one
        // at 1030 sounds. A suppressed alert is not made up later, because its bar has already
        // been remembered.
        if (due && (!limitAlerts || m_lastAlert < 0 || now - m_lastAlert >= alertLimit))
        {
            m_lastAlert = now;
            StartAlert(up, repeatCount);
        }
    }
    EndCalculate(n);
}

void CTBR::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale&,
                          const CTimeScalePane* timeAxis)
{
    if (dc == nullptr || timeAxis == nullptr || !highlight || GetLastComputed() <= 0)
        return;
    const std::int32_t now = NowLocal();
    const COLORREF background = ChartBackground();
    const int w = timeAxis->GetBarSpacing();
    for (int k = 0; k < kKinds; ++k)
    {
        const auto s = static_cast<size_t>(k);
        const int bar = m_lastSignal[s];
        const std::int32_t seen = m_highlightTime[s];
        // With a highlight time of 5, a signal seen at second 100 is still shown at 105 and no
        // longer at 106.
        if (!display[s] || bar < 0 || seen < 0 || seen < now - highlightTime)
            continue;
        const COLORREF color = BlendColor(background, static_cast<COLORREF>(markers[s].markerColor), 63);
        // A column of the plot's full height centred on the bar, at least one pixel wide so that
        // it survives the tightest spacing.
        dc->FillSolidRect(timeAxis->IndexToX(bar) - w / 2, plot.top, std::max(w, 1), plot.Height(), color);
    }
}

void CTBR::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                const CTimeScalePane* timeAxis)
{
    if (GetLastComputed() <= 0)
        return;
    for (int k = 0; k < kKinds; ++k)
    {
        const auto s = static_cast<size_t>(k);
        // Hidden kinds are calculated all the same, so showing one again needs no new search for
        // patterns.
        if (!display[s])
            continue;
        if (IsUpKind(k))
            DrawMarkersBelow(dc, plot, valueAxis, timeAxis, *outputs[s], markers[s]);
        else
            DrawMarkersAbove(dc, plot, valueAxis, timeAxis, *outputs[s], markers[s]);
    }
}

void CTBR::GetValueRange(int, int)
{
    // The high is set below the low, so merging by maximum and minimum takes nothing from this
    // study.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
}

void CTBR::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CTBRProperties*>(&block);
    if (edited == nullptr)
        return;
    // Copying the whole block also overwrites source. The old value is put back first, so that
    // FollowSourceChoice receives the new choice beside the source still in force.
    const int previousSource = source;
    static_cast<CTBRProperties&>(*this) = *edited;
    source = previousSource;
    FollowSourceChoice(*this, block, edited->source, source);
}

int CTBR::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditSourcedStudyProperties<CDlgPropTBR, CTBRProperties>(*this, *this, parent, choices, isNew);
}

bool CTBR::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CTBR::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
