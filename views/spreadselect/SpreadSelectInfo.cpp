/*
 * Builds the list of option spread candidates for one underlying symbol and keeps its quotes,
 * valuations and strike zones current. SetSymbol drops the old symbol's state, fetches new feed
 * handles and subscribes to them. Feed and valuation callbacks store their result under m_lock,
 * set a bit in m_pending and post one message to the view, which OnPending answers by emitting
 * signals, repainting or calling RebuildCandidates. A rebuild yields candidates only once the
 * chain, a first underlying quote and the daily data have all arrived. m_lock must be recursive,
 * because some methods call others that lock it again while they hold it.
 */
#include "views/spreadselect/SpreadSelectInfo.h"

#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/data/OptionTable.h"
#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "options/pricing/IVTracker.h"
#include "options/spread/StrategyGenerator.h"
#include "studies/framework/VolatilityKernels.h"
#include "ui/table/GridCtrl.h"
#include "views/spreadselect/StrategyRanking.h"

#include <algorithm>
#include <cfloat>
#include <mutex>
#include <optional>
#include <set>

namespace spreadselectinfo_detail
{
// One standard deviation of the normal distribution, as a probability.
constexpr double kOneSigmaProbability = 0.841344746;
constexpr int kLiveQuoteMode = 2;

// Catches the weak pointer that a cancel_spinlock hands over while it is constructed from this
// slot, so that RequestVolatilityInfo can copy it into its delivery callback.
struct TokenSlot
{
    std::optional<cancel_spinlock_weak_ptr> weak;
    void track_foreign(const cancel_spinlock_weak_ptr& token) { weak.emplace(token); }
};

// Turns the user word given at subscription back into the engine. It carries no ownership, so a
// subscription must not outlast the engine; this is why Shutdown clears both subscription sets.
SpreadSelectInfo* EngineOf(FeedUserWord user)
{
    return reinterpret_cast<SpreadSelectInfo*>(user);
}

// From the lowest to the highest strike of the chain: the legs of a width-dependent spread
// lie no further apart, so a wider width builds nothing.
double StrikeSpan(const OptionListIndexed& chain)
{
    // The limits start inverted, so a chain without strikes leaves high below low and gives 0. A
    // single strike gives 0 as well.
    double low = DBL_MAX;
    double high = -DBL_MAX;
    for (const auto* sides : {&chain.calls, &chain.puts})
        for (const auto& entry : *sides)
            if (entry.second && !entry.second->strikes.empty())
            {
                // The strikes are ordered by key, so the first and last entries are the extremes
                // and no inner loop is needed.
                low = std::min(low, entry.second->strikes.begin()->first);
                high = std::max(high, entry.second->strikes.rbegin()->first);
            }
    return high >= low ? high - low : 0.0;
}
} // namespace spreadselectinfo_detail

// The strategies that GenerateCandidates builds again at multiples of the minimum range. A type
// that is not listed here gets only the first pass, whatever the maximum range is.
const std::vector<StrategyType> SpreadSelectInfo::kWidthTypes = {
    strategy_type::BullCallSpread, strategy_type::BullPutSpread,   strategy_type::BearCallSpread,
    strategy_type::BearPutSpread,  strategy_type::LongIronCondor,  strategy_type::ShortIronCondor,
    strategy_type::LongCallCondor, strategy_type::ShortCallCondor, strategy_type::LongPutCondor,
    strategy_type::ShortPutCondor,
};

// Places one zone above and one below the last price, each a third of the way to the cone price on
// its side and as wide as that third. With last 100 and up 109, o is 3 and t is 103, so the zone
// runs from 101.5 to 104.5 with its mark at 103.5. With down 91 the lower zone runs from 95.5 to
// 98.5 with its mark at 96.5, so both marks sit off centre, away from the last price.
StrikeZoneLevels MakeStrikeZones(double last, double days, double sigma, double mu)
{
    using spreadselectinfo_detail::kOneSigmaProbability;
    const double up = ProbabilityConePrice(last, kOneSigmaProbability, days, sigma, mu, false);
    const double down = ProbabilityConePrice(last, kOneSigmaProbability, days, sigma, mu, true);
    StrikeZoneLevels zones;
    zones.Clear();
    // DBL_MIN is taken to mean that there is no cone price. The levels of that side then stay as
    // Clear left them, and the other side is still worked out.
    if (up != DBL_MIN)
    {
        const double o = (up - last) / 3;
        const double t = last + o;
        zones.upperLow = t - o / 2;
        zones.upperHigh = t + o / 2;
        zones.upperMark = t + o / 6;
    }
    if (down != DBL_MIN)
    {
        const double u = (last - down) / 3;
        const double m = last - u;
        zones.lowerLow = m - u / 2;
        zones.lowerHigh = m + u / 2;
        zones.lowerMark = m - u / 6;
    }
    return zones;
}

