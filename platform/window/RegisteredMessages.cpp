// Registered window messages: one stable number per name for the process.

#include "platform/window/Wnd.h"

#include <map>
#include <mutex>
#include <string>

UINT RegisterWindowMessage(const char* name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    static std::mutex lock;
    static std::map<std::string, UINT> numbers;
    const std::lock_guard<std::mutex> guard(lock);
    const auto [it, inserted] = numbers.try_emplace(name, 0);
    if (inserted)
    {
        if (numbers.size() > 0x4000)
        {
            numbers.erase(it);
            return 0; // the range is used up
        }
        it->second = 0xC000 + static_cast<UINT>(numbers.size() - 1);
    }
    return it->second;
}
