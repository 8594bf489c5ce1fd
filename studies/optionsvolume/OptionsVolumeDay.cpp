/*
 * Turns option quotes into figures per strike, expiration and day. CreateDay makes a day with
 * earlier bars as its history days and requests its option list; the callback queues the arrived
 * list, and ProcessPendingLists builds the rows, subscribes their quotes and then requests the
 * history lists, whose rows follow the day's expirations. Compute covers one day's own rows, so it
 * has to run for the day and for its history days before Aggregate compares them. The queue and
 * the request records are shared with feed threads under m_lock, which Subscribe and ClearDays
 * release before they deal with subscriptions.
 */
#include "studies/optionsvolume/OptionsVolumeDay.h"

#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ovday
{
constexpr int kCloseColumn = 3;
// Counted in bars before the day, not calendar days, so a Monday still reaches the bars of the
// week before.
constexpr int kHistoryDays = 5;
constexpr std::int32_t kWeekSeconds = 604800;
constexpr std::int32_t kDaySeconds = 86400;
using Guard = std::lock_guard<lockorder::OrderedLock>;

// Rejects NaN and infinities as well as the sentinel, because one such value would spread through
// the totals and maxima built from it.
bool Present(double v)
{
    return v != NO_VALUE && std::isfinite(v);
}

// One side's value under a quote's lock; false when a needed field is missing.
// `typical` takes the live day's premium (typical price times contracts).
bool ReadValue(const CSnapshot* quote, int field, bool premium, bool typical, double& out)
{
    if (quote == nullptr)
        return false;
    // One lock spans all the reads, so volume, last, high and low come from the same state of the
    // quote. Nothing returns before Unlock; the outcome travels in `ok`.
    quote->Lock();
    double volume = 0, last = 0, high = 0, low = 0;
    bool ok = false;
    // Here GetValue writes straight into `out`, which may therefore have changed even when the
    // result is false. Callers use it only after true.
    if (!premium)
        ok = quote->GetValue(field, out) && Present(out);
    else if (quote->GetValue(SSX_VOLUME, volume) && quote->GetValue(SSX_LAST, last) && Present(volume) &&
             Present(last))
    {
        if (!typical)
        {
            // Volume 200 at a last price of 1.2 gives 200 * 100 * 1.2 = 24000.
            out = volume * 100.0 * last;
            ok = true;
        }
        else if (quote->GetValue(SSX_HIGH, high) && quote->GetValue(SSX_LOW, low) && Present(high) &&
                 Present(low))
        {
            // With high 2.0, low 1.0, last 1.2 and volume 200 the typical price is 4.2 / 3 = 1.4,
            // and the premium 1.4 * 20000 = 28000.
            out = (high + low + last) / 3.0 * (volume * 100.0);
            ok = true;
        }
    }
    quote->Unlock();
    return ok;
}
} // namespace ovday

// ---- Strike series --------------------------------------------------------------

void OptionsVolumeStrikeSeries::Clear()
{
    puts.clear();
    calls.clear();
    differences.clear();
    largestPut = largestCall = largestDifference = smallestDifference = largestRatio = 0;
}

// The result doesn't tell which side leads: 300 calls against 100 puts and 100 calls against 300
// puts both give 3. A side of 0 gives 0 rather than a division by zero.
double OptionsVolumeImbalance(double call, double put)
{
    if (call > put)
        return put > 0 ? call / put : 0.0;
    if (put > call && call > 0)
        return put / call;
    return 0.0;
}

// ---- Expiration rows ------------------------------------------------------------

const OptionsVolumeStrike* OptionsVolumeExpiry::FindStrike(double strike) const
{
    // The comparison is exact, so pass a strike taken from an entry or an option, not one that was
    // calculated and may differ in the last bit.
    for (const auto& entry : strikes)
        if (entry->strike == strike)
            return entry.get();
    return nullptr;
}

