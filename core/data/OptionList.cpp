/*
 * Sorts listed options into weekly, monthly and long-dated expirations, holds each underlying's
 * calls and puts, and caches those chains for reuse. A chain is filled through AddOption, then
 * SetLoaded sorts it, marks it loaded and calls the subscribers; the queries afterwards scan the
 * two vectors, and GetOptionsForExpiration also depends on that sort. The registry creates lists,
 * stamps them when released, and on a later Create empties the idle ones and sets them aside by
 * key. Locks are taken in one order, the registry's and then the list's. The replaceable clock
 * supplies the current time to both the long-dated rule and the idle purge.
 */
#include "core/data/OptionList.h"

#include "core/data/DataFeed.h"
#include "core/data/OptionTable.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <mutex>

namespace optionlistdetail
{
using Guard = std::lock_guard<CCriticalSection>;
using ListGuard = std::lock_guard<lockorder::OrderedLock>;

constexpr std::int32_t LONG_DATED_SECONDS = 365 * SECONDS_PER_DAY;

// Returns 0 for Sunday through 6 for Saturday. The second modulo keeps days before 1970 in range:
// day -5 gives -1 % 7 = -1, then 6, a Saturday.
int WeekdayOfDay(std::int32_t day)
{
    return static_cast<int>(((day + 4) % 7 + 7) % 7); // day 0 was a Thursday
}

// Strikes are compared exactly here and throughout the list, so two strikes match only when they
// hold the same double value.
bool ByExpiryThenStrike(const COption* a, const COption* b)
{
    if (a->expiry != b->expiry)
        return a->expiry < b->expiry;
    return a->strike < b->strike;
}

// Atomic because the clock can be swapped while other threads read the time; null stands for
// NowLocal.
std::atomic<OptionListClock> clock{nullptr};

constexpr double ATM_DISTANCE_RATIO = 2.8;

bool IsWeekly(const COption* option)
{
    return option->expirationType == EXPIRATION_WEEKLY;
}

// The at-the-money rule on a set that is not empty.
double AtTheMoney(const std::set<double>& strikes, double price, bool isCall)
{
    // The first strike strictly above the price, so an exact match turns up as its lower
    // neighbour. If there is no lower neighbour, the price is below the whole set.
    const auto above = strikes.upper_bound(price);
    if (above == strikes.begin())
        return *strikes.begin(); // at or below the smallest
    const double below = *std::prev(above);
    if (below == price || above == strikes.end())
        return below; // an exact match, or above every strike
    // Here below < price < up, so neither divisor is zero. With strikes 100 and 105, a call at 103
    // gives 3/2 = 1.5 and stays at 100, while at 104 it gives 4/1 = 4 and moves to 105. A put at
    // 101 gives 4/1 = 4 and drops to 100.
    const double up = *above;
    if (isCall)
        return std::fabs(below - price) / std::fabs(up - price) > ATM_DISTANCE_RATIO ? up : below;
    return std::fabs(up - price) / std::fabs(below - price) > ATM_DISTANCE_RATIO ? below : up;
}

// Visits calls and then puts. The collectors below gather into sets, so a strike or expiry listed
// on both sides appears once and the visiting order does not affect their output.
template <typename Visit> void ForBothSides(const COptionList& list, Visit visit)
{
    for (const COption* option : list.calls)
        visit(option);
    for (const COption* option : list.puts)
        visit(option);
}

// The key part of a broker symbol: the text before its first '/'.
std::string SymbolKeyOf(const std::string& symbol)
{
    // Without a '/', find returns npos and substr yields the whole symbol.
    return symbol.substr(0, symbol.find('/'));
}

// The weekly and long-dated flags come from the stored expirationType, not from the date, so they
// are as current as the last time that type was set.
OptionDescriptor DescriptorOf(const COption& option, bool isCall)
{
    std::string optionKey;
    IDataFeed::MakeOptionKey(optionKey, SymbolKeyOf(option.symbol), option.strike, option.expiry, isCall);
    return OptionDescriptor(option.symbol, std::move(optionKey), isCall, option.strike, option.expiry,
                            option.expirationType == EXPIRATION_WEEKLY,
                            option.expirationType == EXPIRATION_LONG_DATED);
}

// Returns side.size() when the expiry is absent, which the caller's loop condition treats as
// nothing to walk.
std::size_t FirstOfExpiry(const std::vector<COption*>& side, std::int32_t expiry)
{
    std::size_t i = 0;
    while (i < side.size() && side[i]->expiry != expiry)
        ++i;
    return i;
}
} // namespace optionlistdetail

