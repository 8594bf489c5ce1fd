#pragma once
// What the account caches need of the feed, and the feed-wide helpers over the account list.
//
// Locking: the feed's account lock is the one the account view's tables read under, so every
// cache writes its list holding that lock first and its own lock inside it; readers may take
// either. Both are of rank 6 in the program's lock order, after every window's lock: no quote
// record, set or list is taken under them, and no request to the broker is made. Instrument lookups (which
// may ask the broker) run before any lock is taken where the cache decides when to look up, and the
// account-data signal is raised with no lock held.

#include "broker/BrokerLockOrder.h"
#include "broker/InstrumentRecord.h"
#include "broker/TavroAccount.h"
#include "platform/system/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CTavroFeed;

// Account-data signal codes.
inline constexpr int ACCOUNT_DATA_POSITIONS = 1;
inline constexpr int ACCOUNT_DATA_ORDERS = 2;
inline constexpr int ACCOUNT_DATA_BALANCES = 4;
inline constexpr int ACCOUNT_DATA_HISTORY = 128;

struct AccountCacheContext
{
    std::string accountId;                         // the signal's argument
    lockorder::OrderedLock* accountLock = nullptr; // the feed's account lock; none in tests without a feed
    // The feed's instrument for (instrument id, asset-type text); null when the broker does not
    // know it.
    std::function<const InstrumentRecord*(std::int32_t, const std::string&)> findInstrument;
    // A consistent copy of a record's fields.
    std::function<InstrumentRecord(const InstrumentRecord*)> readInstrument;
    // The account-data signal (account id, code).
    std::function<void(const std::string&, int)> signal;
    // Files a new order or position under this account, so that later deltas that do not name
    // the account still reach it.
    std::function<void(std::int32_t orderId)> noteOrder;
    std::function<void(std::int32_t positionId)> notePosition;

    void Signal(int code) const
    {
        if (signal)
            signal(accountId, code);
    }
};

// Holds the account lock (when there is one) and then a cache's own lock.
class CacheWriteLock
{
public:
    CacheWriteLock(const AccountCacheContext& context, lockorder::OrderedLock& own)
        : m_account(context.accountLock), m_own(own)
    {
        if (m_account)
            m_account->Lock();
        m_own.Lock();
    }
    ~CacheWriteLock()
    {
        m_own.Unlock();
        if (m_account)
            m_account->Unlock();
    }
    CacheWriteLock(const CacheWriteLock&) = delete;
    CacheWriteLock& operator=(const CacheWriteLock&) = delete;

private:
    lockorder::OrderedLock* m_account;
    lockorder::OrderedLock& m_own;
};

// Holds the lock for the scope when there is one.
inline std::unique_lock<lockorder::OrderedLock> LockIfAny(lockorder::OrderedLock* lock)
{
    return lock ? std::unique_lock<lockorder::OrderedLock>(*lock)
                : std::unique_lock<lockorder::OrderedLock>();
}

// Every account the feed makes from now on gets the trading caches, bound to this feed.
// Called once at start-up, before the feed reads the account list.
void InstallAccountCaches(CTavroFeed& feed);
// A context bound to the feed for one account.
AccountCacheContext MakeAccountCacheContext(CTavroFeed& feed, const std::string& accountId);

// The caller holds the feed's account lock. Null when no account has the key: an order must
// never go to another account than the one it names.
TavroAccount* FindAccountByKey(std::vector<TavroAccount>& accounts, const std::string& key);
// -1 when no account has the id.
int FindAccountIndex(const std::vector<TavroAccount>& accounts, const std::string& accountId);
// Empties the account's order groups, positions and net positions, each under its cache's lock.
void ClearAccountData(TavroAccount& account);
// True when any of the nine values differ.
bool BalancesDiffer(const AccountBalances& a, const AccountBalances& b);
