/*
 * Keeps one path for the whole process behind a leaf lock. The getter returns a copy made under
 * the lock, so a caller's text stays valid when another thread sets a new path.
 */
#include "core/util/UserFolder.h"

#include "core/data/LockOrder.h"

#include <mutex>

namespace userfolder_detail
{
// Any lock's holder may ask for the folder.
constinit lockorder::OrderedLock g_lock{lockorder::RANK_LEAF, lockorder::ORDER_ANY_HOLDER, "the user folder"};
std::string g_path;
} // namespace userfolder_detail

std::string GetUserFolder()
{
    std::lock_guard<lockorder::OrderedLock> guard(userfolder_detail::g_lock);
    return userfolder_detail::g_path;
}

void SetUserFolder(const std::string& path)
{
    std::lock_guard<lockorder::OrderedLock> guard(userfolder_detail::g_lock);
    userfolder_detail::g_path = path;
}
