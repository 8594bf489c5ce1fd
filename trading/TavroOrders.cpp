/*
 * Keeps the account's open orders in memory and applies the broker's change messages to them. A
 * group holds either one single order or a header entry followed by its legs. ApplyUpdate looks
 * for the order id in the groups and changes just the fields present in the message; an id it does
 * not find goes to AddNewOrder, which parses the record and adds a group or a leg. The cache lock
 * is taken before a group's own lock. Parsing and signalling happen outside both, since an
 * instrument may have to be requested.
 */
#include "trading/TavroOrders.h"

#include "broker/BrokerTime.h"
#include "broker/DebugOutput.h"
#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"

namespace tavroorders_cache_detail
{
// An absent key counts as false; the object test comes first because isMember may only be asked of
// an object or null.
bool IsFlagSet(const Json::Value& object, const char* key)
{
    return object.isObject() && object.isMember(key) && JsonGetBool(object, key);
}

std::int32_t ReadOrderTime(const Json::Value& record)
{
    std::tm tm{};
    // A missing or unreadable time gives -1.
    if (!ReadDateTimeText(JsonGetString(record, "OrderTime"), tm))
        return -1;
    return MakeLocalTimeFromTm(tm);
}

InstrumentRecord Read(const AccountCacheContext& context, const InstrumentRecord* record)
{
    // Without a reader function the record is copied directly, so `record` must not be null.
    // Callers work on the copy.
    return context.readInstrument ? context.readInstrument(record) : *record;
}

double Signed(double amount, LegAction action)
{
    // An amount of 100 with LEG_SELL_TO_CLOSE is stored as -100. The unset marker DBL_MIN is left
    // alone, because its negative would no longer compare equal to it.
    return IsSellAction(action) && amount != DBL_MIN ? -amount : amount;
}

// Prices of an order record by its type: a stop-limit order's "Price" is its trigger and its
// "StopLimitPrice" its limit, a stop order's "Price" its trigger.
void ReadPrices(const Json::Value& record, OrderTypeCode type, BrokerOrderEntry& entry, bool& changed)
{
    // `changed` is set but never cleared, so a caller can gather several changes in one flag. A
    // "Price" of 50 fills both fields of a stop order, only the trigger of a stop-limit order, and
    // only `price` for the other types.
    if (record.isMember("Price"))
    {
        const double value = JsonGetDouble(record, "Price");
        if (type == ORDER_TYPE_STOP_LIMIT || type == ORDER_TYPE_STOP)
            entry.stopPrice = value;
        if (type != ORDER_TYPE_STOP_LIMIT)
            entry.price = value;
        changed = true;
    }
    if (type == ORDER_TYPE_STOP_LIMIT && record.isMember("StopLimitPrice"))
    {
        entry.price = JsonGetDouble(record, "StopLimitPrice");
        changed = true;
    }
}
} // namespace tavroorders_cache_detail

using namespace tavroorders_cache_detail;