// Runs the generator once for all chosen types at the minimum range, then again at 2, 3 and more
// times that range for the width-dependent types only. With a minimum of 5, a maximum of 20 and
// strikes spanning 12, widest is 12, so the only extra pass is at 10; 15 is already too wide. An
// empty first pass ends the work at once.
std::vector<OptionSpread> GenerateCandidates(const CBitArray& types, const OptionListIndexed& chain,
                                             const std::vector<std::int32_t>& expirations,
                                             double startingStrike, int numberOfStrikes, double minimumRange,
                                             double maximumRange, int direction)
{
    std::vector<OptionSpread> working;
    const double w = minimumRange;
    StrategyGenerator::Generate(types, chain, expirations, startingStrike, numberOfStrikes, w, direction,
                                working);
    // A width of 0 would never grow: only a positive one is repeated.
    if (!(maximumRange > w) || !(w > 0.0) || working.empty())
        return working;
    CBitArray wider;
    wider.Create(strategy_type::SetBitCount);
    bool any = false;
    // The bound is tested before the bit because the caller's array may be shorter than the
    // highest strategy number.
    for (StrategyType type : SpreadSelectInfo::kWidthTypes)
        if (type < types.GetBitCount() && types.TestBit(type))
        {
            wider.SetBit(type);
            any = true;
        }
    if (!any)
        return working;
    // The passes run on the UI thread: no wider than the chain's strikes reach, and no more of
    // them than the range combos offer choices (a stored range could ask for billions).
    const double widest = std::min(maximumRange, spreadselectinfo_detail::StrikeSpan(chain));
    // A wider pass can produce a spread that is already listed, so spreads are told apart by their
    // legs and only a new set of legs is appended. The first pass is entered as it stands, and its
    // order is kept at the front.
    std::set<std::vector<OptionSpread::Leg>, LegVectorLess> listed;
    for (const OptionSpread& have : working)
        listed.insert(have.legs);
    for (int step = 2; step <= kMaxStrikeRangeChoices && step * w <= widest; ++step)
    {
        std::vector<OptionSpread> more;
        StrategyGenerator::Generate(wider, chain, expirations, startingStrike, numberOfStrikes, step * w,
                                    direction, more);
        for (OptionSpread& candidate : more)
            if (listed.insert(candidate.legs).second)
                working.push_back(std::move(candidate));
    }
    return working;
}

SpreadSelectInfo::SpreadSelectInfo(SpreadSelectHost& host, SpreadSelect2DialogSignals& hub, int linkChannel,
                                   SpreadSelectServices services, std::function<void()> setupColumns)
    : criteria(std::move(setupColumns), linkChannel), m_host(host), m_hub(hub), m_services(std::move(services)),
      m_underlyingSubscriptions(Feed()), m_legSubscriptions(Feed())
{
    // A rate supplied by the services wins over the feed's three-month rate. Both come in percent
    // and are kept as a fraction, so 4.5 becomes 0.045. With neither source the member keeps its
    // initial value.
    IDataFeed* feed = Feed();
    if (m_services.interestRatePercent)
        m_interestRate = m_services.interestRatePercent() / 100.0;
    else if (feed)
        m_interestRate = feed->GetInterestRate(RATE_THREE_MONTHS) / 100.0;
    // The shared worker is needed only when no service takes the valuations; AddValuation and
    // RemoveValuations choose by the same test.
    if (!m_services.addValuation)
        StartOptionValueWorker();
}