// The exchange hands back the previous clock in the same atomic step, so a caller can put it back
// later.
OptionListClock SetOptionListClock(OptionListClock clock)
{
    return optionlistdetail::clock.exchange(clock);
}

std::int32_t OptionListNow()
{
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread swaps the clock in between.
    const OptionListClock clock = optionlistdetail::clock.load();
    return clock ? clock() : NowLocal();
}

std::int32_t OptionListToday()
{
    // A negative time is treated as a failed clock. Otherwise the part of the day already passed
    // is cut off: 200000 % 86400 = 27200, giving 172800.
    const std::int32_t now = OptionListNow();
    if (now < 0)
        return -1;
    return now - now % SECONDS_PER_DAY; // local seconds: whole days start at midnight
}

bool IsNonMonthlyExpiration(std::int32_t time)
{
    // A long-dated expiration at midnight is neither weekly nor off midnight, so it yields false
    // just like an ordinary monthly one.
    return ExpirationTypeOfDate(time) == EXPIRATION_WEEKLY || time % SECONDS_PER_DAY != 0;
}

void NearestStrikesInSet(const std::set<double>& strikes, double price, double& callStrike, double& putStrike)
{
    // With no strikes both outputs keep the values the caller put in them.
    if (strikes.empty())
        return;
    callStrike = optionlistdetail::AtTheMoney(strikes, price, true);
    putStrike = optionlistdetail::AtTheMoney(strikes, price, false);
}

// Adds to out without clearing it, so several ranges can be gathered into one set. A negative
// count is treated as zero.
void StrikesAroundRange(std::set<double>& out, const std::set<double>& strikes, double low, double high,
                        int count)
{
    if (strikes.empty())
        return;
    const std::vector<double> sorted(strikes.begin(), strikes.end());
    const auto n = static_cast<std::ptrdiff_t>(sorted.size());
    const std::ptrdiff_t reach = std::max(count, 0);
    // Index of the first strike at or above low; pastLast is the index just after the last strike
    // at or below high. For strikes 90, 95, 100, 105, 110 with range 96 to 104 and count 1, they
    // are 2 and 3, so indices 1 to 3 are taken: 95, 100 and 105.
    const std::ptrdiff_t first = std::lower_bound(sorted.begin(), sorted.end(), low) - sorted.begin();
    const std::ptrdiff_t pastLast = std::upper_bound(sorted.begin(), sorted.end(), high) - sorted.begin();
    const std::ptrdiff_t begin = std::max<std::ptrdiff_t>(first - reach, 0);
    // A range lying between two strikes gives pastLast equal to first, and the neighbours on both
    // sides are still added. The max keeps an inverted range from pulling the end below first.
    const std::ptrdiff_t end = std::min(std::max(pastLast, first) + reach, n);
    for (std::ptrdiff_t i = begin; i < end; ++i)
        out.insert(sorted[static_cast<std::size_t>(i)]);
}

bool IsStrikeGap(const std::set<double>& strikes, double previous, double current)
{
    // Looks up the exact value. An unlisted strike, or the lowest one with nothing beneath it,
    // counts as a gap.
    const auto it = strikes.find(current);
    if (it == strikes.end() || it == strikes.begin())
        return true;
    return *std::prev(it) != previous;
}

