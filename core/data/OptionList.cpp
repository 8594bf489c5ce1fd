#include "core/data/OptionList.h"

#include "core/util/DateTime.h"

#include <algorithm>
#include <mutex>

namespace optionlistdetail
{
using Guard = std::lock_guard<CCriticalSection>;

constexpr std::int32_t LONG_DATED_SECONDS = 365 * SECONDS_PER_DAY;

int WeekdayOfDay(std::int32_t day)
{
    return static_cast<int>(((day + 4) % 7 + 7) % 7); // day 0 was a Thursday
}

bool ByExpiryThenStrike(const COption* a, const COption* b)
{
    if (a->expiry != b->expiry)
        return a->expiry < b->expiry;
    return a->strike < b->strike;
}
} // namespace optionlistdetail

int ExpirationTypeOfDate(std::int32_t expiry)
{
    const std::int32_t day = expiry / SECONDS_PER_DAY;
    const int weekday = optionlistdetail::WeekdayOfDay(day);
    if (weekday == 6)
        return EXPIRATION_MONTHLY; // old-style Saturday expiration
    if (weekday <= 3)
        return EXPIRATION_WEEKLY;
    int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(expiry, year, month, dayOfMonth, hour, minute, second);
    if (dayOfMonth < 14 || dayOfMonth > 21)
        return EXPIRATION_WEEKLY;
    const std::int32_t first = MakeLocalTime(year, month, 1, 0, 0, 0) / SECONDS_PER_DAY;
    const int firstWeekday = optionlistdetail::WeekdayOfDay(first);
    const std::int32_t thirdFriday = firstWeekday == 6 ? first + 20 : first + 19 - firstWeekday;
    const std::int32_t expiryDay = weekday == 4 ? day + 1 : day; // Thursday before a holiday Friday
    if (expiryDay != thirdFriday)
        return EXPIRATION_WEEKLY;
    if (month == 1 && expiry - TodayLocal() > optionlistdetail::LONG_DATED_SECONDS)
        return EXPIRATION_LONG_DATED;
    return EXPIRATION_MONTHLY;
}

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

COptionList::COptionList(std::string listKey) : symbol(listKey), key(std::move(listKey)) {}

COptionList::~COptionList()
{
    for (COption* option : calls)
        delete option;
    for (COption* option : puts)
        delete option;
}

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

void COptionList::SetLoaded()
{
    SortOptions();
    state = OPTIONLIST_LOADED;
    NotifyAll(CON_LOADED);
}

bool COptionList::NotifyFailed()
{
    state = OPTIONLIST_FAILED;
    if (GetSubscriberCount() == 0)
        return false;
    NotifyAll(CON_FAILED);
    return true;
}

// The subscriber list changes under the list's lock; providers notify under the feed's
// registry lock, which every subscriber change holds as well.
void COptionList::AddSubscriber(OptionListCallback callback, FeedUserWord user)
{
    if (!callback)
        return;
    optionlistdetail::Guard guard(m_lock);
    for (const Subscriber& subscriber : m_subscribers)
        if (subscriber.callback == callback && subscriber.user == user)
            return;
    m_subscribers.push_back({callback, user});
}

void COptionList::RemoveSubscriber(OptionListCallback callback, FeedUserWord user)
{
    optionlistdetail::Guard guard(m_lock);
    const auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                 [&](const Subscriber& subscriber)
                                 { return subscriber.callback == callback && subscriber.user == user; });
    if (it != m_subscribers.end())
        m_subscribers.erase(it);
}

int COptionList::GetSubscriberCount() const
{
    optionlistdetail::Guard guard(m_lock);
    return static_cast<int>(m_subscribers.size());
}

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

// By index under the lock, so that an unsubscribe that returned is never followed by a call;
// a callback may still add a subscriber.
void COptionList::NotifyAll(CON_type code)
{
    optionlistdetail::Guard guard(m_lock);
    for (std::size_t i = 0; i < m_subscribers.size(); ++i)
    {
        const Subscriber subscriber = m_subscribers[i];
        subscriber.callback(code, this, subscriber.user);
    }
}

COptionListRegistry::~COptionListRegistry()
{
    for (auto it = m_lists.rbegin(); it != m_lists.rend(); ++it)
        delete *it;
}

COptionList* COptionListRegistry::Find(const std::string& key) const
{
    for (COptionList* list : m_lists)
        if (list->symbol == key)
            return list;
    return nullptr;
}

COptionList* COptionListRegistry::Create(const std::string& key)
{
    return Create(key, NowLocal());
}

COptionList* COptionListRegistry::Create(const std::string& key, std::int32_t now)
{
    optionlistdetail::Guard guard(m_lock);
    if (!m_lists.empty())
        PurgeIdle(now);
    m_lists.push_back(new COptionList(key));
    return m_lists.back();
}

void COptionListRegistry::PurgeIdle(std::int32_t now)
{
    const std::size_t n = m_lists.size();
    const std::int32_t limit = n >= 50 ? 300 : n < 25 ? 1800 : 600;
    const std::int32_t cutoff = now - limit;
    for (std::size_t i = n; i-- > 0;)
    {
        COptionList* list = m_lists[i];
        if (list->GetSubscriberCount() > 0)
            continue;
        if (list->releasedAt > 0 && list->releasedAt < cutoff)
        {
            m_lists.erase(m_lists.begin() + static_cast<std::ptrdiff_t>(i));
            delete list;
        }
    }
}

bool COptionListRegistry::Contains(const COptionList* list) const
{
    return list && std::find(m_lists.begin(), m_lists.end(), list) != m_lists.end();
}

void COptionListRegistry::MarkReleased(COptionList* list)
{
    MarkReleased(list, NowLocal());
}

void COptionListRegistry::MarkReleased(COptionList* list, std::int32_t now)
{
    optionlistdetail::Guard guard(m_lock);
    if (Contains(list))
        list->releasedAt = now;
}

int COptionListRegistry::CountLoaded() const
{
    optionlistdetail::Guard guard(m_lock);
    return static_cast<int>(std::count_if(m_lists.begin(), m_lists.end(),
                                          [](const COptionList* list)
                                          { return list->state == OPTIONLIST_LOADED; }));
}

int COptionListRegistry::GetCount() const
{
    optionlistdetail::Guard guard(m_lock);
    return static_cast<int>(m_lists.size());
}
