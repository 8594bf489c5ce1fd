#pragma once
// Menus with Win32 meaning: menu handles holding items (text, command id,
// state, sub-menus, owner-drawn items), menus loaded from resources, pop-up
// menus tracked at a screen point, menu merging and a CMenu wrapper.
//
// Menu resources are text (type "MENU", embedded with kv_embed_resources):
//     # a comment
//     POPUP "&File"
//         ITEM 57601 "&Open Page\tCtrl+O"
//         SEPARATOR
//         POPUP "&New"
//             ITEM 34435 "Chart" CHECKED
//         END
//         ITEM 57665 "E&xit" GRAYED
//     END
// A resource is a menu bar whose top-level entries are POPUPs or ITEMs.
// Texts are in double quotes with \" \\ and \t escapes. Options after an
// item: GRAYED, DISABLED, CHECKED, RADIO, DEFAULT, MENUBREAK.
//
// UI thread only.

#include "platform/base/Messages.h"

#include <functional>
#include <string>
#include <string_view>

class CWnd;

// Item flags (Append/Insert/ModifyMenu) and states (GetMenuState).
constexpr UINT MF_INSERT = 0x00000000;
constexpr UINT MF_CHANGE = 0x00000080;
constexpr UINT MF_APPEND = 0x00000100;
constexpr UINT MF_DELETE = 0x00000200;
constexpr UINT MF_REMOVE = 0x00001000;
constexpr UINT MF_BYCOMMAND = 0x00000000;
constexpr UINT MF_BYPOSITION = 0x00000400;
constexpr UINT MF_SEPARATOR = 0x00000800;
constexpr UINT MF_ENABLED = 0x00000000;
constexpr UINT MF_GRAYED = 0x00000001;
constexpr UINT MF_DISABLED = 0x00000002;
constexpr UINT MF_UNCHECKED = 0x00000000;
constexpr UINT MF_CHECKED = 0x00000008;
constexpr UINT MF_USECHECKBITMAPS = 0x00000200;
constexpr UINT MF_STRING = 0x00000000;
constexpr UINT MF_BITMAP = 0x00000004;
constexpr UINT MF_OWNERDRAW = 0x00000100;
constexpr UINT MF_POPUP = 0x00000010;
constexpr UINT MF_MENUBARBREAK = 0x00000020;
constexpr UINT MF_MENUBREAK = 0x00000040;
constexpr UINT MF_UNHILITE = 0x00000000;
constexpr UINT MF_HILITE = 0x00000080;
constexpr UINT MF_DEFAULT = 0x00001000;
constexpr UINT MF_RIGHTJUSTIFY = 0x00004000;
constexpr UINT MFT_RADIOCHECK = 0x00000200;
constexpr UINT MF_END = 0x00000080;
// Returned by CheckMenuItem/EnableMenuItem/GetMenuState for a missing item.
constexpr UINT kMenuItemMissing = 0xFFFFFFFF;

// TrackPopupMenu flags.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_HORIZONTAL = 0x0000;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
constexpr UINT TPM_NOANIMATION = 0x4000;

// WM_MENUSELECT flag for "the menu closed".
constexpr UINT MF_SYSMENU = 0x00002000;
constexpr UINT MF_MOUSESELECT = 0x00008000;

// Handles. A menu lives until DestroyMenu (or DeleteMenu of its parent item).
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// A menu bar built from resource `id` ("MENU"); null when missing or malformed.
HMENU LoadMenu(const void* instance, UINT id);
HMENU LoadMenu(UINT id);
// The same from resource text; `error` (optional) gets the first problem found.
HMENU LoadMenuFromText(std::string_view text, std::string* error = nullptr);

// Items. `idNewItem` is a command id, or the HMENU of a sub-menu with MF_POPUP.
// By command, items are searched in sub-menus too.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idNewItem, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, const char* text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, const char* text);
// DeleteMenu destroys the item's sub-menu; RemoveMenu keeps it alive.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Both return the previous state (MF_CHECKED/MF_UNCHECKED; MF_ENABLED/MF_GRAYED/MF_DISABLED).
UINT CheckMenuItem(HMENU menu, UINT item, UINT check);
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
// Checks `item` with a radio mark and unchecks the others of first..last.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT item, UINT flags);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
int GetMenuItemCount(HMENU menu);
// 0xFFFFFFFF for a sub-menu or a missing item; 0 for a separator.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// State flags of the item (for a sub-menu the item count in the high byte).
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuString(HMENU menu, UINT item, char* buffer, int maxCount, UINT flags);
std::string GetMenuText(HMENU menu, UINT item, UINT flags);
UINT_PTR GetMenuItemData(HMENU menu, UINT item, UINT flags);
BOOL SetMenuItemData(HMENU menu, UINT item, UINT flags, UINT_PTR data);

