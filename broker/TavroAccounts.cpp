#include "broker/TavroFeed.h"

#include "broker/BrokerJson.h"
#include "broker/DebugOutput.h"

#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <mutex>
#include <utility>

namespace tavroaccounts_detail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

lockorder::OrderedLock& FactoryLock()
{
    static lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the account cache factory"};
    return lock;
}

AccountCacheFactory& Factory()
{
    static AccountCacheFactory factory;
    return factory;
}

// While one stream record is applied, the signals its caches raise on this thread are gathered
// here and raised once each afterwards.
thread_local std::vector<std::pair<std::string, int>>* gatheredSignals = nullptr;

class SignalGathering
{
public:
    explicit SignalGathering(std::vector<std::pair<std::string, int>>& signals)
        : m_previous(std::exchange(gatheredSignals, &signals))
    {
    }
    ~SignalGathering() { gatheredSignals = m_previous; }
    SignalGathering(const SignalGathering&) = delete;
    SignalGathering& operator=(const SignalGathering&) = delete;

private:
    std::vector<std::pair<std::string, int>>* m_previous;
};

} // namespace tavroaccounts_detail

// Each value reads its own key: "CashAvailableForTrading" is the cash the account can trade
// with, which the account view shows as "Cash available". A broker that does not send that
// key keeps the withdrawable cash in its place (see ApplyBalances).
const char* const BalanceKeys[BALANCE_VALUE_COUNT] = {
    "CashBalance",
    "TransactionsNotBooked",
    "CashAvailableForWithdrawal",
    "NonMarginPositionsValue",
    "OptionPremiumsMarketValue",
    "CostToClosePositions",
    "UnrealizedPositionsValue",
    "TotalValue",
    "CashAvailableForTrading",
};

AccountBalances::AccountBalances()
{
    values.fill(DBL_MIN);
}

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
    // A reply that is no object describes no user: the sign-in fails rather than going on
    // without permissions.
    if (RestRequest(HTTP_VERB_GET, true, m_restBasePath + "port/v1/users/me", nullptr, reply) != 200 ||
        !reply.isObject())
        return false;
    m_marketDataAccepted = JsonGetBool(reply, "MarketDataViaOpenApiTermsAccepted");
    const Json::Value& types = JsonMember(reply, "LegalAssetTypes");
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
    if (RestRequest(HTTP_VERB_GET, true, m_restBasePath + "port/v1/clients/me", nullptr, reply) != 200 ||
        !reply.isObject())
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
        !JsonMember(reply, "Data").isArray())
        return false;
    std::vector<TavroAccount> accounts;
    for (const Json::Value& element : JsonMember(reply, "Data"))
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

