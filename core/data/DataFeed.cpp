#include "core/data/DataFeed.h"

#include "core/data/CompoundDataSetHeader.h"
#include "core/data/CompoundSnapshotCache.h"
#include "core/data/SymbolHeaderCache.h"
#include "core/data/SymbolText.h"

#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "core/util/NumberText.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace datafeeddetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

std::atomic<IDataFeed*> globalFeed{nullptr};

constexpr double DEFAULT_RATE_PERCENT = 2.0;

bool IsBadSymbol(const std::string& symbol)
{
    return symbol == BAD_SYMBOL;
}
} // namespace datafeeddetail

IDataFeed* GetDataFeed()
{
    return datafeeddetail::globalFeed.load();
}

void SetDataFeed(IDataFeed* feed)
{
    datafeeddetail::globalFeed.store(feed);
}

// The history asks the finished feed object, so the virtual test reaches the derived feed.
IDataFeed::IDataFeed()
    : m_symbolHistory(std::make_unique<SymbolHistory>([this](const std::string& symbol)
                                                      { return IsBrokerSymbol(symbol); })),
      m_symbolHeaders(std::make_unique<CSymbolHeaderCache>())
{
    m_quotes.InstallFormatDecimals();
}

// Derived feeds stop their own work first; this only makes sure no chore outlives the
// registries.
IDataFeed::~IDataFeed()
{
    m_compoundWork.Stop();
    m_tasks.Cancel();
    try
    {
        m_tasks.Wait();
    }
    catch (...)
    {
    }
    IDataFeed* self = this;
    datafeeddetail::globalFeed.compare_exchange_strong(self, nullptr);
    for (CTimeSales* entry : m_timeSales)
        delete entry;
    m_timeSales.clear();
}

void IDataFeed::ApplyDefaultRates()
{
    for (int term = RATE_ONE_MONTH; term <= RATE_SIX_MONTHS; ++term)
        if (GetInterestRate(static_cast<InterestRateTerm>(term)) == 0.0)
            SetInterestRate(static_cast<InterestRateTerm>(term), datafeeddetail::DEFAULT_RATE_PERCENT);
}

ServerTime IDataFeed::GetServerTime()
{
    return {false, NowLocal()};
}

// ---- Data sets -------------------------------------------------------------------------

CDataSet* IDataFeed::GetDataSet(const std::string& symbol, int interval, bool intradaySession,
                                int requestedBars, int extraKey, int priceSide)
{
    if (symbol.empty())
        return nullptr;
    RegistryGuard registry(*this);
    // A compound entry always has the regular session, so that is the key it is found by.
    const bool compound = IsCompoundSymbol(symbol);
    const DataSetKey key{symbol, interval, intradaySession && !compound, requestedBars, extraKey, priceSide};
    CDataSetHeader* entry = m_dataSets.Find(key);
    if (!entry && compound)
    {
        const std::uint16_t requestId = m_requestCounter++;
        entry = m_dataSets.Add(std::make_unique<CCompoundDataSetHeader>(*this, symbol, interval, requestId,
                                                                        requestedBars, extraKey, priceSide));
    }
    else if (!entry)
        entry = m_dataSets.Create(key, m_requestCounter++);
    CDataSet* set = entry->GetDataSet();
    set->Lock();
    const bool needsQuote = set->GetQuote() == nullptr;
    set->Unlock();
    if (needsQuote)
    {
        // Taken before the set's lock: the quote record's lock comes after the set's.
        CSnapshot* quote = GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
        set->Lock();
        set->SetQuote(quote);
        set->Unlock();
    }
    entry->AddReference();
    return set;
}