void OptionsVolumeExpiry::AppendStrikeValues(double strike, int model,
                                             OptionsVolumeStrikeSeries& series) const
{
    double call = 0, put = 0;
    if (const OptionsVolumeStrike* entry = FindStrike(strike))
    {
        // The strike history uses Last for every day, the live one included.
        const bool premium = model == kOvmPriceVolume;
        // ReadValue ignores the field in premium mode, so this choice matters only for the
        // contract volume and open interest models.
        const int field = model == kOvmOpenInterest ? SSX_OPEN_INTEREST : SSX_VOLUME;
        double value = 0;
        if (ovday::ReadValue(entry->call, field, premium, false, value))
            call = value;
        if (ovday::ReadValue(entry->put, field, premium, false, value))
            put = value;
    }
    // Zeros are pushed too, so the three vectors stay equally long and one index means the same
    // day in each of them.
    series.calls.push_back(call);
    series.puts.push_back(put);
    series.differences.push_back(call - put);
    series.largestCall = std::max(series.largestCall, call);
    series.largestPut = std::max(series.largestPut, put);
    series.largestDifference = std::max(series.largestDifference, call - put);
    // The extremes start from 0, so they always include it: with 100 calls and 300 puts as the
    // only day, the smallest difference is -200 and the largest stays 0.
    series.smallestDifference = std::min(series.smallestDifference, call - put);
    series.largestRatio = std::max(series.largestRatio, OptionsVolumeImbalance(call, put));
}

// ---- Days -----------------------------------------------------------------------

OptionsVolumeDay::OptionsVolumeDay(std::int32_t dayDate, double price, IDataFeed* feed)
    : date(dayDate), referencePrice(price),
      subscriptions(feed != nullptr ? std::make_shared<FeedSubscriptionSet>(feed)
                                    : std::make_shared<FeedSubscriptionSet>())
{
}

OptionsVolumeDay::~OptionsVolumeDay()
{
    Clear();
}

void OptionsVolumeDay::Clear()
{
    // Dropping the day's share releases the subscriptions now unless a queued
    // list still holds them; then they go once that list was processed.
    subscriptions.reset();
    // The list pointer and the snapshot pointers in the rows are plain pointers into what the
    // subscriptions held. After the reset above they must not be followed, so they are dropped
    // without being read.
    optionList = nullptr;
    rows.clear();
    for (auto& history : historyDays)
        history->Clear();
    historyDays.clear();
    rowsBuilt = false;
    selected.Clear();
}

OptionsVolumeExpiry* OptionsVolumeDay::FindRow(std::int32_t expiration) const
{
    // Null means that the day lacks the expiration. Aggregate skips such a history day, while
    // SelectStrike puts zeros in its place.
    for (const auto& row : rows)
        if (row->expiration == expiration)
            return row.get();
    return nullptr;
}

void OptionsVolumeDay::ComputePremium()
{
    Compute(-1);
}

void OptionsVolumeDay::ComputeQuoteField(int field)
{
    Compute(field);
}

void OptionsVolumeDay::Compute(int field)
{
    // A negative field selects premium, which is how ComputePremium shares this loop with the
    // plain quote fields.
    const bool premium = field < 0;
    largestValue = 0;
    for (const auto& row : rows)
    {
        // Totals start over on each run, while the entries' own values are left alone until a read
        // succeeds.
        row->callTotal = row->putTotal = 0;
        for (const auto& entry : row->strikes)
        {
            double value = 0;
            // A failed read adds nothing to the total although the entry keeps its earlier value,
            // so a total can be smaller than the sum of the values its entries hold. Only a live
            // day asks for the typical price; past days use Last.
            if (ovday::ReadValue(entry->call, field, premium, IsLive(), value))
            {
                entry->callValue = value;
                row->callTotal += value;
                largestValue = std::max(largestValue, value);
            }
            if (ovday::ReadValue(entry->put, field, premium, IsLive(), value))
            {
                entry->putValue = value;
                row->putTotal += value;
                largestValue = std::max(largestValue, value);
            }
        }
    }
}