TavroAccount* CTavroFeed::FindAccountExact(const std::string& accountId)
{
    tavroaccounts_detail::Guard guard(m_accountLock);
    for (TavroAccount& account : m_accounts)
        if (account.accountId == accountId)
            return &account;
    return nullptr;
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
// dropped. The cache is found under the account lock and runs without it.
int CTavroFeed::OnAccountStreamMessage(const Json::Value& message, int referenceId)
{
    const bool positions = referenceId == m_positionsReferenceId.load();
    const bool orders = !positions && referenceId == m_ordersReferenceId.load();
    if (!positions && !orders)
        return referenceId;
    // Between an unsubscription and the next snapshot the caches take nothing; the stream
    // counts as unsubscribed meanwhile, so its silence is not watched either.
    if ((positions ? m_ignorePositions : m_ignoreOrders).load())
        return referenceId;
    (positions ? m_positionsLastUpdate : m_ordersLastUpdate).store(NowLocal());
    if (!message.isObject())
        return referenceId;
    std::shared_ptr<IAccountCache> cache;
    std::shared_ptr<IAccountCache> netCache;
    {
        tavroaccounts_detail::Guard guard(m_accountLock);
        std::string accountId;
        bool known = false;
        if (positions)
        {
            const Json::Value& base = JsonMember(message, "PositionBase");
            if (JsonHasMember(base, "AccountId"))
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
        // A message is never filed under another account than its own: one the user does not
        // have (or a delta of a position or order never seen) is dropped.
        TavroAccount* account = FindAccountExact(accountId);
        if (!account)
        {
            DebugOutputF("Dropped %s update of unknown account \"%s\"\r\n",
                         positions ? "a position" : "an order", accountId.c_str());
            return referenceId;
        }
        cache = positions ? std::shared_ptr<IAccountCache>(account->positionCache) : account->orderCache;
        if (positions)
            netCache = account->netPositionCache;
    }
    // The caches take the account lock themselves while they write. A position record that
    // names its net position keeps that net position current too; the record raises each
    // signal once, after both caches have applied it.
    std::vector<std::pair<std::string, int>> signals;
    {
        const tavroaccounts_detail::SignalGathering gathering(signals);
        if (cache)
            cache->Handle(message, referenceId);
        if (netCache)
            netCache->Handle(message, referenceId);
    }
    for (const auto& [accountId, code] : signals)
        EmitAccountSignal(accountId, code);
    return referenceId;
}

// ---- Account subscriptions --------------------------------------------------------------

namespace tavroaccounts_detail
{
constexpr const char* POSITIONS_RESOURCE = "port/v1/positions/subscriptions";
constexpr const char* ORDERS_RESOURCE = "port/v1/orders/subscriptions";
constexpr const char* BALANCES_RESOURCE = "port/v1/balances/subscriptions";
constexpr const char* POSITIONS_TAG = "KVAcctPosTag";
constexpr const char* ORDERS_TAG = "KVAcctOrdersTag";
constexpr const char* BALANCES_TAG = "KVBalancesTag";

Json::Value TextArray(std::initializer_list<const char*> texts)
{
    Json::Value array(Json::arrayValue);
    for (const char* text : texts)
        array.append(text);
    return array;
}

void AddTouched(std::vector<std::string>& touched, const std::string& accountId)
{
    if (std::find(touched.begin(), touched.end(), accountId) == touched.end())
        touched.push_back(accountId);
}
} // namespace tavroaccounts_detail

boost::signals2::connection CTavroFeed::ConnectAccountSignal(const AccountSignal::slot_type& slot)
{
    return m_accountSignal.connect(slot);
}

// Raised with no feed lock held: receivers may call back into the feed. A receiver that
// fails does not stop the stream or the subscription that raised the signal.
void CTavroFeed::EmitAccountSignal(const std::string& accountId, int code)
{
    if (auto* gathered = tavroaccounts_detail::gatheredSignals)
    {
        if (std::find(gathered->begin(), gathered->end(), std::pair(accountId, code)) == gathered->end())
            gathered->emplace_back(accountId, code);
        return;
    }
    try
    {
        m_accountSignal(accountId, code);
    }
    catch (const std::exception& error)
    {
        DebugOutputF("Account signal receiver failed: %s\r\n", error.what());
    }
}

bool CTavroFeed::SubscribePositions()
{
    using namespace tavroaccounts_detail;
    DebugOutput("Turn OFF ignoring Position updates\r\n");
    m_ignorePositions.store(false);
    const int referenceId = NextReferenceId();
    m_positionsReferenceId.store(referenceId);
    const std::string body =
        OrderedJsonObject()
            .Add("Arguments",
                 OrderedJsonObject()
                     .Add("FieldGroups", TextArray({"PositionBase", "PositionView", "DisplayAndFormat",
                                                    "ExchangeInfo", "PositionIdOnly", "Greeks"}))
                     .Add("ClientKey", GetClientKey()))
            .Add("ContextId", m_contextId)
            .Add("Tag", POSITIONS_TAG)
            .Add("ReferenceId", std::to_string(referenceId))
            .Text();
    Json::Value reply;
    if (RestRequest(HTTP_VERB_POST, false, m_restBasePath + POSITIONS_RESOURCE, &body, reply) != 201 ||
        !JsonMember(reply, "Snapshot").isObject())
    {
        NoteSubscription(ACCOUNT_STREAM_POSITIONS, false);
        return false;
    }
    std::vector<std::string> touched;
    const Json::Value& data = JsonMember(JsonMember(reply, "Snapshot"), "Data");
    if (data.isArray())
        for (const Json::Value& position : data)
            AddPositionFromJson(position, touched);
    RegisterStreamHandler(referenceId, std::shared_ptr<IStreamHandler>(this, [](IStreamHandler*) {}));
    for (const std::string& accountId : touched)
        EmitAccountSignal(accountId, 1);
    m_positionsLastUpdate.store(NowLocal());
    NoteSubscription(ACCOUNT_STREAM_POSITIONS, true);
    return true;
}

void CTavroFeed::AddPositionFromJson(const Json::Value& position, std::vector<std::string>& touched)
{
    if (!position.isObject())
        return;
    const std::string accountId = JsonGetString(JsonMember(position, "PositionBase"), "AccountId");
    const std::int32_t positionId = JsonGetInt(position, "PositionId");
    std::shared_ptr<IPositionCache> positions;
    std::shared_ptr<INetPositionCache> netPositions;
    {
        tavroaccounts_detail::Guard guard(m_accountLock);
        TavroAccount* account = FindAccountExact(accountId);
        if (!account)
        {
            DebugOutputF("Dropped position %d of unknown account \"%s\"\r\n", positionId, accountId.c_str());
            return;
        }
        m_positionAccounts[positionId] = accountId;
        positions = account->positionCache;
        netPositions = account->netPositionCache;
    }
    // The caches may ask the broker for the position's instrument: not under the account
    // lock, which every window reading the accounts takes. They take it themselves to write.
    if (positions)
        positions->AddPosition(position);
    if (netPositions)
        netPositions->AddNetPosition(position);
    tavroaccounts_detail::AddTouched(touched, accountId);
}

void CTavroFeed::UnsubscribePositions()
{
    using namespace tavroaccounts_detail;
    m_positionsLastUpdate.store(INT_MAX);
    DebugOutput("Turn ON ignoring Position updates\r\n");
    m_ignorePositions.store(true);
    UnregisterStreamHandler(m_positionsReferenceId.load());
    Json::Value reply;
    const int result = RestRequest(
        HTTP_VERB_DELETE, true,
        m_restBasePath + POSITIONS_RESOURCE + "/" + m_contextId + "/?Tag=" + POSITIONS_TAG, nullptr, reply);
    if (result != 202)
        DebugOutputF("%d Bad Response deleting Positions\r\n", result);
}

bool CTavroFeed::SubscribeOrders()
{
    using namespace tavroaccounts_detail;
    DebugOutput("Turn OFF ignoring Order updates\r\n");
    m_ignoreOrders.store(false);
    const int referenceId = NextReferenceId();
    m_ordersReferenceId.store(referenceId);
    const std::string body =
        OrderedJsonObject()
            .Add("Arguments",
                 OrderedJsonObject()
                     .Add("FieldGroups", TextArray({"DisplayAndFormat", "ExchangeInfo", "Greeks"}))
                     .Add("ClientKey", GetClientKey()))
            .Add("ContextId", m_contextId)
            .Add("Tag", ORDERS_TAG)
            .Add("Status", "All")
            .Add("ReferenceId", std::to_string(referenceId))
            .Text();
    Json::Value reply;
    if (RestRequest(HTTP_VERB_POST, false, m_restBasePath + ORDERS_RESOURCE, &body, reply) != 201 ||
        !JsonMember(reply, "Snapshot").isObject())
    {
        NoteSubscription(ACCOUNT_STREAM_ORDERS, false);
        return false;
    }
    std::vector<std::string> touched;
    const Json::Value& data = JsonMember(JsonMember(reply, "Snapshot"), "Data");
    if (data.isArray())
        for (const Json::Value& order : data)
            AddOrderFromJson(order, touched);
    RegisterStreamHandler(referenceId, std::shared_ptr<IStreamHandler>(this, [](IStreamHandler*) {}));
    for (const std::string& accountId : touched)
        EmitAccountSignal(accountId, 2);
    m_ordersLastUpdate.store(NowLocal());
    NoteSubscription(ACCOUNT_STREAM_ORDERS, true);
    return true;
}

void CTavroFeed::AddOrderFromJson(const Json::Value& order, std::vector<std::string>& touched)
{
    if (!order.isObject() || !order.isMember("AccountId"))
        return;
    const std::string accountId = JsonGetString(order, "AccountId");
    const std::int32_t orderId = JsonGetInt(order, "OrderId");
    const bool multiLeg = JsonHasMember(order, "MultiLegOrderDetails");
    std::shared_ptr<IOrderCache> orders;
    {
        tavroaccounts_detail::Guard guard(m_accountLock);
        TavroAccount* account = FindAccountExact(accountId);
        if (!account)
        {
            DebugOutputF("Dropped order %d of unknown account \"%s\"\r\n", orderId, accountId.c_str());
            return;
        }
        tavroaccounts_detail::AddTouched(touched, accountId);
        if (!multiLeg && orderId == 0)
            return;
        m_orderAccounts[orderId] = accountId;
        orders = account->orderCache;
    }
    // The cache may ask the broker for the order's instrument: not under the account lock,
    // which every window reading the accounts takes. It takes the lock itself to write.
    if (!orders)
        return;
    if (!multiLeg)
    {
        orders->AddOrder(orderId, order);
        return;
    }
    const std::int32_t multiLegId = JsonGetInt(JsonMember(order, "MultiLegOrderDetails"), "MultiLegOrderId");
    if (!orders->AddLeg(multiLegId, order))
        orders->AddMultiLegOrder(multiLegId, order);
}

void CTavroFeed::UnsubscribeOrders()
{
    using namespace tavroaccounts_detail;
    m_ordersLastUpdate.store(INT_MAX);
    DebugOutput("Turn ON ignoring Order updates\r\n");
    m_ignoreOrders.store(true);
    UnregisterStreamHandler(m_ordersReferenceId.load());
    Json::Value reply;
    const int result = RestRequest(
        HTTP_VERB_DELETE, true, m_restBasePath + ORDERS_RESOURCE + "/" + m_contextId + "/?Tag=" + ORDERS_TAG,
        nullptr, reply);
    if (result != 202)
        DebugOutputF("%d Bad Response deleting Orders\r\n", result);
}

void CTavroFeed::SubscribeBalances()
{
    SubscribeBalancesOf(AccountIds());
}

// One subscription per account. A refused one leaves that account without balances until the
// supervisor makes it again; the next account follows meanwhile.
void CTavroFeed::SubscribeBalancesOf(const std::vector<std::string>& accountIds)
{
    using namespace tavroaccounts_detail;
    struct Target
    {
        std::string accountId;
        std::string accountKey;
        std::shared_ptr<AccountBalances> record;
    };
    std::vector<Target> targets;
    {
        tavroaccounts_detail::Guard guard(m_accountLock);
        for (const TavroAccount& account : m_accounts)
            if (std::find(accountIds.begin(), accountIds.end(), account.accountId) != accountIds.end())
                targets.push_back({account.accountId, account.accountKey, account.balances});
    }
    const std::string clientKey = GetClientKey();
    for (const Target& target : targets)
    {
        const int referenceId = NextReferenceId();
        const std::string body =
            OrderedJsonObject()
                .Add("Arguments",
                     OrderedJsonObject().Add("ClientKey", clientKey).Add("AccountKey", target.accountKey))
                .Add("ContextId", m_contextId)
                .Add("Tag", BALANCES_TAG)
                .Add("ReferenceId", std::to_string(referenceId))
                .Text();
        Json::Value reply;
        const int result =
            RestRequest(HTTP_VERB_POST, false, m_restBasePath + BALANCES_RESOURCE, &body, reply);
        if (result != 201 || !JsonMember(reply, "Snapshot").isObject())
        {
            const int pause = std::max(1, m_settings.segmentRetrySeconds);
            DebugOutputF("Balances subscription of account \"%s\" failed (%d), made again in %d s\r\n",
                         target.accountId.c_str(), result, pause);
            {
                tavroaccounts_detail::Guard guard(m_balancesLock);
                m_balancesRetryAt[target.accountId] = NowLocal() + pause;
            }
            // The account view says the balances are missing rather than show an empty account.
            EmitAccountSignal(target.accountId, 4);
            continue;
        }
        {
            tavroaccounts_detail::Guard guard(m_balancesLock);
            target.record->accountId = target.accountId;
            target.record->lastUpdate = NowLocal();
            ApplyBalances(JsonMember(reply, "Snapshot"), *target.record);
            m_balancesMap[referenceId] = target.record;
            m_balancesRetryAt.erase(target.accountId);
        }
        EmitAccountSignal(target.accountId, 4);
    }
}

void CTavroFeed::UnsubscribeBalances()
{
    using namespace tavroaccounts_detail;
    {
        tavroaccounts_detail::Guard guard(m_balancesLock);
        m_balancesMap.clear();
        m_balancesRetryAt.clear();
    }
    Json::Value reply;
    const int result = RestRequest(
        HTTP_VERB_DELETE, true,
        m_restBasePath + BALANCES_RESOURCE + "/" + m_contextId + "/?Tag=" + BALANCES_TAG, nullptr, reply);
    if (result != 202)
        DebugOutputF("%d Bad Response deleting Balances\r\n", result);
}

std::vector<std::string> CTavroFeed::AccountIds()
{
    tavroaccounts_detail::Guard guard(m_accountLock);
    std::vector<std::string> ids;
    for (const TavroAccount& account : m_accounts)
        ids.push_back(account.accountId);
    return ids;
}

// A stream that is not subscribed is not watched for silence (its last update is INT_MAX): its
// retry stands in for the freshness check, and never climbs towards the end of the session.
void CTavroFeed::NoteSubscription(AccountStream stream, bool subscribed)
{
    const bool positions = stream == ACCOUNT_STREAM_POSITIONS;
    std::atomic<std::int32_t>& retryAt = positions ? m_positionsRetryAt : m_ordersRetryAt;
    const bool wasMissing = retryAt.load() != 0;
    if (subscribed)
        retryAt.store(0);
    else
    {
        const int pause = std::max(1, m_settings.segmentRetrySeconds);
        DebugOutputF("%s subscription failed, made again in %d s\r\n", positions ? "Positions" : "Orders",
                     pause);
        (positions ? m_positionsLastUpdate : m_ordersLastUpdate).store(INT_MAX);
        retryAt.store(NowLocal() + pause);
    }
    // Every account shows the stream: each is told when it goes missing or comes back.
    if (wasMissing == subscribed)
        for (const std::string& accountId : AccountIds())
            EmitAccountSignal(accountId, positions ? 1 : 2);
}

bool CTavroFeed::IsAccountStreamSubscribed(AccountStream stream, const std::string& accountId) const
{
    switch (stream)
    {
    case ACCOUNT_STREAM_POSITIONS:
        return m_positionsRetryAt.load() == 0;
    case ACCOUNT_STREAM_ORDERS:
        return m_ordersRetryAt.load() == 0;
    case ACCOUNT_STREAM_BALANCES:
    {
        tavroaccounts_detail::Guard guard(m_balancesLock);
        return !m_balancesRetryAt.contains(accountId);
    }
    }
    return true;
}

// On the supervisor's thread; a restart running meanwhile subscribes everything itself, and
// one that starts waits until this is done, so neither makes a subscription the other makes.
void CTavroFeed::RetryAccountSubscriptions(std::int32_t now)
{
    const auto due = [now](const std::atomic<std::int32_t>& retryAt)
    {
        const std::int32_t at = retryAt.load();
        return at != 0 && now >= at;
    };
    std::vector<std::string> balances;
    {
        tavroaccounts_detail::Guard guard(m_balancesLock);
        for (const auto& [accountId, at] : m_balancesRetryAt)
            if (now >= at)
                balances.push_back(accountId);
    }
    if (!due(m_positionsRetryAt) && !due(m_ordersRetryAt) && balances.empty())
        return;
    m_accountRetrying.store(true);
    struct Done
    {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{m_accountRetrying};
    if (m_restarting.load() != 0)
        return;
    if (due(m_positionsRetryAt) && !m_exiting.load())
    {
        DebugOutput("Subscribing positions again\r\n");
        ClearAccountLists(true, false);
        SubscribePositions();
    }
    if (due(m_ordersRetryAt) && !m_exiting.load())
    {
        DebugOutput("Subscribing orders again\r\n");
        ClearAccountLists(false, true);
        SubscribeOrders();
    }
    if (!balances.empty() && !m_exiting.load())
    {
        DebugOutput("Subscribing balances again\r\n");
        SubscribeBalancesOf(balances);
    }
}

bool CTavroFeed::ApplyBalances(const Json::Value& balances, AccountBalances& record)
{
    if (!balances.isObject())
        return false;
    bool applied = false;
    for (int i = 0; i < BALANCE_VALUE_COUNT; ++i)
        if (balances.isMember(BalanceKeys[i]))
        {
            record.values[static_cast<std::size_t>(i)] = JsonGetDouble(balances, BalanceKeys[i]);
            applied = true;
        }
    constexpr std::size_t tradingCash = BALANCE_VALUE_COUNT - 1;
    constexpr std::size_t withdrawableCash = 2;
    if (balances.isMember(BalanceKeys[tradingCash]))
        record.tradingCashSeen = true;
    else if (!record.tradingCashSeen && balances.isMember(BalanceKeys[withdrawableCash]))
        record.values[tradingCash] = record.values[withdrawableCash];
    return applied;
}

// A balance message or heartbeat of a balance subscription: the record is alive, and takes
// the values a message brings. False when the id is no balance subscription.
bool CTavroFeed::StampBalances(int referenceId, const Json::Value* payload)
{
    std::string accountId;
    bool applied = false;
    {
        tavroaccounts_detail::Guard guard(m_balancesLock);
        const auto it = m_balancesMap.find(referenceId);
        if (it == m_balancesMap.end())
            return false;
        it->second->lastUpdate = NowLocal();
        if (payload)
            applied = ApplyBalances(*payload, *it->second);
        accountId = it->second->accountId;
    }
    if (applied)
        EmitAccountSignal(accountId, 4);
    return true;
}

std::vector<std::pair<int, std::string>> CTavroFeed::GetBalanceSubscriptions() const
{
    tavroaccounts_detail::Guard guard(m_balancesLock);
    std::vector<std::pair<int, std::string>> subscriptions;
    for (const auto& [referenceId, record] : m_balancesMap)
        subscriptions.emplace_back(referenceId, record->accountId);
    return subscriptions;
}

bool CTavroFeed::ReadBalances(const std::string& accountId, AccountBalances& out)
{
    std::shared_ptr<AccountBalances> record;
    {
        tavroaccounts_detail::Guard guard(m_accountLock);
        if (TavroAccount* account = FindAccountExact(accountId))
            record = account->balances;
    }
    if (!record)
        return false;
    tavroaccounts_detail::Guard guard(m_balancesLock);
    out = *record;
    return true;
}