// Merges `source` into `target`: each pop-up of `source` whose title (without
// "&") matches a pop-up of `target` has its items appended there (after a
// separator); the others are inserted as copies before "Window", "?" or
// "Help" (else at the end). Items that are not pop-ups go at the end.
// `source` is left unchanged. Returns FALSE for invalid handles.
BOOL MergeMenu(HMENU target, HMENU source);
// A copy of a menu and all its sub-menus.
HMENU CopyMenu(HMENU menu);
// A menu text without its "&" markers ("&&" stays one "&") and tab part.
std::string StripMenuText(std::string_view text);
// A run-time text shown as is: every "&" doubled.
std::string EscapeMenuText(std::string_view text);

// Shows `menu` at screen point (x, y) for `owner` and runs a local loop until
// the user chooses or cancels. The owner gets WM_ENTERMENULOOP,
// WM_INITMENUPOPUP (before each pop-up opens), owner-draw messages and
// WM_EXITMENULOOP. With TPM_RETURNCMD the chosen command is returned (0 when
// cancelled) and nothing is sent; without it the command is posted to the
// owner as WM_COMMAND and the result is non-zero when something was chosen.
// Only one menu is open at a time: tracking while another is open fails (0).
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const CRect* rect = nullptr);
// What a menu tracked by TrackPopupMenuFiltered leaves unused while it shows, as a message
// filter of the system's menu loop would see it: mouse moves and presses outside its pop-ups
// (WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN; `pt` the screen point) and the Left and Right
// keys it has no use for (WM_KEYDOWN; Left on its first level, Right on an item without a
// sub-menu). True takes the message: a press the filter takes does not cancel the menu. A
// menu bar uses it to move to the entry under the mouse or beside the open one: it ends the
// menu (EndMenu) and tracks that entry's pop-up next.
using MenuMessageFilter = std::function<bool(const MSG& msg)>;
BOOL TrackPopupMenuFiltered(HMENU menu, UINT flags, int x, int y, HWND owner, MenuMessageFilter filter);
// Shows `menu` as TrackPopupMenu does (TPM_RETURNCMD is ignored) but returns
// at once: TRUE once the menu shows, FALSE when it cannot (another menu is
// open, or the menu or the owner is not valid). The menu then runs in the
// caller's event loop; the chosen command is posted to the owner as
// WM_COMMAND, and `closed` runs on the UI thread once the menu has gone,
// chosen or not (never when FALSE was returned).
BOOL OpenPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner, std::function<void()> closed);
// Closes a menu opened by OpenPopupMenu at once, as cancelled (`closed` runs
// before this returns); FALSE when no such menu is open.
BOOL CloseModelessMenu();
// Closes the open menu as cancelled.
BOOL EndMenu();
// The open menu's innermost pop-up, or null.
HMENU GetOpenMenu();
// The window showing the innermost open pop-up (class "#32768"), or null.
CWnd* GetOpenMenuWindow();
// Chooses the enabled item with command `id` of the open menus, as a click on
// it would; FALSE when no menu is open or no such item shows. Used by tests
// and by automation.
BOOL ChooseMenuItem(UINT id);

// MFC-style wrapper. Destroying a CMenu destroys the menu it holds.
class CMenu
{
public:
    CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    virtual ~CMenu();

    HMENU m_hMenu = nullptr;

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }
    // The CMenu attached to the handle, or a temporary wrapper that lives as
    // long as the menu; null for a null or destroyed handle.
    static CMenu* FromHandle(HMENU menu);
    static CMenu* FromHandlePermanent(HMENU menu);

    BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, const char* text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, const char* text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, const char* text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags);
    UINT CheckMenuItem(UINT item, UINT check);
    UINT EnableMenuItem(UINT item, UINT enable);
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags);
    BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE);
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
    UINT GetMenuState(UINT item, UINT flags) const;
    int GetMenuString(UINT item, char* buffer, int maxCount, UINT flags) const;
    int GetMenuString(UINT item, std::string& text, UINT flags) const;
    CMenu* GetSubMenu(int position) const;
    // See ::TrackPopupMenu; `owner` may not be null.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const CRect* rect = nullptr);

    // Owner-drawn items of this menu when the owner window does not draw them.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT measure);
    virtual void DrawItem(LPDRAWITEMSTRUCT draw);
};
