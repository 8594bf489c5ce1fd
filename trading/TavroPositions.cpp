/*
 * Applies broker position records to one account's in-memory lists of positions and net positions,
 * and derives Greek totals and table row counts from them. A stream message enters through Handle
 * and ApplyUpdate, which change the list under a write lock and signal listeners once that lock is
 * released; the Add methods load records without a signal. Records are partial, so an absent key
 * leaves its field as it was, and DBL_MIN marks a number that is not known. Instrument lookups are
 * done before the position lock is taken. The Greek totals are recomputed under the same lock as
 * the list change, so a reader holding the lock sees both in step.
 */
#include "trading/TavroPositions.h"

#include "broker/DebugOutput.h"
#include "core/util/JsonAccess.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace tavropositions_detail
{
// Reads a present double member into `target`; true when the key was there.
bool ReadDouble(const Json::Value& object, const char* key, double& target)
{
    // Presence alone decides the result: a key that repeats the old value still returns true, so
    // callers report a change for it.
    if (!object.isObject() || !object.isMember(key))
        return false;
    target = JsonGetDouble(object, key);
    return true;
}

bool ReadText(const Json::Value& object, const char* key, std::string& target)
{
    if (!object.isObject() || !object.isMember(key))
        return false;
    target = JsonGetString(object, key);
    return true;
}

// An option counts only when its underlying is known: an option type with underlyingId 0 is not
// priced, while stocks, futures and FX spot need no underlying.
bool IsPricedType(int assetTypeCode, std::int32_t underlyingId)
{
    if (assetTypeCode == ASSET_STOCK || assetTypeCode == ASSET_CONTRACT_FUTURES ||
        assetTypeCode == ASSET_FX_SPOT)
        return true;
    return IsOptionAssetType(assetTypeCode) && underlyingId > 0;
}

// A missing key counts as false, so a record without "__meta_deleted" is an ordinary update.
bool IsTrue(const Json::Value& object, const char* key)
{
    return object.isObject() && object.isMember(key) && JsonGetBool(object, key);
}
} // namespace tavropositions_detail

using namespace tavropositions_detail;

// The record has to be a JSON object, which callers check first, because looking up a key in
// another kind of value is an error in jsoncpp. A missing section yields a null value and is
// skipped by its isObject test.
bool BrokerPosition::Update(const Json::Value& record, const ResolvedInstrument& resolved, bool& history)
{
    bool changed = false;
    const Json::Value& base = record["PositionBase"];
    const Json::Value& view = record["PositionView"];
    const Json::Value& greeks = record["Greeks"];
    if (record.isMember("PositionId"))
    {
        positionId = JsonGetInt(record, "PositionId");
        changed = true;
    }
    changed |= ReadText(record, "NetPositionId", netPositionId);
    if (base.isObject())
    {
        changed |= ReadText(base, "AccountId", accountId);
        changed |= ReadText(base, "CorrelationKey", correlationKey);
        if (base.isMember("Uic"))
        {
            instrumentId = JsonGetInt(base, "Uic");
            changed = true;
        }
        // Only this amount sets the history flag; the amount in the view section does not.
        if (ReadDouble(base, "Amount", amount))
        {
            history = true;
            changed = true;
        }
        changed |= ReadDouble(base, "OpenPrice", openPrice);
    }
    // Without a lookup result the position keeps the instrument, type and priced flag it already
    // had.
    if (resolved.record)
    {
        instrument = resolved.record;
        assetTypeCode = resolved.assetTypeCode;
        priced = IsPricedType(resolved.assetTypeCode, resolved.underlyingId);
        changed = true;
    }
    if (view.isObject())
    {
        changed |= ReadText(view, "ExposureCurrency", exposureCurrency);
        // Read after the base amount, so the view wins when both are present: base 100 and view 60
        // leave 60.
        changed |= ReadDouble(view, "Amount", amount);
        changed |= ReadDouble(view, "CurrentPrice", currentPrice);
        changed |= ReadDouble(view, "ExposureInBaseCurrency", exposureInBaseCurrency);
        changed |= ReadDouble(view, "TradeCostsTotalInBaseCurrency", tradeCosts);
        // The costs are read just above, so costs in the same record already count here. A result
        // of 120 with costs of -5 is stored as 115; with unknown costs it stays 120.
        double onTrade = DBL_MIN;
        if (ReadDouble(view, "ProfitLossOnTradeInBaseCurrency", onTrade))
        {
            profitLoss = onTrade;
            if (onTrade != DBL_MIN && tradeCosts != DBL_MIN)
                profitLoss += tradeCosts;
            changed = true;
        }
    }
    if (greeks.isObject())
    {
        double midVol = DBL_MIN;
        if (ReadDouble(greeks, "MidVol", midVol))
        {
            // Turns a fraction into percent, 0.25 becoming 25. The marker is passed through
            // unscaled, since DBL_MIN * 100 would no longer compare equal to DBL_MIN and would
            // pass for a real volatility.
            impliedVolatility = midVol == DBL_MIN ? DBL_MIN : midVol * 100.0;
            changed = true;
        }
        changed |= ReadDouble(greeks, "InstrumentDelta", delta);
        changed |= ReadDouble(greeks, "InstrumentGamma", gamma);
        changed |= ReadDouble(greeks, "InstrumentTheta", theta);
        changed |= ReadDouble(greeks, "InstrumentVega", vega);
    }
    return changed;
}