SpreadSelectInfo::~SpreadSelectInfo()
{
    Shutdown();
}

// A feed given in the services replaces the global one. Callers treat the result as possibly null.
IDataFeed* SpreadSelectInfo::Feed() const
{
    return m_services.feed ? m_services.feed : GetDataFeed();
}

std::int32_t SpreadSelectInfo::Today() const
{
    return m_services.today ? m_services.today() : TodayLocal();
}

// Ends all deliveries into this object; the destructor calls it too, so a second call must do
// nothing. The flag is set first, which turns a later SetSymbol or an already posted OnPending
// into a no-op.
void SpreadSelectInfo::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    {
        // Waits for a volatility delivery that is running now.
        cancel_spinlock none;
        m_volatilityToken.swap(none);
    }
    RemoveValuations();
    m_underlyingSubscriptions.Clear();
    m_legSubscriptions.Clear();
}

// ---------------------------------------------------------------------------
// Pending bits

bool SpreadSelectInfo::PostIfFirst(int bits)
{
    // Only the change from no bits to some bits asks for a message. If a quote and then a
    // valuation arrive before OnPending runs, the first returns true and the second only adds its
    // bit, so one message serves both.
    const bool first = m_pending == 0;
    m_pending |= bits;
    return first;
}

void SpreadSelectInfo::SetPending(int bits)
{
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        post = PostIfFirst(bits);
    }
    // Posted after the lock is released, so the host is never called with m_lock held here.
    if (post)
        m_host.PostToView(kPendingMessage);
}

int SpreadSelectInfo::GetPendingBits() const
{
    std::lock_guard guard(m_lock);
    return m_pending;
}

// ---------------------------------------------------------------------------
// Symbol and criteria

void SpreadSelectInfo::SetSymbol(const std::string& symbol, int channel, bool force)
{
    if (symbol.empty() || m_shutDown)
        return;
    const int own = criteria.linkChannel;
    // Without force, the symbol is taken if the own channel is 5, if both channels are equal, or
    // if the incoming one is 5 and the own one is not -1. An own channel of 2 therefore follows 2
    // and 5 but ignores 3.
    if (!force && !(own == 5 || own == channel || (channel == 5 && own != -1)))
        return;
    if (m_grid)
        m_grid->SetRowCount(1);
    m_host.SetThrobber(true);
    criteria.symbol = symbol;
    {
        std::lock_guard guard(m_lock);
        // DBL_MIN stands for no volatility yet, until StoreVolatilityInfo sets one for the new
        // symbol.
        m_valuationVolatility = DBL_MIN;
    }
    m_host.SetTitle("Spread Select: " + symbol);

    {
        // The old candidates' quotes are released below: a late valuation of one of their legs
        // must find no handle to be filed under. The candidates go with them: they belong to the
        // old symbol, and until the new one's are generated there are none.
        std::lock_guard guard(m_lock);
        m_candidates.clear();
        m_legQuotes.clear();
        m_valuations.clear();
    }
    m_legSubscriptions.Clear();
    RemoveValuations();
    // The old underlying subscriptions move into a local set that is passed to each new
    // subscription and cleared only at the end, so they are not dropped before the new ones are in
    // place.
    FeedSubscriptionSet previous(Feed());
    m_underlyingSubscriptions.Swap(previous);

    IDataFeed* feed = Feed();
    COptionList* list = feed ? feed->GetOptionList(symbol) : nullptr;
    CSnapshot* quote = feed ? feed->GetSnapshot(symbol, spreadselectinfo_detail::kLiveQuoteMode) : nullptr;
    CDataSet* daily = feed ? feed->GetDataSet(symbol, 0, false, 300, 0, 0) : nullptr;
    {
        std::lock_guard guard(m_lock);
        m_valuations.clear();
        // Neither the old symbol's header nor its events not yet handled belong to the new one.
        m_volatility = SymbolVolatilityInfo{};
        // A message posted for the cleared bits may still arrive; OnPending then finds no bits and
        // does little more than emit the quote signal. The next event finds 0 here and posts
        // again.
        m_pending = 0;
        // The handles are stored before anything is subscribed, because the callbacks drop any
        // handle that is not the current one. Subscribing first could lose an early notification
        // and leave its pending flag set.
        m_optionList = list;
        m_underlying = quote;
        m_dailyData = daily;
        m_chainPending = true;
        m_firstQuotePending = true;
        m_dailyDataPending = true;
        m_indexedChain.reset();
    }
    m_hub.symbolSignal(symbol);

    const FeedUserWord user = OwnerWord();
    if (list)
        m_underlyingSubscriptions.SubscribeOptionList(list, &SpreadSelectInfo::OnOptionListThunk, user,
                                                      &previous);
    if (quote)
        m_underlyingSubscriptions.SubscribeQuote(quote, &SpreadSelectInfo::OnUnderlyingQuoteThunk, user,
                                                 &previous);
    if (daily)
        m_underlyingSubscriptions.SubscribeDataSet(daily, &SpreadSelectInfo::OnDailyDataThunk, user,
                                                   &previous);
    RequestVolatilityInfo();
    previous.Clear();
}

