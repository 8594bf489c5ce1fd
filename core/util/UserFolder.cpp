#include "core/util/UserFolder.h"

#include <mutex>

namespace userfolder_detail
{
std::mutex g_lock;
std::string g_path;
} // namespace userfolder_detail

std::string GetUserFolder()
{
    std::lock_guard<std::mutex> guard(userfolder_detail::g_lock);
    return userfolder_detail::g_path;
}

void SetUserFolder(const std::string& path)
{
    std::lock_guard<std::mutex> guard(userfolder_detail::g_lock);
    userfolder_detail::g_path = path;
}
