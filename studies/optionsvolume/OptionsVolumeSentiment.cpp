/*
 * Runs the common steps of a sentiment study over the option strikes around the chart's price.
 * Binding a data set subscribes to its option list, and the feed callbacks raise m_listReady or
 * just queue a recalculation. PrepareCalculation selects the strikes once list and price are
 * there; FollowSession then re-centres them and has to run before FinishCalculation, since it
 * compares the new last bar with m_last. m_store holds subscriptions keyed by this object and is
 * reset with the same callbacks that made them.
 */
#include "studies/optionsvolume/OptionsVolumeSentiment.h"

#include "chart/ChartInfo.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "studies/framework/Bars.h"

#include <cmath>
#include <mutex>

namespace ovsentiment
{
constexpr int kOvsCloseColumn = 3;
constexpr int kOvsSpareCells = 60;
constexpr int kOvsNumberFormat = 4000;
using OvsGuard = std::lock_guard<lockorder::OrderedLock>;
} // namespace ovsentiment

using ovsentiment::OvsGuard;

COptionsVolumeSentiment::COptionsVolumeSentiment(CStudy* source, CChartInfo* chartInfo, int id,
                                                 IDataFeed* feed, int command)
    : CStudy(chartInfo, id), m_store(feed), m_feed(feed)
{
    commandId = command;
    numberFormat = ovsentiment::kOvsNumberFormat;
    overlay = false;
    input.outputIndex = CBars::kClose;
    // The fields are reached by the Output enum, so this order has to match kMA, kCallFactor,
    // kPutFactor.
    for (const char* name : {"MA", "CallFactor", "PutFactor"})
        AddField(outputs, name, FIELD_NO_INPUT);
    if (source != nullptr)
        SetSource(source, CBars::kClose);
}

COptionsVolumeSentiment::~COptionsVolumeSentiment()
{
    // The store's own destructor unsubscribes nothing, so this has to happen here, while the
    // object the callbacks point to still exists.
    m_store.Reset(Callbacks());
}

CDataSet* COptionsVolumeSentiment::DataSet() const
{
    return chart != nullptr ? chart->GetDataSet() : nullptr;
}

const COperator* COptionsVolumeSentiment::SourceOutput(int index) const
{
    return input.source != nullptr ? input.source->GetStudyOutput(index) : nullptr;
}

bool COptionsVolumeSentiment::GetPriceInputs(const CDataSet& set, SplitPriceInputs& prices) const
{
    return GetSplitPriceInputs(&set, input.source, prices);
}

OptionsVolumeCallbacks COptionsVolumeSentiment::Callbacks() const
{
    // The object's address is the user word, which the static handlers cast back. The quote
    // handler is null because MakeRequest asks for no quotes.
    return {reinterpret_cast<FeedUserWord>(this), &OnOptionListEvent, nullptr, &OnBarsEvent};
}

OptionsVolumeSeriesStore::WindowRequest COptionsVolumeSentiment::MakeRequest(double price) const
{
    return MakeWindowRequest(DataSet(), price, m_selectedExpiration, StrikeCount(), false, Callbacks());
}

void COptionsVolumeSentiment::QueueRecalc()
{
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

bool COptionsVolumeSentiment::IsListReady()
{
    OvsGuard guard(m_lock);
    return m_listReady;
}

void COptionsVolumeSentiment::OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user)
{
    auto* study = reinterpret_cast<COptionsVolumeSentiment*>(user);
    if (code != CON_LOADED || list == nullptr || list->state != OPTIONLIST_LOADED)
        return;
    OvsGuard guard(study->m_lock);
    study->m_listReady = true;
    study->QueueRecalc();
}

void COptionsVolumeSentiment::OnBarsEvent(CBN_type code, CDataSet*, FeedUserWord user)
{
    // A failed load queues a recalculation too: the split accepts a failed side as one without
    // volume, so the other strikes need not wait for it.
    if (code == CBN_LOADED || code == CBN_FAILED)
        reinterpret_cast<COptionsVolumeSentiment*>(user)->QueueRecalc();
}

void COptionsVolumeSentiment::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // Set by ApplyWindowChoice and used up by one binding; the next binding resets as usual.
    if (m_skipRebind)
    {
        m_skipRebind = false;
        return;
    }
    m_store.Reset(Callbacks());
    m_splits.Clear();
    {
        // Lowered between dropping the old list and subscribing to the new one, so a flag raised
        // by the new list is not lost.
        OvsGuard guard(m_lock);
        m_listReady = false;
    }
    m_beforeSession = false;
    m_splits.lastSplitBar = 0;
    m_last = 0;
    if (set == nullptr)
        return;
    int count = 0;
    {
        DataSetLock lock(set);
        m_beforeSession = set->IsBeforeSession(NowLocal());
        count = set->GetCount();
    }
    if (count > 0 && Serves(*set))
        m_store.SubscribeOptionList(set->GetSymbol(), Callbacks());
}

