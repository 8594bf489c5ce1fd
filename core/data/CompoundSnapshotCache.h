#pragma once

#include "core/data/CompoundSymbol.h"
#include "core/data/SnapshotCache.h"

#include <cfloat>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IDataFeed;

// The value of one operand while a compound quote is evaluated. DBL_MIN: no value.
struct CompoundQuote
{
    double last = DBL_MIN;
    double bid = DBL_MIN;
    double ask = DBL_MIN;
    double lastClose = DBL_MIN;
    double netChange = DBL_MIN;
    double volume = DBL_MIN;
    std::int32_t time = 0;
};

// Subscribed to every member quote of a compound record (user word: the record). A member
// that fails makes the compound fail; every other code is handled through the feed's
// dependent notification.
void CompoundMemberQuoteCallback(CSN_type code, CSnapshot* member, FeedUserWord user);

// The quote record of a compound "=" symbol, computed from its members' quotes each time one
// of them changes. Lock order: the feed's registry lock, the quote-cache map's lock, then this
// record and its members together in the records' one order (QuoteRecordLocks over
// GetRecords()): a member made before the compound comes before it.
class CCompoundSnapshotCache : public CSnapshotCache
{
public:
    // Called by the quote-cache map under the feed's registry lock and the map's lock.
    CCompoundSnapshotCache(std::string symbolText, IDataFeed& feed);
    // Member handles left over are not released through the feed: normally ReleaseMembers
    // has run, and otherwise the feed itself is going away (the member records free them).
    ~CCompoundSnapshotCache() override;

    CCompoundSnapshotCache* GetCompoundView() override { return this; }
    CCompoundSnapshotCache* GetCompoundSource() override { return this; }
    std::string GetDisplaySymbol() const override;

    const CompoundExpression& GetExpression() const { return m_expression; }
    // Streaming handles on the member records, by symbol text.
    const std::map<std::string, CSnapshot*>& GetMembers() const { return m_members; }

    // This record and its members' records, the ones an evaluation holds together. Registry
    // lock held (the members change only under it).
    std::vector<const CSnapshotCache*> GetRecords() const;

    // In place of a stream subscription (registry lock held, this record new): makes every
    // member stream; loads at once when every member is loaded, fails when one failed.
    void SubscribeMembers();
    // The last handle went and this record left the map (registry locked; this record not, as
    // giving a member back takes the map's lock and the member's): gives the members back.
    void ReleaseMembers();
    // A member's quote changed (this record and its members locked, through GetRecords(), by
    // the feed's dependent notification).
    void OnMemberUpdate(CSnapshotCache* member);
    // A member reported failure: fails this record unless it failed already (record locked).
    void CheckMemberFailure();
    // From a member's callback, which holds the member's lock: the feed checks later.
    void QueueFailureCheck();
    // Writes the values when they can be computed; true when every member was loaded.
    bool Evaluate();
    // Every leg sized to the base amount; false when it cannot be built.
    bool BuildWeightedExpression(std::string& text);
    bool GetWeightedExpression(std::string& text) const;

    // Tells this record from a later one at the same address.
    std::uint64_t GetSerial() const { return m_serial; }

private:
    bool AnyMemberFailed() const;
    void BecomeLoaded();
    void Store(const CompoundQuote& quote);

    IDataFeed& m_owner;
    CompoundExpression m_expression;
    std::map<std::string, CSnapshot*> m_members;
    std::string m_weighted;
    std::uint64_t m_serial;
};
