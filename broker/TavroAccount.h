#pragma once

#include "broker/StreamHandler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct TavroAccount;

// What the feed needs of an account's position or order cache: it takes its stream's
// messages, and it is emptied before a new subscription's snapshot refills it.
class IAccountCache : public IStreamHandler
{
public:
    virtual void Clear() = 0;
};

// One broker account of the signed-in user. Its position and order caches belong to the
// trading layer, which installs a factory at start-up (SetAccountCacheFactory); the feed
// needs of them only that they take their stream's messages.
struct TavroAccount
{
    std::string accountId;    // "AccountId"
    std::string displayName;  // "DisplayName", else the account id
    std::string currency;     // "Currency"
    std::string clientId;     // "ClientId"
    std::string accountKey;   // "AccountKey"
    int currencyDecimals = 0; // "CurrencyDecimals"
    std::shared_ptr<IAccountCache> positionCache;
    std::shared_ptr<IAccountCache> orderCache;
};

// Fills a new account's caches; none installed leaves them empty (messages are dropped).
using AccountCacheFactory = std::function<void(TavroAccount& account)>;
void SetAccountCacheFactory(AccountCacheFactory factory);
void MakeAccountCaches(TavroAccount& account);
