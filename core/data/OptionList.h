#pragma once

#include "core/data/FeedCallback.h"
#include "platform/CriticalSection.h"

#include <cstdint>
#include <string>
#include <vector>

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

// 0 monthly (third Friday, or an old-style Saturday), 1 weekly, 3 a January monthly more
// than 365 days ahead.
int ExpirationTypeOfDate(std::int32_t expiry);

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

    // Provider side. AddOption takes the option; false (and the option deleted) for a second
    // option of one side with the same expiry and strike.
    bool AddOption(COption* option, bool isCall);
    void AppendCopy(const COption& option, std::vector<COption*>& side, bool recomputeType);
    void SortOptions();
    void SetLoaded();
    // State 3; false when nobody was there to be told.
    bool NotifyFailed();

    // Subscriber side. A null callback and a pair already present are ignored.
    void AddSubscriber(OptionListCallback callback, FeedUserWord user);
    void RemoveSubscriber(OptionListCallback callback, FeedUserWord user);
    int GetSubscriberCount() const;
    void NotifyLoadedTo(OptionListCallback callback, FeedUserWord user);
    void NotifyFailedTo(OptionListCallback callback, FeedUserWord user);

    std::string symbol; // the underlying; the registry finds lists by it
    std::string key;
    int state = OPTIONLIST_NEW;
    std::vector<COption*> calls; // owned
    std::vector<COption*> puts;  // owned
    std::int32_t releasedAt = 0; // 0 while in use, else when its last subscriber left

private:
    void NotifyAll(CON_type code);

    std::vector<Subscriber> m_subscribers;
    mutable CCriticalSection m_lock;
};

// The feed's cache of option lists. Lists are not counted: a list whose last subscriber
// left stays for reuse until a later Create purges it as idle.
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

    std::vector<COptionList*> m_lists; // registration order, owned
    mutable CCriticalSection m_lock;
};