int ExpirationTypeOfDate(std::int32_t expiry)
{
    // Integer division drops the time of day, so the classification depends on the calendar day
    // alone.
    const std::int32_t day = expiry / SECONDS_PER_DAY;
    const int weekday = optionlistdetail::WeekdayOfDay(day);
    // Any Saturday is accepted as monthly, whichever week of the month it falls in.
    if (weekday == 6)
        return EXPIRATION_MONTHLY; // old-style Saturday expiration
    // Sunday to Wednesday are ruled out here, leaving Thursday and Friday for the checks below.
    if (weekday <= 3)
        return EXPIRATION_WEEKLY;
    int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(expiry, year, month, dayOfMonth, hour, minute, second);
    // A third Friday falls on the 15th to the 21st and the Thursday before it on the 14th to the
    // 20th, so other dates are rejected before the month's first day is worked out.
    if (dayOfMonth < 14 || dayOfMonth > 21)
        return EXPIRATION_WEEKLY;
    const std::int32_t first = MakeLocalTime(year, month, 1, 0, 0, 0) / SECONDS_PER_DAY;
    const int firstWeekday = optionlistdetail::WeekdayOfDay(first);
    // Finds the first Friday and adds two weeks. A month starting on Friday (5) gives first + 14,
    // the 15th; one starting on Sunday (0) gives first + 19, the 20th. Saturday (6) needs its own
    // case because its first Friday is six days later, making the third one the 21st.
    const std::int32_t thirdFriday = firstWeekday == 6 ? first + 20 : first + 19 - firstWeekday;
    const std::int32_t expiryDay = weekday == 4 ? day + 1 : day; // Thursday before a holiday Friday
    if (expiryDay != thirdFriday)
        return EXPIRATION_WEEKLY;
    // The 64-bit subtraction avoids overflow. The limit is strict, so a January monthly exactly
    // 365 days ahead is still monthly. Because the result depends on today, the same expiry turns
    // from long-dated to monthly as time passes.
    if (month == 1 &&
        static_cast<std::int64_t>(expiry) - OptionListToday() > optionlistdetail::LONG_DATED_SECONDS)
        return EXPIRATION_LONG_DATED;
    return EXPIRATION_MONTHLY;
}

// Stores the given type unchecked; it is derived from the expiry only when UpdateExpirationType is
// called.
COption::COption(std::string symbolText, std::string rootText, double strikePrice, std::int32_t expiryTime,
                 int type)
    : symbol(std::move(symbolText)), root(std::move(rootText)), strike(strikePrice), expiry(expiryTime),
      expirationType(type)
{
}

void COption::UpdateExpirationType()
{
    expirationType = symbol.empty() ? EXPIRATION_MONTHLY : ExpirationTypeOfDate(expiry);
}

// The symbol is declared before the key, so it is initialised first and copies listKey before the
// key moves from it. Reversing the declarations would leave the symbol reading a moved-from
// string.
COptionList::COptionList(std::string listKey) : symbol(listKey), key(std::move(listKey)) {}

// The vectors hold owning raw pointers, so option pointers obtained from the queries become
// invalid with the list.
COptionList::~COptionList()
{
    for (COption* option : calls)
        delete option;
    for (COption* option : puts)
        delete option;
}

// Each add scans the whole side for a duplicate and then appends without sorting, so the order is
// not ready for GetOptionsForExpiration until SortOptions has run. After false the caller must not
// touch the option, which is already deleted.
bool COptionList::AddOption(COption* option, bool isCall)
{
    std::vector<COption*>& side = isCall ? calls : puts;
    for (const COption* present : side)
        if (present->expiry == option->expiry && present->strike == option->strike)
        {
            delete option;
            return false;
        }
    side.push_back(option);
    return true;
}

// Unlike AddOption this does not look for duplicates. The vector passed in receives a newly
// allocated copy, and whoever owns that vector must delete it.
void COptionList::AppendCopy(const COption& option, std::vector<COption*>& side, bool recomputeType)
{
    auto copy = new COption(option);
    if (recomputeType)
        copy->UpdateExpirationType();
    side.push_back(copy);
}

void COptionList::SortOptions()
{
    std::stable_sort(calls.begin(), calls.end(), optionlistdetail::ByExpiryThenStrike);
    std::stable_sort(puts.begin(), puts.end(), optionlistdetail::ByExpiryThenStrike);
}

