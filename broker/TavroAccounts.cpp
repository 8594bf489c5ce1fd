#include "broker/TavroFeed.h"

#include "broker/BrokerJson.h"
#include "broker/DebugOutput.h"

#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"

#include <mutex>

namespace tavroaccounts_detail
{
using Guard = std::lock_guard<CCriticalSection>;

std::mutex& FactoryLock()
{
    static std::mutex lock;
    return lock;
}

AccountCacheFactory& Factory()
{
    static AccountCacheFactory factory;
    return factory;
}
} // namespace tavroaccounts_detail

void SetAccountCacheFactory(AccountCacheFactory factory)
{
    std::lock_guard guard(tavroaccounts_detail::FactoryLock());
    tavroaccounts_detail::Factory() = std::move(factory);
}

void MakeAccountCaches(TavroAccount& account)
{
    AccountCacheFactory factory;
    {
        std::lock_guard guard(tavroaccounts_detail::FactoryLock());
        factory = tavroaccounts_detail::Factory();
    }
    if (factory)
        factory(account);
}

// ---- The user's permissions and accounts ------------------------------------------------

bool CTavroFeed::ReadUserInfo()
{
    Json::Value reply;
    if (RestRequest(HTTP_VERB_GET, true, m_restBasePath + "port/v1/users/me", nullptr, reply) != 200)
        return false;
    m_marketDataAccepted = JsonGetBool(reply, "MarketDataViaOpenApiTermsAccepted");
    const Json::Value& types = reply["LegalAssetTypes"];
    if (types.isArray())
        for (const Json::Value& type : types)
        {
            const std::string text = JsonAsString(type);
            // The flags are only ever set.
            m_stocksAllowed = m_stocksAllowed || text == BrokerAsset::Stock;
            m_stockOptionsAllowed = m_stockOptionsAllowed || text == BrokerAsset::StockOption;
            m_indexOptionsAllowed = m_indexOptionsAllowed || text == BrokerAsset::StockIndexOption;
        }
    return true;
}

bool CTavroFeed::ReadClientKey()
{
    Json::Value reply;
    if (RestRequest(HTTP_VERB_GET, true, m_restBasePath + "port/v1/clients/me", nullptr, reply) != 200)
        return false;
    tavroaccounts_detail::Guard guard(m_accountLock);
    m_clientKey = JsonGetString(reply, "ClientKey");
    return true;
}

std::string CTavroFeed::GetClientKey() const
{
    tavroaccounts_detail::Guard guard(m_accountLock);
    return m_clientKey;
}

bool CTavroFeed::FetchAccounts()
{
    Json::Value reply;
    if (RestRequest(HTTP_VERB_GET, true, m_restBasePath + "port/v1/accounts/me", nullptr, reply) != 200 ||
        !reply["Data"].isArray())
        return false;
    std::vector<TavroAccount> accounts;
    for (const Json::Value& element : reply["Data"])
    {
        if (!element.isObject())
            continue;
        TavroAccount account;
        account.accountId = JsonGetString(element, "AccountId");
        account.displayName = JsonGetString(element, "DisplayName");
        if (account.displayName.empty())
            account.displayName = account.accountId;
        account.currency = JsonGetString(element, "Currency");
        account.clientId = JsonGetString(element, "ClientId");
        account.accountKey = JsonGetString(element, "AccountKey");
        account.currencyDecimals = JsonGetInt(element, "CurrencyDecimals");
        MakeAccountCaches(account);
        accounts.push_back(std::move(account));
    }
    tavroaccounts_detail::Guard guard(m_accountLock);
    for (TavroAccount& account : accounts)
    {
        m_accounts.push_back(std::move(account));
        m_accountIndex[static_cast<int>(m_accounts.size())] = m_accounts.back().accountId;
    }
    return true;
}

bool CTavroFeed::RequestTradeLevel()
{
    const std::string body = OrderedJsonObject().Add("TradeLevel", "FullTradingAndChat").Text();
    Json::Value reply;
    RestRequest(HTTP_VERB_PATCH, false, m_restBasePath + "root/v1/sessions/capabilities", &body, reply);
    return true;
}

TavroAccount* CTavroFeed::FindAccount(const std::string& accountId)
{
    tavroaccounts_detail::Guard guard(m_accountLock);
    if (m_accounts.empty())
        return nullptr;
    for (TavroAccount& account : m_accounts)
        if (account.accountId == accountId)
            return &account;
    return &m_accounts.front();
}

std::string CTavroFeed::GetAccountIdByIndex(int index) const
{
    tavroaccounts_detail::Guard guard(m_accountLock);
    const auto it = m_accountIndex.find(index);
    return it == m_accountIndex.end() ? std::string() : it->second;
}

// ---- Account-stream dispatch ------------------------------------------------------------

void CTavroFeed::SetAccountReferenceIds(int positions, int orders)
{
    m_positionsReferenceId.store(positions);
    m_ordersReferenceId.store(orders);
}

void CTavroFeed::MapPositionToAccount(std::int32_t positionId, const std::string& accountId)
{
    tavroaccounts_detail::Guard guard(m_accountLock);
    m_positionAccounts[positionId] = accountId;
}

void CTavroFeed::MapOrderToAccount(std::int32_t orderId, const std::string& accountId)
{
    tavroaccounts_detail::Guard guard(m_accountLock);
    m_orderAccounts[orderId] = accountId;
}

// A message of an earlier positions or orders subscription matches neither current id and is
// dropped. The cache runs under the account lock, which its own handling may take again.
int CTavroFeed::OnAccountStreamMessage(const Json::Value& message, int referenceId)
{
    const bool positions = referenceId == m_positionsReferenceId.load();
    const bool orders = !positions && referenceId == m_ordersReferenceId.load();
    if (!positions && !orders)
        return referenceId;
    (positions ? m_positionsLastUpdate : m_ordersLastUpdate).store(NowLocal());
    if (!message.isObject())
        return referenceId;
    tavroaccounts_detail::Guard guard(m_accountLock);
    std::string accountId;
    bool known = false;
    if (positions)
    {
        const Json::Value& base = message["PositionBase"];
        if (base.isObject() && base.isMember("AccountId"))
        {
            accountId = JsonGetString(base, "AccountId");
            known = true;
        }
        else if (message.isMember("PositionId"))
        {
            const auto it = m_positionAccounts.find(JsonGetInt(message, "PositionId"));
            known = true;
            if (it != m_positionAccounts.end())
                accountId = it->second;
        }
    }
    else if (message.isMember("AccountId"))
    {
        accountId = JsonGetString(message, "AccountId");
        known = true;
    }
    else if (const int orderId = JsonGetInt(message, "OrderId"); orderId != 0)
    {
        const auto it = m_orderAccounts.find(orderId);
        known = true;
        if (it != m_orderAccounts.end())
            accountId = it->second;
    }
    if (!known)
        return referenceId;
    TavroAccount* account = FindAccount(accountId);
    if (!account)
        return referenceId;
    const std::shared_ptr<IAccountCache> cache = positions ? account->positionCache : account->orderCache;
    if (cache)
        cache->Handle(message, referenceId);
    return referenceId;
}
