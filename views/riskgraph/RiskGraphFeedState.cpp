/*
 * Gathers quote, valuation and option chain events under one lock and turns them into pending bits
 * and sets of changed handles. An event that records something new asks for the update timer; the
 * consumer then collects the work with the Take methods, which empty what they return.
 * ResetForSymbol sets the option list that later chain events are checked against, so a chain
 * belonging to another list is ignored. The handlers start the timer only after releasing the
 * lock.
 */
#include "views/riskgraph/RiskGraphFeedState.h"

#include <mutex>

namespace
{
constexpr int kRecomputeTimerId = 1;
}

RiskGraphFeedState::RiskGraphFeedState(TimerStarter startTimer) : m_startTimer(std::move(startTimer)) {}

void RiskGraphFeedState::StartUpdateTimer()
{
    int idle = 0;
    // The exchange lets one caller through when several threads report at once: 0 means idle, and
    // a nonzero id turns later calls away.
    if (!m_timerId.compare_exchange_strong(idle, kRecomputeTimerId))
        return;
    // A delay of 3 gives 3000 ms. ResetForSymbol switches the delay off, so a timer started right
    // after it uses kFirstUpdateMs.
    const unsigned period =
        m_useUpdateDelay.load() ? static_cast<unsigned>(m_updateDelay.load()) * 1000u : kFirstUpdateMs;
    if (m_startTimer)
        m_startTimer(period);
}

void RiskGraphFeedState::SetPending(std::int32_t bits)
{
    {
        std::lock_guard guard(m_lock);
        m_pending |= bits;
    }
    if (bits != 0)
        StartUpdateTimer();
}

void RiskGraphFeedState::Record(const std::function<std::int32_t()>& record)
{
    std::int32_t bits = 0;
    {
        std::lock_guard guard(m_lock);
        // The callback runs under the lock, so what it stores and the bits announcing it appear to
        // readers in one step. It should stay short, as the event handlers wait for the same lock.
        bits = record();
        m_pending |= bits;
    }
    if (bits != 0)
        StartUpdateTimer();
}

void RiskGraphFeedState::ClearPending(std::int32_t bits)
{
    std::lock_guard guard(m_lock);
    m_pending &= ~bits;
}

void RiskGraphFeedState::OnLegQuote(int code, CSnapshot* handle)
{
    if (handle == nullptr)
        return;
    // Updates without a last, bid or ask field are ignored; a load notice passes regardless.
    if (code != CSN_LOADED && !handle->HasField(SSX_LAST) && !handle->HasField(SSX_BID) &&
        !handle->HasField(SSX_ASK))
        return;
    bool set = false;
    {
        std::lock_guard guard(m_lock);
        for (const auto& [key, quote] : m_legQuotes)
        {
            if (quote != handle)
                continue;
            // Only the first change of a handle since the set was last emptied raises the bits and
            // the timer; repeated quotes fold into it.
            if (m_updatedLegQuotes.insert(handle).second)
            {
                m_pending |= riskgraph_pending::kLegQuote;
                if (code == CSN_LOADED)
                    m_pending |= riskgraph_pending::kFirstLegQuote;
                set = true;
            }
            break;
        }
    }
    if (set)
        StartUpdateTimer();
}

void RiskGraphFeedState::OnOptionList(int code, COptionList* list)
{
    if (list == nullptr)
        return;
    if (code == CON_FAILED)
    {
        {
            std::lock_guard guard(m_lock);
            if (list != m_optionList)
                return;
            m_pending |= riskgraph_pending::kChainFailed;
        }
        StartUpdateTimer();
        return;
    }
    if (code != CON_LOADED)
        return;
    list->Lock();
    const bool loaded = list->state == OPTIONLIST_LOADED;
    list->Unlock();
    if (!loaded)
        return;
    {
        // This early check spares the copying of a chain that is no longer wanted.
        std::lock_guard guard(m_lock);
        if (list != m_optionList)
            return;
    }
    // The copy and its index are made without the lock: a chain can be large.
    auto table = std::make_shared<COptionTable>();
    list->CopyToTable(*table);
    auto index = std::make_shared<const OptionListIndexed>(*table);
    {
        std::lock_guard guard(m_lock);
        // The symbol may have changed while the chain was copied: an earlier
        // symbol's chain must not take the new one's place.
        if (list != m_optionList)
            return;
        // The name must be read before `table` is moved away. Readers still holding the former
        // copy or index keep theirs, as the shared pointers are replaced and the old objects are
        // not altered.
        m_chainName = table->underlying;
        m_chainCopy = std::move(table);
        m_optionIndex = std::move(index);
        m_pending |= riskgraph_pending::kChainIndexed;
        m_optionListPending = false;
    }
    StartUpdateTimer();
}