void OptionsVolumeDay::Aggregate()
{
    const size_t n = historyDays.size();
    for (const auto& row : rows)
    {
        OptionsVolumeExpiry& r = *row;
        // The largest totals and the ratio are seeded with the day's own figures, the history days
        // then raise them. The day's own difference joins after the loop.
        r.largestPutTotal = r.putTotal;
        r.largestCallTotal = r.callTotal;
        r.largestDifference = r.smallestDifference = 0;
        r.largestRatio = OptionsVolumeImbalance(r.callTotal, r.putTotal);
        double putSum = 0, callSum = 0;
        // The slots are resized only when the number of history days no longer matches; the last
        // slot, at index n, belongs to the day itself.
        if (r.callsPerDay.size() != n + 1)
        {
            r.putsPerDay.assign(n + 1, 0.0);
            r.callsPerDay.assign(n + 1, 0.0);
            r.differencesPerDay.assign(n + 1, 0.0);
        }
        for (size_t j = 0; j < n; ++j)
        {
            // Rows are matched by expiration date and not by position, since a history day can
            // lack a row that the day has.
            const OptionsVolumeExpiry* h = historyDays[j]->FindRow(r.expiration);
            if (h == nullptr)
                continue;
            putSum += h->putTotal;
            callSum += h->callTotal;
            r.largestPutTotal = std::max(r.largestPutTotal, h->putTotal);
            r.largestCallTotal = std::max(r.largestCallTotal, h->callTotal);
            const double d = h->callTotal - h->putTotal;
            r.largestDifference = std::max(r.largestDifference, d);
            r.smallestDifference = std::min(r.smallestDifference, d);
            r.largestRatio = std::max(r.largestRatio, OptionsVolumeImbalance(h->callTotal, h->putTotal));
            r.putsPerDay[j] = h->putTotal;
            r.callsPerDay[j] = h->callTotal;
            r.differencesPerDay[j] = d;
        }
        const double d = r.callTotal - r.putTotal;
        r.putsPerDay[n] = r.putTotal;
        r.callsPerDay[n] = r.callTotal;
        r.differencesPerDay[n] = d;
        r.largestDifference = std::max(r.largestDifference, d);
        r.smallestDifference = std::min(r.smallestDifference, d);
        // Every history day counts in the divisor, also one that lacks the
        // expiration; without history days there is no average.
        r.averagePutTotal = n > 0 ? putSum / static_cast<double>(n) : NO_VALUE;
        // The day itself is left out of its average. With five history days, of which two hold 400
        // and 600 calls and three lack the expiration, the average is 1000 / 5 = 200.
        r.averageCallTotal = n > 0 ? callSum / static_cast<double>(n) : NO_VALUE;
    }
}

void OptionsVolumeDay::SelectStrike(int rowIndex, double strike, int model)
{
    // An index outside the rows leaves the previously selected series as it was.
    if (rowIndex < 0 || rowIndex >= static_cast<int>(rows.size()))
        return;
    const OptionsVolumeExpiry& own = *rows[static_cast<size_t>(rowIndex)];
    selected.largestPut = selected.largestCall = selected.largestDifference = selected.smallestDifference =
        selected.largestRatio = 0;
    for (const auto& history : historyDays)
    {
        if (const OptionsVolumeExpiry* row = history->FindRow(own.expiration))
            row->AppendStrikeValues(strike, model, selected);
        else
        {
            // A history day without the expiration still takes a slot, which keeps the later days
            // at their index.
            selected.calls.push_back(0);
            selected.puts.push_back(0);
            selected.differences.push_back(0);
        }
    }
    // The day's own values go in last, matching the order of the per-day vectors in the rows.
    own.AppendStrikeValues(strike, model, selected);
}

std::vector<OptionsVolumeDay::StrikeDay> OptionsVolumeDay::GatherStrikeDays(std::int32_t expiration,
                                                                            double strike, int n) const
{
    std::vector<StrikeDay> out;
    const OptionsVolumeExpiry* row = FindRow(expiration);
    const OptionsVolumeStrike* own = row != nullptr ? row->FindStrike(strike) : nullptr;
    if (own == nullptr)
        return out;
    out.push_back({own, date});
    const int count = static_cast<int>(historyDays.size());
    // Walks back from the newest history day: with five of them and n = 2 it visits index 4 and
    // then 3. A larger n simply stops at index 0.
    for (int k = count - 1; k >= 0 && k >= count - n; --k)
    {
        const OptionsVolumeDay& history = *historyDays[static_cast<size_t>(k)];
        // A day that has the row but not the strike is added with a null entry, while a day
        // without the row is left out altogether. Callers should therefore go by the date, not by
        // the position in the result.
        if (const OptionsVolumeExpiry* hrow = history.FindRow(expiration))
            out.push_back({hrow->FindStrike(strike), history.date});
    }
    return out;
}