void IDataFeed::SubscribeDataSet(CDataSet* set, DataSetCallback callback, FeedUserWord user)
{
    RegistryGuard registry(*this);
    CDataSetHeader* entry = m_dataSets.FindBySet(set);
    if (!entry)
        return;
    entry->AddSubscriber(callback, user);
    set->Lock();
    const int state = set->GetState();
    if (state == DATASET_LOADED)
        entry->NotifyLoaded(callback, user);
    else if (state == DATASET_FAILED)
        entry->NotifyFailed(callback, user);
    set->Unlock();
    if (state != DATASET_NEW)
        return;
    if (datafeeddetail::IsBadSymbol(set->GetSymbol()))
    {
        entry->FailAll();
        return;
    }
    // A compound symbol is computed from its members' bars; the broker never sees it.
    if (CCompoundDataSetHeader* compound = entry->GetCompoundSourceA())
    {
        set->Lock();
        set->SetState(DATASET_REQUESTED);
        set->Unlock();
        compound->LoadMembers();
        return;
    }
    RequestHistory(entry);
    // A feed that answered at once (loaded or failed) keeps its answer.
    set->Lock();
    if (set->GetState() == DATASET_NEW)
        set->SetState(DATASET_REQUESTED);
    set->Unlock();
}

// The entry goes with its last holder, whichever kind of release that is: the count drops
// to zero (never below) and no subscriber is left.
void IDataFeed::UnsubscribeDataSet(CDataSet* set, DataSetCallback callback, FeedUserWord user)
{
    std::string symbol;
    std::uint16_t requestId = 0;
    {
        RegistryGuard registry(*this);
        CDataSetHeader* entry = m_dataSets.FindBySet(set);
        if (!entry)
            return;
        set->Lock();
        if (entry->GetReferenceCount() > 0)
            entry->ReleaseReference();
        entry->RemoveSubscriber(callback, user);
        const bool last = entry->GetReferenceCount() <= 0 && entry->GetSubscriberCount() == 0;
        CSnapshot* quote = last ? set->GetQuote() : nullptr;
        if (last)
            set->SetQuote(nullptr);
        set->Unlock();
        if (!last)
            return;
        CCompoundDataSetHeader* compound = entry->GetCompoundSourceA();
        if (compound)
            compound->ReleaseMembers();
        std::unique_ptr<CDataSetHeader> removed = m_dataSets.Remove(entry);
        if (quote)
            UnsubscribeSnapshot(quote, nullptr, 0);
        // A compound has no bar stream of its own.
        if (!compound)
        {
            symbol = set->GetSymbol();
            requestId = entry->GetRequestId();
            StopBarStreaming(symbol, requestId);
        }
        FreeDataSetEntry(std::move(removed));
    }
    if (!symbol.empty())
        AfterBarStreamStopped(symbol, requestId);
}

// A writer that took the set's lock before the entry left the registry finishes first.
void IDataFeed::FreeDataSetEntry(std::unique_ptr<CDataSetHeader> entry)
{
    if (!entry)
        return;
    entry->GetDataSet()->Lock();
    entry->GetDataSet()->Unlock();
    entry.reset();
}

bool IDataFeed::WithHistoryEntry(const HistoryRequestTicket& ticket,
                                 const std::function<void(CDataSetHeader&)>& writer)
{
    RegistryGuard registry(*this);
    CDataSetHeader* entry = m_dataSets.FindByTicket(ticket);
    if (!entry)
        return false;
    writer(*entry);
    return true;
}

// ---- Option lists ----------------------------------------------------------------------

COptionList* IDataFeed::GetOptionList(const std::string& symbol)
{
    std::string key;
    MakeOptionListKey(key, symbol);
    if (key.empty())
        return nullptr;
    RegistryGuard registry(*this);
    COptionList* list = m_optionLists.Find(key);
    if (!list)
        list = m_optionLists.Create(key);
    list->releasedAt = 0;
    list->Lock();        // views read the state under the list's lock alone
    list->ResetFailed(); // a new request for a failed chain asks the broker again
    list->Unlock();
    return list;
}

