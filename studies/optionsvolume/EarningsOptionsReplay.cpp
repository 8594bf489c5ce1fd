/*
 * Replays one option strategy from a set number of bars before past earnings reports, and marks
 * the report dates. Binding a daily data set sends an earnings request; its reply leads to the
 * engines, a loaded chain to that engine's spread and history request, and a history reply to
 * values in the one shared output. Callbacks only store what arrived and a pending bit under
 * m_lock, then queue a refresh; Calculate takes the bits and does the work in that same order. A
 * settings change that leaves the engines valid recomputes from the replies they already hold.
 */
#include "studies/optionsvolume/EarningsOptionsReplay.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/data/Interval.h"
#include "core/store/FlexiStore.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/EarningsRequest.h"
#include "options/spread/StrategyCatalog.h"
#include "studies/framework/DataPane.h"
#include "studies/optionsvolume/DlgPropEarningsOptionsReplay.h"
#include "studies/optionsvolume/ReplayServices.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

namespace earningsreplay
{
constexpr int kCloseColumn = 3;

// For these strategies QueueKeptReplies asks for a plain recompute when no engine holds a history
// reply to recompute from.
bool IsStockStrategy(int type)
{
    return type == strategy_type::LongStock || type == strategy_type::ShortStock;
}
} // namespace earningsreplay

// --- CEarningsOptionsReplayProperties ------------------------------------------------

void CEarningsOptionsReplayProperties::SetDefaults()
{
    CReplayCommonProperties::SetDefaults();
    daysBefore = 5;
    useOnlyRecent = 1;
    recentCount = 3;
    drawEarningsLine = 1;
}

// The tags are the stored format: 417, 332, 333 and 312 must stay the same as the cases in
// LoadField, and a changed number would orphan the values in existing records.
void CEarningsOptionsReplayProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(417, daysBefore);
    store.WriteInt(142, strategyType);
    store.WriteInt(112, calculation);
    store.WriteInt(332, useOnlyRecent);
    store.WriteInt(333, recentCount);
    store.WriteInt(368, shade);
    store.WriteInt(145, static_cast<std::int32_t>(aboveColor));
    store.WriteInt(146, static_cast<std::int32_t>(belowColor));
    store.WriteInt(193, static_cast<std::int32_t>(zeroColor));
    store.WriteInt(131, static_cast<std::int32_t>(markColor));
    store.WriteInt(312, drawEarningsLine);
}

// The common fields get the first look at a record; what they do not take must be an integer.
// Counts are clamped, so a stored 0 becomes 1 and 250 becomes 100, and flags are reduced to 0 or
// 1. Unknown tags are ignored and leave the current value.
void CEarningsOptionsReplayProperties::LoadField(const FlexiRecord& record)
{
    if (LoadCommonField(record) || record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case 417:
        daysBefore = std::clamp(value, 1, 100);
        break;
    case 332:
        useOnlyRecent = value != 0;
        break;
    case 333:
        recentCount = std::clamp(value, 1, 100);
        break;
    case 312:
        drawEarningsLine = value != 0;
        break;
    default:
        break;
    }
}

// --- CEarningsOptionsReplay -----------------------------------------------------------

CEarningsOptionsReplay::CEarningsOptionsReplay(CStudy* source, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id)
{
    commandId = kCommandId;
    inheritsFormat = 0;
    AddField(outputs, "Spread Value", 4);
    AddField(outputs, "Earnings", 4);
    input.outputIndex = 3;
    if (source != nullptr)
        SetSource(source, 3);
    // The format follows from the calculation, so ApplyProperties and Load derive it again after
    // they change the settings.
    numberFormat = NumberFormatOfCalculation();
}

CEarningsOptionsReplay::~CEarningsOptionsReplay()
{
    ClearEngines();
}

// Brings the study back to having no request, reply or engine; used by the destructor and by a
// binding that starts afresh. The two arrival queues are not emptied here: Calculate matches their
// entries against the engines of that moment and drops those without a match.
void CEarningsOptionsReplay::ClearEngines()
{
    // No earnings reply, chain event or history reaches the study after this.
    m_earningsGate.Close();
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        m_earningsRequest.reset();
        m_earningsReply.reset();
    }
    // Done without holding m_lock, because the engines' callbacks take it.
    for (auto& engine : m_engines)
        engine->Reset();
    m_engines.clear();
    std::lock_guard<lockorder::OrderedLock> guard(m_lock);
    // Cleared last, since a callback could still set a bit until its engine had been reset.
    m_pending = 0;
}