// The sort and the state come before the notification because callbacks may query the list at once
// and expect it ordered and marked loaded.
void COptionList::SetLoaded()
{
    SortOptions();
    state = OPTIONLIST_LOADED;
    NotifyAll(CON_LOADED);
}

bool COptionList::NotifyFailed()
{
    // The state is set even when no subscriber is present, so that a later ResetFailed can
    // recognise the failure and clear the list.
    state = OPTIONLIST_FAILED;
    if (GetSubscriberCount() == 0)
        return false;
    NotifyAll(CON_FAILED);
    return true;
}

bool COptionList::ResetFailed()
{
    // Lists in other states are left alone, so loaded options survive a call here. For a failed
    // one, options received before the failure are freed and the vectors cleared, which keeps the
    // destructor from deleting them twice.
    if (state != OPTIONLIST_FAILED)
        return false;
    for (COption* option : calls)
        delete option;
    for (COption* option : puts)
        delete option;
    calls.clear();
    puts.clear();
    state = OPTIONLIST_NEW;
    return true;
}

// ---- Queries ---------------------------------------------------------------------------

void COptionList::GetExpirations(std::vector<std::int32_t>& out, bool skipWeeklies) const
{
    std::set<std::int32_t> expiries;
    optionlistdetail::ForBothSides(*this,
                                   [&](const COption* option)
                                   {
                                       if (!skipWeeklies || !optionlistdetail::IsWeekly(option))
                                           expiries.insert(option->expiry);
                                   });
    out.assign(expiries.begin(), expiries.end());
}

void COptionList::GetExpirationList(std::vector<OptionExpirationText>& out, bool skipWeeklies) const
{
    // Keyed by expiry and weekly flag, so an expiry carrying both kinds produces two entries, the
    // non-weekly one first.
    std::set<std::pair<std::int32_t, bool>> pairs;
    optionlistdetail::ForBothSides(*this,
                                   [&](const COption* option)
                                   {
                                       const bool weekly = optionlistdetail::IsWeekly(option);
                                       if (!skipWeeklies || !weekly)
                                           pairs.insert({option->expiry, weekly});
                                   });
    out.clear();
    for (const auto& [expiry, weekly] : pairs)
    {
        OptionExpirationText entry;
        entry.expiry = expiry;
        FormatExpiryDate(entry.text, expiry, weekly);
        out.push_back(std::move(entry));
    }
}

void COptionList::GetExpirationsByKind(std::vector<OptionExpirationKind>& out, bool includeMonthly,
                                       bool includeWeekly) const
{
    std::set<std::pair<std::int32_t, int>> pairs;
    optionlistdetail::ForBothSides(*this,
                                   [&](const COption* option)
                                   {
                                       if (includeMonthly && option->expirationType == EXPIRATION_MONTHLY)
                                           pairs.insert({option->expiry, 0});
                                       else if (includeWeekly && option->expirationType == EXPIRATION_WEEKLY)
                                           pairs.insert({option->expiry, 1});
                                   });
    out.clear();
    for (const auto& [expiry, weekly] : pairs)
        out.push_back({expiry, weekly});
}

void COptionList::GetExpirationsInWindows(std::vector<std::int32_t>& out, std::int32_t monthlyFrom,
                                          std::int32_t monthlyTo, std::int32_t weeklyFrom,
                                          std::int32_t weeklyTo) const
{
    std::set<std::int32_t> expiries;
    optionlistdetail::ForBothSides(*this,
                                   [&](const COption* option)
                                   {
                                       const bool weekly = optionlistdetail::IsWeekly(option);
                                       // Long-dated options use the monthly bounds. Since the
                                       // lower bound is exclusive and the upper inclusive,
                                       // adjoining windows of one kind do not share an expiry.
                                       const std::int32_t from = weekly ? weeklyFrom : monthlyFrom;
                                       const std::int32_t to = weekly ? weeklyTo : monthlyTo;
                                       if (to != -1 && from < option->expiry && option->expiry <= to)
                                           expiries.insert(option->expiry);
                                   });
    out.assign(expiries.begin(), expiries.end());
}