void IDataFeed::SubscribeOptionList(COptionList* list, OptionListCallback callback, FeedUserWord user)
{
    RegistryGuard registry(*this);
    if (!m_optionLists.Contains(list))
        return;
    bool request = false;
    {
        // One hold of the list's lock: views read its state under it alone, and the list's
        // subscribers are told under it.
        std::lock_guard<COptionList> guard(*list);
        // A pair already subscribed heard the answer when it was added.
        const bool added = list->AddSubscriber(callback, user);
        const int state = list->state;
        if (added && state == OPTIONLIST_LOADED)
            list->NotifyLoadedTo(callback, user);
        else if (added && state == OPTIONLIST_FAILED)
            list->NotifyFailedTo(callback, user);
        if (state != OPTIONLIST_NEW)
            return;
        if (datafeeddetail::IsBadSymbol(list->key))
        {
            list->NotifyFailed();
            return;
        }
        list->state = OPTIONLIST_REQUESTED;
        request = true;
    }
    if (request)
        RequestOptionList(list);
}

int IDataFeed::UnsubscribeOptionList(COptionList* list, OptionListCallback callback, FeedUserWord user)
{
    RegistryGuard registry(*this);
    if (!m_optionLists.Contains(list))
        return 0;
    list->Lock();
    list->RemoveSubscriber(callback, user);
    const bool none = list->GetSubscriberCount() == 0;
    list->Unlock();
    if (none)
    {
        m_optionLists.MarkReleased(list);
        CancelOptionList(list);
    }
    return 1;
}

bool IDataFeed::WithOptionList(COptionList* list, const std::function<void(COptionList&)>& writer)
{
    RegistryGuard registry(*this);
    if (!m_optionLists.Contains(list))
        return false;
    // Under the list's lock too: a view copies the list (CopyToTable) under it at any time,
    // not only after the loaded event.
    std::lock_guard<COptionList> guard(*list);
    writer(*list);
    return true;
}

// ---- Quote handles ---------------------------------------------------------------------

CSnapshot* IDataFeed::GetSnapshot(const std::string& symbol, int mode)
{
    if (symbol.empty())
        return nullptr;
    RegistryGuard registry(*this);
    m_quotes.Lock();
    CSnapshotCache* cache = m_quotes.Create(symbol);
    cache->Lock();
    cache->AddReference();
    m_quotes.Unlock();
    CSnapshot* handle = cache->AddHandle();
    handle->SetMode(mode);
    cache->AddModeCount(mode);
    cache->Unlock();
    return handle;
}

namespace datafeeddetail
{
// Subscribing a compound subscribes its members from inside the outer call, with the
// registry lock still held; a member's refusal is therefore reported by the outermost
// call only, once every lock is released.
struct SnapshotSubscribeScope
{
    static inline thread_local int depth = 0;
    static inline thread_local bool refused = false;
    SnapshotSubscribeScope() { ++depth; }
    ~SnapshotSubscribeScope() { --depth; }
    SnapshotSubscribeScope(const SnapshotSubscribeScope&) = delete;
    SnapshotSubscribeScope& operator=(const SnapshotSubscribeScope&) = delete;
    bool Outermost() const { return depth == 1; }
};
} // namespace datafeeddetail

// The data-limit status goes out after the registry lock is released: the application
// answers it with a modal message, which must not hold up every other feed caller.
void IDataFeed::SubscribeSnapshot(CSnapshot* handle, SnapshotCallback callback, FeedUserWord user)
{
    datafeeddetail::SnapshotSubscribeScope scope;
    bool& refused = datafeeddetail::SnapshotSubscribeScope::refused;
    {
        RegistryGuard registry(*this);
        CSnapshotCache* cache = handle ? handle->GetOwner() : nullptr;
        if (!cache || !m_quotes.Contains(cache))
            return;
        handle->SetCallback(callback, user);
        const std::string symbol = cache->symbol;
        if (cache->GetState() != SNAPSHOT_NEW)
        {
            cache->Lock();
            if (cache->GetEffectiveMode() != cache->GetSubscribedMode())
                ModeChanged(symbol, cache);
            cache->NotifyNewHandle(handle);
            cache->Unlock();
        }
        else if (datafeeddetail::IsBadSymbol(symbol))
            cache->SetFailed();
        else
        {
            cache->state = SNAPSHOT_REQUESTED;
            if (!IsConnected())
                return;
            if (CCompoundSnapshotCache* compound = cache->GetCompoundSource())
                compound->SubscribeMembers(); // loads, fails or waits; every handle is told
            else if (IsRefusedSymbol(symbol))
            {
                cache->SetFailed();
                refused = true;
            }
            else if (handle->GetMode() != SNAPSHOT_MODE_SNAPSHOT || MayRequestQuote(symbol))
                ModeChanged(symbol, cache);
        }
    }
    if (scope.Outermost() && refused)
    {
        refused = false;
        ReportStatus(FEED_STATUS_DATA_LIMIT, nullptr);
    }
}