// ---- The map's day list ---------------------------------------------------------

OptionsVolumeDayList::OptionsVolumeDayList(std::function<void()> refresh, IDataFeed* feed)
    : m_refresh(std::move(refresh)), m_feed(feed)
{
}

OptionsVolumeDayList::~OptionsVolumeDayList()
{
    ClearDays();
}

bool OptionsVolumeDayList::IsPending() const
{
    // Feed threads add to the queue, so even a look at its size needs the lock.
    ovday::Guard guard(m_lock);
    return !m_pending.empty();
}

size_t OptionsVolumeDayList::PendingCount() const
{
    ovday::Guard guard(m_lock);
    return m_pending.size();
}

OptionsVolumeDay* OptionsVolumeDayList::FindDay(std::int32_t date) const
{
    for (const auto& day : m_days)
        if (day->date == date)
            return day.get();
    return nullptr;
}

void OptionsVolumeDayList::ClearDays()
{
    // The queue is moved out under the lock and destroyed after it, so the last share of a
    // subscription set is not released while m_lock is held.
    std::vector<Pending> dropped;
    {
        ovday::Guard guard(m_lock);
        dropped.swap(m_pending);
        m_requested.clear();
    }
    // The days go first: a list queued meanwhile keeps its own share.
    m_days.clear();
    dropped.clear();
}

OptionsVolumeDay* OptionsVolumeDayList::CreateDay(const CDataSet* set, std::int32_t date)
{
    if (set == nullptr || set->GetInterval() != 0)
        return nullptr;
    {
        // Read under the set's lock; the subscription below calls the feed, so after it.
        DataSetLock lock(set);
        const int count = set->GetCount();
        // The live date -1 takes the last bar, any other date is looked up. An empty set gives -1,
        // and the check below also turns away an index at or past the count, where there is no bar
        // yet.
        const int k = count <= 0 ? -1 : date == -1 ? count - 1 : set->FindIndex(date);
        if (k < 0 || k >= count || !ovday::Present(set->GetValue(ovday::kCloseColumn, k)))
            return nullptr;
        m_days.push_back(
            std::make_unique<OptionsVolumeDay>(date, set->GetValue(ovday::kCloseColumn, k), m_feed));
        OptionsVolumeDay& day = *m_days.back();
        // For k = 3 this covers bars 0 to 2, for k = 20 bars 15 to 19. A bar without a Close is
        // skipped and not replaced by an older one, so a day can have fewer than five history
        // days.
        for (int i = std::max(0, k - ovday::kHistoryDays); i < std::min(k, count); ++i)
        {
            const double close = set->GetValue(ovday::kCloseColumn, i);
            if (ovday::Present(close))
                day.historyDays.push_back(std::make_unique<OptionsVolumeDay>(set->GetTime(i), close, m_feed));
        }
    }
    OptionsVolumeDay& day = *m_days.back();
    Subscribe(day, set->GetSymbol());
    return &day;
}

void OptionsVolumeDayList::Subscribe(OptionsVolumeDay& day, const std::string& symbol)
{
    // Known before the list can arrive: a reply may come at once, on this thread.
    COptionList* list =
        day.subscriptions != nullptr ? day.subscriptions->GetOptionList(symbol, day.date) : nullptr;
    // Without a list nothing is recorded and optionList stays null, so no arriving list will match
    // this day.
    if (list == nullptr)
        return;
    {
        ovday::Guard guard(m_lock);
        // Records whose subscription set is gone are removed here, which keeps the vector from
        // growing with every day that was ever opened.
        std::erase_if(m_requested, [](const Requested& r) { return r.holder.expired(); });
        // Only a weak reference is kept, so the record doesn't prolong the subscriptions. The lock
        // ends with this block because the callback takes it too and may run inside the subscribe
        // call below.
        m_requested.push_back({list, day.subscriptions});
    }
    day.optionList = list;
    day.subscriptions->SubscribeOptionList(list, &OnOptionListEvent, User());
}

