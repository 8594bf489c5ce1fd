/*
 * Implements menus in memory, with Win32-like functions and the CMenu class over them. A single
 * table maps each handle to its MenuData; the global functions find a menu or item there, and the
 * CMenu methods pass their handle to those functions. A menu owns its sub-menus, so destroying one
 * destroys the tree below it. Menus can also be built from resource text, copied and merged. The
 * table has no locking of its own, so callers must not change menus from several threads at once.
 */
#include "platform/menus/Menu.h"

#include "platform/menus/CmdUI.h"
#include "platform/menus/detail/MenuBar.h"
#include "platform/menus/detail/MenuData.h"
#include "platform/paint/Resources.h"
#include "platform/window/Wnd.h"
#include "platform/window/detail/MenuHooks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace menu_detail
{
namespace
{
// Owns the menus. The data sits behind unique_ptr, so a MenuData pointer stays good while other
// menus are added or removed.
struct MenuTable
{
    std::unordered_map<HMENU, std::unique_ptr<MenuData>> menus;
    // Counts up and is not wound back, so the handle of a destroyed menu finds nothing instead of
    // a newer menu.
    std::uintptr_t next = 0x20000;
};

// Built at the first call, so menus can be created even while other static objects are being
// initialised.
MenuTable& Table()
{
    static MenuTable table;
    return table;
}

// Windows reach menus only through these hooks (see MenuHooks.h).
void InstallWindowHooks()
{
    static const window_detail::MenuHooks hooks{
        [](HMENU menu) { return CMenu::FromHandle(menu); },
        &menubar_detail::DefMenuBarProc,
        [](CWnd* target, CMenu* popup) { UpdateMenuCommandUI(target, popup); },
        [](MEASUREITEMSTRUCT* measure)
        {
            // A MEASUREITEMSTRUCT does not name its menu, so the menu being measured is asked for;
            // a DRAWITEMSTRUCT carries the handle in hwndItem. Both look for an attached CMenu, as
            // a temporary one is a plain CMenu whose drawing methods are empty.
            if (CMenu* menu = CMenu::FromHandlePermanent(MeasuringMenu()))
                menu->MeasureItem(measure);
        },
        [](DRAWITEMSTRUCT* draw)
        {
            if (CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(draw->hwndItem)))
                menu->DrawItem(draw);
        },
        &EndMenuForDialog,
    };
    static std::once_flag once;
    std::call_once(once, [] { window_detail::InstallMenuHooks(hooks); });
}

HMENU NewMenu(bool bar)
{
    // Done here so that the hooks are in place before the first menu exists.
    InstallWindowHooks();
    auto& table = Table();
    const HMENU handle = reinterpret_cast<HMENU>(table.next++);
    auto data = std::make_unique<MenuData>();
    data->bar = bar;
    table.menus.emplace(handle, std::move(data));
    return handle;
}

// The flags an item stores. Others, such as MF_BYPOSITION, merely say how to find an item and are
// masked off by MakeItem.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MFT_RADIOCHECK |
                            MF_MENUBREAK | MF_MENUBARBREAK | MF_HILITE | MF_RIGHTJUSTIFY;
constexpr UINT kTypeBits = MF_SEPARATOR | MF_POPUP | MF_OWNERDRAW | MF_BITMAP;

MenuItem MakeItem(UINT flags, UINT_PTR idNewItem, const char* text)
{
    MenuItem item;
    item.flags = flags & (kStateBits | kTypeBits);
    // idNewItem holds a sub-menu handle for MF_POPUP and a command id otherwise. For a separator
    // it is ignored.
    if (flags & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(idNewItem);
    else if (!(flags & MF_SEPARATOR))
        item.id = static_cast<UINT>(idNewItem);
    if (flags & MF_OWNERDRAW)
        item.data = reinterpret_cast<UINT_PTR>(text); // owner-drawn items carry data, not text
    else if (text != nullptr && !(flags & MF_SEPARATOR))
        item.text = text;
    return item;
}

// A sub-menu must already be in the table; other kinds of item pass unchecked.
bool ValidNewItem(UINT flags, UINT_PTR idNewItem)
{
    return !(flags & MF_POPUP) || Find(reinterpret_cast<HMENU>(idNewItem)) != nullptr;
}

void DestroyTree(HMENU menu)
{
    auto& table = Table();
    auto it = table.menus.find(menu);
    if (it == table.menus.end())
        return;
    // The entry leaves the table before the sub-menus are visited. The recursion erases further
    // entries, and a handle met a second time is no longer found, so it is not destroyed twice.
    std::unique_ptr<MenuData> data = std::move(it->second);
    table.menus.erase(it);
    for (const MenuItem& item : data->items)
    {
        if (item.popup != nullptr)
            DestroyTree(item.popup);
    }
    // An attached CMenu outlives its menu and belongs to someone else; it just loses the handle.
    if (data->permanent != nullptr)
        data->permanent->m_hMenu = nullptr;
    if (data->temporary != nullptr)
    {
        // The temporary CMenu belongs to the menu and goes with it. Its handle is cleared first so
        // that the destructor does not call DestroyMenu.
        data->temporary->m_hMenu = nullptr;
        delete data->temporary;
    }
}

// Resource text reader.
class MenuParser
{
public:
    // Keeps a view, not a copy: the text must live until Parse returns.
    explicit MenuParser(std::string_view text) : m_text(text) {}

    HMENU Parse(std::string* error)
    {
        HMENU bar = NewMenu(true);
        if (ParseItems(bar, true) && m_error.empty())
            return bar;
        // Sub-menus read so far already hang from the bar, so destroying it removes the partial
        // result as well.
        DestroyTree(bar);
        if (error != nullptr)
            *error = m_error.empty() ? "unexpected END" : m_error;
        return nullptr;
    }

private:
    // Keeps the first error, with its line number. Returning false lets callers write `return
    // Fail(...)`.
    bool Fail(const std::string& what)
    {
        if (m_error.empty())
            m_error = "line " + std::to_string(m_line) + ": " + what;
        return false;
    }

    // Crosses line ends and counts them for the error messages. A '#' comment is skipped up to its
    // newline, which the next turn then counts.
    void SkipBlanks()
    {
        while (m_pos < m_text.size())
        {
            const char c = m_text[m_pos];
            if (c == '#')
            {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            }
            else if (c == '\n')
            {
                ++m_line;
                ++m_pos;
            }
            else if (std::isspace(static_cast<unsigned char>(c)))
                ++m_pos;
            else
                return;
        }
    }

    // The next word on the current line, empty at the line's end.
    std::string_view Word()
    {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\r'))
            ++m_pos;
        const size_t start = m_pos;
        // Stops before whitespace or '#' and does not cross a newline. That gives an empty word at
        // the end of a line, which is how Options knows it is finished.
        while (m_pos < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_pos])) &&
               m_text[m_pos] != '#')
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    bool Quoted(std::string* out)
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
        if (m_pos >= m_text.size() || m_text[m_pos] != '"')
            return Fail("expected a quoted text");
        ++m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != '"' && m_text[m_pos] != '\n')
        {
            char c = m_text[m_pos++];
            // A backslash followed by t gives a tab; before another character it gives that
            // character, so quotes and backslashes can be written in a text. An unescaped newline
            // ends the loop and counts as unterminated.
            if (c == '\\' && m_pos < m_text.size())
            {
                const char e = m_text[m_pos++];
                c = e == 't' ? '\t' : e;
            }
            out->push_back(c);
        }
        if (m_pos >= m_text.size() || m_text[m_pos] != '"')
            return Fail("unterminated text");
        ++m_pos;
        return true;
    }

    bool Options(UINT* flags)
    {
        // Adds to the flags the caller has set, up to the end of the line; an unknown word fails
        // the parse.
        for (std::string_view w = Word(); !w.empty(); w = Word())
        {
            if (w == "GRAYED")
                *flags |= MF_GRAYED;
            else if (w == "DISABLED")
                *flags |= MF_DISABLED;
            else if (w == "CHECKED")
                *flags |= MF_CHECKED;
            else if (w == "RADIO")
                *flags |= MFT_RADIOCHECK;
            else if (w == "DEFAULT")
                *flags |= MF_DEFAULT;
            else if (w == "MENUBREAK")
                *flags |= MF_MENUBREAK;
            else
                return Fail("unknown option " + std::string(w));
        }
        return true;
    }

    static bool Number(std::string_view w, UINT* value)
    {
        // Ten digits fit easily in 64 bits, so the sum cannot overflow; the later test then limits
        // it to 32 bits. 4294967295 is accepted, 4294967296 is not. `value` is written on success
        // alone.
        if (w.empty() || w.size() > 10)
            return false;
        unsigned long long v = 0;
        for (char c : w)
        {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        if (v > 0xFFFFFFFFull)
            return false;
        *value = static_cast<UINT>(v);
        return true;
    }

    // Items until END (or the end of the text at the top level).
    bool ParseItems(HMENU menu, bool top)
    {
        for (;;)
        {
            SkipBlanks();
            // The text may end at the top level but not inside a POPUP; with END it is the other
            // way round.
            if (m_pos >= m_text.size())
                return top || Fail("missing END");
            const std::string_view keyword = Word();
            if (keyword == "END")
                return !top || Fail("END without POPUP");
            if (!ParseItem(menu, keyword))
                return false;
        }
    }

    bool ParseItem(HMENU menu, std::string_view keyword)
    {
        if (keyword == "SEPARATOR")
            return ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr) != FALSE;
        if (keyword == "ITEM")
        {
            UINT id = 0;
            // Reads, for example, ITEM 100 "&Open" GRAYED: the id, then the quoted text, then
            // options to the end of the line.
            if (!Number(Word(), &id))
                return Fail("expected a command id");
            std::string text;
            UINT flags = MF_STRING;
            if (!Quoted(&text) || !Options(&flags))
                return false;
            return ::AppendMenu(menu, flags, id, text.c_str()) != FALSE;
        }
        if (keyword == "POPUP")
        {
            std::string text;
            UINT flags = MF_POPUP;
            if (!Quoted(&text) || !Options(&flags))
                return false;
            // The new menu is appended to its parent before its items are read, so an error
            // further in still leaves it reachable for Parse to destroy. ParseItems then runs on
            // it up to the matching END.
            HMENU popup = ::CreatePopupMenu();
            ::AppendMenu(menu, flags, reinterpret_cast<UINT_PTR>(popup), text.c_str());
            return ParseItems(popup, false);
        }
        return Fail("unknown keyword " + std::string(keyword));
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line = 1;
    std::string m_error;
};