void IDataFeed::ModeChanged(const std::string& symbol, CSnapshotCache* entry)
{
    const int effective = entry->GetEffectiveMode();
    // A compound streams through its members, never at the broker.
    if (entry->GetCompoundSource())
    {
        entry->SetSubscribedMode(effective);
        return;
    }
    const int subscribed = entry->GetSubscribedMode();
    if (effective == SNAPSHOT_MODE_STREAMING && subscribed < SNAPSHOT_MODE_STREAMING)
        SubscribeQuote(symbol);
    else if (effective == SNAPSHOT_MODE_SNAPSHOT && subscribed > SNAPSHOT_MODE_SNAPSHOT)
        UnsubscribeQuote(entry);
    else if (effective == SNAPSHOT_MODE_ALT)
        RequestAltQuote(symbol);
    entry->SetSubscribedMode(effective);
}

void IDataFeed::ReleaseSnapshot(CSnapshot* handle)
{
    if (!handle)
        return;
    RegistryGuard registry(*this);
    CSnapshotCache* cache = handle->GetOwner();
    m_quotes.Lock();
    // A handle whose record is not the map's (a historical one) is not ours to free.
    if (!m_quotes.Contains(cache))
    {
        m_quotes.Unlock();
        return;
    }
    cache->Lock();
    cache->RemoveModeCount(handle->GetMode());
    cache->RemoveHandle(handle);
    const int references = cache->ReleaseReference();
    std::unique_ptr<CSnapshotCache> removed;
    CCompoundSnapshotCache* releasedCompound = nullptr;
    bool modeChange = false;
    if (references <= 0 && cache->GetHandleCount() == 0)
    {
        // A compound gives its members back once its own lock is let go: that takes the map's
        // lock and the members' records, none of which may follow the compound's record.
        if (CCompoundSnapshotCache* compound = cache->GetCompoundSource())
            releasedCompound = compound;
        else if (IsConnected())
        {
            if (cache->GetSubscribedMode() == SNAPSHOT_MODE_ALT)
                ReleaseAltQuote(cache->symbol);
            else
                UnsubscribeQuote(cache);
        }
        removed = m_quotes.Erase(cache);
    }
    else
        modeChange = cache->GetEffectiveMode() != cache->GetSubscribedMode();
    const std::string symbol = cache->symbol;
    m_quotes.Unlock();
    cache->Unlock();
    delete handle;
    if (releasedCompound)
        releasedCompound->ReleaseMembers();
    removed.reset();
    if (modeChange)
        ModeChanged(symbol, cache);
}

void IDataFeed::UnsubscribeSnapshot(CSnapshot* handle, SnapshotCallback, FeedUserWord)
{
    ReleaseSnapshot(handle);
}

// ---- Time and sales --------------------------------------------------------------------

bool IDataFeed::IsRegisteredTimeSales(const CTimeSales* entry) const
{
    return entry && std::find(m_timeSales.begin(), m_timeSales.end(), entry) != m_timeSales.end();
}

bool IDataFeed::HoldsTimeSales(const CTimeSales* entry) const
{
    RegistryGuard registry(*this);
    return IsRegisteredTimeSales(entry);
}

CTimeSales* IDataFeed::GetTimeSales(const TimeSalesKey& key)
{
    if (key.symbol.empty())
        return nullptr;
    RegistryGuard registry(*this);
    for (CTimeSales* entry : m_timeSales)
        if (entry->GetKey().SameEntry(key))
            return entry;
    auto entry = std::make_unique<CTimeSales>(key);
    entry->SetQuote(GetSnapshot(key.symbol, SNAPSHOT_MODE_STREAMING));
    m_timeSales.push_back(entry.get());
    return entry.release();
}

