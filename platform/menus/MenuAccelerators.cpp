/*
 * Builds tables of keyboard shortcuts, from arrays or from text, and turns matching key messages
 * into WM_COMMAND for a window. Text goes line by line through ParseLine, ParseKey and NamedKey,
 * and the resulting entries are stored by CreateAcceleratorTable under a new handle.
 * TranslateAccelerator looks that handle up, compares the entries with the message and the
 * modifiers held, and asks the command's update handlers before sending. A second map ties windows
 * to table handles; TranslateAccelerator does not consult it, so its caller passes the table in.
 */
#include "platform/menus/MenuAccelerators.h"

#include "platform/menus/CmdUI.h"
#include "platform/paint/Resources.h"
#include "platform/window/Wnd.h"

#include <cctype>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace accel_detail
{
namespace
{
// Handles are counter values, not pointers, so a stale or foreign handle simply fails the lookup
// in `tables` and is never dereferenced.
struct AccelTables
{
    std::unordered_map<HACCEL, std::vector<ACCEL>> tables;
    // Resource id to the handle made for it. Handles listed here are shared by all callers of
    // LoadAccelerators, which is why DestroyAcceleratorTable refuses them.
    std::map<UINT, HACCEL> loaded;
    std::uintptr_t next = 0x30000;
};

AccelTables& Tables()
{
    static AccelTables tables;
    return tables;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Expects a lower-case name, as ParseKey passes it; 0 means the name is unknown. Single letters
// and digits need no table entry because their virtual-key codes equal their upper-case ASCII
// codes.
WORD NamedKey(const std::string& name)
{
    static const std::map<std::string, WORD> keys = {
        {"tab", VK_TAB},    {"enter", VK_RETURN},     {"return", VK_RETURN},  {"escape", VK_ESCAPE},
        {"esc", VK_ESCAPE}, {"space", VK_SPACE},      {"backspace", VK_BACK}, {"insert", VK_INSERT},
        {"ins", VK_INSERT}, {"delete", VK_DELETE},    {"del", VK_DELETE},     {"home", VK_HOME},
        {"end", VK_END},    {"pageup", VK_PRIOR},     {"pagedown", VK_NEXT},  {"left", VK_LEFT},
        {"up", VK_UP},      {"right", VK_RIGHT},      {"down", VK_DOWN},      {"pause", VK_PAUSE},
        {"add", VK_ADD},    {"subtract", VK_SUBTRACT}};
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return static_cast<WORD>(std::toupper(static_cast<unsigned char>(name[0])));
    // The digit test keeps other names starting with "f" out of this branch, and a lone "f" was
    // already taken as the letter above. "f12" gives n = 12 and so VK_F1 + 11; "f25" is refused.
    if (name.size() >= 2 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1])))
    {
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 24 && name.size() <= 3)
            return static_cast<WORD>(VK_F1 + static_cast<UINT>(n - 1));
        return 0;
    }
    // A virtual key without a name can be given in hex: "0x41" gives 65, the key A. Zero and
    // values above 255 are refused.
    if (name.size() > 2 && name.rfind("0x", 0) == 0)
    {
        const long v = std::strtol(name.c_str() + 2, nullptr, 16);
        return v > 0 && v < 256 ? static_cast<WORD>(v) : 0;
    }
    auto it = keys.find(name);
    return it != keys.end() ? it->second : 0;
}

// "Ctrl+Shift+Tab" -> virtual key and modifier flags.
bool ParseKey(std::string_view spec, ACCEL* accel)
{
    accel->fVirt = FVIRTKEY;
    size_t start = 0;
    for (;;)
    {
        const size_t plus = spec.find('+', start);
        // A trailing "+" names the plus key itself ("Ctrl++").
        const bool last = plus == std::string_view::npos || plus + 1 == spec.size();
        // For "Ctrl++" the first pass takes "ctrl" and moves start to 5; the "+" found there is
        // the final character, so the part is "+" itself.
        const std::string part = Lower(spec.substr(start, last ? std::string_view::npos : plus - start));
        if (last)
        {
            accel->key = part == "+" ? static_cast<WORD>(VK_OEM_PLUS) : NamedKey(part);
            return accel->key != 0;
        }
        if (part == "ctrl" || part == "control")
            accel->fVirt |= FCONTROL;
        else if (part == "shift")
            accel->fVirt |= FSHIFT;
        else if (part == "alt")
            accel->fVirt |= FALT;
        else
            return false;
        start = plus + 1;
    }
}