// MergeMenu puts new pop-ups before the first of these titles. It passes the title without '&'
// marks, so "&Window" matches.
bool IsMergeAnchor(const std::string& title)
{
    return title == "Window" || title == "?" || title == "Help";
}
} // namespace

// The table keeps ownership; the pointer is good until that menu is destroyed. Handles not in the
// table, null included, give null.
MenuData* Find(HMENU menu)
{
    auto& menus = Table().menus;
    auto it = menus.find(menu);
    return it == menus.end() ? nullptr : it->second.get();
}

bool Locate(HMENU menu, UINT item, UINT flags, HMENU* holder, size_t* index)
{
    MenuData* data = Find(menu);
    if (data == nullptr)
        return false;
    // By position, the search stays in this menu and an index past the end fails.
    if (flags & MF_BYPOSITION)
    {
        if (item >= data->items.size())
            return false;
        *holder = menu;
        *index = item;
        return true;
    }
    // By command, the menu's own items are tried before its sub-menus, so an item at this level
    // wins over one with the same id further down. Pop-ups and separators do not match by id.
    for (size_t i = 0; i < data->items.size(); ++i)
    {
        const MenuItem& it = data->items[i];
        if (!it.IsPopup() && !it.IsSeparator() && it.id == item)
        {
            *holder = menu;
            *index = i;
            return true;
        }
    }
    // Goes into each sub-menu in turn; `holder` then names the menu that really contains the item,
    // which need not be the one passed in.
    for (const MenuItem& it : data->items)
    {
        if (it.IsPopup() && Locate(it.popup, item, flags, holder, index))
            return true;
    }
    return false;
}