void IDataFeed::SubscribeTimeSales(CTimeSales* entry, int mode, TimeSalesNotify callback, FeedUserWord user)
{
    RegistryGuard registry(*this);
    if (!IsRegisteredTimeSales(entry))
        return;
    entry->AddSubscriber(static_cast<unsigned char>(mode), callback, user);
    const int state = entry->GetState();
    if (state == TIMESALES_LOADED)
        entry->NotifyTo(CSN_LOADED, callback, user);
    else if (state == TIMESALES_FAILED)
        entry->NotifyTo(CSN_FAILED, callback, user);
    if (state != TIMESALES_NEW)
        return;
    if (datafeeddetail::IsBadSymbol(entry->GetKey().symbol))
    {
        entry->Fail();
        return;
    }
    MarkTimeSalesLoaded(entry);
    SubscribeSnapshot(entry->GetQuote(), TimeSalesCallback, reinterpret_cast<FeedUserWord>(entry));
}

void IDataFeed::UnsubscribeTimeSales(CTimeSales* entry, TimeSalesNotify callback, FeedUserWord user)
{
    std::unique_ptr<CTimeSales> removed;
    {
        RegistryGuard registry(*this);
        if (!IsRegisteredTimeSales(entry))
            return;
        entry->RemoveSubscriber(callback, user);
        if (entry->GetSubscriberCount() > 0)
            return;
        // Once the handle is released no quote callback reaches the entry any more.
        CSnapshot* quote = entry->GetQuote();
        entry->SetQuote(nullptr);
        if (quote)
            UnsubscribeSnapshot(quote, TimeSalesCallback, reinterpret_cast<FeedUserWord>(entry));
        m_timeSales.erase(std::find(m_timeSales.begin(), m_timeSales.end(), entry));
        removed.reset(entry);
    }
}

// ---- Helpers ---------------------------------------------------------------------------

void IDataFeed::MakeOptionKey(std::string& key, const std::string& root, double strike, std::int32_t expiry,
                              bool isCall)
{
    int year = 0, month = 1, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(expiry, year, month, day, hour, minute, second);
    const char letter = static_cast<char>((isCall ? 'A' : 'M') + std::clamp(month, 1, 12) - 1);
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), " %02d%c", year % 100, letter);
    key = "O:" + root + prefix + NumberToText(strike, 2) + "D" + std::to_string(day);
}

FeedCounts IDataFeed::GetQuoteCounts() const
{
    const int loaded = m_quotes.CountInState(SNAPSHOT_LOADED);
    const int requested = m_quotes.GetCount() - m_quotes.CountInState(SNAPSHOT_NEW);
    return {loaded, requested};
}

FeedCounts IDataFeed::GetDataSetCounts() const
{
    RegistryGuard registry(*this);
    return {m_dataSets.CountLoaded(), m_dataSets.GetCount()};
}

FeedCounts IDataFeed::GetOptionListCounts() const
{
    RegistryGuard registry(*this);
    return {m_optionLists.CountLoaded(), m_optionLists.GetCount()};
}

void IDataFeed::AddCompoundDependent(CSnapshotCache* member, CCompoundSnapshotCache* compound)
{
    RegistryGuard registry(*this);
    std::lock_guard map(m_quotes.GetLock());
    if (!m_quotes.Contains(member))
        return;
    member->AddDependent(compound);
}

void IDataFeed::RemoveCompoundDependent(CSnapshotCache* member, CCompoundSnapshotCache* compound)
{
    RegistryGuard registry(*this);
    std::lock_guard map(m_quotes.GetLock());
    if (!m_quotes.Contains(member))
        return;
    member->RemoveDependent(compound);
}