// True means that the ids match, not that something was copied. Five numbers decide whether to
// copy; volatility, Greeks and costs travel with them but do not trigger a copy themselves.
bool BrokerPosition::UpdateFrom(const BrokerPosition& other)
{
    if (other.positionId != positionId)
        return false;
    if (amount != other.amount || openPrice != other.openPrice || currentPrice != other.currentPrice ||
        exposureInBaseCurrency != other.exposureInBaseCurrency || profitLoss != other.profitLoss)
    {
        amount = other.amount;
        openPrice = other.openPrice;
        currentPrice = other.currentPrice;
        impliedVolatility = other.impliedVolatility;
        delta = other.delta;
        gamma = other.gamma;
        theta = other.theta;
        vega = other.vega;
        exposureInBaseCurrency = other.exposureInBaseCurrency;
        profitLoss = other.profitLoss;
        tradeCosts = other.tradeCosts;
    }
    return true;
}

CTavroPositions::CTavroPositions(AccountCacheContext context) : m_context(std::move(context)) {}

int CTavroPositions::Handle(const Json::Value& message, int referenceId)
{
    ApplyUpdate(message);
    return referenceId;
}

// Returns an empty result when the record has no "Uic" or no lookup function is set, which makes
// Update leave the stored instrument alone.
ResolvedInstrument CTavroPositions::Resolve(const Json::Value& record) const
{
    ResolvedInstrument resolved;
    const Json::Value& base = record["PositionBase"];
    if (!base.isObject() || !base.isMember("Uic") || !m_context.findInstrument)
        return resolved;
    resolved.record = m_context.findInstrument(JsonGetInt(base, "Uic"), JsonGetString(base, "AssetType"));
    if (resolved.record)
    {
        // The fields are taken from one copy of the record, made by readInstrument where that is
        // set and by plain dereference otherwise. The pointer itself is still what the position
        // stores.
        const InstrumentRecord copy =
            m_context.readInstrument ? m_context.readInstrument(resolved.record) : *resolved.record;
        resolved.assetTypeCode = copy.assetTypeCode;
        resolved.underlyingId = copy.underlyingId;
    }
    return resolved;
}

// The push and the new totals share one lock, so no reader under it finds the position without its
// share of the totals.
void CTavroPositions::Append(BrokerPosition position)
{
    CacheWriteLock guard(m_context, m_lock);
    m_positions.push_back(std::move(position));
    RecomputeGreekTotals();
}

// Appends without searching for the same id and without signalling, unlike ApplyUpdate. The lookup
// and notePosition both run before Append takes the lock.
void CTavroPositions::AddPosition(const Json::Value& position)
{
    if (!position.isObject())
        return;
    BrokerPosition record;
    bool history = false;
    record.Update(position, Resolve(position), history);
    if (m_context.notePosition)
        m_context.notePosition(record.positionId);
    Append(std::move(record));
}