void SpreadSelectInfo::OnCriteriaChanged(const CStrikeExpirationsChangedInfo& info)
{
    // A repaint-only notice carries no criteria to take over, so the stored ones stay and nothing
    // is rebuilt.
    if (info.repaintOnly)
    {
        m_host.RepaintGrid();
        return;
    }
    criteria.expirations = info.expirations;
    criteria.startingStrike = info.startingStrike;
    criteria.numberOfStrikes = info.numberOfStrikes;
    criteria.minimumRange = info.minimumRange;
    criteria.maximumRange = info.maximumRange;
    criteria.direction = info.direction;
    criteria.useFilters = info.useFilters;
    criteria.useOptionSpreadFilters = info.useOptionSpreadFilters;
    // The rebuild waits for the posted message, so several changes made before it arrives cost one
    // rebuild.
    SetPending(PendingCriteria);
}

void SpreadSelectInfo::OnStrategyTypesChanged(const CBitArray& types)
{
    criteria.strategyTypes.Assign(types);
    SetPending(PendingCriteria);
}

// ---------------------------------------------------------------------------
// Worker-thread callbacks: record, set bits, post once

void SpreadSelectInfo::OnOptionListThunk(CON_type, COptionList* list, FeedUserWord user)
{
    spreadselectinfo_detail::EngineOf(user)->OnOptionList(list);
}

void SpreadSelectInfo::OnUnderlyingQuoteThunk(CSN_type, CSnapshot* handle, FeedUserWord user)
{
    spreadselectinfo_detail::EngineOf(user)->OnUnderlyingQuote(handle);
}

void SpreadSelectInfo::OnLegQuoteThunk(CSN_type code, CSnapshot*, FeedUserWord user)
{
    spreadselectinfo_detail::EngineOf(user)->OnLegQuote(code);
}

void SpreadSelectInfo::OnDailyDataThunk(CBN_type code, CDataSet* set, FeedUserWord user)
{
    spreadselectinfo_detail::EngineOf(user)->OnDailyData(code, set);
}

// Checks the handle twice, because copying and indexing the table happen without m_lock and
// SetSymbol may switch lists meanwhile. Without the second check the old symbol's chain could be
// stored as the new one's.
void SpreadSelectInfo::OnOptionList(COptionList* list)
{
    {
        std::lock_guard guard(m_lock);
        if (list == nullptr || list != m_optionList)
            return;
    }
    // Every notification indexes the list again, a failed one as an empty chain.
    COptionTable table;
    list->CopyToTable(table);
    auto indexed = std::make_shared<const OptionListIndexed>(table);
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        if (list != m_optionList)
            return;
        m_indexedChain = std::move(indexed);
        m_chainPending = false;
        post = PostIfFirst(PendingChain);
    }
    if (post)
        m_host.PostToView(kPendingMessage);
}

