#pragma once
// The broker's open orders of one account, kept current from the order stream's deltas:
// single orders as a group of one entry, multi-leg orders as a group whose header entry
// comes first, followed by one entry per leg.

#include "trading/AccountCaches.h"
#include "trading/OrderEnums.h"

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <json/json.h>
#include <memory>
#include <string>
#include <vector>

enum OrderEntryKind : std::int32_t
{
    ORDER_ENTRY_SINGLE = 0,
    ORDER_ENTRY_MULTI_LEG_HEADER = 1,
    ORDER_ENTRY_MULTI_LEG_LEG = 2,
};

struct BrokerOrderEntry
{
    std::int32_t orderId = 0; // a header's is the multi-leg order id
    std::int32_t instrumentId = 0;
    const InstrumentRecord* instrument = nullptr; // a header's is the underlying
    double amount = DBL_MIN;                      // negative for the sell actions
    double price = DBL_MIN;                       // the limit price
    double stopPrice = DBL_MIN;                   // the trigger of stop and stop-limit orders
    double distanceToMarket = DBL_MIN;
    std::int32_t orderTime = -1;
    OrderEntryKind entryKind = ORDER_ENTRY_SINGLE;
    LegAction action = LEG_UNKNOWN;
    OrderTypeCode orderType = ORDER_TYPE_UNSET;
    OrderStatusCode status = ORDER_STATUS_NOT_RECOGNISED;
    DurationCode duration = DURATION_UNSET;
    bool linkable = false;

    // Fills the entry from one broker order record; false when the feed does not know the
    // order's instrument (a header needs none).
    bool Parse(const Json::Value& record, OrderEntryKind kind, const AccountCacheContext& context);
    // Copies the changing fields of the same order; false when the ids differ.
    bool UpdateFrom(const BrokerOrderEntry& other);
};

class BrokerOrderGroup
{
public:
    std::string currency;
    std::string accountId;
    int decimals = 2;
    std::int32_t orderId = 0;
    std::vector<BrokerOrderEntry> entries;

    lockorder::OrderedLock& GetLock() { return m_lock; }
    // Reads the group's texts of the record and appends its entry.
    void AddSingleOrder(const Json::Value& record, const BrokerOrderEntry& entry);
    // Appends the header first when the group is still empty, then the leg.
    void AddMultiLegOrder(const Json::Value& record, const BrokerOrderEntry& header,
                          const BrokerOrderEntry& leg);

private:
    void ReadTexts(const Json::Value& record);
    lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "an order group"};
};

class CTavroOrders : public IOrderCache
{
public:
    explicit CTavroOrders(AccountCacheContext context) : m_context(std::move(context)) {}

    int Handle(const Json::Value& message, int referenceId) override;
    void AddOrder(std::int32_t orderId, const Json::Value& order) override;
    bool AddLeg(std::int32_t multiLegId, const Json::Value& leg) override;
    void AddMultiLegOrder(std::int32_t multiLegId, const Json::Value& firstLeg) override;
    void Clear() override;

    // One delta of the order stream; true when the list changed.
    bool ApplyUpdate(const Json::Value& delta);

    const std::string& AccountId() const { return m_context.accountId; }
    lockorder::OrderedLock& GetLock() { return m_lock; }
    // The caller holds the cache's lock or the feed's account lock.
    const std::vector<std::shared_ptr<BrokerOrderGroup>>& Groups() const { return m_groups; }
    int CountEntries();
    // Every entry of every group, in order.
    std::vector<BrokerOrderEntry> CopyEntries();
    std::atomic<bool> ignoreUpdates{false};

private:
    // The order as a new one: a single order, or a leg of a multi-leg group.
    void AddNewOrder(const Json::Value& record);

    AccountCacheContext m_context;
    // Its groups' locks are taken under it.
    lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, brokerlocks::ORDER_ORDERS, "an account's orders"};
    std::vector<std::shared_ptr<BrokerOrderGroup>> m_groups;
};