// Reads a key, blanks and a decimal command id, such as "Ctrl+S 57603". The caller has already
// removed leading blanks, so the key starts at offset 0. All fields of `accel` are set only when
// this returns true.
bool ParseLine(std::string_view line, ACCEL* accel)
{
    const size_t split = line.find_first_of(" \t");
    if (split == std::string_view::npos)
        return false;
    const std::string_view key = line.substr(0, split);
    const size_t idStart = line.find_first_not_of(" \t", split);
    if (idStart == std::string_view::npos)
        return false;
    const std::string id(line.substr(idStart, line.find_last_not_of(" \t\r") - idStart + 1));
    // Limiting the id to five digits before converting keeps std::stoul from throwing. A value
    // such as 70000 still passes here and is refused by the 0xFFFF check, since a command must fit
    // in a WORD.
    if (id.empty() || id.size() > 5 || id.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long cmd = std::stoul(id);
    if (cmd == 0 || cmd > 0xFFFF)
        return false;
    accel->cmd = static_cast<WORD>(cmd);
    return ParseKey(key, accel);
}

// Returns the held modifiers as the same bits ACCEL::fVirt uses, so the two can be compared
// directly. GetKeyState is negative while a key is down.
BYTE CurrentModifiers()
{
    BYTE m = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        m |= FSHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        m |= FCONTROL;
    if (GetKeyState(VK_MENU) < 0)
        m |= FALT;
    return m;
}
} // namespace
} // namespace accel_detail

// Copies the entries, so the caller's array may go away afterwards. An empty table is never
// created: null or a count below 1 gives a null handle.
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count)
{
    if (entries == nullptr || count <= 0)
        return nullptr;
    auto& t = accel_detail::Tables();
    const HACCEL handle = reinterpret_cast<HACCEL>(t.next++);
    t.tables.emplace(handle, std::vector<ACCEL>(entries, entries + count));
    return handle;
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    auto& t = accel_detail::Tables();
    // A linear search is needed because `loaded` is keyed by resource id, not by handle.
    for (const auto& [id, handle] : t.loaded)
    {
        if (handle == table)
            return FALSE; // resource tables are shared and stay
    }
    return t.tables.erase(table) != 0 ? TRUE : FALSE;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count)
{
    auto& t = accel_detail::Tables();
    auto it = t.tables.find(table);
    if (it == t.tables.end())
        return 0;
    const int size = static_cast<int>(it->second.size());
    // A null buffer asks for the number of entries, so a caller can size its array first.
    if (entries == nullptr)
        return size;
    const int n = std::min(size, count);
    for (int i = 0; i < n; ++i)
        entries[i] = it->second[static_cast<size_t>(i)];
    return n;
}

HACCEL LoadAccelerators(const void* /*instance*/, UINT id)
{
    return LoadAccelerators(id);
}

HACCEL LoadAccelerators(UINT id)
{
    auto& t = accel_detail::Tables();
    if (auto it = t.loaded.find(id); it != t.loaded.end())
        return it->second;
    const ResourceData data = FindResourceData("ACCELERATOR", id);
    if (!data)
        return nullptr;
    const HACCEL table =
        LoadAcceleratorsFromText(std::string_view(reinterpret_cast<const char*>(data.data), data.size));
    // Only successes are remembered; after a missing or malformed resource the next call searches
    // and parses again.
    if (table != nullptr)
        t.loaded[id] = table;
    return table;
}