void SpreadSelectInfo::OnUnderlyingQuote(CSnapshot* handle)
{
    if (handle == nullptr)
        return;
    // The record first, then the view's lock: the feed's order.
    handle->Lock();
    double last = DBL_MIN;
    // A quote counts only when the snapshot is loaded and has a real last price; DBL_MIN is
    // treated as no value. Until such a quote comes, m_firstQuotePending stays set and blocks the
    // rebuild.
    const bool hasLast =
        handle->GetState() == SNAPSHOT_LOADED && handle->GetValue(SSX_LAST, last) && last != DBL_MIN;
    handle->Unlock();
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        if (handle != m_underlying || !hasLast)
            return;
        // The first usable price of a symbol also becomes the target price, unless a given one is
        // being kept, and has its own bit because it triggers a rebuild. Later quotes lead only to
        // a delayed repaint.
        if (m_firstQuotePending)
        {
            m_firstQuotePending = false;
            if (!targetPriceKept)
                criteria.targetPrice = last;
            post = PostIfFirst(PendingFirstQuote);
        }
        else
            post = PostIfFirst(PendingQuote);
    }
    if (post)
        m_host.PostToView(kPendingMessage);
}

// A loaded leg is repainted at once by OnPending, while later updates wait for the repaint timer.
void SpreadSelectInfo::OnLegQuote(CSN_type code)
{
    SetPending(code == CSN_LOADED ? PendingLegLoaded : PendingLegQuote);
}

void SpreadSelectInfo::OnDailyData(CBN_type code, CDataSet* set)
{
    {
        std::lock_guard guard(m_lock);
        // Other codes, and sets of an earlier symbol, leave the daily data pending.
        if (code != CBN_LOADED || set == nullptr || set != m_dailyData)
            return;
        m_dailyDataPending = false;
    }
    SetPending(PendingDailyData);
}

void SpreadSelectInfo::OnValuation(const std::string& legSymbol, const OptionSpreadCalculatedNonsense& values)
{
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        // The lookup and the store share one hold of m_lock, so SetSymbol cannot clear the leg
        // between them. A result for a leg no longer listed is dropped.
        CSnapshot* handle = FindLegQuote(legSymbol);
        if (handle == nullptr)
            return;
        m_valuations[handle] = std::make_shared<const OptionSpreadCalculatedNonsense>(values);
        post = PostIfFirst(PendingValuation);
    }
    if (post)
        m_host.PostToView(kPendingMessage);
}

void SpreadSelectInfo::StoreVolatilityInfo(const SymbolVolatilityInfo& info)
{
    {
        std::lock_guard guard(m_lock);
        m_volatility = info;
        // Call and put volatility are averaged only when both are present: 24 and 26 give 0.25. If
        // either is 0, the 60-day figure is used instead, so 30 gives 0.30.
        m_valuationVolatility = info.civCall != 0.0 && info.civPut != 0.0
                                    ? (info.civCall + info.civPut) / 2 / 100
                                    : info.hv60 / 100;
    }
    // This message is separate from the pending bits and is posted for each delivery.
    m_host.PostToView(kVolatilityMessage);
}

void SpreadSelectInfo::RequestVolatilityInfo()
{
    spreadselectinfo_detail::TokenSlot slot;
    cancel_spinlock token(slot);
    m_volatilityToken.swap(token);
    {
        // Cancels the previous connection and waits for a delivery running on it.
        cancel_spinlock previous;
        token.swap(previous);
    }
    const cancel_spinlock_weak_ptr weak = *slot.weak;
    auto deliver = [this, weak](const SymbolVolatilityInfo& info)
    {
        // Holding the shared pointer keeps the token alive for the whole delivery, which is what a
        // swap of the token waits on. Once the token is gone, the callback returns before it
        // touches this object.
        const cancel_spinlock_shared_ptr alive = weak.lock();
        if (alive.get() == nullptr)
            return;
        StoreVolatilityInfo(info);
    };
    // Stays an empty connection when there is neither a service nor a feed.
    boost::signals2::connection connection;
    if (m_services.connectVolatility)
        connection = m_services.connectVolatility(criteria.symbol, deliver);
    else if (IDataFeed* feed = Feed())
        connection = feed->ConnectSymbolSignal(criteria.symbol, deliver);
    m_volatilityToken.set_connection(connection);
}

// ---------------------------------------------------------------------------
// The UI thread's side