boost::signals2::connection
IDataFeed::ConnectSymbolSignal(const std::string& symbol,
                               std::function<void(const SymbolHeaderResponse&)> slot)
{
    return m_symbolHeaders->Connect(symbol, std::move(slot));
}

void IDataFeed::PurgeSymbolSignals()
{
    m_symbolHeaders->Purge();
}

// The dependents list holds compounds that may have gone meanwhile, so the pointer is only
// compared until the map shows the record is still there (a compound's record is its first
// and only base, at the same address).
void IDataFeed::NotifyCompoundDependent(CCompoundSnapshotCache* compound, CSnapshotCache* member)
{
    if (!compound)
        return;
    RegistryGuard registry(*this);
    m_quotes.Lock();
    const auto* record = reinterpret_cast<const CSnapshotCache*>(compound);
    if (!m_quotes.Contains(record) || const_cast<CSnapshotCache*>(record)->GetCompoundSource() != compound)
    {
        m_quotes.Unlock();
        return;
    }
    // The compound and its members together, in the records' one order: a member made before
    // the compound is taken first, as every other thread that holds two records does.
    const QuoteRecordLocks records(compound->GetRecords());
    m_quotes.Unlock();
    compound->OnMemberUpdate(member);
}

void IDataFeed::QueueCompoundCombine(CCompoundDataSetHeader* entry)
{
    if (!entry || !entry->MarkCombineQueued())
        return;
    const CDataSet* set = entry->GetDataSet();
    const std::uint64_t serial = entry->GetSerial();
    m_compoundWork.Post([this, set, serial] { RunCompoundCombine(set, serial); });
}

void IDataFeed::RunCompoundCombine(const CDataSet* set, std::uint64_t serial)
{
    RegistryGuard registry(*this);
    CDataSetHeader* entry = m_dataSets.FindBySet(set);
    CCompoundDataSetHeader* compound = entry ? entry->GetCompoundSourceA() : nullptr;
    if (!compound || compound->GetSerial() != serial)
        return; // gone meanwhile
    compound->ClearCombineQueued();
    compound->Combine();
}

void IDataFeed::QueueCompoundQuoteCheck(CCompoundSnapshotCache* entry)
{
    if (!entry)
        return;
    const CSnapshotCache* record = entry;
    const std::uint64_t serial = entry->GetSerial();
    m_compoundWork.Post([this, record, serial] { RunCompoundQuoteCheck(record, serial); });
}

void IDataFeed::RunCompoundQuoteCheck(const CSnapshotCache* entry, std::uint64_t serial)
{
    RegistryGuard registry(*this);
    std::lock_guard map(m_quotes.GetLock());
    if (!m_quotes.Contains(entry))
        return;
    CCompoundSnapshotCache* compound = const_cast<CSnapshotCache*>(entry)->GetCompoundSource();
    if (!compound || compound->GetSerial() != serial)
        return;
    compound->CheckMemberFailure();
}

void IDataFeed::WaitCompoundWork()
{
    m_compoundWork.Wait();
}

std::unique_ptr<CSnapshotCache> IDataFeed::CreateCompoundCache(const std::string& symbol)
{
    return std::make_unique<CCompoundSnapshotCache>(symbol, *this);
}

// The callback replaced goes after the lock: what it holds may take locks as it goes.
void IDataFeed::SetStatusCallback(StatusCallback callback)
{
    datafeeddetail::Guard guard(m_statusLock);
    m_status.swap(callback);
}

void IDataFeed::ReportStatus(int code, const char* text)
{
    StatusCallback status;
    {
        datafeeddetail::Guard guard(m_statusLock);
        status = m_status;
    }
    if (status)
        status(code, text);
}

// The three-month rate is the process-wide one that option valuation reads.
double IDataFeed::GetInterestRate(InterestRateTerm term) const
{
    if (term == RATE_THREE_MONTHS)
        return GetInterestRatePercent();
    return m_rates[term].load();
}

void IDataFeed::SetInterestRate(InterestRateTerm term, double percent)
{
    if (term == RATE_THREE_MONTHS)
        SetInterestRatePercent(percent);
    else
        m_rates[term].store(percent);
}