void COptionList::GetExpirationsOfSide(std::vector<std::int32_t>& out, bool isCall, bool skipWeeklies) const
{
    std::set<std::int32_t> expiries;
    for (const COption* option : isCall ? calls : puts)
        if (!skipWeeklies || !optionlistdetail::IsWeekly(option))
            expiries.insert(option->expiry);
    out.assign(expiries.begin(), expiries.end());
}

void COptionList::GetStrikes(std::vector<double>& out, bool skipWeeklies) const
{
    std::set<double> strikes;
    optionlistdetail::ForBothSides(*this,
                                   [&](const COption* option)
                                   {
                                       if (!skipWeeklies || !optionlistdetail::IsWeekly(option))
                                           strikes.insert(option->strike);
                                   });
    out.assign(strikes.begin(), strikes.end());
}

void COptionList::GetStrikesForExpiration(std::vector<double>& out, std::int32_t expiry) const
{
    std::set<double> strikes;
    CollectStrikes(strikes, expiry);
    out.assign(strikes.begin(), strikes.end());
}

void COptionList::GetStrikesOfSide(std::vector<double>& out, std::int32_t expiry, bool isCall) const
{
    std::set<double> strikes;
    CollectStrikesOfSide(strikes, expiry, isCall);
    out.assign(strikes.begin(), strikes.end());
}

void COptionList::CollectStrikes(std::set<double>& out, std::int32_t expiry) const
{
    out.clear();
    optionlistdetail::ForBothSides(*this,
                                   [&](const COption* option)
                                   {
                                       if (option->expiry == expiry)
                                           out.insert(option->strike);
                                   });
}

void COptionList::CollectStrikesOfSide(std::set<double>& out, std::int32_t expiry, bool isCall) const
{
    out.clear();
    for (const COption* option : isCall ? calls : puts)
        if (option->expiry == expiry)
            out.insert(option->strike);
}

double COptionList::GetNearestStrike(std::int32_t expiry, double price, bool isCall) const
{
    std::set<double> strikes;
    CollectStrikesOfSide(strikes, expiry, isCall);
    // DBL_MIN is the smallest positive normal double, not a negative value, so callers must
    // compare with it exactly rather than test for zero or a sign.
    if (strikes.empty())
        return DBL_MIN;
    return optionlistdetail::AtTheMoney(strikes, price, isCall);
}

// Relies on the sort order of a loaded list: walks both sides of the expiry together.
void COptionList::GetOptionsForExpiration(std::int32_t expiry, std::vector<COption*>& outCalls,
                                          std::vector<COption*>& outPuts) const
{
    outCalls.clear();
    outPuts.clear();
    // A merge over two ascending runs: the side with the lower strike advances until both agree.
    // Calls 95, 100, 105 against puts 100, 110 yield just the 100 pair, and equal indices in the
    // two outputs share a strike. On an unsorted list pairs would be missed.
    std::size_t c = optionlistdetail::FirstOfExpiry(calls, expiry);
    std::size_t p = optionlistdetail::FirstOfExpiry(puts, expiry);
    while (c < calls.size() && p < puts.size() && calls[c]->expiry == expiry && puts[p]->expiry == expiry)
    {
        if (calls[c]->strike == puts[p]->strike)
        {
            outCalls.push_back(calls[c++]);
            outPuts.push_back(puts[p++]);
        }
        else if (calls[c]->strike < puts[p]->strike)
            ++c;
        else
            ++p;
    }
}

COption* COptionList::FindOption(std::int32_t expiry, double strike, bool isCall) const
{
    for (COption* option : isCall ? calls : puts)
        if (option->expiry == expiry && option->strike == strike)
            return option;
    return nullptr;
}

// The flag is false both for a put and for no match, so check the pointer first.
std::pair<bool, COption*> COptionList::FindOptionBySymbol(const std::string& optionSymbol) const
{
    for (COption* option : calls)
        if (option->symbol == optionSymbol)
            return {true, option};
    for (COption* option : puts)
        if (option->symbol == optionSymbol)
            return {false, option};
    return {false, nullptr};
}

