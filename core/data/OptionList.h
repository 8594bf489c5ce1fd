#pragma once

#include "core/data/FeedCallback.h"
#include "core/data/LockOrder.h"
#include "platform/system/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class COptionTable;

// Expiration type codes of an option.
enum ExpirationType
{
    EXPIRATION_MONTHLY = 0,
    EXPIRATION_WEEKLY = 1,
    EXPIRATION_LONG_DATED = 3,
};

// Codes sent to option-list subscribers.
enum CON_type
{
    CON_LOADED = 1,
    CON_FAILED = 2,
};

enum OptionListState
{
    OPTIONLIST_NEW = 0,
    OPTIONLIST_REQUESTED = 1,
    OPTIONLIST_LOADED = 2,
    OPTIONLIST_FAILED = 3,
};

// The local clock behind the day rules and the idle purge of option lists; tests install a
// fixed one. Returns the previous clock; null restores NowLocal.
using OptionListClock = std::int32_t (*)();
OptionListClock SetOptionListClock(OptionListClock clock);
std::int32_t OptionListNow();
// Midnight of OptionListNow(); -1 when the clock fails.
std::int32_t OptionListToday();

// 0 monthly (third Friday, or an old-style Saturday), 1 weekly, 3 a January monthly more
// than 365 days ahead.
int ExpirationTypeOfDate(std::int32_t expiry);
// Weekly, or not at midnight.
bool IsNonMonthlyExpiration(std::int32_t time);

// At-the-money strikes of a strike set that is not empty: calls lean to the strike below the price,
// puts to the one above, unless it is more than 2.8 times as far away as the other.
void NearestStrikesInSet(const std::set<double>& strikes, double price, double& callStrike,
                         double& putStrike);
// Inserts the strikes of [low, high] plus count strikes on each side.
void StrikesAroundRange(std::set<double>& out, const std::set<double>& strikes, double low, double high,
                        int count);
// False only when current is listed, is not the first strike, and previous is the one just below.
bool IsStrikeGap(const std::set<double>& strikes, double previous, double current);

struct OptionExpirationText
{
    std::int32_t expiry = 0;
    std::string text; // "Mar 15, 2024", " w" appended for a weekly
};

struct OptionExpirationKind
{
    std::int32_t expiry = 0;
    int weekly = 0;
};

// One listed option of an underlying.
class COption
{
public:
    COption() = default;
    COption(std::string symbol, std::string root, double strike, std::int32_t expiry, int expirationType = 0);
    virtual ~COption() = default;
    COption(const COption&) = default;
    COption& operator=(const COption&) = default;

    // The type follows the expiry; an option without a symbol counts as monthly.
    void UpdateExpirationType();

    std::string symbol; // the broker's option symbol, upper case
    std::string root;
    double strike = 0.0;
    std::int32_t expiry = 0; // midnight of the expiration day, local seconds
    int expirationType = EXPIRATION_MONTHLY;
};

class COptionList;
using OptionListCallback = void (*)(CON_type code, COptionList* list, FeedUserWord user);

// An underlying's option chain: calls and puts, a request state and the subscribers told
// when it loads or fails. Owned by the feed's registry (live) or the lookback side.
class COptionList
{
public:
    struct Subscriber
    {
        OptionListCallback callback = nullptr;
        FeedUserWord user = 0;
    };

    explicit COptionList(std::string key);
    ~COptionList();
    COptionList(const COptionList&) = delete;
    COptionList& operator=(const COptionList&) = delete;

    void Lock() const { m_lock.Lock(); }
    void Unlock() const { m_lock.Unlock(); }
    // Satisfies the standard Lockable requirements, so std::lock_guard works with a list.
    void lock() const { Lock(); }
    void unlock() const { Unlock(); }

    // Provider and subscriber sides run with the list's lock held by the caller (the feed
    // takes it, after its registry lock), so that one hold covers a whole fill or change and
    // the subscribers are told under it. AddOption takes the option; false (and the option
    // deleted) for a second option of one side with the same expiry and strike.
    bool AddOption(COption* option, bool isCall);
    void AppendCopy(const COption& option, std::vector<COption*>& side, bool recomputeType);
    void SortOptions();
    void SetLoaded();
    // State 3; false when nobody was there to be told.
    bool NotifyFailed();

    // A failed list goes back to new, so that its next subscriber asks for the chain again;
    // true when it had failed.
    bool ResetFailed();

    // Subscriber side. A null callback and a pair already present are ignored:
    // true only when the pair was added.
    bool AddSubscriber(OptionListCallback callback, FeedUserWord user);
    void RemoveSubscriber(OptionListCallback callback, FeedUserWord user);
    // Takes no lock, so the registry may ask under its own lock.
    int GetSubscriberCount() const;
    void NotifyLoadedTo(OptionListCallback callback, FeedUserWord user);
    void NotifyFailedTo(OptionListCallback callback, FeedUserWord user);

