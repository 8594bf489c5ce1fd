/*
 * Builds a name from a base text and one identifier read from the running system: the display, the
 * login session or the user. The kind picks the helper that supplies the identifier, and an empty
 * or failed answer leads to a fixed fallback instead of an error.
 */
#include "core/util/InstanceName.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace
{
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The desktop a window of this process appears on: the display it talks to.
std::string DesktopName()
{
    // An empty WAYLAND_DISPLAY counts the same as an unset one.
    std::string name = Environment("WAYLAND_DISPLAY");
    return name.empty() ? Environment("DISPLAY") : name;
}

bool LoginSession(std::uint64_t* id)
{
    std::ifstream file("/proc/self/sessionid");
    unsigned long long value = 0;
    if (!(file >> value))
        return false;
    *id = value;
    return true;
}

std::string UserName()
{
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr)
        return std::string(entry->pw_name).substr(0, 63);
    return Environment("LOGNAME").substr(0, 63);
}
} // namespace

std::string BuildInstanceName(const std::string& base, int kind)
{
    switch (kind)
    {
    case 1:
    {
        const std::string desktop = DesktopName();
        return base + "-" + (desktop.empty() ? std::string("Win9x") : desktop);
    }
    case 2:
    {
        std::uint64_t session = 0;
        if (!LoginSession(&session))
            return base;
        // A dash, sixteen hex digits and the terminator need 18 bytes; session 5 gives
        // "-0000000000000005".
        char text[20];
        std::snprintf(text, sizeof text, "-%08x%08x", static_cast<unsigned>(session >> 32),
                      static_cast<unsigned>(session & 0xFFFFFFFFu));
        return base + text;
    }
    case 3:
    {
        const std::string user = UserName();
        if (user.empty())
            return base;
        // The domain may be empty, which leaves two dashes: "App" and user "ann" give "App--ann".
        return base + "-" + Environment("USERDOMAIN").substr(0, 63) + "-" + user;
    }
    default:
        return base;
    }
}