// One bad line rejects the whole text, so no partial table is ever created. Blank lines and "#"
// lines are skipped but still counted, which keeps the number in the error matching the text.
// `error` is left untouched on success.
HACCEL LoadAcceleratorsFromText(std::string_view text, std::string* error)
{
    std::vector<ACCEL> entries;
    int lineNumber = 0;
    size_t pos = 0;
    while (pos <= text.size())
    {
        // The last line may lack a newline: find then gives npos, min turns it into the text size,
        // and pos moves past the end to stop the loop.
        const size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        line = line.substr(first);
        ACCEL accel;
        if (!accel_detail::ParseLine(line, &accel))
        {
            if (error != nullptr)
                *error = "line " + std::to_string(lineNumber) + ": bad accelerator";
            return nullptr;
        }
        entries.push_back(accel);
    }
    if (entries.empty())
    {
        if (error != nullptr)
            *error = "no accelerators";
        return nullptr;
    }
    return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

namespace accel_detail
{
namespace
{
// What the command's update handlers say of it, asked as a menu item's would be.
class EnabledQuery : public CCmdUI
{
public:
    void Enable(BOOL on) override
    {
        enabled = on != FALSE;
        m_bEnableChanged = TRUE;
    }
    // Starts as true so that a handler which never calls Enable leaves the command available.
    bool enabled = true;
};

// A command counts as disabled only when a handler answered the update request and its last Enable
// call passed FALSE. With no handler at all it counts as enabled, and WM_COMMAND is still sent.
bool CommandEnabled(CWnd& target, UINT command)
{
    EnabledQuery query;
    query.m_nID = command;
    return !target.OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &query, nullptr) || query.enabled;
}
} // namespace
} // namespace accel_detail

// Returns 1 when the key was taken, even if no command was sent, and 0 when the message is still
// the caller's to process. The first matching entry decides; later ones are not tried.
int TranslateAccelerator(HWND wnd, HACCEL table, const MSG* msg)
{
    auto& t = accel_detail::Tables();
    auto it = t.tables.find(table);
    CWnd* target = CWnd::FromHandle(wnd);
    if (it == t.tables.end() || msg == nullptr || target == nullptr)
        return 0;
    const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !character)
        return 0;
    const BYTE modifiers = accel_detail::CurrentModifiers();
    for (const ACCEL& a : it->second)
    {
        const bool virtualKey = (a.fVirt & FVIRTKEY) != 0;
        // Virtual-key entries match only key-down messages and character entries only character
        // messages, since wParam holds a key code in one case and a character code in the other.
        if (virtualKey != keyDown || a.key != msg->wParam)
            continue;
        // The modifiers must match exactly: with Ctrl and Shift held, an entry for Ctrl+S does not
        // fire.
        if (virtualKey && (a.fVirt & (FSHIFT | FCONTROL | FALT)) != modifiers)
            continue;
        // A character already reflects Shift, so only Alt is compared, and WM_SYSCHAR is what
        // tells that Alt was held.
        if (!virtualKey && ((a.fVirt & FALT) != 0) != (msg->message == WM_SYSCHAR))
            continue;
        // As the system does: the key of a disabled window, or of a command its handlers
        // disable, is taken and sends nothing.
        const HWND handle = target->GetSafeHwnd();
        // The order matters: the update handlers run arbitrary code that may destroy the window,
        // so the handle saved beforehand is looked up again after them, and nothing is sent unless
        // it still leads to the same object.
        if (!target->IsWindowEnabled() || !accel_detail::CommandEnabled(*target, a.cmd) ||
            CWnd::FromHandle(handle) != target)
            return 1;
        // The 1 in the high word marks the command as coming from an accelerator; a menu choice
        // carries 0 there.
        target->SendMessage(WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

namespace accel_detail
{
namespace
{
std::unordered_map<HWND, HACCEL>& WindowTables()
{
    static std::unordered_map<HWND, HACCEL> tables; // UI thread; window handles are never reused
    return tables;
}
} // namespace
} // namespace accel_detail

// Stores just the handle: replacing or clearing it does not destroy the table. A null table
// removes the window's entry.
void SetWindowAccelerators(HWND wnd, HACCEL table)
{
    if (wnd == nullptr)
        return;
    if (table == nullptr)
        accel_detail::WindowTables().erase(wnd);
    else
        accel_detail::WindowTables()[wnd] = table;
}

HACCEL GetWindowAccelerators(HWND wnd)
{
    // The entry of a destroyed window can still be in the map, so the window is checked before the
    // lookup.
    if (wnd == nullptr || !IsWindow(wnd))
        return nullptr;
    const auto& tables = accel_detail::WindowTables();
    const auto it = tables.find(wnd);
    return it != tables.end() ? it->second : nullptr;
}
