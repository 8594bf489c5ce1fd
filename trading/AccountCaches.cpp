/*
 * Connects an account's position, order and net position caches to the feed. InstallAccountCaches
 * registers a factory that gives an account its three caches, each with a context of its own;
 * through the context's callbacks a cache can look up instruments, raise signals and file order
 * and position ids with the feed. The other helpers search the account list, empty the caches and
 * compare balances.
 */
#include "trading/AccountCaches.h"

#include "broker/TavroFeed.h"
#include "trading/TavroOrders.h"
#include "trading/TavroPositions.h"

// The callbacks hold the feed by reference, so it must outlive the caches. The account id is
// copied into those that need it, since the caller's string may be gone when they run.
AccountCacheContext MakeAccountCacheContext(CTavroFeed& feed, const std::string& accountId)
{
    AccountCacheContext context;
    context.accountId = accountId;
    context.accountLock = &feed.GetAccountLock();
    context.findInstrument = [&feed](std::int32_t instrumentId, const std::string& assetType)
    { return feed.GetInstrumentByUic(instrumentId, assetType); };
    context.readInstrument = [&feed](const InstrumentRecord* record) { return feed.ReadInstrument(record); };
    context.signal = [&feed](const std::string& id, int code) { feed.EmitAccountSignal(id, code); };
    context.noteOrder = [&feed, accountId](std::int32_t orderId)
    { feed.MapOrderToAccount(orderId, accountId); };
    context.notePosition = [&feed, accountId](std::int32_t positionId)
    { feed.MapPositionToAccount(positionId, accountId); };
    return context;
}

void InstallAccountCaches(CTavroFeed& feed)
{
    SetAccountCacheFactory(
        [&feed](TavroAccount& account)
        {
            account.positionCache =
                std::make_shared<CTavroPositions>(MakeAccountCacheContext(feed, account.accountId));
            account.orderCache =
                std::make_shared<CTavroOrders>(MakeAccountCacheContext(feed, account.accountId));
            account.netPositionCache =
                std::make_shared<CTavroNetPositions>(MakeAccountCacheContext(feed, account.accountId));
        });
}

// The pointer leads into the vector itself, so it holds only until the list is resized or
// replaced.
TavroAccount* FindAccountByKey(std::vector<TavroAccount>& accounts, const std::string& key)
{
    for (TavroAccount& account : accounts)
        if (account.accountKey == key)
            return &account;
    return nullptr;
}

int FindAccountIndex(const std::vector<TavroAccount>& accounts, const std::string& accountId)
{
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i].accountId == accountId)
            return static_cast<int>(i);
    return -1;
}

// A cache that was never set is passed over.
void ClearAccountData(TavroAccount& account)
{
    if (account.orderCache)
        account.orderCache->Clear();
    if (account.positionCache)
        account.positionCache->Clear();
    if (account.netPositionCache)
        account.netPositionCache->Clear();
}

bool BalancesDiffer(const AccountBalances& a, const AccountBalances& b)
{
    return a.values != b.values;
}