void SpreadSelectInfo::OnPending()
{
    if (m_shutDown)
        return;
    int bits = 0;
    CSnapshot* underlying = nullptr;
    {
        std::lock_guard guard(m_lock);
        // Read and cleared under one lock, so an event that comes later finds 0 and posts a new
        // message instead of being lost.
        bits = m_pending;
        m_pending = 0;
        underlying = m_underlying;
    }
    m_hub.quoteSignal(underlying, (bits & PendingFirstQuote) != 0);
    if (bits & PendingFirstQuote)
        m_host.ShowTargetPrice();
    if (bits & PendingChain)
    {
        m_host.SetThrobber(false);
        std::shared_ptr<const OptionListIndexed> chain;
        {
            std::lock_guard guard(m_lock);
            chain = m_indexedChain;
        }
        m_hub.chainSignal(chain);
    }
    if ((bits & (PendingFirstQuote | PendingQuote)) && underlying != nullptr)
    {
        // The snapshot is locked without m_lock held, since OnUnderlyingQuote runs in the feed's
        // order and the reverse nesting could deadlock.
        underlying->Lock();
        double last = DBL_MIN;
        if (underlying->GetValue(SSX_LAST, last) && last != DBL_MIN)
            m_lastPrice = last;
        underlying->Unlock();
    }
    if (bits & PendingLegLoaded)
        m_host.RepaintGrid();
    // One timer runs at a time, so a burst of quotes and valuations ends in a single repaint.
    // OnRepaintTimer clears the flag and allows the next one.
    if ((bits & (PendingQuote | PendingLegQuote | PendingValuation)) && !m_timerRunning)
    {
        m_timerRunning = true;
        m_host.StartRepaintTimer();
    }
    if (bits & (PendingChain | PendingFirstQuote | PendingCriteria | PendingDailyData))
    {
        RebuildCandidates();
        m_host.RepaintGrid();
    }
}

void SpreadSelectInfo::OnVolatilityInfoReady()
{
    const SymbolVolatilityInfo info = GetVolatilityInfo();
    m_hub.volatilitySignal(info);
}

void SpreadSelectInfo::OnRepaintTimer()
{
    m_timerRunning = false;
    m_host.RepaintGrid();
}

// Queues one option leg for valuation; stock legs have no option value to compute. The callback
// holds a bare pointer to this object, so the requests carry the owner word by which
// RemoveValuations withdraws them.
void SpreadSelectInfo::AddValuation(const OptionSpread::Leg& leg)
{
    if (leg.isStock)
        return;
    const OptionDescriptor option(leg.symbol, leg.key, leg.isCall, leg.strike, leg.expiration,
                                  leg.weeklyExpiration, leg.longTermExpiration);
    auto callback = [this](const std::string& symbol, const OptionSpreadCalculatedNonsense& values)
    { OnValuation(symbol, values); };
    if (m_services.addValuation)
        m_services.addValuation(criteria.symbol, option, callback, OwnerWord());
    else
        GetOptionValueWorkerQueue().Add(criteria.symbol, option, callback, OwnerWord());
}

void SpreadSelectInfo::RemoveValuations()
{
    if (m_services.addValuation)
    {
        if (m_services.removeOwner)
            m_services.removeOwner(OwnerWord());
    }
    else
        GetOptionValueWorkerQueue().RemoveSubscriber(OwnerWord());
}