void OptionsVolumeDayList::OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user)
{
    if (code != CON_LOADED || list == nullptr || list->state != OPTIONLIST_LOADED)
        return;
    auto* self = reinterpret_cast<OptionsVolumeDayList*>(user);
    ovday::Guard guard(self->m_lock);
    Pending pending{list, {}};
    // Several days can have requested the same list, so a share is collected from every holder
    // still alive. While they sit in the queue, clearing the days can't release the list.
    for (const Requested& r : self->m_requested)
        if (r.list == list)
            if (std::shared_ptr<FeedSubscriptionSet> holder = r.holder.lock())
                pending.keepAlive.push_back(std::move(holder));
    if (pending.keepAlive.empty())
        return; // nobody holds it any more: nothing to build
    self->m_pending.push_back(std::move(pending));
    // This runs on the feed's thread with m_lock still held, so the refresh must only ask for a
    // recalculation and not process the lists itself.
    if (self->m_refresh)
        self->m_refresh();
}

void OptionsVolumeDayList::OnQuoteEvent(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    // Volume-only changes wait for the next refresh caused by anything else.
    auto* self = reinterpret_cast<OptionsVolumeDayList*>(user);
    // Touches no day and no queue, only the refresh function, so it needs no lock.
    if ((code == CSN_LOADED || (handle != nullptr && handle->HasField(SSX_LAST))) && self->m_refresh)
        self->m_refresh();
}

void OptionsVolumeDayList::ProcessPendingLists(const CDataSet* set, const OptionsVolumeWindow& window)
{
    std::vector<Pending> arrived;
    {
        ovday::Guard guard(m_lock);
        // Taking the whole queue keeps the lock short. The local vector holds the shares until the
        // function returns, so the list pointers stay valid throughout; a list that arrives
        // meanwhile waits for the next call.
        arrived.swap(m_pending);
    }
    if (set == nullptr)
        return;
    for (const Pending& pending : arrived)
    {
        // The state is asked again because it may have changed between the callback and this call.
        if (ChainState(*pending.list) != OPTIONLIST_LOADED)
            continue;
        for (const auto& dayHolder : m_days)
        {
            OptionsVolumeDay& day = *dayHolder;
            if (day.optionList == pending.list)
            {
                if (!day.rowsBuilt)
                    BuildExpirations(day, set, window);
                // History lists are requested only once the day has its rows, because history rows
                // are made from the day's expirations. The null check keeps a repeated arrival
                // from subscribing them twice.
                for (auto& history : day.historyDays)
                    if (history->optionList == nullptr)
                        Subscribe(*history, set->GetSymbol());
            }
            for (auto& history : day.historyDays)
            {
                if (history->optionList != pending.list || history->rowsBuilt)
                    continue;
                // The day's expirations are reused instead of being chosen again from the history
                // date, so Aggregate can pair the rows. The strikes, however, are centred on the
                // history day's own reference price.
                for (const auto& row : day.rows)
                    AddExpiration(*history, row->expiration, set, window.strikeCount);
                history->rowsBuilt = true;
            }
        }
    }
}

void OptionsVolumeDayList::BuildExpirations(OptionsVolumeDay& day, const CDataSet* set,
                                            const OptionsVolumeWindow& window)
{
    if (day.optionList == nullptr)
        return;
    // A live day carries -1 as its date, which can't serve as a starting point, so the windows
    // begin today instead.
    const std::int32_t base = day.IsLive() ? TodayLocal() : day.date;
    int year = 0, month = 0, dom = 0, h = 0, m = 0, s = 0;
    SplitLocalTime(base, year, month, dom, h, m, s);
    month += window.monthsOut;
    if (month > 12)
    {
        // November plus 3 gives 14, which becomes February of the next year. December plus 12
        // gives 24, so the year rises by 2 and the month becomes 0; the next step turns that into
        // December and takes one year back.
        year += month / 12;
        month %= 12;
    }
    if (month == 0)
    {
        month = 12;
        --year;
    }
    const std::int32_t maxMonthly = MakeLocalTime(year, month, dom, 0, 0, 0);
    const std::int32_t maxWeekly =
        window.useWeeklies != 0 ? base + window.weeksOut * ovday::kWeekSeconds : -1;
    const std::int32_t minMonthly =
        window.skipMonthly != 0 ? base + window.monthlySkipDays * ovday::kDaySeconds : 0;
    const std::int32_t minWeekly =
        window.skipWeekly != 0 ? base + window.weeklySkipDays * ovday::kDaySeconds : 0;
    std::vector<std::int32_t> expirations;
    day.optionList->GetExpirationsInWindows(expirations, minMonthly, maxMonthly, minWeekly, maxWeekly);
    // When nothing falls inside the windows, a second attempt extends the monthly limit by one
    // week.
    if (expirations.empty())
        day.optionList->GetExpirationsInWindows(expirations, minMonthly, maxMonthly + ovday::kWeekSeconds,
                                                minWeekly, maxWeekly);
    // This is the upper bound; each added row can only lower it.
    day.strikeInterval = 5.0;
    for (std::int32_t expiration : expirations)
        AddExpiration(day, expiration, set, window.strikeCount);
    // Set even when no expiration was found, so another arrival of the list doesn't build the day
    // again.
    day.rowsBuilt = true;
}