namespace
{
// The pointer leads into the holder's item vector, so adding or removing items there makes it
// invalid.
MenuItem* ItemAt(HMENU menu, UINT item, UINT flags)
{
    HMENU holder = nullptr;
    size_t index = 0;
    if (!Locate(menu, item, flags, &holder, &index))
        return nullptr;
    return &Find(holder)->items[index];
}

BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroyPopup)
{
    HMENU holder = nullptr;
    size_t index = 0;
    if (!Locate(menu, position, flags, &holder, &index))
        return FALSE;
    auto& items = Find(holder)->items;
    // The sub-menu handle is read before the item is erased, and the tree is destroyed after the
    // parent has let go of it.
    const HMENU popup = items[index].popup;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    if (destroyPopup && popup != nullptr)
        DestroyTree(popup);
    return TRUE;
}
} // namespace
} // namespace menu_detail

// ---------------------------------------------------------------------------
// Handles and items.

HMENU CreateMenu()
{
    return menu_detail::NewMenu(true);
}

HMENU CreatePopupMenu()
{
    return menu_detail::NewMenu(false);
}

// Takes the sub-menus along. An attached CMenu has its handle cleared, and a temporary one is
// deleted.
BOOL DestroyMenu(HMENU menu)
{
    if (menu_detail::Find(menu) == nullptr)
        return FALSE;
    menu_detail::DestroyTree(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu)
{
    return menu_detail::Find(menu) != nullptr;
}

HMENU LoadMenu(const void* /*instance*/, UINT id)
{
    return LoadMenu(id);
}

HMENU LoadMenu(UINT id)
{
    const ResourceData data = FindResourceData("MENU", id);
    if (!data)
        return nullptr;
    // The resource holds text for MenuParser, not a binary menu template. Its size is passed
    // along, so no terminator is needed.
    return LoadMenuFromText(std::string_view(reinterpret_cast<const char*>(data.data), data.size));
}

HMENU LoadMenuFromText(std::string_view text, std::string* error)
{
    return menu_detail::MenuParser(text).Parse(error);
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idNewItem, const char* text)
{
    menu_detail::MenuData* data = menu_detail::Find(menu);
    if (data == nullptr || !menu_detail::ValidNewItem(flags, idNewItem))
        return FALSE;
    // With MF_POPUP the menu takes over the sub-menu, which is from now on destroyed together with
    // it.
    data->items.push_back(menu_detail::MakeItem(flags, idNewItem, text));
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, const char* text)
{
    if (!menu_detail::ValidNewItem(flags, idNewItem))
        return FALSE;
    HMENU holder = menu;
    size_t index = 0;
    // The new item goes before the one found. By command that may be inside a sub-menu, in which
    // case Locate changes `holder`.
    if (!menu_detail::Locate(menu, position, flags, &holder, &index))
    {
        // Past the end by position (0xFFFFFFFF included) appends, as Win32 does.
        if (!(flags & MF_BYPOSITION))
            return FALSE;
        menu_detail::MenuData* data = menu_detail::Find(menu);
        if (data == nullptr)
            return FALSE;
        // Equal to the size, so the insert below lands at the end.
        index = data->items.size();
    }
    auto& items = menu_detail::Find(holder)->items;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(index),
                 menu_detail::MakeItem(flags, idNewItem, text));
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, const char* text)
{
    menu_detail::MenuItem* item = menu_detail::ItemAt(menu, position, flags);
    if (item == nullptr || !menu_detail::ValidNewItem(flags, idNewItem))
        return FALSE;
    // Saved before the item is overwritten, as the old sub-menu and item data are needed
    // afterwards.
    const HMENU oldPopup = item->popup;
    const UINT_PTR oldData = item->data;
    *item = menu_detail::MakeItem(flags, idNewItem, text);
    // Item data survives a change of text or flags, unless an owner-drawn item brings its own.
    if (!(flags & MF_OWNERDRAW))
        item->data = oldData;
    // Passing the same sub-menu handle again keeps that sub-menu.
    if (oldPopup != nullptr && oldPopup != item->popup)
        menu_detail::DestroyTree(oldPopup); // a replaced sub-menu goes, as in Win32
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    return menu_detail::Remove(menu, position, flags, true);
}