    // Queries take no lock: run them after the loaded event, when the list no longer changes.
    // Outputs are cleared first and ascending; skipWeeklies drops options of type 1.
    void GetExpirations(std::vector<std::int32_t>& out, bool skipWeeklies) const;
    void GetExpirationList(std::vector<OptionExpirationText>& out, bool skipWeeklies) const;
    // Type 0 as weekly 0 and type 1 as weekly 1, each when asked; long-dated never.
    void GetExpirationsByKind(std::vector<OptionExpirationKind>& out, bool includeMonthly,
                              bool includeWeekly) const;
    // Non-weekly expiries in (monthlyFrom, monthlyTo], weekly ones in (weeklyFrom, weeklyTo];
    // an upper bound of -1 closes its window.
    void GetExpirationsInWindows(std::vector<std::int32_t>& out, std::int32_t monthlyFrom,
                                 std::int32_t monthlyTo, std::int32_t weeklyFrom,
                                 std::int32_t weeklyTo) const;
    void GetExpirationsOfSide(std::vector<std::int32_t>& out, bool isCall, bool skipWeeklies) const;
    void GetStrikes(std::vector<double>& out, bool skipWeeklies) const;
    void GetStrikesForExpiration(std::vector<double>& out, std::int32_t expiry) const;
    void GetStrikesOfSide(std::vector<double>& out, std::int32_t expiry, bool isCall) const;
    void CollectStrikes(std::set<double>& out, std::int32_t expiry) const;
    void CollectStrikesOfSide(std::set<double>& out, std::int32_t expiry, bool isCall) const;
    // DBL_MIN when the side has nothing at the expiry.
    double GetNearestStrike(std::int32_t expiry, double price, bool isCall) const;
    // Calls and puts of the expiry listed on both sides at the same strike, pairwise.
    void GetOptionsForExpiration(std::int32_t expiry, std::vector<COption*>& outCalls,
                                 std::vector<COption*>& outPuts) const;
    COption* FindOption(std::int32_t expiry, double strike, bool isCall) const;
    // {found among the calls, option}; calls first, exact comparison; {false, null} when absent.
    std::pair<bool, COption*> FindOptionBySymbol(const std::string& optionSymbol) const;
    // The type of the first call with the expiry; 0 when none.
    int GetExpirationType(std::int32_t expiry) const;
    // The first expiry at least dayCount whole days after the time; -1 when none.
    std::int32_t FirstExpirationAtLeastDaysAfter(std::int32_t time, int dayCount, bool skipWeeklies) const;

    // A view's private copy: puts first, then calls, each in list order. Takes the list's lock.
    void CopyToTable(COptionTable& table) const;

    std::string symbol; // the underlying; the registry finds lists by it
    std::string key;
    int state = OPTIONLIST_NEW;
    std::vector<COption*> calls; // owned
    std::vector<COption*> puts;  // owned
    std::int32_t releasedAt = 0; // 0 while in use, else when its last subscriber left

private:
    void NotifyAll(CON_type code);

    std::vector<Subscriber> m_subscribers;
    std::atomic<int> m_subscriberCount{0}; // the size of m_subscribers
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_ENTRY, 0, "an option list"};
};

// The feed's cache of option lists. Lists are not counted: a list whose last subscriber
// left stays for reuse until a later Create purges it as idle.
//
// Callers keep list pointers beyond a purge, so a purged list object is never freed while
// the registry lives: it is emptied and set aside, and only a later list for the same key
// takes it up again. A kept pointer therefore never reaches another underlying's list, and
// Contains is false for it until its key is registered again.
// The state as the feed last left it, read under the list's lock: a list is filled and its
// state set on the provider's thread, and reading it under the lock also makes the options it
// loaded visible. Not for subscriber callbacks, which already run under that lock.
int ChainState(const COptionList& list);

class COptionListRegistry
{
public:
    COptionListRegistry() = default;
    ~COptionListRegistry();
    COptionListRegistry(const COptionListRegistry&) = delete;
    COptionListRegistry& operator=(const COptionListRegistry&) = delete;

    COptionList* Find(const std::string& key) const;
    // Purges idle lists first.
    COptionList* Create(const std::string& key);
    COptionList* Create(const std::string& key, std::int32_t now);
    bool Contains(const COptionList* list) const;
    void MarkReleased(COptionList* list);
    void MarkReleased(COptionList* list, std::int32_t now);
    int CountLoaded() const;
    int GetCount() const;

private:
    void PurgeIdle(std::int32_t now);

    std::vector<COptionList*> m_lists;                                 // registration order, owned
    std::multimap<std::string, std::unique_ptr<COptionList>> m_purged; // by key, emptied
    mutable CCriticalSection m_lock;
};