void RiskGraphFeedState::ResetForSymbol(COptionList* list)
{
    std::lock_guard guard(m_lock);
    m_pending = 0;
    m_legQuotes.clear();
    m_updatedLegQuotes.clear();
    m_updatedValuations.clear();
    m_optionList = list;
    m_optionListPending = true;
    m_chainName.clear();
    m_chainCopy.reset();
    m_optionIndex.reset();
    m_useUpdateDelay.store(false);
}

void RiskGraphFeedState::SetLegQuotes(LegQuoteMap quotes)
{
    std::lock_guard guard(m_lock);
    m_legQuotes = std::move(quotes);
}

RiskGraphFeedState::LegQuoteMap RiskGraphFeedState::TakeLegQuotes()
{
    std::lock_guard guard(m_lock);
    LegQuoteMap taken;
    taken.swap(m_legQuotes);
    // The change marks refer to handles of the map just taken, so they are dropped with it.
    m_updatedLegQuotes.clear();
    m_pending &= ~riskgraph_pending::kLegQuote;
    return taken;
}

RiskGraphFeedState::LegQuoteMap RiskGraphFeedState::CopyLegQuotes() const
{
    std::lock_guard guard(m_lock);
    return m_legQuotes;
}

void RiskGraphFeedState::Read(const std::function<void()>& read) const
{
    std::lock_guard guard(m_lock);
    read();
}

std::set<CSnapshot*> RiskGraphFeedState::TakeUpdatedLegQuotes()
{
    std::lock_guard guard(m_lock);
    std::set<CSnapshot*> taken;
    taken.swap(m_updatedLegQuotes);
    return taken;
}

std::set<CSnapshot*> RiskGraphFeedState::TakeUpdatedValuations()
{
    std::lock_guard guard(m_lock);
    std::set<CSnapshot*> taken;
    taken.swap(m_updatedValuations);
    return taken;
}

void RiskGraphFeedState::OnValuation(const std::string& optionSymbol)
{
    bool set = false;
    {
        std::lock_guard guard(m_lock);
        for (const auto& [key, quote] : m_legQuotes)
        {
            // Entries may hold a null quote; the first one with the symbol ends the search.
            if (quote == nullptr || quote->GetSymbol() != optionSymbol)
                continue;
            if (m_updatedValuations.insert(quote).second)
            {
                m_pending |= riskgraph_pending::kValuations;
                set = true;
            }
            break;
        }
    }
    if (set)
        StartUpdateTimer();
}

std::int32_t RiskGraphFeedState::TakePending()
{
    std::lock_guard guard(m_lock);
    // Reading and zeroing under one lock keeps a bit set by another thread from being lost in
    // between.
    const std::int32_t bits = m_pending;
    m_pending = 0;
    return bits;
}

std::shared_ptr<const COptionTable> RiskGraphFeedState::GetChainCopy() const
{
    std::lock_guard guard(m_lock);
    return m_chainCopy;
}

OptionListIndexedPtr RiskGraphFeedState::GetOptionIndex() const
{
    std::lock_guard guard(m_lock);
    return m_optionIndex;
}

std::string RiskGraphFeedState::GetChainName() const
{
    std::lock_guard guard(m_lock);
    return m_chainName;
}

bool RiskGraphFeedState::IsOptionListPending() const
{
    std::lock_guard guard(m_lock);
    return m_optionListPending;
}

COptionList* RiskGraphFeedState::GetOptionList() const
{
    std::lock_guard guard(m_lock);
    return m_optionList;
}