// Accepts only the response of the current request. The comparison with m_earningsReply is made
// under the lock, so a reply to a request that ClearEngines has dropped, or that a newer one
// replaced, changes nothing.
void CEarningsOptionsReplay::OnEarningsReply(const std::shared_ptr<CEarningsResponse>& reply)
{
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        if (!reply || reply != m_earningsReply || !reply->replied)
            return;
        m_pending |= kMarkEarnings | kMakeEngines;
    }
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

void CEarningsOptionsReplay::OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user)
{
    // The user word is the study itself, as MakeEngines passed it when subscribing.
    auto* study = reinterpret_cast<CEarningsOptionsReplay*>(user);
    if (code != CON_LOADED || list == nullptr || list->state != OPTIONLIST_LOADED)
        return;
    {
        std::lock_guard<lockorder::OrderedLock> guard(study->m_lock);
        // Only the pointer is queued; Calculate finds the engine that owns the list and checks the
        // list's state again before using it.
        study->m_loadedLists.push_back(list);
        study->m_pending |= kChainLoaded;
    }
    if (study->chart != nullptr)
        study->chart->QueueSegmentRefresh2(study);
}

// Failed replies end here, so they never cause a recompute. A good one is queued without knowing
// its engine; Calculate finds that out.
void CEarningsOptionsReplay::OnHistoryReply(std::shared_ptr<COptionsHistoricalResponse> reply)
{
    if (!reply || !reply->ok)
        return;
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        m_arrivedReplies.push_back(std::move(reply));
        m_pending |= kRepliesArrived;
    }
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

// The caller holds m_lock. Replies the engines already hold are queued as if they had just
// arrived, so Calculate refills the output without asking the service again. Stock strategies may
// have no such reply and take the recompute-all bit instead; with neither, only the report marks
// are redone.
void CEarningsOptionsReplay::QueueKeptReplies()
{
    m_pending |= kMarkEarnings;
    for (const auto& engine : m_engines)
        if (engine->reply && engine->reply->ok)
            m_arrivedReplies.push_back(engine->reply);
    if (!m_arrivedReplies.empty())
        m_pending |= kRepliesArrived;
    else if (earningsreplay::IsStockStrategy(strategyType))
        m_pending |= kRecomputeAll;
}

void CEarningsOptionsReplay::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    if (m_keep)
    {
        // The flag is good for one binding: the next one without a fresh ApplyProperties starts
        // from nothing.
        m_keep = false;
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        QueueKeptReplies();
        return;
    }
    ClearEngines();
    SetLastComputed(kNotComputed);
    for (auto& output : outputs)
        output->Clear();
    // On other intervals the study stays empty, because daysBefore is counted in bars and is meant
    // as days.
    if (set == nullptr || set->GetInterval() != INTERVAL_DAILY)
        return;
    {
        DataSetLock lock(set);
        if (set->GetCount() < 1)
            return;
    }
    auto request = std::make_shared<CEarningsRequest>(
        set->GetSymbol(),
        m_earningsGate.Wrap([this](std::shared_ptr<CEarningsResponse> reply) { OnEarningsReply(reply); }));
    {
        // Stored before the request is sent: OnEarningsReply compares against m_earningsReply, and
        // a quick reply would otherwise find null there and be dropped.
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        m_earningsRequest = request;
        m_earningsReply = request->GetResponse();
    }
    GetReplayDataServiceClient().RequestEarnings(request);
}

// Writes 1.0 at the bar of each report date that falls inside the output. The output runs
// DefaultBarCount bars past the data so that coming reports have a place: with 250 bars and 20
// more, n is 270 and a report at index 262 is still marked.
void CEarningsOptionsReplay::MarkEarnings(const CDataSet& set)
{
    CField& earnings = *outputs[kEarnings];
    DataSetLock lock(&set);
    const int n = set.GetCount() + set.DefaultBarCount();
    earnings.Clear();
    earnings.SetCount(n);
    if (!m_earningsReply)
        return;
    for (const EarningsRecord& record : m_earningsReply->records)
    {
        const int bar = set.FindIndex(record.reportDate);
        if (bar >= 0 && bar < n)
            earnings[bar] = 1.0;
    }
}