void OptionsVolumeDayList::AddExpiration(OptionsVolumeDay& day, std::int32_t expiration, const CDataSet* set,
                                         int strikeCount)
{
    const COptionList* list = day.optionList;
    if (list == nullptr || set == nullptr || day.subscriptions == nullptr)
        return;
    const double callAtm = list->GetNearestStrike(expiration, day.referencePrice, true);
    const double putAtm = list->GetNearestStrike(expiration, day.referencePrice, false);
    // Without a strike near the money on both sides there is nothing to centre the window on, and
    // the expiration gets no row.
    if (!ovday::Present(callAtm) || !ovday::Present(putAtm))
        return;
    std::vector<COption*> calls, puts;
    list->GetOptionsForExpiration(expiration, calls, puts);
    long long l = -1, o = -1;
    // Calls and puts are paired by index, and the entry takes its strike from the call. This
    // relies on both lists having the same strikes in the same order; the shorter one sets the
    // limit.
    const long long count = static_cast<long long>(std::min(calls.size(), puts.size()));
    for (long long p = 0; p < count; ++p)
    {
        if (l < 0 && calls[static_cast<size_t>(p)]->strike == callAtm)
            l = p;
        if (o < 0 && puts[static_cast<size_t>(p)]->strike == putAtm)
            o = p;
    }
    if (l < 0 || o < 0)
        return;
    // 64-bit bounds: "All" strikes must not overflow into an empty window.
    const long long n = std::max(strikeCount, 1);
    const long long from = std::max(0LL, std::min(l, o) - n);
    // `to` is exclusive. With the call at index 10, the put at 11 and n = 3 the window runs from 7
    // up to but not including 15, which is eight strikes.
    const long long to = std::min(count, std::max(l, o) + n + 1);
    auto row = std::make_unique<OptionsVolumeExpiry>();
    row->expiration = expiration;
    {
        DataSetLock lock(set);
        // Only the lookup needs the set's lock, so it is released before the feed is called for
        // snapshots.
        row->barIndex = set->FindIndex(expiration);
    }
    const size_t slots = day.historyDays.size() + 1;
    row->putsPerDay.assign(slots, 0.0);
    row->callsPerDay.assign(slots, 0.0);
    row->differencesPerDay.assign(slots, 0.0);
    double previous = 0;
    for (long long p = from; p < to; ++p)
    {
        const COption& call = *calls[static_cast<size_t>(p)];
        const COption& put = *puts[static_cast<size_t>(p)];
        auto entry = std::make_unique<OptionsVolumeStrike>();
        entry->strike = call.strike;
        // The first strike is compared with 0 and so offers its own value: strikes 100, 102.5 and
        // 105 offer 100, 2.5 and 2.5, and the interval drops from 5 to 2.5.
        row->strikeInterval = std::min(row->strikeInterval, call.strike - previous);
        previous = call.strike;
        for (const auto& [option, quote] : {std::pair{&call, &entry->call}, std::pair{&put, &entry->put}})
        {
            *quote = day.subscriptions->GetSnapshot(option->symbol, set->GetSymbol(), day.date);
            // A missing snapshot stays null in the entry, and ReadValue later treats it as no
            // value.
            if (*quote != nullptr)
                day.subscriptions->SubscribeQuote(*quote, &OnQuoteEvent, User());
        }
        row->strikes.push_back(std::move(entry));
    }
    // The day keeps the finest interval among its rows.
    day.strikeInterval = std::min(day.strikeInterval, row->strikeInterval);
    day.rows.push_back(std::move(row));
}