// A header succeeds even without an instrument. A single order or leg returns false when its
// instrument is not found; the entry is then only partly filled and the callers drop it.
bool BrokerOrderEntry::Parse(const Json::Value& record, OrderEntryKind kind,
                             const AccountCacheContext& context)
{
    entryKind = kind;
    duration = DurationFromText(JsonGetString(record["Duration"], "DurationType"));
    distanceToMarket = JsonGetDouble(record, "DistanceToMarket");
    orderType = OrderTypeFromText(JsonGetString(record, "OpenOrderType"));
    status = OrderStatusFromText(JsonGetString(record, "Status"));
    if (kind == ORDER_ENTRY_MULTI_LEG_HEADER)
    {
        const Json::Value& details = record["MultiLegOrderDetails"];
        orderId = JsonGetInt(details, "MultiLegOrderId");
        // A header knows only plain buy or sell, and its amount stays as sent, while a leg's
        // amount is made negative for a sell.
        action = JsonGetString(details, "BuySell") == "Sell" ? LEG_SELL : LEG_BUY;
        amount = JsonGetDouble(details, "Amount");
        price = JsonGetDouble(details, "Price");
        distanceToMarket = JsonGetDouble(details, "DistanceToMarket");
        linkable = true;
        // The leg's underlying stands for the whole order. Without a usable id, a lookup function
        // or a match, the header's instrument is left as it was.
        const std::int32_t uic = JsonGetInt(record, "Uic");
        if (uic >= 1 && context.findInstrument)
            if (const InstrumentRecord* leg = context.findInstrument(uic, JsonGetString(record, "AssetType")))
                instrument = Read(context, leg).underlying;
        return true;
    }
    price = JsonGetDouble(record, "Price");
    orderId = JsonGetInt(record, "OrderId");
    instrumentId = JsonGetInt(record, "Uic");
    instrument = context.findInstrument
                     ? context.findInstrument(instrumentId, JsonGetString(record, "AssetType"))
                     : nullptr;
    if (!instrument)
        return false;
    // The action has to be known before the amount, whose sign depends on it.
    action = LegActionFromTexts(JsonGetString(record, "BuySell"), JsonGetString(record, "ToOpenClose"));
    amount = Signed(JsonGetDouble(record, "Amount"), action);
    bool unused = false;
    // Back to the unset marker, so that a market order without a "Price" is not shown with
    // whatever the earlier read returned.
    price = DBL_MIN;
    ReadPrices(record, orderType, *this, unused);
    orderTime = ReadOrderTime(record);
    const InstrumentRecord copy = Read(context, instrument);
    // These instruments are linkable in themselves; an option only when its underlying is known,
    // and other types not at all.
    if (copy.assetTypeCode == ASSET_STOCK || copy.assetTypeCode == ASSET_CONTRACT_FUTURES ||
        copy.assetTypeCode == ASSET_FX_SPOT)
        linkable = true;
    else
        linkable = IsOptionAssetType(copy.assetTypeCode) && copy.underlyingId > 0;
    return true;
}

bool BrokerOrderEntry::UpdateFrom(const BrokerOrderEntry& other)
{
    // Both ids must match, otherwise nothing is copied. Order type, action and instrument keep
    // their present values.
    if (other.orderId != orderId || other.instrumentId != instrumentId)
        return false;
    amount = other.amount;
    price = other.price;
    stopPrice = other.stopPrice;
    distanceToMarket = other.distanceToMarket;
    status = other.status;
    duration = other.duration;
    return true;
}

void BrokerOrderGroup::ReadTexts(const Json::Value& record)
{
    accountId = JsonGetString(record, "AccountId");
    const Json::Value& format = record["DisplayAndFormat"];
    currency = JsonGetString(format, "Currency");
    // A record without "Decimals" leaves the present number in place.
    if (format.isObject() && format.isMember("Decimals"))
        decimals = JsonGetInt(format, "Decimals");
}

void BrokerOrderGroup::AddSingleOrder(const Json::Value& record, const BrokerOrderEntry& entry)
{
    std::unique_lock guard(m_lock);
    // For a single order, the group's id is the order's own id.
    orderId = entry.orderId;
    ReadTexts(record);
    entries.push_back(entry);
}

void BrokerOrderGroup::AddMultiLegOrder(const Json::Value& record, const BrokerOrderEntry& header,
                                        const BrokerOrderEntry& leg)
{
    std::unique_lock guard(m_lock);
    // The group's id must be set before the first leg is added, or the account and currency texts
    // are skipped.
    if (orderId != 0)
        ReadTexts(record);
    // Only the first leg brings in the header, which keeps it at index 0; ApplyUpdate relies on
    // that position. The headers parsed with later legs are dropped.
    if (entries.empty())
        entries.push_back(header);
    entries.push_back(leg);
}

int CTavroOrders::Handle(const Json::Value& message, int referenceId)
{
    // The result is not passed on; the caller gets its reference id back unchanged.
    ApplyUpdate(message);
    return referenceId;
}

void CTavroOrders::AddOrder(std::int32_t orderId, const Json::Value& order)
{
    if (orderId == 0)
        return;
    BrokerOrderEntry entry;
    if (!entry.Parse(order, ORDER_ENTRY_SINGLE, m_context))
        return;
    // The group is filled before it joins the list, so no reader of the cache sees it half built.
    auto group = std::make_shared<BrokerOrderGroup>();
    group->AddSingleOrder(order, entry);
    CacheWriteLock guard(m_context, m_lock);
    m_groups.push_back(std::move(group));
}