void CEarningsOptionsReplay::MakeEngines(const CDataSet& set)
{
    if (!m_earningsReply)
        return;
    int n = static_cast<int>(m_earningsReply->records.size());
    // One more than recentCount, because the loop starts at record 1: with recentCount 3, n is 4
    // and records 1, 2 and 3 are replayed. With only two records in the reply, n stays 2 and
    // record 1 alone is used.
    if (useOnlyRecent)
        n = std::min(n, recentCount + 1);
    // Record 0, the newest, is normally the upcoming report: not replayed.
    {
        // The bars under the set's lock; the option lists are subscribed after it.
        DataSetLock lock(&set);
        for (int i = 1; i < n; ++i)
        {
            const int report = set.FindIndex(m_earningsReply->records[static_cast<size_t>(i)].reportDate);
            if (report < 0)
                continue;
            // A report at bar 100 with daysBefore 5 starts its replay at bar 95. The start must be
            // an existing bar, as its close and time are read below; a report too near the
            // beginning of the data is skipped.
            const int start = report - daysBefore;
            if (start < 0 || start >= set.GetCount())
                continue;
            const double close = set.GetValue(earningsreplay::kCloseColumn, start);
            // DBL_MIN stands for a missing value, and a replay needs a starting price.
            if (close == DBL_MIN)
                continue;
            auto engine = std::make_unique<OptionsReplayEngine>();
            // GetTooltip finds the engine again by this exact time.
            engine->startTime = set.GetTime(start);
            engine->startPrice = close;
            m_engines.push_back(std::move(engine));
        }
    }
    // The engines hold the study's address as the user word from here on, so they must be reset
    // before the study goes; the destructor does that through ClearEngines.
    for (auto& engine : m_engines)
        engine->SubscribeOptionList(set.GetSymbol(), &CEarningsOptionsReplay::OnOptionListEvent,
                                    reinterpret_cast<FeedUserWord>(this));
}

// Sizes the shared output to the chart's bars and moves the last computed bar along, without
// clearing what other engines have written. Must run before ComputeValues.
void CEarningsOptionsReplay::ExtendSpread(const CDataSet& set, int bars)
{
    CField& values = *outputs[kSpreadValue];
    DataSetLock lock(&set);
    replay_display::Extend(values, set.GetCount());
    values.SetCount(bars);
    SetLastComputed(bars - 1);
}

// When the engine's RequestHistory returns true the values are computed at once. Otherwise nothing
// is written now, and values come later through OnHistoryReply and Calculate.
void CEarningsOptionsReplay::RequestHistory(OptionsReplayEngine& engine, const CDataSet& set, int bars)
{
    if (!engine.RequestHistory([this](std::shared_ptr<COptionsHistoricalResponse> reply)
                               { OnHistoryReply(std::move(reply)); }))
        return;
    ExtendSpread(set, bars);
    engine.ComputeValues(calculation, set, *outputs[kSpreadValue], bars);
}

void CEarningsOptionsReplay::Calculate()
{
    const int bars = chart != nullptr ? chart->GetBarCount() : 0;
    unsigned bits = 0;
    std::vector<COptionList*> lists;
    std::vector<std::shared_ptr<COptionsHistoricalResponse>> replies;
    {
        // Bits and queues are taken in one step and worked on after the lock is released, so
        // callbacks are not held up and anything arriving meanwhile sets its bit for the next run.
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        bits = m_pending;
        m_pending = 0;
        if ((bits & kChainLoaded) != 0)
            lists.swap(m_loadedLists);
        if ((bits & kRepliesArrived) != 0)
            replies.swap(m_arrivedReplies);
    }
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (set == nullptr)
        return;
    if ((bits & kMarkEarnings) != 0)
        MarkEarnings(*set);
    if ((bits & kMakeEngines) != 0)
        MakeEngines(*set);
    // A list whose engine is gone, or which is no longer loaded, is passed over. For the others
    // the spread is built from the chain before history is requested for it.
    for (COptionList* list : lists)
    {
        const auto it = std::find_if(m_engines.begin(), m_engines.end(),
                                     [list](const auto& engine) { return engine->optionList == list; });
        if (it == m_engines.end() || ChainState(*list) != OPTIONLIST_LOADED)
            continue;
        OptionsReplayEngine& engine = **it;
        engine.BuildIndexedList();
        engine.BuildSpread(strategyType);
        RequestHistory(engine, *set, bars);
    }
    if ((bits & kRepliesArrived) != 0)
    {
        ExtendSpread(*set, bars);
        for (const auto& reply : replies)
        {
            // A reply of an engine gone since matches none and is dropped.
            const auto it = std::find_if(m_engines.begin(), m_engines.end(),
                                         [&reply](const auto& engine)
                                         { return engine->reply == reply || engine->AcceptReply(reply); });
            // The engine was found either because it already holds this reply, as with kept ones,
            // or because it accepted it just now.
            if (it != m_engines.end() && reply->ok)
                (*it)->ComputeValues(calculation, *set, *outputs[kSpreadValue], bars);
        }
    }
    // Set by QueueKeptReplies for stock strategies, which can be computed without a history reply.
    if ((bits & kRecomputeAll) != 0)
    {
        ExtendSpread(*set, bars);
        for (const auto& engine : m_engines)
            engine->ComputeValues(calculation, *set, *outputs[kSpreadValue], bars);
    }
}