// With a related id, the named position is erased and the delta's own is appended: position 12
// with RelatedPositionId 11 removes 11 and adds 12. Without one, the position with the delta's id
// is updated or deleted, or added if it is not in the list.
bool CTavroPositions::ApplyUpdate(const Json::Value& delta)
{
    if (!delta.isObject())
        return false;
    const std::int32_t positionId = JsonGetInt(delta, "PositionId");
    const Json::Value& base = delta["PositionBase"];
    const std::int32_t relatedId = base.isObject() ? JsonGetInt(base, "RelatedPositionId") : 0;
    if (ignoreUpdates.load())
    {
        DebugOutput("Ignoring Position updates\r\n");
        return false;
    }
    // A lookup may ask the broker, so it happens before the locks.
    const ResolvedInstrument resolved = Resolve(delta);
    // These flags outlive the locked block because the callbacks and signals after it depend on
    // them.
    bool changed = false;
    bool history = false;
    bool matched = false;
    {
        CacheWriteLock guard(m_context, m_lock);
        // The index advances only at the bottom. After an erase the next element has moved into
        // slot i, so `continue` examines that slot again instead of skipping it.
        for (std::size_t i = 0; i < m_positions.size();)
        {
            const std::int32_t id = m_positions[i].positionId;
            if (relatedId != 0 && id == relatedId)
            {
                // The delta's position replaces the one it names.
                m_positions.erase(m_positions.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                continue;
            }
            if (relatedId == 0 && id == positionId && !matched)
            {
                matched = true;
                if (IsTrue(delta, "__meta_deleted"))
                {
                    DebugOutputF("Deleting Position - %s\r\n", JsonAsString(delta["PositionId"]).c_str());
                    m_positions.erase(m_positions.begin() + static_cast<std::ptrdiff_t>(i));
                    changed = true;
                    history = true;
                    continue;
                }
                // A stored position takes in a delta only if it carries the view section;
                // otherwise it counts as matched but stays unchanged.
                if (delta.isMember("PositionView"))
                    changed |= m_positions[i].Update(delta, resolved, history);
            }
            ++i;
        }
        // The deletion of a position the cache no longer holds must not bring it back.
        if (!matched && !IsTrue(delta, "__meta_deleted"))
        {
            DebugOutputF("Adding Position - %s%s%s\r\n",
                         base.isObject() && base.isMember("Uic") ? JsonAsString(base["Uic"]).c_str() : "",
                         base.isObject() && base.isMember("Uic") ? " " : "",
                         JsonAsString(delta["PositionId"]).c_str());
            BrokerPosition record;
            // The flag is not needed here, because adding a position sets history in any case.
            bool unused = false;
            record.Update(delta, resolved, unused);
            m_positions.push_back(std::move(record));
            changed = true;
            history = true;
        }
        // Still inside the lock, so list and totals change together.
        if (changed)
            RecomputeGreekTotals();
    }
    // An update or deletion of a stored position is not noted. This runs after the lock is
    // released, as do the signals below.
    if (!matched && changed && m_context.notePosition)
        m_context.notePosition(positionId);
    if (changed)
        m_context.Signal(ACCOUNT_DATA_POSITIONS);
    // Set by an added position, a deleted one, or an update that carries the base amount; a mere
    // price change signals positions only.
    if (history)
    {
        DebugOutput("Updating History From Position Change\r\n");
        m_context.Signal(ACCOUNT_DATA_HISTORY);
    }
    return changed;
}

// Net is the sum of value times signed amount, and average divides that by the sum of absolute
// amounts. Amounts 3 and -1 with deltas 0.5 and 0.25 give net 1.5 - 0.25 = 1.25 and average 1.25 /
// 4 = 0.3125. The writers call this with the lock already held and it locks again, so the lock has
// to be re-entrant.
void CTavroPositions::RecomputeGreekTotals()
{
    std::unique_lock guard(m_lock);
    double sums[4] = {0, 0, 0, 0};
    // One weight per Greek: a position without a vega adds nothing to the vega weight and so does
    // not dilute that average, while its delta still counts.
    double weights[4] = {0, 0, 0, 0};
    for (const BrokerPosition& position : m_positions)
    {
        // Only priced stock options with a known amount contribute.
        if (!position.instrument || !position.priced || position.assetTypeCode != ASSET_STOCK_OPTION ||
            position.amount == DBL_MIN)
            continue;
        const double values[4] = {position.delta, position.gamma, position.theta, position.vega};
        for (int g = 0; g < 4; ++g)
            if (values[g] != DBL_MIN)
            {
                sums[g] += values[g] * position.amount;
                weights[g] += std::fabs(position.amount);
            }
    }
    // Both pointer arrays must keep the order of `values`: delta, gamma, theta, vega.
    double* nets[4] = {&m_greeks.netDelta, &m_greeks.netGamma, &m_greeks.netTheta, &m_greeks.netVega};
    double* averages[4] = {&m_greeks.averageDelta, &m_greeks.averageGamma, &m_greeks.averageTheta,
                           &m_greeks.averageVega};
    // A zero weight means that no position contributed or that the amounts were zero. The totals
    // then become unknown rather than 0, which also avoids dividing by zero.
    for (int g = 0; g < 4; ++g)
    {
        *nets[g] = weights[g] == 0 ? DBL_MIN : sums[g];
        *averages[g] = weights[g] == 0 ? DBL_MIN : sums[g] / weights[g];
    }
}

void CTavroPositions::Clear()
{
    CacheWriteLock guard(m_context, m_lock);
    m_positions.clear();
    // With the list empty, this resets the totals to unknown.
    RecomputeGreekTotals();
}

std::vector<BrokerPosition> CTavroPositions::CopyPositions()
{
    std::unique_lock guard(m_lock);
    return m_positions;
}

// Matches by id rather than index, because the list may have changed since the copies were made.
// Only the flag is written back, so newer numbers are not overwritten, and a position without a
// copy keeps its flag.
void CTavroPositions::CopyGroupedFlags(const std::vector<BrokerPosition>& copies)
{
    std::unique_lock guard(m_lock);
    for (BrokerPosition& stored : m_positions)
    {
        const auto copy =
            std::find_if(copies.begin(), copies.end(),
                         [&](const BrokerPosition& c) { return c.positionId == stored.positionId; });
        if (copy != copies.end())
            stored.grouped = copy->grouped;
    }
}

GreekTotals CTavroPositions::GetGreekTotals()
{
    std::unique_lock guard(m_lock);
    return m_greeks;
}

std::size_t CTavroPositions::Count()
{
    std::unique_lock guard(m_lock);
    return m_positions.size();
}

// Five positions, of which ids 1 and 2 share key A, id 3 alone has key B and two have no key, need
// 5 + 1 = 6 rows.
int CountPositionRows(CTavroPositions& positions)
{
    std::unique_lock guard(positions.GetLock());
    const std::vector<BrokerPosition>& list = positions.Positions();
    // A key forms a group when two positions with different ids share it.
    std::map<std::string, std::set<std::int32_t>> idsByKey;
    // Positions with an empty key are left out, or they would all form one false group. The set
    // counts a repeated id once.
    for (const BrokerPosition& position : list)
        if (!position.correlationKey.empty())
            idsByKey[position.correlationKey].insert(position.positionId);
    int rows = static_cast<int>(list.size()); // each position has its own row, grouped or not
    for (const auto& [key, ids] : idsByKey)
        if (ids.size() > 1)
            rows += 1; // the group's header row
    return rows;
}

// The status reports a change only when its code differs, whereas symbol and decimals do so
// whenever their key is present.
bool BrokerNetPosition::Update(const Json::Value& record)
{
    bool changed = false;
    const Json::Value& format = record["DisplayAndFormat"];
    if (format.isObject())
    {
        changed |= ReadText(format, "Symbol", symbol);
        if (format.isMember("Decimals"))
        {
            decimals = JsonGetInt(format, "Decimals");
            changed = true;
        }
    }
    const Json::Value& view = record["NetPositionView"];
    if (view.isObject())
    {
        if (view.isMember("Status"))
        {
            const PositionStatusCode code = PositionStatusFromText(JsonGetString(view, "Status"));
            changed |= code != status;
            status = code;
        }
        // The profit is not stored here; its presence still counts as a change, so listeners are
        // signalled.
        changed |= view.isMember("ProfitLossOnTradeInBaseCurrency");
    }
    return changed;
}

int CTavroNetPositions::Handle(const Json::Value& message, int referenceId)
{
    ApplyUpdate(message);
    return referenceId;
}

bool CTavroNetPositions::ApplyUpdate(const Json::Value& delta)
{
    const bool changed = Apply(delta, false);
    // Announced after the locks are released.
    if (changed)
        m_context.Signal(ACCOUNT_DATA_POSITIONS);
    return changed;
}

// Loads a record without a signal; the snapshot flag lets it set the positions account as well.
void CTavroNetPositions::AddNetPosition(const Json::Value& position)
{
    Apply(position, true);
}

// Removals come first, then the net position is found or created. With related id 11 and position
// 12, position 11 leaves its net position before 12 is counted in the one the record names.
bool CTavroNetPositions::Apply(const Json::Value& record, bool snapshot)
{
    if (!record.isObject())
        return false;
    const std::int32_t positionId = JsonGetInt(record, "PositionId");
    const std::int32_t relatedId = JsonGetInt(JsonMember(record, "PositionBase"), "RelatedPositionId");
    const std::string id = JsonGetString(record, "NetPositionId");
    CacheWriteLock guard(m_context, m_lock);
    bool changed = false;
    // A deleted position, or the one a record replaces, leaves its net position.
    if (IsTrue(record, "__meta_deleted"))
        changed |= RemovePosition(positionId);
    if (relatedId != 0)
        changed |= RemovePosition(relatedId);
    // A deletion ends here even if it names a net position, so it cannot create one or put the
    // position back.
    if (id.empty() || IsTrue(record, "__meta_deleted"))
        return changed;
    // Looked up only after the removals, since those may erase an element of the vector and leave
    // an earlier pointer dangling.
    BrokerNetPosition* target = nullptr;
    for (BrokerNetPosition& known : m_netPositions)
        if (known.netPositionId == id)
            target = &known;
    const bool added = target == nullptr;
    if (added)
    {
        m_netPositions.emplace_back().netPositionId = id;
        target = &m_netPositions.back();
    }
    changed |= target->Update(record);
    // Id 0 stands for no position and is not counted. The search keeps each id in the list once,
    // so a single removal is enough to take it out.
    if (positionId != 0 && std::find(target->positionIds.begin(), target->positionIds.end(), positionId) ==
                               target->positionIds.end())
        target->positionIds.push_back(positionId);
    if (snapshot)
        ReadText(JsonMember(record, "NetPositionBase"), "PositionsAccount", target->positionsAccount);
    return added || changed;
}

// Under the cache lock; true when a net position lost the position.
bool CTavroNetPositions::RemovePosition(std::int32_t positionId)
{
    if (positionId == 0)
        return false;
    for (auto net = m_netPositions.begin(); net != m_netPositions.end(); ++net)
    {
        const auto held = std::find(net->positionIds.begin(), net->positionIds.end(), positionId);
        if (held == net->positionIds.end())
            continue;
        net->positionIds.erase(held);
        // The id is logged before the erase destroys it. The erase also invalidates `net`, which
        // is harmless only because the function returns without advancing the loop.
        if (net->positionIds.empty())
        {
            DebugOutputF("Deleting Net Position - %s\r\n", net->netPositionId.c_str());
            m_netPositions.erase(net);
        }
        return true;
    }
    return false;
}

void CTavroNetPositions::Clear()
{
    CacheWriteLock guard(m_context, m_lock);
    m_netPositions.clear();
}

// Yields 0 as well when the position cache is of another type, since the cast then gives null.
int CountPositionRows(TavroAccount& account)
{
    auto positions = std::dynamic_pointer_cast<CTavroPositions>(account.positionCache);
    if (positions == nullptr)
        return 0;
    // Stays null when the account has no net-position cache of this type. The local pointer `net`
    // ends with the if, so the lock remains valid only while the account keeps its cache.
    lockorder::OrderedLock* netLock = nullptr;
    if (auto net = std::dynamic_pointer_cast<CTavroNetPositions>(account.netPositionCache))
        netLock = &net->GetLock();
    const auto guard = LockIfAny(netLock);
    // Takes the position lock while the net-position lock is still held, the order that the lock
    // ranks require.
    return CountPositionRows(*positions);
}

std::vector<BrokerNetPosition> CTavroNetPositions::CopyNetPositions()
{
    std::unique_lock guard(m_lock);
    return m_netPositions;
}