// Looks at calls alone, so an expiry listed only among the puts reports monthly.
int COptionList::GetExpirationType(std::int32_t expiry) const
{
    for (const COption* option : calls)
        if (option->expiry == expiry)
            return option->expirationType;
    return EXPIRATION_MONTHLY;
}

std::int32_t COptionList::FirstExpirationAtLeastDaysAfter(std::int32_t time, int dayCount,
                                                          bool skipWeeklies) const
{
    std::vector<std::int32_t> expiries;
    GetExpirations(expiries, skipWeeklies);
    // Expiries are ascending, so the first match is the earliest. Division drops part days: from
    // 10:00, midnight seven dates ahead is 6 whole days and fails a dayCount of 7. It also
    // truncates toward zero, so this morning's midnight counts as 0 days and passes a dayCount of
    // 0.
    for (const std::int32_t expiry : expiries)
        if ((static_cast<std::int64_t>(expiry) - time) / SECONDS_PER_DAY >= dayCount)
            return expiry;
    return -1;
}

// Puts first, so that every index built from the table meets each put before any call.
void COptionList::CopyToTable(COptionTable& table) const
{
    table.Clear();
    // Held for the whole copy, so a fill or purge under the same lock cannot change the vectors
    // midway.
    optionlistdetail::ListGuard guard(m_lock);
    table.underlying = key;
    for (const COption* option : puts)
        table.Insert(optionlistdetail::DescriptorOf(*option, false));
    for (const COption* option : calls)
        table.Insert(optionlistdetail::DescriptorOf(*option, true));
}

// ---- Subscribers -----------------------------------------------------------------------

bool COptionList::AddSubscriber(OptionListCallback callback, FeedUserWord user)
{
    if (!callback)
        return false;
    for (const Subscriber& subscriber : m_subscribers)
        if (subscriber.callback == callback && subscriber.user == user)
            return false;
    m_subscribers.push_back({callback, user});
    // Republishes the size after a change, since GetSubscriberCount reads this atomic without the
    // list's lock.
    m_subscriberCount.store(static_cast<int>(m_subscribers.size()));
    return true;
}

void COptionList::RemoveSubscriber(OptionListCallback callback, FeedUserWord user)
{
    // Removing one match is enough because AddSubscriber refuses a pair that is already present.
    const auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                 [&](const Subscriber& subscriber)
                                 { return subscriber.callback == callback && subscriber.user == user; });
    if (it != m_subscribers.end())
        m_subscribers.erase(it);
    m_subscriberCount.store(static_cast<int>(m_subscribers.size()));
}

int COptionList::GetSubscriberCount() const
{
    return m_subscriberCount.load();
}

// Calls one callback directly, without checking the list's state or whether the pair is
// subscribed.
void COptionList::NotifyLoadedTo(OptionListCallback callback, FeedUserWord user)
{
    if (callback)
        callback(CON_LOADED, this, user);
}

void COptionList::NotifyFailedTo(OptionListCallback callback, FeedUserWord user)
{
    if (callback)
        callback(CON_FAILED, this, user);
}

// By index, with the caller holding the list's lock, so that an unsubscribe that returned is
// never followed by a call; a callback may still add a subscriber.
void COptionList::NotifyAll(CON_type code)
{
    for (std::size_t i = 0; i < m_subscribers.size(); ++i)
    {
        // Copied before the call because a callback that adds a subscriber may reallocate the
        // vector. The size is read again on each pass, so the newcomer is also told in this round.
        const Subscriber subscriber = m_subscribers[i];
        subscriber.callback(code, this, subscriber.user);
    }
}

int ChainState(const COptionList& list)
{
    list.Lock();
    const int state = list.state;
    list.Unlock();
    return state;
}

// Deletes the registered lists, newest first. Purged lists are in m_purged instead, where their
// unique_ptrs free them, so no list is deleted twice.
COptionListRegistry::~COptionListRegistry()
{
    for (auto it = m_lists.rbegin(); it != m_lists.rend(); ++it)
        delete *it;
}