// Generates the candidates, then moves quotes and valuation requests over to their legs. When some
// input is still missing, the candidate list is emptied and the leg subscriptions are left alone.
void SpreadSelectInfo::RebuildCandidates()
{
    std::vector<OptionSpread> working;
    bool ready = false;
    std::shared_ptr<const OptionListIndexed> chain;
    const std::map<std::int32_t, int> barsToExpiration = BarsToExpirations();
    {
        std::lock_guard guard(m_lock);
        ready = m_optionList && !m_chainPending && !m_firstQuotePending && m_underlying &&
                !m_dailyDataPending && m_dailyData && m_indexedChain;
        chain = m_indexedChain;
        if (ready)
        {
            // Locks m_lock a second time on this thread, which only a recursive lock allows.
            ComputeStrikeZones(barsToExpiration);
            working = GenerateCandidates(criteria.strategyTypes, *chain, criteria.expirations,
                                         criteria.startingStrike, criteria.numberOfStrikes,
                                         criteria.minimumRange, criteria.maximumRange, criteria.direction);
        }
    }
    if (ready)
    {
        // The given target price has served the generation it was kept for.
        targetPriceKept = false;

        // The old leg subscriptions live on in this set until the new ones exist, so a leg that is
        // in both lists is not released in between.
        FeedSubscriptionSet previous(Feed());
        m_legSubscriptions.Swap(previous);
        RemoveValuations();
        std::map<std::string, CSnapshot*> oldQuotes;
        {
            std::lock_guard guard(m_lock);
            oldQuotes.swap(m_legQuotes);
        }
        IDataFeed* feed = Feed();
        for (const OptionSpread& candidate : working)
            for (const OptionSpread::Leg& leg : candidate.legs)
            {
                CSnapshot* handle = nullptr;
                {
                    std::lock_guard guard(m_lock);
                    // Several candidates can share a leg; it is looked up here so that it is
                    // fetched and subscribed only once. The lock is taken in short holds and
                    // released before each call into the feed.
                    if (auto found = m_legQuotes.find(leg.symbol); found != m_legQuotes.end())
                        handle = found->second;
                }
                if (handle == nullptr)
                {
                    // A leg that stays keeps its handle, and with it its valuation.
                    auto kept = oldQuotes.find(leg.symbol);
                    handle =
                        kept != oldQuotes.end()
                            ? kept->second
                            : (feed ? feed->GetSnapshot(leg.symbol, spreadselectinfo_detail::kLiveQuoteMode)
                                    : nullptr);
                    if (handle == nullptr)
                        continue;
                    {
                        std::lock_guard guard(m_lock);
                        m_legQuotes.emplace(leg.symbol, handle);
                    }
                    m_legSubscriptions.SubscribeQuote(handle, &SpreadSelectInfo::OnLegQuoteThunk, OwnerWord(),
                                                      &previous);
                }
                AddValuation(leg);
            }
        {
            std::lock_guard guard(m_lock);
            // Valuations are keyed by handle, so those whose handle is no longer subscribed are
            // removed and those of legs that stayed remain visible.
            for (auto it = m_valuations.begin(); it != m_valuations.end();)
                it = m_legSubscriptions.Holds(it->first) ? std::next(it) : m_valuations.erase(it);
        }
        previous.Clear();
    }
    {
        std::lock_guard guard(m_lock);
        m_candidates = std::move(working);
    }
    if (!m_grid)
        return;
    const int count = static_cast<int>(m_candidates.size());
    m_grid->SetRowCount(1);
    // Row 0 is not a candidate row, so 3 candidates need 4 rows. With none, 2 rows leave one blank
    // line. Going down to 1 row first discards the old rows.
    m_grid->SetRowCount(count > 0 ? count + 1 : 2);
    m_grid->SetSortKeys(criteria.sortKeys);
    const CGridDefaultCell* cell = m_grid->GetDefaultCell(false, false);
    const int height = cell ? cell->GetHeight() : 0;
    const int margin = cell ? static_cast<int>(cell->GetMargin()) : 0;
    for (int i = 0; i < count; ++i)
        m_grid->SetRowHeight(i + 1, RowHeight(static_cast<int>(m_candidates[i].legs.size()), height, margin));
    SortRows();
}

// A spread of several legs gets one line more than it has legs, a single leg just one line. The
// margin is counted once for the whole row: 2 legs, a cell height of 20 and a margin of 2 give 3 *
// 16 + 4 = 52.
int SpreadSelectInfo::RowHeight(int legs, int cellHeight, int margin)
{
    const int lines = legs > 1 ? legs + 1 : legs;
    return lines * (cellHeight - 2 * margin) + 2 * margin;
}

