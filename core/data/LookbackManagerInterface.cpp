/*
 * Holds one process-wide manager pointer, null at first, without owning it: installing another
 * deletes nothing.
 */
#include "core/data/LookbackManagerInterface.h"

#include <atomic>

namespace lookbackdetail
{
std::atomic<ILookbackManager*> installed{nullptr};
} // namespace lookbackdetail

ILookbackManager* GetLookbackManager()
{
    return lookbackdetail::installed.load();
}

void SetLookbackManager(ILookbackManager* manager)
{
    lookbackdetail::installed.store(manager);
}