// Unlike DeleteMenu, this leaves the sub-menu alive, and the caller then has to destroy it or
// append it elsewhere.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    return menu_detail::Remove(menu, position, flags, false);
}

UINT CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    // `check` does two jobs: it says how to find the item and carries the new check state.
    menu_detail::MenuItem* it = menu_detail::ItemAt(menu, item, check);
    if (it == nullptr)
        return kMenuItemMissing;
    const UINT previous = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    menu_detail::MenuItem* it = menu_detail::ItemAt(menu, item, enable);
    if (it == nullptr)
        return kMenuItemMissing;
    const UINT previous = it->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together. MF_ENABLED is zero, so passing it clears them.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT item, UINT flags)
{
    bool found = false;
    for (UINT i = first; i <= last; ++i)
    {
        menu_detail::MenuItem* it = menu_detail::ItemAt(menu, i, flags);
        if (it != nullptr)
        {
            const bool on = i == item;
            found |= on;
            // The chosen item gets check and radio mark; the others in the range just lose the
            // check. Numbers without an item are passed over.
            it->flags = on ? (it->flags | MF_CHECKED | MFT_RADIOCHECK) : (it->flags & ~MF_CHECKED);
        }
        // Leaves before ++i, which would wrap to zero when `last` is the largest UINT and make the
        // loop endless.
        if (i == last)
            break;
    }
    return found ? TRUE : FALSE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    menu_detail::MenuData* data = menu_detail::Find(menu);
    if (data == nullptr)
        return FALSE;
    // Clears the mark on the items directly in this menu, so that they have at most one default
    // between them.
    for (auto& it : data->items)
        it.flags &= ~MF_DEFAULT;
    // The "missing" value serves as a request for no default item; the marks are already cleared.
    if (item == kMenuItemMissing)
        return TRUE;
    menu_detail::MenuItem* it = menu_detail::ItemAt(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (it == nullptr)
        return FALSE;
    it->flags |= MF_DEFAULT;
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    const menu_detail::MenuData* data = menu_detail::Find(menu);
    return data != nullptr ? static_cast<int>(data->items.size()) : -1;
}

// A pop-up has no command id and gives the same value as a bad position. UpdateMenuCommandUI
// relies on this to skip sub-menus.
UINT GetMenuItemID(HMENU menu, int position)
{
    const menu_detail::MenuData* data = menu_detail::Find(menu);
    if (data == nullptr || position < 0 || static_cast<size_t>(position) >= data->items.size())
        return kMenuItemMissing;
    const auto& item = data->items[static_cast<size_t>(position)];
    return item.IsPopup() ? kMenuItemMissing : item.id;
}

// Also null for an item that opens no sub-menu.
HMENU GetSubMenu(HMENU menu, int position)
{
    const menu_detail::MenuData* data = menu_detail::Find(menu);
    if (data == nullptr || position < 0 || static_cast<size_t>(position) >= data->items.size())
        return nullptr;
    return data->items[static_cast<size_t>(position)].popup;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    const menu_detail::MenuItem* it = menu_detail::ItemAt(menu, item, flags);
    if (it == nullptr)
        return kMenuItemMissing;
    // For a pop-up the item count goes above the low byte of flags, as in Win32: a greyed pop-up
    // with three items gives 0x300 | 0x01 | 0x10 = 0x311.
    if (it->IsPopup())
        return (static_cast<UINT>(GetMenuItemCount(it->popup)) << 8) | (it->flags & 0xFF) | MF_POPUP;
    return it->flags;
}

std::string GetMenuText(HMENU menu, UINT item, UINT flags)
{
    const menu_detail::MenuItem* it = menu_detail::ItemAt(menu, item, flags);
    // An empty result can mean a missing item or one without text.
    return it != nullptr ? it->text : std::string();
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int maxCount, UINT flags)
{
    const std::string text = GetMenuText(menu, item, flags);
    // Without a usable buffer the full length is returned, so a caller can ask for the size first
    // and add one for the terminator.
    if (buffer == nullptr || maxCount <= 0)
        return static_cast<int>(text.size());
    // Leaves room for the terminator: "File" with maxCount 3 is copied as "Fi" and returns 2.
    const int n = std::min(static_cast<int>(text.size()), maxCount - 1);
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

UINT_PTR GetMenuItemData(HMENU menu, UINT item, UINT flags)
{
    const menu_detail::MenuItem* it = menu_detail::ItemAt(menu, item, flags);
    // Zero can mean a missing item or data that is zero.
    return it != nullptr ? it->data : 0;
}

BOOL SetMenuItemData(HMENU menu, UINT item, UINT flags, UINT_PTR data)
{
    menu_detail::MenuItem* it = menu_detail::ItemAt(menu, item, flags);
    if (it == nullptr)
        return FALSE;
    it->data = data;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Texts, copies and merging.

std::string StripMenuText(std::string_view text)
{
    // The shortcut after a tab is cut off, single '&' marks go and a doubled one becomes a plain
    // '&': "&Open\tCtrl+O" gives "Open" and "A && B" gives "A & B".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\t')
            break;
        if (c == '&')
        {
            if (i + 1 < text.size() && text[i + 1] == '&')
            {
                out.push_back('&');
                ++i;
            }
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Doubles each '&' so that it is not taken as a mnemonic mark; StripMenuText turns the pair back
// into one.
std::string EscapeMenuText(std::string_view text)
{
    std::string out;
    for (char c : text)
    {
        out.push_back(c);
        if (c == '&')
            out.push_back('&');
    }
    return out;
}

// Copies the whole tree with new handles for the sub-menus, so either tree can be destroyed
// without the other. Item data values are copied as they are, and attached CMenu objects stay with
// the original.
HMENU CopyMenu(HMENU menu)
{
    const menu_detail::MenuData* data = menu_detail::Find(menu);
    if (data == nullptr)
        return nullptr;
    HMENU copy = menu_detail::NewMenu(data->bar);
    for (const menu_detail::MenuItem& item : data->items)
    {
        menu_detail::MenuItem dup = item;
        if (item.popup != nullptr)
            dup.popup = CopyMenu(item.popup);
        // The copy is looked up by handle for each item. `data` stays valid although the recursion
        // adds menus, because MenuData objects do not move.
        menu_detail::Find(copy)->items.push_back(std::move(dup));
    }
    return copy;
}

// Adds copies of the source's items to the target and leaves the source's own items to it. Plain
// items go to the end; pop-ups join one of the same title or come in as new ones.
BOOL MergeMenu(HMENU target, HMENU source)
{
    const menu_detail::MenuData* src = menu_detail::Find(source);
    if (src == nullptr || menu_detail::Find(target) == nullptr || source == target)
        return FALSE;
    // A copy of the list, so the loop is not disturbed if the source is itself a sub-menu of the
    // target and grows on the way.
    const std::vector<menu_detail::MenuItem> items = src->items;
    for (const menu_detail::MenuItem& item : items)
    {
        auto& dst = menu_detail::Find(target)->items;
        if (!item.IsPopup())
        {
            dst.push_back(item);
            continue;
        }
        // Titles are compared without mnemonic and shortcut, so "&File" joins "File".
        const std::string title = StripMenuText(item.text);
        auto same = std::find_if(dst.begin(), dst.end(),
                                 [&](const menu_detail::MenuItem& d)
                                 { return d.IsPopup() && StripMenuText(d.text) == title; });
        if (same != dst.end())
        {
            const HMENU into = same->popup;
            const HMENU copy = CopyMenu(item.popup);
            // A separator is added where both parts have items, so none ends up at the start or
            // end of the joined menu.
            if (GetMenuItemCount(into) > 0 && GetMenuItemCount(copy) > 0)
                AppendMenu(into, MF_SEPARATOR, 0, nullptr);
            for (const auto& sub : menu_detail::Find(copy)->items)
                menu_detail::Find(into)->items.push_back(sub);
            // The items, with their sub-menu handles, now belong to `into`. Without this clear,
            // DestroyMenu would destroy those sub-menus as well.
            menu_detail::Find(copy)->items.clear();
            DestroyMenu(copy);
            continue;
        }
        // If there is no such title this is the end of the list, and the pop-up is appended.
        // Merging Edit into File, Window gives File, Edit, Window.
        auto anchor =
            std::find_if(dst.begin(), dst.end(),
                         [](const menu_detail::MenuItem& d)
                         { return d.IsPopup() && menu_detail::IsMergeAnchor(StripMenuText(d.text)); });
        menu_detail::MenuItem dup = item;
        dup.popup = CopyMenu(item.popup);
        dst.insert(anchor, std::move(dup));
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// CMenu

CMenu::CMenu() = default;

// A CMenu destroys the menu it holds; call Detach first to keep the menu alive.
CMenu::~CMenu()
{
    if (m_hMenu != nullptr)
        DestroyMenu();
}

BOOL CMenu::CreateMenu()
{
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(UINT id)
{
    return Attach(::LoadMenu(id));
}

BOOL CMenu::DestroyMenu()
{
    if (m_hMenu == nullptr)
        return FALSE;
    // Detaching first clears m_hMenu, so the destructor does not try a second time.
    const HMENU menu = Detach();
    return ::DestroyMenu(menu);
}

BOOL CMenu::Attach(HMENU menu)
{
    menu_detail::MenuData* data = menu_detail::Find(menu);
    // Refuses an unknown handle, and refuses when this object already holds a menu.
    if (data == nullptr || m_hMenu != nullptr)
        return FALSE;
    m_hMenu = menu;
    // From here on FromHandle returns this object for the menu.
    data->permanent = this;
    return TRUE;
}

HMENU CMenu::Detach()
{
    const HMENU menu = m_hMenu;
    // Clears the link only if it points here, so that another object attached to the same menu
    // keeps its own.
    if (menu_detail::MenuData* data = menu_detail::Find(menu); data != nullptr && data->permanent == this)
        data->permanent = nullptr;
    m_hMenu = nullptr;
    return menu;
}

CMenu* CMenu::FromHandlePermanent(HMENU menu)
{
    const menu_detail::MenuData* data = menu_detail::Find(menu);
    return data != nullptr ? data->permanent : nullptr;
}

// Prefers the attached object, then the temporary one, which is created on first need and reused.
// The caller must not delete a temporary one: it lasts until its menu is destroyed.
CMenu* CMenu::FromHandle(HMENU menu)
{
    menu_detail::MenuData* data = menu_detail::Find(menu);
    if (data == nullptr)
        return nullptr;
    if (data->permanent != nullptr)
        return data->permanent;
    if (data->temporary == nullptr)
    {
        data->temporary = new CMenu;
        data->temporary->m_hMenu = menu; // not attached: its destructor must not destroy the menu
    }
    return data->temporary;
}

// This and the following wrappers pass on m_hMenu. With no menu held the handle is null, which the
// table does not contain, so the call reports failure.
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idNewItem, const char* text)
{
    return ::AppendMenu(m_hMenu, flags, idNewItem, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idNewItem, const char* text)
{
    return ::InsertMenu(m_hMenu, position, flags, idNewItem, text);
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idNewItem, const char* text)
{
    return ::ModifyMenu(m_hMenu, position, flags, idNewItem, text);
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags)
{
    return ::DeleteMenu(m_hMenu, position, flags);
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags)
{
    return ::RemoveMenu(m_hMenu, position, flags);
}

UINT CMenu::CheckMenuItem(UINT item, UINT check)
{
    return ::CheckMenuItem(m_hMenu, item, check);
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable)
{
    return ::EnableMenuItem(m_hMenu, item, enable);
}

BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags)
{
    return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition)
{
    return ::SetMenuDefaultItem(m_hMenu, item, static_cast<UINT>(byPosition));
}

int CMenu::GetMenuItemCount() const
{
    return ::GetMenuItemCount(m_hMenu);
}

UINT CMenu::GetMenuItemID(int position) const
{
    return ::GetMenuItemID(m_hMenu, position);
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const
{
    return ::GetMenuState(m_hMenu, item, flags);
}

int CMenu::GetMenuString(UINT item, char* buffer, int maxCount, UINT flags) const
{
    return ::GetMenuString(m_hMenu, item, buffer, maxCount, flags);
}

int CMenu::GetMenuString(UINT item, std::string& text, UINT flags) const
{
    text = ::GetMenuText(m_hMenu, item, flags);
    return static_cast<int>(text.size());
}

CMenu* CMenu::GetSubMenu(int position) const
{
    // Null for an item without a sub-menu. Otherwise the result may be a temporary object owned by
    // the sub-menu.
    return FromHandle(::GetSubMenu(m_hMenu, position));
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const CRect* rect)
{
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner != nullptr ? owner->GetSafeHwnd() : nullptr, rect);
}

// Empty, as is DrawItem: the window hooks call them on the attached CMenu, and a plain CMenu draws
// nothing of its own.
void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}