// The daily set's callback takes m_lock while the feed holds the set's lock, so the set is
// read here before m_lock is taken, never under it.
std::map<std::int32_t, int> SpreadSelectInfo::BarsToExpirations() const
{
    const CDataSet* daily = nullptr;
    {
        std::lock_guard guard(m_lock);
        daily = m_dailyData;
    }
    std::map<std::int32_t, int> bars;
    if (daily == nullptr)
        return bars;
    DataSetLock lock(daily);
    for (std::int32_t expiration : criteria.expirations)
    {
        const int i = daily->FindIndex(expiration);
        // Counts bars from the last one in the set: with 300 bars, index 299 gives 0 and index 309
        // would give 10. An expiration without an index is left out, and ComputeStrikeZones then
        // makes no zone for it.
        if (i >= 0)
            bars[expiration] = i - daily->GetCount() + 1;
    }
    return bars;
}

void SpreadSelectInfo::ComputeStrikeZones(const std::map<std::int32_t, int>& barsToExpiration)
{
    std::lock_guard guard(m_lock);
    // Cleared before the checks, so that missing input leaves no zones rather than outdated ones.
    criteria.zoneLevels.clear();
    if (m_lastPrice == DBL_MIN || criteria.expirations.empty() || m_dailyData == nullptr)
        return;
    // The volatility is held in percent and the cone is given a fraction, so 20 becomes 0.2.
    const double sigma = m_volatility.hv45 / 100;
    for (std::int32_t expiration : criteria.expirations)
    {
        const auto found = barsToExpiration.find(expiration);
        if (found == barsToExpiration.end())
            continue;
        const double days = found->second;
        criteria.zoneLevels[expiration] = MakeStrikeZones(m_lastPrice, days, sigma, m_interestRate);
    }
}

// ---------------------------------------------------------------------------
// State

bool SpreadSelectInfo::IsChainPending() const
{
    std::lock_guard guard(m_lock);
    return m_chainPending;
}

bool SpreadSelectInfo::HasOptionList() const
{
    std::lock_guard guard(m_lock);
    return m_optionList != nullptr;
}

double SpreadSelectInfo::GetValuationVolatility() const
{
    std::lock_guard guard(m_lock);
    return m_valuationVolatility;
}

SymbolVolatilityInfo SpreadSelectInfo::GetVolatilityInfo() const
{
    std::lock_guard guard(m_lock);
    return m_volatility;
}

void SpreadSelectInfo::SetVolatilityInfo(const SymbolVolatilityInfo& info)
{
    StoreVolatilityInfo(info);
}

void SpreadSelectInfo::AddLegQuote(const std::string& legSymbol, CSnapshot* handle)
{
    std::lock_guard guard(m_lock);
    // An existing entry for the symbol is kept, as emplace does not overwrite.
    m_legQuotes.emplace(legSymbol, handle);
}

// Replaces any earlier valuation of the handle but sets no pending bit, so it causes no repaint by
// itself.
void SpreadSelectInfo::SetValuation(CSnapshot* handle, const OptionSpreadCalculatedNonsense& values)
{
    std::lock_guard guard(m_lock);
    m_valuations[handle] = std::make_shared<const OptionSpreadCalculatedNonsense>(values);
}

CSnapshot* SpreadSelectInfo::FindLegQuote(const std::string& legSymbol) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_legQuotes.find(legSymbol);
    return found != m_legQuotes.end() ? found->second : nullptr;
}

// Goes from leg symbol to quote handle to valuation, and gives null if either step finds nothing.
// The shared pointer keeps the values readable after the lock is released, even if a newer
// valuation replaces them.
std::shared_ptr<const OptionSpreadCalculatedNonsense>
SpreadSelectInfo::FindValuation(const OptionSpread::Leg& leg) const
{
    std::lock_guard guard(m_lock);
    const auto quote = m_legQuotes.find(leg.symbol);
    if (quote == m_legQuotes.end())
        return nullptr;
    const auto found = m_valuations.find(quote->second);
    return found != m_valuations.end() ? found->second : nullptr;
}

// Data rows count from 1, so row 1 is the first candidate and any row outside the list gives null.
// The pointer leads into m_candidates and must not be kept across a SetSymbol or a rebuild, which
// replace the contents.
OptionSpread* SpreadSelectInfo::GetSpread(int dataRow)
{
    std::lock_guard guard(m_lock);
    if (dataRow < 1 || dataRow > static_cast<int>(m_candidates.size()))
        return nullptr;
    return &m_candidates[dataRow - 1];
}
