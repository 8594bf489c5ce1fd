#pragma once

#include "broker/StreamHandler.h"

#include <array>
#include <cstdint>
#include <functional>
#include <json/json.h>
#include <memory>
#include <string>

struct TavroAccount;

// The account streams: the supervisor's indexes of their failure counts, and what the account
// view asks the feed about.
enum AccountStream
{
    ACCOUNT_STREAM_POSITIONS,
    ACCOUNT_STREAM_ORDERS,
    ACCOUNT_STREAM_BALANCES,
};

// What the feed needs of an account's position or order cache: it takes its stream's
// messages, and it is emptied before a new subscription's snapshot refills it.
class IAccountCache : public IStreamHandler
{
public:
    virtual void Clear() = 0;
};

// The positions of one account. The feed adds the positions of a subscription's snapshot,
// and those an update brings that the cache does not hold yet.
class IPositionCache : public IAccountCache
{
public:
    // Parses one position object, appends it under the cache's own lock and recalculates the
    // account's totals.
    virtual void AddPosition(const Json::Value& position) = 0;
};

// The net positions of one account (one per instrument the account holds), kept from the
// records of the positions stream that name their net position.
class INetPositionCache : public IAccountCache
{
public:
    // Takes the net-position fields of one position of a snapshot without announcing it
    // (the snapshot announces its accounts once).
    virtual void AddNetPosition(const Json::Value& position) = 0;
};

// The open orders of one account: single orders, and multi-leg orders as one record with
// its legs.
class IOrderCache : public IAccountCache
{
public:
    // A single order, filled from its object.
    virtual void AddOrder(std::int32_t orderId, const Json::Value& order) = 0;
    // One more leg of the multi-leg record of that id; false when the cache has no such record.
    virtual bool AddLeg(std::int32_t multiLegId, const Json::Value& leg) = 0;
    // A new multi-leg record of that id with its first leg.
    virtual void AddMultiLegOrder(std::int32_t multiLegId, const Json::Value& firstLeg) = 0;
};

// Keys of the nine balance values, in the order of the values.
inline constexpr int BALANCE_VALUE_COUNT = 9;
extern const char* const BalanceKeys[BALANCE_VALUE_COUNT];

// The balances of one account as its balance subscription keeps them. Guarded by the feed's
// balances lock.
struct AccountBalances
{
    std::array<double, BALANCE_VALUE_COUNT> values; // DBL_MIN until the broker sends one
    std::string accountId;
    std::int32_t lastUpdate = 0; // local seconds of the last message or heartbeat
    // Whether the broker has ever sent the last value's own key. Until it does, the last
    // value follows the withdrawable cash, which is what it always showed.
    bool tradingCashSeen = false;

    AccountBalances();
};

// One broker account of the signed-in user. Its position and order caches belong to the
// trading layer, which installs a factory at start-up (SetAccountCacheFactory); the feed
// needs of them only what the interfaces above say.
struct TavroAccount
{
    std::string accountId;    // "AccountId"
    std::string displayName;  // "DisplayName", else the account id
    std::string currency;     // "Currency"
    std::string clientId;     // "ClientId"
    std::string accountKey;   // "AccountKey"
    int currencyDecimals = 0; // "CurrencyDecimals"
    std::shared_ptr<IPositionCache> positionCache;
    std::shared_ptr<INetPositionCache> netPositionCache;
    std::shared_ptr<IOrderCache> orderCache;
    std::shared_ptr<AccountBalances> balances = std::make_shared<AccountBalances>();
};

// Fills a new account's caches; none installed leaves them empty (messages are dropped).
using AccountCacheFactory = std::function<void(TavroAccount& account)>;
void SetAccountCacheFactory(AccountCacheFactory factory);
void MakeAccountCaches(TavroAccount& account);
