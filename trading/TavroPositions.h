#pragma once
// The broker's positions and net positions of one account, kept current from the position
// stream's deltas.

#include "trading/AccountCaches.h"
#include "trading/OrderEnums.h"

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <json/json.h>
#include <string>
#include <vector>

// An instrument looked up before the cache lock is taken, with the fields the cache reads.
struct ResolvedInstrument
{
    const InstrumentRecord* record = nullptr;
    int assetTypeCode = 0;
    std::int32_t underlyingId = 0;
};

struct BrokerPosition
{
    PositionStatusCode status = POSITION_STATUS_NOT_RECOGNISED; // the table gives group parents 3
    std::string accountId;
    std::string exposureCurrency;
    int decimals = 2;
    std::string netPositionId;
    std::string correlationKey;
    std::int32_t instrumentId = 0;
    std::int32_t positionId = 0;
    double amount = DBL_MIN;
    double openPrice = DBL_MIN;
    double currentPrice = DBL_MIN;
    double impliedVolatility = DBL_MIN; // percent
    double delta = DBL_MIN, gamma = DBL_MIN, theta = DBL_MIN, vega = DBL_MIN;
    double exposureInBaseCurrency = DBL_MIN;
    double profitLoss = DBL_MIN; // including the trade costs
    double tradeCosts = DBL_MIN;
    const InstrumentRecord* instrument = nullptr;
    int assetTypeCode = 0; // of the instrument, read when it was looked up
    bool priced = false;
    bool grouped = false; // set by the positions table

    // Applies the keys the record holds; `history` is set when it carries "PositionBase"."Amount".
    // `instrument` is the lookup of the record's ("PositionBase"."Uic", "AssetType"), if any.
    bool Update(const Json::Value& record, const ResolvedInstrument& instrument, bool& history);
    // Copies the numbers of a position with the same id when the shown ones differ.
    bool UpdateFrom(const BrokerPosition& other);
};

struct GreekTotals
{
    double netDelta = DBL_MIN, netGamma = DBL_MIN, netTheta = DBL_MIN, netVega = DBL_MIN;
    double averageDelta = DBL_MIN, averageGamma = DBL_MIN, averageTheta = DBL_MIN, averageVega = DBL_MIN;
};

class CTavroPositions : public IPositionCache
{
public:
    explicit CTavroPositions(AccountCacheContext context);

    int Handle(const Json::Value& message, int referenceId) override;
    void AddPosition(const Json::Value& position) override;
    void Clear() override;

    // One delta of the position stream; true when the list changed.
    bool ApplyUpdate(const Json::Value& delta);
    // Under the cache's lock (the writers hold it).
    void RecomputeGreekTotals();

    const std::string& AccountId() const { return m_context.accountId; }
    lockorder::OrderedLock& GetLock() { return m_lock; }
    // The caller holds the cache's lock or the feed's account lock.
    const std::vector<BrokerPosition>& Positions() const { return m_positions; }
    std::vector<BrokerPosition> CopyPositions();
    // Sets the grouped flag of each stored position from the copy with its id (copies the
    // positions table has grouped).
    void CopyGroupedFlags(const std::vector<BrokerPosition>& copies);
    GreekTotals GetGreekTotals();
    std::size_t Count();
    // While set, deltas are ignored (between an unsubscription and the next subscription).
    std::atomic<bool> ignoreUpdates{false};

private:
    ResolvedInstrument Resolve(const Json::Value& record) const;
    void Append(BrokerPosition position);

    AccountCacheContext m_context;
    lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, brokerlocks::ORDER_POSITIONS,
                                  "an account's positions"};
    std::vector<BrokerPosition> m_positions;
    GreekTotals m_greeks;
};

// The rows the positions table needs: one per position, plus one header row per correlation
// key shared by positions with different ids.
int CountPositionRows(CTavroPositions& positions);

struct BrokerNetPosition
{
    std::string symbol;
    std::string netPositionId;
    std::string positionsAccount;
    PositionStatusCode status = POSITION_STATUS_NOT_RECOGNISED;
    int decimals = 2;
    // The open positions that make it up; it goes with the last of them.
    std::vector<std::int32_t> positionIds;

    bool Update(const Json::Value& record);
};

class CTavroNetPositions : public INetPositionCache
{
public:
    explicit CTavroNetPositions(AccountCacheContext context) : m_context(std::move(context)) {}
    int Handle(const Json::Value& message, int referenceId) override;
    void AddNetPosition(const Json::Value& position) override;
    void Clear() override;
    // One record of the positions stream; true when the list changed. A record that names its
    // net position updates it (or adds it) and counts its position in it; the deletion of a
    // position, which names only the position, takes it out of its net position, and a net
    // position left without positions goes.
    bool ApplyUpdate(const Json::Value& delta);
    const std::string& AccountId() const { return m_context.accountId; }
    lockorder::OrderedLock& GetLock() { return m_lock; }
    std::vector<BrokerNetPosition> CopyNetPositions();

private:
    bool Apply(const Json::Value& record, bool snapshot);
    bool RemovePosition(std::int32_t positionId);

    AccountCacheContext m_context;
    // Taken before the same account's position lock where both are held.
    lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, brokerlocks::ORDER_NET_POSITIONS,
                                  "an account's net positions"};
    std::vector<BrokerNetPosition> m_netPositions;
};

// As above for the account's positions, holding the account's net-position lock and then its
// position lock; 0 for an account without positions.
int CountPositionRows(TavroAccount& account);