COptionList* COptionListRegistry::Find(const std::string& key) const
{
    // Matches on symbol rather than key. The two start out equal, and PurgeIdle makes them equal
    // again before a list is reused.
    for (COptionList* list : m_lists)
        if (list->symbol == key)
            return list;
    return nullptr;
}

COptionList* COptionListRegistry::Create(const std::string& key)
{
    return Create(key, OptionListNow());
}

// Does not check for a registered list with this key, so callers should try Find first. Purging
// before the lookup lets an idle list of the same key, emptied just now, be taken up again
// immediately.
COptionList* COptionListRegistry::Create(const std::string& key, std::int32_t now)
{
    optionlistdetail::Guard guard(m_lock);
    if (!m_lists.empty())
        PurgeIdle(now);
    const auto purged = m_purged.find(key);
    if (purged == m_purged.end())
        m_lists.push_back(new COptionList(key));
    else
    {
        // The pointer is released before the map entry is erased; otherwise erasing would delete
        // the list just registered.
        m_lists.push_back(purged->second.release());
        m_purged.erase(purged);
    }
    return m_lists.back();
}

// A view may still hold an idle list's pointer and copy it under the list's lock, so the
// list is emptied under that lock too: the registry's lock, then the list's.
void COptionListRegistry::PurgeIdle(std::int32_t now)
{
    const std::size_t n = m_lists.size();
    // The fuller the cache, the shorter the idle time allowed: 1800 seconds below 25 lists, 600 up
    // to 49, and 300 from 50. With 30 lists at time 10000 the cutoff is 9400, so a list released
    // at 9300 is purged and one released at 9500 stays.
    const std::int32_t limit = n >= 50 ? 300 : n < 25 ? 1800 : 600;
    const std::int32_t cutoff = now - limit;
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (std::size_t i = n; i-- > 0;)
    {
        COptionList* list = m_lists[i];
        // Subscribers protect a list even if it still carries an old release stamp.
        if (list->GetSubscriberCount() > 0)
            continue;
        if (list->releasedAt > 0 && list->releasedAt < cutoff)
        {
            m_lists.erase(m_lists.begin() + static_cast<std::ptrdiff_t>(i));
            // Set aside as new, without options, for a later list of the same key.
            {
                std::lock_guard<COptionList> listGuard(*list);
                for (std::vector<COption*>* side : {&list->calls, &list->puts})
                {
                    for (COption* option : *side)
                        delete option;
                    side->clear();
                }
                // Restores the name Find searches by, in case it was changed while the list was in
                // use.
                list->symbol = list->key;
                list->state = OPTIONLIST_NEW;
            }
            // Without this reset, a reused list could be purged again on its old stamp before its
            // first subscriber arrives.
            list->releasedAt = 0;
            m_purged.emplace(list->key, std::unique_ptr<COptionList>(list));
        }
    }
}

bool COptionListRegistry::Contains(const COptionList* list) const
{
    // Compares addresses without dereferencing the argument, so it can be asked about a pointer
    // that is no longer registered.
    return list && std::find(m_lists.begin(), m_lists.end(), list) != m_lists.end();
}

void COptionListRegistry::MarkReleased(COptionList* list)
{
    MarkReleased(list, OptionListNow());
}

void COptionListRegistry::MarkReleased(COptionList* list, std::int32_t now)
{
    optionlistdetail::Guard guard(m_lock);
    // Lists already set aside are not stamped, so they keep the zero PurgeIdle gave them.
    if (Contains(list))
        list->releasedAt = now;
}

// ChainState takes each list's lock while the registry's is held, so do not call this while
// holding a list's lock.
int COptionListRegistry::CountLoaded() const
{
    optionlistdetail::Guard guard(m_lock);
    return static_cast<int>(std::count_if(m_lists.begin(), m_lists.end(),
                                          [](const COptionList* list)
                                          { return ChainState(*list) == OPTIONLIST_LOADED; }));
}

// Counts idle lists still awaiting a purge, but not those already set aside.
int COptionListRegistry::GetCount() const
{
    optionlistdetail::Guard guard(m_lock);
    return static_cast<int>(m_lists.size());
}