// False means that no group has this id, which tells AddNewOrder to create one. A leg that fails
// to parse returns true, so that no group is made for it.
bool CTavroOrders::AddLeg(std::int32_t multiLegId, const Json::Value& leg)
{
    BrokerOrderEntry header;
    BrokerOrderEntry entry;
    header.Parse(leg, ORDER_ENTRY_MULTI_LEG_HEADER, m_context);
    if (!entry.Parse(leg, ORDER_ENTRY_MULTI_LEG_LEG, m_context))
        return true; // the group stays as it is; the leg cannot be shown without its instrument
    CacheWriteLock guard(m_context, m_lock);
    for (const auto& group : m_groups)
        if (group->orderId == multiLegId)
        {
            group->AddMultiLegOrder(leg, header, entry);
            return true;
        }
    return false;
}

void CTavroOrders::AddMultiLegOrder(std::int32_t multiLegId, const Json::Value& firstLeg)
{
    BrokerOrderEntry header;
    BrokerOrderEntry entry;
    header.Parse(firstLeg, ORDER_ENTRY_MULTI_LEG_HEADER, m_context);
    if (!entry.Parse(firstLeg, ORDER_ENTRY_MULTI_LEG_LEG, m_context))
        return;
    auto group = std::make_shared<BrokerOrderGroup>();
    // Set before the leg is added, because the group reads its texts only with a non-zero id.
    group->orderId = multiLegId;
    group->AddMultiLegOrder(firstLeg, header, entry);
    CacheWriteLock guard(m_context, m_lock);
    m_groups.push_back(std::move(group));
}

void CTavroOrders::AddNewOrder(const Json::Value& record)
{
    // The deletion of an order the cache no longer holds must not bring it back.
    if (IsFlagSet(record, "__meta_deleted"))
        return;
    const std::int32_t orderId = JsonGetInt(record, "OrderId");
    if (!record.isMember("MultiLegOrderDetails"))
    {
        if (orderId == 0)
            return;
        AddOrder(orderId, record);
    }
    else
    {
        const std::int32_t multiLegId = JsonGetInt(record["MultiLegOrderDetails"], "MultiLegOrderId");
        if (!AddLeg(multiLegId, record))
            AddMultiLegOrder(multiLegId, record);
    }
    // This also runs when the order could not be added for lack of its instrument.
    if (orderId != 0 && m_context.noteOrder)
        m_context.noteOrder(orderId);
}