void COptionsVolumeSentiment::SelectStrikesWhenReady(const CDataSet& set, double price)
{
    // Before the study's lock: the list's subscribers take that lock under the list's.
    const COptionList* list = m_store.GetOptionList();
    const bool listLoaded = list != nullptr && ChainState(*list) == OPTIONLIST_LOADED;
    bool select = false;
    {
        OvsGuard guard(m_lock);
        select = m_listReady && price != NO_VALUE && std::isfinite(price) && listLoaded && !m_store.ready;
    }
    if (!select)
        return;
    // Called without the study's lock, since it subscribes at the feed. The result -1 means no
    // list or no expirations, and then the earlier choice is kept.
    const std::int32_t used = m_store.BuildStrikeWindow(MakeRequest(price), &set);
    if (used != -1)
        m_selectedExpiration = used;
    // A price outside the strikes selects nothing: the flag stays, so the
    // next calculation tries again with the next price.
    if (m_store.ready)
    {
        OvsGuard guard(m_lock);
        m_listReady = false;
    }
}

CDataSet* COptionsVolumeSentiment::PrepareCalculation()
{
    CDataSet* set = DataSet();
    if (set == nullptr || !Serves(*set))
        return nullptr;
    int n = 0;
    double price = NO_VALUE;
    bool beforeSession = false;
    {
        // Read up front: selecting the strikes calls into the feed.
        DataSetLock lock(set);
        n = set->GetCount();
        if (n < 1)
            return nullptr;
        price = set->GetValue(ovsentiment::kOvsCloseColumn, n - 1);
        beforeSession = set->IsBeforeSession(NowLocal());
    }
    const int last = n - 1;
    GrowFields(outputs, 0, n + 2, ovsentiment::kOvsSpareCells, true);
    SelectStrikesWhenReady(*set, price);
    if (!m_store.ready)
        return nullptr;
    // Noticed once per binding: the set was bound before the session, a new bar has come and the
    // session has begun. Bars split earlier no longer count as done.
    if (m_beforeSession && last != m_last && !beforeSession)
    {
        m_beforeSession = false;
        m_splits.lastSplitBar = 0;
    }
    const COperator* high = SourceOutput(CBars::kHigh);
    const COperator* low = SourceOutput(CBars::kLow);
    const COperator* mid = SourceOutput(CBars::kMedian);
    // Starts at m_last, not after it, because the last bar may have changed since the previous
    // calculation.
    if (high != nullptr && low != nullptr && mid != nullptr)
        ComputeExcitedFactors(*high, *low, *mid, *outputs[kMA], *outputs[kCallFactor], *outputs[kPutFactor],
                              m_last, high->count());
    return set;
}

void COptionsVolumeSentiment::FollowSession(const CDataSet& set, int last, bool autoReadjust)
{
    double price = NO_VALUE;
    {
        DataSetLock lock(&set);
        price = set.GetValue(ovsentiment::kOvsCloseColumn, last);
    }
    // Strikes that join the window have no values for the earlier bars, so a moved window makes
    // the sums start over.
    if (m_store.ShiftStrikeWindow(MakeRequest(price), last, autoReadjust))
        Restart();
    if (last != m_last)
        m_splits.FollowDay(set, last, m_store);
    // Comes after the shift so that new strikes grow as well; a split refuses bars beyond the
    // reserved capacity.
    m_store.Reserve(last + 1);
}

void COptionsVolumeSentiment::Reset()
{
    CStudy::Reset();
    m_last = 0;
    m_splits.Restart(m_store);
}

void COptionsVolumeSentiment::FinishCalculation(int last)
{
    m_last = last;
    SetLastComputed(last);
}

void COptionsVolumeSentiment::Restart()
{
    m_splits.Restart(m_store);
    QueueRecalc();
}

int COptionsVolumeSentiment::ApplyWindowChoice(const CStudyProperties& block, int editedCount)
{
    const int count = StrikeCountOfBlock(block, editedCount);
    const std::int32_t expiration = ExpirationOfBlock(block, m_selectedExpiration);
    // Compared before m_selectedExpiration is overwritten. With a list held and both choices
    // unchanged, the next binding keeps the subscriptions; going from 5 strikes to 8 makes it
    // rebuild them.
    m_skipRebind =
        m_store.GetOptionList() != nullptr && count == StrikeCount() && expiration == m_selectedExpiration;
    m_selectedExpiration = expiration;
    return count;
}

const std::vector<OptionExpirationText>*
COptionsVolumeSentiment::LoadedExpirations(std::vector<OptionExpirationText>& storage) const
{
    const COptionList* list = m_store.GetOptionList();
    if (list == nullptr || ChainState(*list) != OPTIONLIST_LOADED)
        return nullptr;
    // The result points into the caller's storage and lives only as long as that does.
    storage = ListExpirations(*list);
    return &storage;
}