// Recomputes at once from what is held, and does nothing before a data set has led to an earnings
// request. The lock is released first because Calculate takes it itself.
void CEarningsOptionsReplay::OnChartEvent(int event)
{
    CStudy::OnChartEvent(event);
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        if (!m_earningsReply)
            return;
        QueueKeptReplies();
    }
    Calculate();
}

void CEarningsOptionsReplay::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale&,
                                            const CTimeScalePane* timeAxis)
{
    const CField& earnings = *outputs[kEarnings];
    if (earnings.count() == 0)
        return;
    if (drawEarningsLine)
        ShadeBars(dc, plot, timeAxis, earnings, BlendColor(ChartBackground(), markColor, 63));
    // Drawn after the shading so the squares lie on top of it, and drawn even when the line is
    // switched off.
    DrawFloorSquares(dc, plot, timeAxis, earnings, markColor);
}

void CEarningsOptionsReplay::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                  const CTimeScalePane* timeAxis)
{
    if (IsComputed())
        replay_display::Draw(*this, *this, *outputs[kSpreadValue], dc, plot, valueAxis, timeAxis);
}

void CEarningsOptionsReplay::GetValueRange(int firstBar, int lastBar)
{
    replay_display::GetValueRange(*this, *this, *outputs[kSpreadValue], firstBar, lastBar);
}

void CEarningsOptionsReplay::FillDataWindow(int bar, DataWindowRows& rows)
{
    replay_display::FillDataWindow(*this, *this, *outputs[kSpreadValue], bar, rows);
}

// Decides whether the next binding may keep the engines. They depend on the strategy, the days
// before and the choice of reports, so a change there forces a rebuild, while a new colour or
// calculation does not.
void CEarningsOptionsReplay::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CEarningsOptionsReplayProperties*>(&block);
    if (edited == nullptr)
        return;
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_lock);
        m_keep = m_earningsRequest != nullptr;
    }
    // Must come before the block is copied, or old and new would always be equal. A different
    // recentCount matters only while the edited settings use it: going from 3 to 5 with
    // useOnlyRecent off keeps the engines.
    if (edited->daysBefore != daysBefore || edited->strategyType != strategyType ||
        edited->useOnlyRecent != useOnlyRecent ||
        (edited->useOnlyRecent && edited->recentCount != recentCount))
        m_keep = false;
    static_cast<CEarningsOptionsReplayProperties&>(*this) = *edited;
    numberFormat = NumberFormatOfCalculation();
}

int CEarningsOptionsReplay::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropEarningsOptionsReplay, CEarningsOptionsReplayProperties>(
        *this, *this, parent, choices, isNew, ChartBackground());
}

void CEarningsOptionsReplay::GetTitle(std::string& title) const
{
    title = "Earnings Options Replay (" + StrategyCatalog::GetDisplayName(strategyType) + ")";
}

COLORREF CEarningsOptionsReplay::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CEarningsOptionsReplay::Load(CFlexiStore& store)
{
    const bool loaded = LoadStudyRecord(store, this);
    numberFormat = NumberFormatOfCalculation();
    return loaded;
}

void CEarningsOptionsReplay::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

// Answers at a report's bar, not at the bar where its replay began. The offset of MakeEngines is
// undone: hovering bar 100 with daysBefore 5 looks for the engine that started at the time of bar
// 95.
bool CEarningsOptionsReplay::GetTooltip(CDataPane* pane, const CVerticalPriceScale&,
                                        const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (m_engines.empty() || pane == nullptr || timeAxis == nullptr || set == nullptr)
        return false;
    const int bar = timeAxis->XToIndexChecked(x);
    if (bar < 0 || bar - daysBefore < 0)
        return false;
    const std::int32_t start = timeAxis->IndexToTime(bar - daysBefore);
    const auto it = std::find_if(m_engines.begin(), m_engines.end(),
                                 [start](const auto& engine) { return engine->startTime == start; });
    // An engine without legs has not built its spread from a chain yet, so there is nothing to
    // describe.
    if (it == m_engines.end() || (*it)->spread.legs.empty())
        return false;
    // Without the line only the square answers.
    CRect plot;
    pane->GetPlotRect(plot);
    // The square is taken to be one bar spacing high: with the plot's bottom at 400 and a spacing
    // of 8, a y below 392 gives no tooltip.
    if (!drawEarningsLine && y < plot.bottom - timeAxis->GetBarSpacing())
        return false;
    std::string title;
    std::string body;
    (*it)->BuildHoverText(set->GetSymbol(), title, body);
    pane->ShowTooltip(title, body);
    return true;
}