bool CTavroOrders::ApplyUpdate(const Json::Value& delta)
{
    if (!delta.isObject())
        return false;
    const std::int32_t orderId = JsonGetInt(delta, "OrderId");
    // While the flag is set, messages are dropped and not kept for later.
    if (ignoreUpdates.load())
    {
        DebugOutput("Ignoring Order updates\r\n");
        return false;
    }
    const Json::Value& details = delta["MultiLegOrderDetails"];
    const bool multiLeg = delta.isMember("MultiLegOrderDetails");
    const bool deleted = IsFlagSet(delta, "__meta_deleted");
    bool changed = false;
    bool history = false;
    bool found = false;
    {
        CacheWriteLock guard(m_context, m_lock);
        // A message without an order id skips the search and goes on to AddNewOrder.
        for (std::size_t g = 0; g < m_groups.size() && orderId != 0;)
        {
            BrokerOrderGroup& group = *m_groups[g];
            std::unique_lock groupGuard(group.GetLock());
            std::vector<BrokerOrderEntry>& entries = group.entries;
            // Becomes 1 once the header has been updated. For a change to the leg at index 2, the
            // loop below writes the header at index 0, and the search after it starts at 1 and
            // finds the leg.
            std::size_t current = 0;
            // A leg's change carries the whole order's amount and prices for the header.
            if (multiLeg && entries.size() > 1)
                for (std::size_t i = 1; i < entries.size() && current < entries.size(); ++i)
                {
                    if (entries[i].orderId != orderId)
                        continue;
                    BrokerOrderEntry& target = entries[current];
                    if (details.isMember("Amount"))
                    {
                        target.amount = JsonGetDouble(details, "Amount");
                        changed = history = true;
                    }
                    if (details.isMember("Price"))
                    {
                        target.price = JsonGetDouble(details, "Price");
                        changed = history = true;
                    }
                    // Must follow the "Price" step: with "Price" 50 and "StopLimitPrice" 49.5,
                    // `price` first holds the trigger 50, which moves to `stopPrice` before the
                    // limit 49.5 takes its place.
                    if (details.isMember("StopLimitPrice"))
                    {
                        target.stopPrice = target.price;
                        target.price = JsonGetDouble(details, "StopLimitPrice");
                        changed = history = true;
                    }
                    ++current;
                }
            for (std::size_t i = current; i < entries.size(); ++i)
            {
                if (entries[i].orderId != orderId)
                    continue;
                found = true;
                if (deleted)
                {
                    DebugOutputF("Deleting Order- %s\r\n", JsonAsString(delta["OrderId"]).c_str());
                    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                    // A header left without legs goes with its last leg.
                    if (entries.size() == 1 && entries.front().entryKind == ORDER_ENTRY_MULTI_LEG_HEADER)
                        entries.clear();
                    changed = history = true;
                    // The erase has shifted the entries, so neither the index nor a reference to
                    // an entry may be used after it.
                    break;
                }
                BrokerOrderEntry& entry = entries[i];
                bool entryChanged = false;
                if (delta.isMember("Amount"))
                {
                    // Kept negative for a sell, as when the order was added.
                    entry.amount = Signed(JsonGetDouble(delta, "Amount"), entry.action);
                    entryChanged = true;
                }
                if (delta.isMember("DistanceToMarket"))
                {
                    entry.distanceToMarket = JsonGetDouble(delta, "DistanceToMarket");
                    // A new distance alone refreshes the orders but does not signal the history.
                    changed = true;
                }
                if (delta.isMember("OpenOrderType"))
                {
                    // The type is read before the prices, because ReadPrices uses it to decide
                    // which field "Price" belongs to.
                    entry.orderType = OrderTypeFromText(JsonGetString(delta, "OpenOrderType"));
                    entryChanged = true;
                }
                ReadPrices(delta, entry.orderType, entry, entryChanged);
                if (delta.isMember("Status"))
                {
                    entry.status = OrderStatusFromText(JsonGetString(delta, "Status"));
                    entryChanged = true;
                }
                const Json::Value& duration = delta["Duration"];
                if (duration.isObject() && duration.isMember("DurationType"))
                {
                    entry.duration = DurationFromText(JsonGetString(duration, "DurationType"));
                    entryChanged = true;
                }
                if (entryChanged)
                    changed = history = true;
                break;
            }
            const bool empty = entries.empty();
            // The group owns this lock and may be destroyed by the erase below, so the lock is
            // released first.
            groupGuard.unlock();
            // After an erase the next group sits at the same index, so `g` moves on only when the
            // group stays.
            if (empty)
                m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(g));
            else
                ++g;
        }
    }
    // A new order's instrument may have to be asked for, so it is added without the locks.
    if (!found)
    {
        // AddNewOrder takes the cache lock itself. Both signals follow even if it kept nothing, as
        // with the deletion of an order the cache did not hold.
        AddNewOrder(delta);
        changed = history = true;
    }
    // Sent after the locks are released, so a listener can call CopyEntries without waiting on
    // this thread.
    if (changed)
        m_context.Signal(ACCOUNT_DATA_ORDERS);
    if (history)
    {
        DebugOutput("Updating History From Order Change\r\n");
        m_context.Signal(ACCOUNT_DATA_HISTORY);
    }
    return changed;
}

void CTavroOrders::Clear()
{
    CacheWriteLock guard(m_context, m_lock);
    // Groups are held by shared pointers, so one that is still held elsewhere lives on. No signal
    // is sent from here.
    m_groups.clear();
}

int CTavroOrders::CountEntries()
{
    std::unique_lock guard(m_lock);
    int count = 0;
    for (const auto& group : m_groups)
    {
        std::unique_lock groupGuard(group->GetLock());
        // Headers count too: an order with two legs adds 3.
        count += static_cast<int>(group->entries.size());
    }
    return count;
}

std::vector<BrokerOrderEntry> CTavroOrders::CopyEntries()
{
    std::unique_lock guard(m_lock);
    std::vector<BrokerOrderEntry> out;
    for (const auto& group : m_groups)
    {
        std::unique_lock groupGuard(group->GetLock());
        // Entries come out group by group, a header before its legs. They are copies, but their
        // instrument pointers still refer to the shared records.
        out.insert(out.end(), group->entries.begin(), group->entries.end());
    }
    return out;
}
