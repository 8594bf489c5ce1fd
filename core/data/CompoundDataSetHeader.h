#pragma once

#include "core/data/CompoundSymbol.h"
#include "core/data/DataSetHeader.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class IDataFeed;

namespace compounddatasetdetail
{
struct CombineWork;
}

// Subscribed to every member data set of a compound entry (user word: the entry).
void CompoundMemberCallback(CBN_type code, CDataSet* member, FeedUserWord user);

// The registry entry of a compound "=" symbol: its bars are computed from the closes of the
// member data sets, which the entry holds references on and subscribes to.
//
// A member notification never recomputes on the notifier's thread: that thread holds the
// member's lock, and taking the compound's lock from there could invert the order in which
// the recomputation takes them (all sets together, in the sets' lock order). The feed runs the recomputation
// later under its registry lock instead (IDataFeed::QueueCompoundCombine).
class CCompoundDataSetHeader : public CDataSetHeader
{
public:
    // Called with the feed's registry lock held; takes a reference on each member.
    CCompoundDataSetHeader(IDataFeed& feed, std::string symbol, int interval, std::uint16_t requestId,
                           int requestedBars, int extraKey, int priceSide);
    // Forgets members left over without calling the feed: normally ReleaseMembers has run,
    // and otherwise the feed itself is going away.
    ~CCompoundDataSetHeader() override;

    CCompoundDataSetHeader* GetCompoundSourceA() override { return this; }
    CCompoundDataSetHeader* GetCompoundSourceB() override { return this; }

    const CompoundExpression& GetExpression() const { return m_expression; }
    // Member data sets by symbol text; the entry of a plain number holds null.
    const std::map<std::string, CDataSet*>& GetMembers() const { return m_members; }

    // In place of a history request (registry lock held): subscribes the members and computes
    // the series at once when they are all loaded already. An expression without member data
    // sets fails.
    void LoadMembers();
    // The last subscriber left (registry lock held): gives every member back.
    void ReleaseMembers();
    // Recomputes and rewrites the whole series from the members. Takes the compound's and the
    // members' locks together in the sets' lock order; the caller holds no set lock.
    void Combine();

    // A member reported a change; asks the feed for a recomputation unless one is queued.
    void OnMemberNotified(CBN_type code);
    // The feed's bookkeeping of queued recomputations.
    bool MarkCombineQueued() { return !m_combineQueued.exchange(true); }
    void ClearCombineQueued() { m_combineQueued.store(false); }
    // Tells this entry from a later one at the same address.
    std::uint64_t GetSerial() const { return m_serial; }

private:
    void CombineLocked();

    IDataFeed& m_feed;
    CompoundExpression m_expression;
    std::map<std::string, CDataSet*> m_members;
    // The recomputation's buffers; used only with the compound's set locked.
    std::unique_ptr<compounddatasetdetail::CombineWork> m_work;
    std::atomic<bool> m_combineQueued{false};
    std::atomic<bool> m_loadingMembers{false};
    std::uint64_t m_serial;
};
