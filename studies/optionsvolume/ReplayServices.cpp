/*
 * Keeps the installed builder, editor factory and client, and hands them to the replay studies. A
 * call copies the stored function under the lock and runs the copy after releasing it, so the
 * installed code may call back into these functions. The client is a plain pointer in an atomic
 * and needs no lock; its owner has to keep it alive while it is set.
 */
#include "studies/optionsvolume/ReplayServices.h"

#include "core/data/LockOrder.h"
#include "core/util/BitArray.h"
#include "dataservice/DataServiceClient.h"

#include <atomic>

#include <mutex>

namespace replayservices
{
// Installed once at start-up, read on the UI thread; the lock keeps a test's
// install and a study's read apart. A leaf: the services are copied out and called after.
lockorder::OrderedLock& Lock()
{
    // Built on first use, so an install from another static's constructor finds it ready.
    static lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the replay services"};
    return lock;
}
ReplayStrategyBuilder& Builder()
{
    static ReplayStrategyBuilder builder;
    return builder;
}
ReplaySpreadEditorFactory& EditorFactory()
{
    static ReplaySpreadEditorFactory factory;
    return factory;
}
std::atomic<DataServiceClient*> g_client{nullptr};
constexpr int kStrategyTypeCount = 52;
constexpr int kWidestStrikeRange = 4;
} // namespace replayservices

void SetReplayStrategyBuilder(ReplayStrategyBuilder builder)
{
    std::lock_guard<lockorder::OrderedLock> guard(replayservices::Lock());
    replayservices::Builder() = std::move(builder);
}

bool FindReplayCandidate(int strategyType, const OptionListIndexed& chain, double price, std::int32_t asOf,
                         OptionSpread& out)
{
    ReplayStrategyBuilder builder;
    {
        std::lock_guard<lockorder::OrderedLock> guard(replayservices::Lock());
        builder = replayservices::Builder();
    }
    // Calling an empty std::function would throw.
    if (!builder)
        return false;
    CBitArray strategies;
    strategies.Create(replayservices::kStrategyTypeCount);
    // strategyType has to lie in 0 to 51, the bits just created.
    strategies.SetBit(strategyType);
    // The narrowest range wins: if 0 and 1 yield nothing and 2 yields three spreads, the first of
    // those three is taken.
    for (int range = 0; range <= replayservices::kWidestStrikeRange; ++range)
    {
        std::vector<OptionSpread> candidates;
        builder(strategies, chain, price, range, candidates, asOf);
        if (!candidates.empty())
        {
            // Only the legs and the type are copied; other members of `out` keep their values.
            out.legs = candidates.front().legs;
            out.strategyType = candidates.front().strategyType;
            return true;
        }
    }
    return false;
}

void SetReplaySpreadEditorFactory(ReplaySpreadEditorFactory factory)
{
    std::lock_guard<lockorder::OrderedLock> guard(replayservices::Lock());
    replayservices::EditorFactory() = std::move(factory);
}

std::shared_ptr<CWnd> OpenReplaySpreadEditor(const ReplaySpreadEditorArgs& args)
{
    ReplaySpreadEditorFactory factory;
    {
        std::lock_guard<lockorder::OrderedLock> guard(replayservices::Lock());
        factory = replayservices::EditorFactory();
    }
    return factory ? factory(args) : nullptr;
}

void SetReplayDataServiceClient(DataServiceClient* client)
{
    replayservices::g_client = client;
}

DataServiceClient& GetReplayDataServiceClient()
{
    DataServiceClient* client = replayservices::g_client.load();
    return client != nullptr ? *client : DataServiceClient::GetInstance();
}
