// The quote sheet's messages, menus, keyboard, in-place edit and commands, the clipboard,
// drag and drop, symbol lists, templates, portfolio tabs, positions and the hand-offs.

#include "views/quotesheet/QuoteSheetView.h"

#include "chart/dialogs/ChartDialogs.h"
#include "chart/dialogs/DlgText.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/DataFeed.h"
#include "core/data/SnapshotCache.h"
#include "core/data/SymbolText.h"
#include "core/store/FlexiStore.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "core/util/UserFolder.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/system/Clipboard.h"
#include "platform/window/NonClient.h"
#include "ui/controls/DlgSymbolLookup.h"
#include "ui/controls/InPlaceEdit.h"
#include "ui/theme/VisualManager.h"
#include "views/quotesheet/DlgPosition.h"
#include "views/quotesheet/DlgQSColors.h"
#include "views/quotesheet/QuoteSheetCatalogue.h"
#include "views/quotesheet/QuoteSheetPositions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace
{
constexpr UINT kRowMenu = 270;
constexpr UINT kLockedRowMenu = 4510;
constexpr UINT kHeaderMenu = 272;
// Symbol lists read from files are bounded so a huge file cannot stall the sheet.
constexpr std::size_t kMaxImportLines = 10000;
// One mebibyte (1048576 bytes) is the most that a paste takes from the clipboard.
constexpr std::size_t kMaxClipboardBytes = 1 << 20;

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text made of blanks alone gives an empty string. Past this test a visible character exists,
    // so the search from the end must find one too.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string Upper(std::string text)
{
    // The lambda takes an unsigned char because toupper is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool HasLetter(const std::string& text)
{
    // Looks for capitals alone, so the text has to go through Upper first, as DropText does.
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// At most the bytes the store keeps of a text, never ending inside a character.
std::string CutToStoredLength(std::string text)
{
    if (text.size() <= CFlexiStore::maxStringLength)
        return text;
    std::size_t end = CFlexiStore::maxStringLength;
    // In UTF-8 the bytes of the form 10xxxxxx continue a character, so the cut moves back to where
    // one begins. With a limit of 255 and a two-byte character at bytes 254 and 255, end goes from
    // 255 to 254 and the whole character is dropped.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// The row commands that BuildContextMenu handles as a block: they are deleted for a click beside
// the columns and greyed for a row without a quote.
const UINT kViewCommands[] = {34465, 34468, 34469, 34470, 34471, 34567, 34473, 34474};
} // namespace

// ---- Messages --------------------------------------------------------------------------

LRESULT CQuoteSheetView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Unpacked for every message, but it is a position for the mouse messages alone. WM_NCHITTEST
    // brings screen coordinates, the button and move messages bring client ones.
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    try
    {
        switch (message)
        {
        case WM_NCCALCSIZE:
            m_bars.OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
            return 0;
        case WM_NCHITTEST:
            return m_bars.OnNcHitTest(point);
        case WM_NCPAINT:
            m_bars.OnNcPaint();
            return 0;
        case WM_LBUTTONDOWN:
            // The sheet's own scroll bars are asked first, here and in the other mouse messages. A
            // zero answer means the point was not theirs, and just then do the rows and the header
            // see it.
            if (m_bars.OnLButtonDown(point.x, point.y) == 0)
                OnLeftDown(static_cast<UINT>(wParam), point);
            return 0;
        case WM_LBUTTONDBLCLK:
            // The bars receive a double click as another press, so quick clicking on a bar keeps
            // scrolling instead of losing each second click.
            if (m_bars.OnLButtonDown(point.x, point.y) == 0)
                OnLeftDoubleClick(point);
            return 0;
        case WM_MOUSEMOVE:
            if (m_bars.OnMouseMove(point.x, point.y) == 0)
                OnMouseMoveAt(static_cast<UINT>(wParam), point);
            return 0;
        case WM_LBUTTONUP:
            if (m_bars.OnLButtonUp(point.x, point.y) == 0)
                OnLeftUp(point);
            return 0;
        case WM_MOUSEWHEEL:
        {
            const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
            // One line is scrolled per full 120 units: a delta of -360 posts three line-down
            // messages. A rest below 120 is dropped and not carried to the next message.
            for (int turned = 0; turned + 120 <= std::abs(delta); turned += 120)
                PostMessage(WM_VSCROLL, delta > 0 ? SB_LINEUP : SB_LINEDOWN);
            return 0;
        }
        case WM_GETMINMAXINFO:
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = CPoint(160, 120);
            return 0;
        case WM_GETFONT:
            // The font object, as every window of the layer answers: the in-place editor takes it.
            return m_font.GetSafeHandle() != nullptr ? reinterpret_cast<LRESULT>(&m_font) : 0;
        case kPendingMessage:
            OnPendingWork();
            return 0;
        case kReplaceMessage:
            OnReplacedSymbols();
            return 0;
        case WM_SETCURSOR:
            // The sheet sets its own cursors as the mouse moves (the column edges); a child
            // sets its own, without asking the frame.
            return reinterpret_cast<HWND>(wParam) == GetSafeHwnd() ? TRUE : FALSE;
        case kInPlaceEditMessage:
        {
            const auto* report = reinterpret_cast<const MXInPlaceEditReport*>(lParam);
            // The pointer is dropped before the text is handled, since the editor is on its way
            // out. Anything in OnEditEnded that leads to CloseEdit then finds no editor to destroy
            // a second time.
            m_edit = nullptr;
            if (report != nullptr)
                OnEditEnded(report->row, report->key, report->text);
            return 0;
        }
        default:
            return CBaseChartWnd::WindowProc(message, wParam, lParam);
        }
    }
    catch (const std::exception&)
    {
        // A failed handler leaves the sheet as it was; nothing may leave the message loop.
        return 0;
    }
}

BOOL CQuoteSheetView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // The button beside the tabs is an ordinary control, so its id is translated to the menu
    // command that does the same work.
    if (id == kAddTabId)
    {
        RunCommand(ID_QS_ADD_PORTFOLIO);
        return TRUE;
    }
    // Menu and accelerator commands carry a zero lParam, control notifications a window handle. A
    // notification from a control with id 0 therefore goes to the base class, and the rest are
    // treated as commands.
    if (lParam == 0 || id != 0)
    {
        try
        {
            // Exceptions are held back here as well as in WindowProc, because OnCmdMsg calls this
            // method directly and need not be running inside that handler.
            RunCommand(id);
        }
        catch (const std::exception&)
        {
        }
        return TRUE;
    }
    return CBaseChartWnd::OnCommand(wParam, lParam);
}

BOOL CQuoteSheetView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // These four can be sent by the frame's menus, so they are answered here; others follow the
    // normal routing.
    const bool routed = id == ID_QS_COPY || id == ID_QS_CUT || id == ID_QS_PASTE || id == ID_QS_EXPORT;
    if (!routed)
        return CBaseChartWnd::OnCmdMsg(id, code, extra, handlerInfo);
    if (code == CN_UPDATE_COMMAND_UI)
    {
        // A locked sheet can still be copied and exported. Cut and Paste would change it, so they
        // are disabled.
        if (auto* state = static_cast<CCmdUI*>(extra))
            state->Enable(id == ID_QS_COPY || id == ID_QS_EXPORT || !m_locked);
        return TRUE;
    }
    // A non-null handlerInfo is a question whether a handler exists. It is answered with TRUE
    // without running the command.
    if (code == CN_COMMAND && handlerInfo == nullptr)
        OnCommand(id, 0);
    return TRUE;
}

BOOL CQuoteSheetView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == kTabStripId)
    {
        if (header->code == TCN_SELCHANGE)
        {
            // The editor is closed before the switch, while the tab its row belongs to is still
            // the current one. Its row number would otherwise point into the new tab.
            CloseEdit();
            SwitchTab(m_tabStrip.GetCurSel());
            return TRUE;
        }
        if (header->code == NM_CLICK)
        {
            CloseEdit();
            // A click on the strip also begins the tab drag, which records the clicked tab for
            // later commands even when nothing is moved.
            StartTabDrag();
            return TRUE;
        }
    }
    return CBaseChartWnd::OnNotify(wParam, lParam, result);
}

// ---- Context menus ---------------------------------------------------------------------

HMENU CQuoteSheetView::BuildContextMenu(CPoint client)
{
    // RowAt can name an empty grid line below the last stored row, so this test alone does not
    // prove that a row exists; the exists flag below tells the two apart.
    const bool inRows = client.y >= m_tableRect.top + m_headerHeight && RowAt(client.y) >= 0;
    if (inRows)
    {
        CMenu bar;
        if (!bar.LoadMenu(m_locked ? kLockedRowMenu : kRowMenu))
            return nullptr;
        CMenu* loaded = bar.GetSubMenu(0);
        if (loaded == nullptr)
            return nullptr;
        HMENU popup = loaded->GetSafeHmenu();
        // Taking the popup out of its bar keeps it alive when the bar object is destroyed on
        // return. From here on the popup must be destroyed by hand, either on the early exits
        // below or by the caller, OnContextMenu.
        bar.RemoveMenu(0, MF_BYPOSITION);
        CMenu* menu = CMenu::FromHandle(popup);
        const int row = RowAt(client.y);
        const int column = ColumnAt(client.x);
        const auto& rows = CurrentList().rows;
        const bool exists = row < static_cast<int>(rows.size());
        // The click was right of the last column. An index of -1 keeps row commands from hitting a
        // row, and the items that need one are greyed or removed.
        if (column < 0)
        {
            if (m_locked)
            {
                DestroyMenu(popup);
                return nullptr;
            }
            m_hotIndex = -1;
            for (UINT id : {ID_QS_INSERT_ROW, ID_QS_DELETE_ROW, ID_QS_CLEAR_ROW, ID_QS_EDIT_POSITION})
                menu->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
            for (UINT id : kViewCommands)
                menu->DeleteMenu(id, MF_BYCOMMAND);
        }
        else
        {
            // Remembered for RunCommand, which runs after the menu has closed and has no other way
            // to know the clicked row.
            m_hotIndex = row;
            const QuoteSheetRow* target = exists ? rows[row].get() : nullptr;
            if (target != nullptr && !target->text.empty() && target->live != nullptr)
            {
                if (m_feed->AllowsTrading())
                {
                    // The ticket items go to the top in this order, so position also counts where
                    // the separator belongs: after two items, or after three for a row in a group.
                    int position = 0;
                    menu->InsertMenu(position++, MF_BYPOSITION | MF_STRING, ID_QS_TICKET_BUY,
                                     "Populate Trade Ticket - Buy To Open");
                    menu->InsertMenu(position++, MF_BYPOSITION | MF_STRING, ID_QS_TICKET_SELL,
                                     "Populate Trade Ticket - Sell To Open");
                    if (target->groupRole != QS_GROUP_NONE)
                        menu->InsertMenu(position++, MF_BYPOSITION | MF_STRING, ID_QS_TICKET_SPREAD,
                                         "Populate Trade Ticket - Spread");
                    menu->InsertMenu(position, MF_BYPOSITION | MF_SEPARATOR);
                }
            }
            else
            {
                // Reached for a line below the list, an empty row or a row without a quote.
                // Deleting stays possible for a stored row, even an empty one.
                if (!exists)
                    menu->EnableMenuItem(ID_QS_DELETE_ROW, MF_BYCOMMAND | MF_GRAYED);
                if (m_locked)
                {
                    DestroyMenu(popup);
                    return nullptr;
                }
                for (UINT id : {ID_QS_CLEAR_ROW, ID_QS_EDIT_POSITION, ID_QS_COPY})
                    menu->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
                const bool grouped = target != nullptr && target->groupRole != QS_GROUP_NONE;
                // The risk graph stays available on a grouped row without a quote, such as a
                // subtotal, because OpenSpreadView works from the whole group there.
                for (UINT id : kViewCommands)
                    if (!(id == ID_QS_RISK_GRAPH && grouped))
                        menu->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
            }
        }
        menu->CheckMenuItem(ID_QS_MIDPOINT, MF_BYCOMMAND | (m_midpoint ? MF_CHECKED : MF_UNCHECKED));
        // The last portfolio has to stay; DeletePortfolio makes the same test for calls that do
        // not come through this menu.
        if (GetTabCount() < 2)
            menu->EnableMenuItem(ID_QS_DELETE_PORTFOLIO, MF_BYCOMMAND | MF_GRAYED);
        if (!IsClipboardFormatAvailable(CF_TEXT))
            menu->EnableMenuItem(ID_QS_PASTE, MF_BYCOMMAND | MF_GRAYED);
        return popup;
    }
    if (m_locked || !m_tableRect.PtInRect(client))
        return nullptr;
    CMenu bar;
    if (!bar.LoadMenu(kHeaderMenu) || bar.GetSubMenu(0) == nullptr)
        return nullptr;
    HMENU popup = bar.GetSubMenu(0)->GetSafeHmenu();
    bar.RemoveMenu(0, MF_BYPOSITION);
    // In the header menu the shared index holds a column and not a row. The column commands and
    // ChooseField read it that way, so it is valid just for commands chosen from the menu built
    // last.
    m_hotIndex = ColumnAt(client.x);
    if (m_hotIndex < 0)
        for (UINT id : {ID_QS_DELETE_COLUMN, ID_QS_CLEAR_COLUMN})
            CMenu::FromHandle(popup)->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    return popup;
}

void CQuoteSheetView::OnContextMenu(CWnd*, CPoint point)
{
    // An open editor is closed first, so its text is settled before the menu is built from the
    // state of the row.
    CloseEdit();
    CPoint client = point;
    ScreenToClient(&client);
    HMENU popup = BuildContextMenu(client);
    if (popup == nullptr)
        return;
    // The call returns the chosen command, or 0 when the menu was dismissed. The popup is
    // destroyed before the command runs, as the command may open a dialog.
    const UINT command = TrackContextMenu(popup, point.x, point.y, this, false);
    DestroyMenu(popup);
    if (command != 0)
        RunCommand(command);
}

// ---- Keyboard and in-place edit --------------------------------------------------------

void CQuoteSheetView::OnKeyDown(UINT key, UINT repeatCount, UINT flags)
{
    if (!OnKey(key))
        CBaseChartWnd::OnKeyDown(key, repeatCount, flags);
}

bool CQuoteSheetView::OnKey(UINT key)
{
    // True means the key is used up. During a sort or on a locked sheet all keys are swallowed
    // here, so none of them reaches the base class.
    if (m_sorting || m_locked)
        return true;
    CloseEdit();
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    if (control)
    {
        if (key == VK_INSERT || key == 'C')
            RunCommand(ID_QS_COPY);
        else if (key == 'V')
            RunCommand(ID_QS_PASTE);
        else if (key == 'X')
            RunCommand(ID_QS_CUT);
        // Other Ctrl combinations are used up too, while unknown Shift combinations below are
        // passed on so that shifted characters can still arrive.
        return true;
    }
    if (shift)
    {
        if (key == VK_INSERT)
            RunCommand(ID_QS_PASTE);
        else if (key == VK_DELETE)
            RunCommand(ID_QS_CUT);
        else
            return false;
        return true;
    }
    const int rows = static_cast<int>(CurrentList().rows.size());
    const int start = m_selectionStart;
    switch (key)
    {
    case VK_RETURN:
        BeginEdit(0);
        return true;
    case VK_ESCAPE:
        return true;
    case VK_PRIOR:
        // Upward moves stop at row 0: from row 5 with 20 visible rows the result is 0, not -15.
        SelectRow(std::max(0, start - m_visibleRows), false);
        break;
    case VK_NEXT:
        // No upper limit is applied, here or for End and Down, because an empty line below the
        // list may be selected: BeginEdit opens an empty text for such a row.
        SelectRow(start + m_visibleRows, false);
        break;
    case VK_END:
        SelectRow(m_visibleRows + rows - 1, false);
        break;
    case VK_HOME:
        SelectRow(0, false);
        break;
    case VK_UP:
        SelectRow(std::max(0, start - 1), false);
        break;
    case VK_DOWN:
        SelectRow(start + 1, false);
        break;
    case VK_LEFT:
    case VK_RIGHT:
    {
        const int columns = static_cast<int>(CurrentList().columns.size());
        // The inner max keeps the upper bound at 0 for a tab without columns, since std::clamp
        // needs its upper bound not to be below the lower one.
        m_firstColumn = std::clamp(m_firstColumn + (key == VK_LEFT ? -1 : 1), 0, std::max(0, columns - 1));
        Invalidate();
        break;
    }
    case VK_INSERT:
        InsertRow(start, QS_ROW_QUOTE, QS_GROUP_NONE);
        break;
    case VK_DELETE:
        DeleteRow(start);
        break;
    default:
        return false;
    }
    // Reached by the keys that moved or changed something; Enter, Escape and unknown keys have
    // returned above.
    UpdateScrollBars();
    return true;
}

void CQuoteSheetView::OnChar(UINT ch, UINT repeatCount, UINT flags)
{
    // The range runs from '$' to 'z' in ASCII, so it takes letters, digits and symbol punctuation
    // but not Enter, Escape or the space. The character is handed on and begins the new text.
    if (!m_locked && !m_sorting && ch >= 36 && ch <= 122)
    {
        BeginEdit(ch);
        return;
    }
    CBaseChartWnd::OnChar(ch, repeatCount, flags);
}

// Opens the editor over the first visible column of the selected row. A firstChar of 0, as sent
// for Enter, starts from the row's present text; a typed character is passed to the editor with
// it.
void CQuoteSheetView::BeginEdit(UINT firstChar)
{
    CloseEdit();
    m_selectionEnd = -1;
    // With nothing selected the edit starts at the top row, which is also scrolled into view so
    // that the rectangle computed below lies inside the table.
    if (m_selectionStart < 0)
    {
        m_selectionStart = 0;
        m_firstRow = 0;
    }
    const auto& rows = CurrentList().rows;
    const std::string text =
        m_selectionStart < static_cast<int>(rows.size()) ? rows[m_selectionStart]->text : std::string();
    const int width = m_firstColumn < static_cast<int>(CurrentList().columns.size())
                          ? CurrentList().columns[m_firstColumn]->width
                          : 40;
    // The top is counted from the first visible row: with row 12 selected, row 10 on top and a row
    // height of 18, the editor sits 36 pixels below the header.
    const int top = m_tableRect.top + m_headerHeight + (m_selectionStart - m_firstRow) * m_rowHeight;
    const CRect rect(m_tableRect.left, top, m_tableRect.left + width, top + m_rowHeight);
    m_edit = new CMXInPlaceEdit(this, rect, kEditId, m_firstColumn, m_selectionStart, text, firstChar, true);
    // If the window could not be created there is none to report an end later, so the object is
    // deleted here and the sheet goes on without an editor.
    if (m_edit->GetSafeHwnd() == nullptr)
    {
        delete m_edit;
        m_edit = nullptr;
        return;
    }
    m_edit->LimitText(kMaxSymbolExpressionLength);
}

void CQuoteSheetView::CloseEdit()
{
    if (m_edit != nullptr && m_edit->GetSafeHwnd() != nullptr)
    {
        // The edit reports its end (and forgets itself) while it goes.
        CMXInPlaceEdit* edit = m_edit;
        // Cleared before the window goes: its report arrives during DestroyWindow, and a nested
        // CloseEdit must not start the same destruction again.
        m_edit = nullptr;
        edit->DestroyWindow();
    }
    m_edit = nullptr;
}

void CQuoteSheetView::OnEditEnded(int row, int key, const std::string& text)
{
    // Key 0 and Escape (27) end the edit without taking the text, so the row keeps its symbol.
    if (key == 0 || key == 27)
        return;
    SetRowSymbol(Upper(Trim(text)), row);
    // Page Up, Left and Up (33, 37, 38) move to the row above, or stay when the edit was in row 0.
    // Any other ending key moves down, so a list can be typed with Enter alone.
    if (key == 33 || key == 37 || key == 38)
    {
        if (row > 0)
            SelectRow(row - 1, false);
    }
    else
        SelectRow(row + 1, false);
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

// ---- Commands --------------------------------------------------------------------------

void CQuoteSheetView::RunCommand(UINT command)
{
    // The field commands form a range and are handled before the switch; their distance from the
    // first one is the catalogue position.
    if (command >= ID_QS_FIELD_FIRST && command <= ID_QS_FIELD_LAST)
    {
        if (!m_locked)
            ChooseField(command);
        return;
    }
    static const UINT kUnlockedOnly[] = {ID_QS_SYMBOL_LOOKUP, ID_QS_FORMAT,       ID_QS_TEMPLATE_LOAD, ID_QS_TEMPLATE_SAVE,
                                         ID_QS_INSERT_ROW,    ID_QS_DELETE_ROW,   ID_QS_CLEAR_ROW,     ID_QS_IMPORT,
                                         ID_QS_CLEAR_ALL,     ID_QS_EDIT_POSITION, ID_QS_SAVE_DEFAULT, ID_QS_FACTORY_DEFAULT};
    // These commands do nothing on a locked sheet even if a menu or caller still sends them. Cut
    // and Paste make their own check in the switch.
    if (m_locked && std::find(std::begin(kUnlockedOnly), std::end(kUnlockedOnly), command) != std::end(kUnlockedOnly))
        return;
    const int rowCount = static_cast<int>(CurrentList().rows.size());
    switch (command)
    {
    case ID_QS_INSERT_ROW:
        InsertRow(m_hotIndex, QS_ROW_QUOTE, QS_GROUP_NONE);
        break;
    case ID_QS_DELETE_ROW:
        DeleteRow(m_hotIndex);
        break;
    case ID_QS_CLEAR_ROW:
        if (m_hotIndex >= 0)
        {
            // An empty symbol, size 0 and the DBL_MIN entry describe a blank row, so the line
            // stays in place and rows below do not move up. The group sums are renewed afterwards
            // because the row may have counted in one.
            SetRow({}, 0, DBL_MIN, QS_ROW_QUOTE, QS_GROUP_NONE, m_hotIndex, nullptr);
            std::lock_guard guard(m_rowLock);
            ComputeSubtotals(CurrentList().rows);
        }
        break;
    case ID_QS_CLEAR_ALL:
    {
        // The rows are released while still in the list, then swapped out under the lock and
        // destroyed after it. The lock is thus held for the swap alone and not while many rows are
        // freed.
        ReleaseRows(CurrentList());
        std::vector<std::unique_ptr<QuoteSheetRow>> old;
        {
            std::lock_guard guard(m_rowLock);
            old.swap(CurrentList().rows);
        }
        old.clear();
        MarkModified();
        UpdateScrollBars();
        Invalidate();
        break;
    }
    case ID_QS_INSERT_COLUMN:
    case ID_QS_DELETE_COLUMN:
    case ID_QS_CLEAR_COLUMN:
    {
        auto& columns = CurrentList().columns;
        int target = m_hotIndex;
        {
            std::lock_guard guard(m_rowLock);
            if (command == ID_QS_INSERT_COLUMN)
            {
                // The first column keeps its place: an insert at 0 goes to 1, and the delete and
                // clear commands refuse 0. An insert with no column hit (-1) appends at the end.
                if (target == 0)
                    target = 1;
                auto column = std::make_unique<QuoteSheetColumn>(this, DlgUnits::XToPixels(kQuoteSheetColumnUnits));
                if (target < 0 || target >= static_cast<int>(columns.size()))
                    columns.push_back(std::move(column));
                else
                    columns.insert(columns.begin() + target, std::move(column));
            }
            else
            {
                // This break leaves the whole switch and not just the locked block, so a refused
                // command does not mark the sheet as modified. The guard frees the lock on the way
                // out.
                if (target <= 0 || target >= static_cast<int>(columns.size()))
                    break;
                if (command == ID_QS_DELETE_COLUMN)
                    columns.erase(columns.begin() + target);
                else
                    columns[target]->Clear();
            }
        }
        // The keys were chosen for the former set of columns, so the sort choice is dropped with
        // it.
        m_sortKeys.clear();
        UpdateScrollBars();
        MarkModified();
        Invalidate();
        break;
    }
    case ID_QS_EDIT_NOTES:
        EditNotes();
        break;
    case ID_QS_EDIT_POSITION:
        EditPosition();
        break;
    case ID_QS_MIDPOINT:
        SwitchBasis();
        break;
    case ID_QS_SYMBOL_LOOKUP:
        OpenLookup();
        break;
    case ID_QS_IMPORT:
        RunImport();
        break;
    case ID_QS_EXPORT:
        RunExport();
        break;
    case ID_QS_COPY:
        CopyRow(false);
        break;
    case ID_QS_CUT:
        if (!m_locked)
            CopyRow(true);
        break;
    case ID_QS_PASTE:
        if (!m_locked)
            Paste(GetClipboardText(kMaxClipboardBytes));
        break;
    case ID_QS_FORMAT:
        RunFormat();
        break;
    case ID_QS_TEMPLATE_LOAD:
    case ID_QS_TEMPLATE_SAVE:
    {
        const bool save = command == ID_QS_TEMPLATE_SAVE;
        std::string path;
        // A service supplied by the host takes the place of the built-in dialog, here and in the
        // other commands. An empty path from either one counts as cancelled.
        if (m_services.fileDialog)
            path = m_services.fileDialog(save, GetUserFolder(), "kql");
        else
        {
            CFileDialog dialog(save ? FALSE : TRUE, "kql", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                               "Quote Sheet Template(*.kql)|*.kql||", this);
            dialog.m_ofn.lpstrInitialDir = GetUserFolder();
            if (dialog.DoModal() == IDOK)
                path = dialog.GetPathName();
        }
        if (path.empty())
            break;
        if (save)
            SaveTemplate(path);
        else
        {
            LoadTemplate(path);
            RefreshAfterLoad();
        }
        break;
    }
    case ID_QS_SAVE_DEFAULT:
        if (!GetUserFolder().empty())
            SaveTemplate(GetUserFolder() + "/QuoteTemplate.def");
        break;
    case ID_QS_FACTORY_DEFAULT:
        LoadFactoryDefault();
        break;
    case ID_QS_ADD_PORTFOLIO:
    {
        CloseEdit();
        std::string name = NextPortfolioName();
        bool accepted = false;
        // The name is passed in as the proposal and comes back changed by the user; it is used
        // just when the answer is true.
        if (m_services.nameDialog)
            accepted = m_services.nameDialog(name);
        else
        {
            CDlgName dialog(this);
            dialog.m_name = name;
            accepted = dialog.DoModal() == IDOK;
            name = dialog.m_name;
        }
        if (accepted)
            AddPortfolio(name);
        break;
    }
    case ID_QS_DELETE_PORTFOLIO:
        CloseEdit();
        DeletePortfolio(TabForCommand());
        break;
    case ID_QS_RENAME_PORTFOLIO:
        CloseEdit();
        RenamePortfolio(TabForCommand());
        break;
    case ID_QS_CHART:
    case ID_QS_OPTION_CHAIN:
    case ID_QS_SPREAD_SELECT:
    case ID_QS_OPTION_SKEW:
    case ID_QS_GROUP_ROTATION:
    case ID_QS_DECAY:
        OpenViewForRow(command);
        break;
    case ID_QS_RISK_GRAPH:
    case ID_QS_PROJECTION:
        OpenSpreadView(command);
        break;
    case ID_QS_TICKET_BUY:
        // The side is 0 for buying and 2 for selling, and is handed through to the order services
        // unchanged.
        SendRowToTicket(0);
        break;
    case ID_QS_TICKET_SELL:
        SendRowToTicket(2);
        break;
    case ID_QS_TICKET_SPREAD:
        SendGroupToTicket();
        break;
    default:
        (void)rowCount;
        break;
    }
}

void CQuoteSheetView::ChooseField(UINT command)
{
    const QuoteSheetField& field = GetQuoteSheetFields()[command - ID_QS_FIELD_FIRST];
    auto& columns = CurrentList().columns;
    // Column 0 is not replaced: a choice made on it goes to column 1. If that column does not
    // exist, or no column was hit (-1), the field is appended as a new column.
    int target = m_hotIndex == 0 ? 1 : m_hotIndex;
    bool appended = false;
    {
        std::lock_guard guard(m_rowLock);
        if (target >= 0 && target < static_cast<int>(columns.size()))
        {
            // The column object stays and so does its width; just the parser is exchanged. A
            // catalogue entry with a null title has type 0, which makes no parser and leaves the
            // column empty.
            columns[target]->Clear();
            columns[target]->SetKind(field.title != nullptr ? field.title : "", field.type, field.fieldId,
                                     field.format);
        }
        else
        {
            columns.push_back(std::make_unique<QuoteSheetColumn>(this, field.title != nullptr ? field.title : "",
                                                                 DlgUnits::XToPixels(kQuoteSheetColumnUnits),
                                                                 field.type, field.fieldId, field.format));
            appended = true;
        }
    }
    if (appended)
        UpdateScrollBars();
    m_sortKeys.clear();
    MarkModified();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

void CQuoteSheetView::CopyRow(bool cut)
{
    // Copy and Cut work on the selected row, unlike the menu commands that use m_hotIndex, so the
    // keyboard and the menu act on the same row here.
    const int row = m_selectionStart;
    if (row < 0 || row >= static_cast<int>(CurrentList().rows.size()))
        return;
    std::unique_ptr<QuoteSheetRow> removed;
    {
        std::lock_guard guard(m_rowLock);
        auto& rows = CurrentList().rows;
        OpenClipboard(GetSafeHwnd());
        EmptyClipboard();
        // The clipboard has been emptied by now, so copying a row without a symbol leaves it empty
        // instead of keeping the former content.
        if (!rows[row]->text.empty())
            SetClipboardText(rows[row]->text);
        CloseClipboard();
        if (cut)
        {
            removed = std::move(rows[row]);
            rows.erase(rows.begin() + row);
        }
    }
    if (!cut)
        return;
    // The row has already left the list, so its handles can be given back after the row lock is
    // free. It is destroyed last because ReleaseHandles still needs it.
    ReleaseHandles(*removed, true, true);
    removed.reset();
    m_selectionStart = -1;
    m_selectionEnd = -1;
    UpdateScrollBars();
    MarkModified();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

void CQuoteSheetView::EditNotes()
{
    auto& rows = CurrentList().rows;
    if (m_hotIndex < 0 || m_hotIndex >= static_cast<int>(rows.size()))
        return;
    std::string text = rows[m_hotIndex]->notes;
    bool accepted = false;
    if (m_services.textDialog)
        accepted = m_services.textDialog("Notes", text);
    else
    {
        CDlgText dialog("Notes", this);
        dialog.m_text = text;
        dialog.m_maxLength = static_cast<int>(CFlexiStore::maxStringLength);
        accepted = dialog.DoModal() == IDOK;
        text = dialog.m_text;
    }
    if (!accepted)
        return;
    {
        // The store keeps 255 bytes of a note: what the dialog hands back is held to that.
        std::lock_guard guard(m_rowLock);
        rows[m_hotIndex]->notes = CutToStoredLength(text);
    }
    MarkModified();
    Invalidate();
}

void CQuoteSheetView::EditPosition()
{
    auto& rows = CurrentList().rows;
    if (m_hotIndex < 0 || m_hotIndex >= static_cast<int>(rows.size()) || rows[m_hotIndex]->live == nullptr)
        return;
    QuoteSheetRow& row = *rows[m_hotIndex];
    // The last price is read under the quote's lock before the row lock is taken.
    double last = DBL_MIN;
    row.live->Lock();
    row.live->GetValue(SSX_LAST, last);
    row.live->Unlock();
    // The dialog works on a copy and no lock is held while it is open, so quotes can go on
    // updating the sheet.
    PositionDialogValues values;
    {
        std::lock_guard guard(m_rowLock);
        values.symbol = row.text;
        // Size and direction are shown apart: a row of -300 appears as 300 with direction 0, and a
        // new position starts with direction 1.
        values.size = std::abs(row.size);
        values.direction = row.size >= 0 ? 1 : 0;
        // The proposed entry is the stored one, else the last price, else 0. DBL_MIN is tested at
        // both steps so that the mark itself never shows up as a price.
        values.entry = row.entry != DBL_MIN ? row.entry : last != DBL_MIN ? last : 0.0;
    }
    bool accepted = false;
    if (m_services.positionDialog)
        accepted = m_services.positionDialog(values);
    else
    {
        CDlgPosition dialog(this);
        dialog.m_symbol = values.symbol;
        dialog.m_size = values.size;
        dialog.m_entry = values.entry;
        dialog.m_direction = values.direction;
        accepted = dialog.DoModal() == IDOK;
        values.size = dialog.m_size;
        values.entry = dialog.m_entry;
        values.direction = dialog.m_direction;
    }
    if (!accepted)
        return;
    // Both locks are held in the order quote, then rows, because the profit is computed from the
    // quote and written to the row. Taking them the other way round could deadlock with a thread
    // that follows this order.
    row.live->Lock();
    {
        std::lock_guard guard(m_rowLock);
        if (values.size != 0)
        {
            // The direction alone decides the sign: a typed -200 with direction 1 is stored as
            // 200, with direction 0 as -200. A size of 0 removes the position and its entry.
            row.size = values.direction == 0 ? -std::abs(values.size) : std::abs(values.size);
            row.entry = values.entry;
            row.ComputeProfit(m_midpoint);
        }
        else
            row.ResetPosition();
        ComputeSubtotals(rows);
    }
    row.live->Unlock();
    MarkModified();
    Invalidate();
}

void CQuoteSheetView::SwitchBasis()
{
    m_midpoint = !m_midpoint;
    auto& list = CurrentList();
    // Quote records first, then the row lock: the feed's order. The records are taken in their
    // one order, not in the rows' order, which the user chooses.
    std::vector<const CSnapshotCache*> records;
    const int last = LastVisibleRow();
    // Gathers the quote records of the rows on screen, skipping rows without one. The rows from
    // the same range are recomputed below once the records are locked.
    for (int i = std::max(0, static_cast<int>(m_firstRow)); i <= last; ++i)
        if (CSnapshot* live = list.rows[i]->live)
            records.push_back(live->GetOwner());
    {
        // Declared before the row guard, so it is also released after it: the row lock goes first
        // and the records last.
        QuoteRecordLocks recordLocks(std::move(records));
        std::lock_guard guard(m_rowLock);
        for (int i = std::max(0, static_cast<int>(m_firstRow)); i <= last; ++i)
            list.rows[i]->ComputeProfit(m_midpoint);
        ComputeSubtotals(list.rows);
        // The title names the basis of the figures, so each profit column of this tab is renamed
        // in the same locked step that changes its values.
        for (auto& column : list.columns)
            if (column->parser != nullptr && column->parser->typeCode == QP_POSITION_PROFIT)
                column->parser->title = m_midpoint ? "P/L (Mid)" : "P/L (Last)";
    }
    MarkModified();
    Invalidate();
}

void CQuoteSheetView::OpenLookup()
{
    // One lookup at a time: a second command while it is open does nothing.
    if (m_lookup != nullptr)
        return;
    std::string start;
    const auto& rows = CurrentList().rows;
    if (m_hotIndex >= 0 && m_hotIndex < static_cast<int>(rows.size()) && rows[m_hotIndex]->live != nullptr)
        start = rows[m_hotIndex]->text;
    m_lookup = std::make_shared<DlgSymbolLookup>(start, this);
    // The row is captured by value, because the dialog is modeless and m_hotIndex can change with
    // the next right click before a symbol is chosen.
    const int row = m_hotIndex;
    m_lookup->onSymbolChosen = [this, row](const std::string& symbol)
    {
        // A second choice (Enter and a double click in one go) while the dialog is already on
        // its way out: the first one took it.
        if (m_lookup == nullptr)
            return;
        if (!symbol.empty())
            SetRowSymbol(NormalizeCompoundSymbol(symbol), row);
        // The dialog goes after its own callback has returned.
        std::shared_ptr<DlgSymbolLookup> lookup = std::move(m_lookup);
        // The posted function holds a shared reference, so the dialog object lives until it has
        // run. By then its window may already be gone, hence the handle test.
        PostToUiThread([lookup] {
            if (lookup->GetSafeHwnd() != nullptr)
                lookup->DestroyWindow();
        });
    };
    if (!m_lookup->Create(DlgSymbolLookup::kTemplateId, this))
    {
        m_lookup.reset();
        return;
    }
    m_lookup->ShowWindow(SW_SHOW);
}

void CQuoteSheetView::LoadFactoryDefault()
{
    m_firstRow = 0;
    m_firstColumn = 0;
    m_useGlobalTheme = true;
    m_colors = ColorsFromPalette(GetMXVisualManager()->GetSchemeExtras());
    m_linkChannel = -1;
    m_fontSize = 10.0;
    {
        // Rows and their positions stay; just the columns and the display settings return to their
        // defaults. The new columns are built in a local list without the lock, which is then
        // taken again for the short move into the tab.
        std::lock_guard guard(m_rowLock);
        CurrentList().DeleteAllColumns();
    }
    QuoteSheetList defaults;
    AddDefaultColumns(defaults);
    {
        std::lock_guard guard(m_rowLock);
        CurrentList().columns = std::move(defaults.columns);
    }
    m_sortKeys.clear();
    RefreshAfterLoad();
}

void CQuoteSheetView::ApplyFormat(const FormatDialogValues& values)
{
    m_colors = values.colors;
    m_useGlobalTheme = values.useGlobalTheme != 0;
    double size = 0;
    const std::string text = Trim(values.fontSize);
    // The size counts only if the whole text is a number within the limits. For "12pt" fewer
    // characters are read than the text has, so the former size stays while the colours are still
    // applied.
    if (!text.empty() && TextToNumber(text, size) == text.size() && size >= kMinFontSize &&
        size <= kMaxFontSize)
        m_fontSize = size;
    MarkModified();
    RefreshAfterLoad();
}

void CQuoteSheetView::RunFormat()
{
    FormatDialogValues values;
    values.fontSize = NumberToGeneralText(m_fontSize);
    values.colors = m_colors;
    values.useGlobalTheme = m_useGlobalTheme ? 1 : 0;
    // The same function serves the Apply button, which may call it several times while the dialog
    // is open, and OK applies the final values once more. Cancel does not take back what was
    // applied before.
    const auto apply = [this](const FormatDialogValues& applied) { ApplyFormat(applied); };
    if (m_services.formatDialog)
    {
        if (m_services.formatDialog(values, apply))
            ApplyFormat(values);
        return;
    }
    CDlgQSColors dialog(apply, this);
    dialog.m_values = values;
    if (dialog.DoModal() == IDOK)
        ApplyFormat(dialog.m_values);
}

// ---- Symbol lists ----------------------------------------------------------------------

void CQuoteSheetView::ImportSymbols(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return;
    std::vector<std::string> entries;
    std::string line;
    // The limit is tested before a line is read, so reading stops after 10000 entries however long
    // the file is.
    while (entries.size() < kMaxImportLines && std::getline(file, line))
    {
        // Only the part before the first separator is the symbol: "msft, 100" gives "MSFT". A
        // blank line is kept as an empty entry and later makes a blank row, which preserves the
        // gaps of the list.
        const std::size_t cut = line.find_first_of(",\t:;");
        if (cut != std::string::npos)
            line.resize(cut);
        entries.push_back(Upper(Trim(line)));
    }
    // The import starts behind the last row that has a symbol, so empty rows at the end are used
    // up first. With five rows and the last symbol in row 2, it begins at row 3.
    int target = 0;
    const auto& rows = CurrentList().rows;
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i)
        if (!rows[i]->text.empty())
        {
            target = i + 1;
            break;
        }
    // The set drops repeated symbols, so the information is requested once per symbol even if
    // several rows show it.
    std::set<std::string> symbols;
    for (const std::string& entry : entries)
        if (!entry.empty())
            symbols.insert(NormalizeCompoundSymbol(entry));
    InfoRequest request = RequestInfo(symbols);
    for (const std::string& entry : entries)
        SetRow(entry.empty() ? std::string() : NormalizeCompoundSymbol(entry), 0, DBL_MIN, QS_ROW_QUOTE,
               QS_GROUP_NONE, target++, request.token);
    // Submitted after the loop, when the rows carrying the request's token are in place to receive
    // an answer.
    SubmitInfo(request.context);
    MarkModified();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

bool CQuoteSheetView::ExportSymbols(const std::string& path) const
{
    std::ofstream file(path, std::ios::trunc);
    if (!file)
        return false;
    // One symbol per line, which ImportSymbols can read back. Rows without text are left out, so
    // blank rows between symbols are lost on the way.
    for (const auto& row : m_tabs[m_current]->rows)
        if (!row->text.empty())
            file << row->text << "\n";
    return static_cast<bool>(file);
}

void CQuoteSheetView::RunImport()
{
    const std::string folder = GetUserFolder();
    std::string path;
    if (m_services.fileDialog)
        path = m_services.fileDialog(false, folder, "lst");
    else
    {
        CFileDialog dialog(TRUE, ".lst;*.txt", (folder + "/*.lst;*.txt").c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           nullptr, this);
        if (dialog.DoModal() == IDOK)
            path = dialog.GetPathName();
    }
    if (!path.empty())
        ImportSymbols(path);
}

void CQuoteSheetView::RunExport()
{
    const std::string folder = GetUserFolder();
    std::string path;
    if (m_services.fileDialog)
        path = m_services.fileDialog(true, folder + "/Export.lst", "lst");
    else
    {
        // The system colours apply while the file dialog is open; the switch back below must
        // follow on both the accepted and the cancelled path.
        CMXVisualManager::UseSystemColors();
        CFileDialog dialog(FALSE, "lst", (folder + "/Export.lst").c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           nullptr, this);
        if (dialog.DoModal() == IDOK)
            path = dialog.GetPathName();
        CMXVisualManager::UseSchemeColors();
    }
    if (!path.empty())
        ExportSymbols(path);
}

// ---- Portfolio tabs --------------------------------------------------------------------

std::string CQuoteSheetView::NextPortfolioName() const
{
    int largest = 0;
    for (const auto& list : m_tabs)
    {
        int number = 0;
        // Counts from the highest number in use: with "Portfolio 2" and "Portfolio 7" the next is
        // "Portfolio 8". Gaps are not filled, and names that do not fit the pattern are ignored.
        if (std::sscanf(list->name.c_str(), "Portfolio %d", &number) == 1)
            largest = std::max(largest, number);
    }
    return "Portfolio " + std::to_string(largest + 1);
}

void CQuoteSheetView::AddPortfolio(const std::string& name)
{
    // The tab that is about to be left gives up its quotes first, while it is still the current
    // one.
    ReleaseRows(CurrentList());
    auto list = std::make_unique<QuoteSheetList>(name);
    AddDefaultColumns(*list);
    {
        std::lock_guard guard(m_rowLock);
        m_tabs.push_back(std::move(list));
        m_current = GetTabCount() - 1;
    }
    m_firstRow = 0;
    m_firstColumn = 0;
    m_selectionStart = -1;
    m_selectionEnd = -1;
    m_sortKeys.clear();
    LoadDefaultTemplate(1);
    // Set again after the template has been loaded, so that the chosen name holds whatever the
    // template did to the tab.
    CurrentList().name = name;
    UpdateScrollBars();
    MarkModified();
    RebuildTabStrip();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

int CQuoteSheetView::TabForCommand() const
{
    // The tab last clicked on the strip takes precedence, since that is the one a tab menu was
    // opened for. Without it the strip's selection counts, and without a strip window the current
    // tab.
    if (m_draggedTab >= 0 && m_draggedTab < GetTabCount())
        return m_draggedTab;
    return m_tabStrip.GetSafeHwnd() != nullptr ? m_tabStrip.GetCurSel() : m_current;
}

void CQuoteSheetView::DeletePortfolio(int tab)
{
    if (tab < 0 || tab >= GetTabCount() || GetTabCount() < 2)
        return;
    // Noted before the erase, because the indexes change with it and the later steps still need to
    // know which case applied.
    const bool wasCurrent = tab == m_current;
    if (wasCurrent)
        ReleaseRows(CurrentList());
    std::unique_ptr<QuoteSheetList> removed;
    {
        std::lock_guard guard(m_rowLock);
        removed = std::move(m_tabs[tab]);
        m_tabs.erase(m_tabs.begin() + tab);
        // If the current tab goes, its right neighbour takes over, or the new last tab: removing
        // tab 2 of three gives 1. If an earlier tab goes, the current index drops by one so that
        // it still names the same tab.
        if (wasCurrent)
            m_current = std::min(tab, GetTabCount() - 1);
        else if (tab < m_current)
            --m_current;
    }
    m_draggedTab = -1;
    if (wasCurrent)
    {
        m_firstRow = 0;
        m_firstColumn = 0;
        m_selectionStart = -1;
        m_selectionEnd = -1;
        m_sortKeys.clear();
        UpdateScrollBars();
        ActivateCurrentTab();
    }
    removed.reset();
    RebuildTabStrip();
    // Deleting a portfolio changes the page like any other edit.
    MarkModified();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

void CQuoteSheetView::RenamePortfolio(int tab)
{
    if (tab < 0 || tab >= GetTabCount())
        return;
    std::string name = m_tabs[tab]->name;
    bool accepted = false;
    if (m_services.nameDialog)
        accepted = m_services.nameDialog(name);
    else
    {
        CDlgName dialog(this);
        dialog.m_name = name;
        accepted = dialog.DoModal() == IDOK;
        name = dialog.m_name;
    }
    if (!accepted)
        return;
    m_tabs[tab]->name = name;
    MarkModified();
    RebuildTabStrip();
}

// ---- Clipboard and drops ---------------------------------------------------------------

void CQuoteSheetView::ShowMessage(const std::string& text)
{
    ::MessageBox(GetSafeHwnd(), text.c_str(), nullptr, MB_OK);
}

void CQuoteSheetView::Paste(const std::string& text)
{
    if (m_selectionStart < 0)
    {
        ShowMessage("You must select a destination row before pasting.");
        return;
    }
    const auto& rows = CurrentList().rows;
    // Pasting into a group would overwrite its members and upset its subtotal, so it is refused
    // before anything has been changed.
    if (m_selectionStart < static_cast<int>(rows.size()) && rows[m_selectionStart]->groupRole != QS_GROUP_NONE)
    {
        ShowMessage("You can not paste into a group.");
        return;
    }
    if (text.empty())
        return;
    std::vector<PastedRecord> records = ParsePositionText(text);
    std::set<std::string> symbols;
    for (PastedRecord& record : records)
    {
        // Only quote rows hold a symbol to be normalised; the text of other kinds is kept as
        // written.
        if (record.displayKind == QS_ROW_QUOTE)
            record.text = NormalizeCompoundSymbol(record.text);
        symbols.insert(record.text);
    }
    InfoRequest request = RequestInfo(symbols);
    const bool strategy = HasStrategy(records);
    int target = m_selectionStart;
    for (const PastedRecord& record : records)
    {
        // A strategy is inserted as a new group, so each record first gets a row of its own and
        // the rows below move down. A plain list is written over the rows from the selected one
        // onward.
        if (strategy)
            InsertRow(target, QS_ROW_QUOTE, QS_GROUP_NONE);
        SetRow(record.text, record.size, record.entry, record.displayKind, record.groupRole, target, request.token);
        ++target;
    }
    if (strategy)
    {
        // After the loop target stands just behind the last pasted row, which is where the group's
        // closing subtotal belongs. The sums are computed once, when all its members are present.
        InsertRow(target, QS_ROW_SUBTOTAL, QS_GROUP_END);
        std::lock_guard guard(m_rowLock);
        ComputeSubtotals(CurrentList().rows);
    }
    SubmitInfo(request.context);
    m_selectionStart = -1;
    m_selectionEnd = -1;
    UpdateScrollBars();
}

void CQuoteSheetView::DropText(const std::string& text, CPoint client)
{
    std::vector<std::string> tokens;
    std::string current;
    const auto take = [&tokens](std::string token)
    {
        const std::size_t tab = token.find('\t');
        if (tab != std::string::npos)
            token.resize(tab);
        // A token must contain a letter to count as a symbol, which drops numbers and blanks:
        // "msft\t100\n250" yields "MSFT" alone. The text after a tab is cut off before the test.
        token = Upper(Trim(token));
        if (HasLetter(token))
            tokens.push_back(std::move(token));
    };
    for (char c : text)
        if (c == '\r' || c == '\n' || c == ',')
            take(std::exchange(current, {}));
        else
            current += c;
    // The last token has no separator behind it and is taken here. The empty one between a
    // carriage return and a line feed is rejected by the letter test.
    take(current);
    if (tokens.empty())
        return;
    std::set<std::string> symbols;
    for (std::string& token : tokens)
    {
        token = NormalizeCompoundSymbol(token);
        symbols.insert(token);
    }
    InfoRequest request = RequestInfo(symbols);
    // Rows from the drop point on are overwritten one after the other; a point outside the rows
    // appends behind the last one.
    int target = RowAt(client.y);
    if (target < 0)
        target = static_cast<int>(CurrentList().rows.size());
    for (const std::string& token : tokens)
        SetRow(token, 0, DBL_MIN, QS_ROW_QUOTE, QS_GROUP_NONE, target++, request.token);
    SubmitInfo(request.context);
}

void CQuoteSheetView::MoveRow(int source, int target)
{
    target = std::max(target, 0);
    if (source == target)
        return;
    {
        std::lock_guard guard(m_rowLock);
        auto& rows = CurrentList().rows;
        if (source < 0 || source >= static_cast<int>(rows.size()))
            return;
        std::unique_ptr<QuoteSheetRow> moved = std::move(rows[source]);
        rows.erase(rows.begin() + source);
        // The target counts after the removal, so the row ends at exactly that index: moving row 1
        // to 3 in a list of five takes it out of five and inserts it at 3 among the remaining
        // four.
        if (target < static_cast<int>(rows.size()))
            rows.insert(rows.begin() + target, std::move(moved));
        else
        {
            // A drop below the list is filled up with blank rows so that the gap is kept. The
            // target is then set to the place where the row really landed, because the selection
            // follows it.
            while (static_cast<int>(rows.size()) < target - 1)
                rows.push_back(std::make_unique<QuoteSheetRow>());
            rows.push_back(std::move(moved));
            target = static_cast<int>(rows.size()) - 1;
        }
    }
    SelectRow(target, false);
    MarkModified();
    RelayoutVisibleRows();
    Invalidate();
}

void CQuoteSheetView::StartTabDrag()
{
    // Kept after the drag has ended, since TabForCommand uses it to find the tab for a rename or
    // delete. A value outside the tabs ends the attempt here.
    m_draggedTab = m_tabStrip.GetCurSel();
    if (m_draggedTab < 0 || m_draggedTab >= GetTabCount())
        return;
    CDropData data;
    data.text = m_tabs[m_draggedTab]->name;
    // Mode 8 tells OnDragOver and OnDrop that one of the sheet's own tabs is being dragged. It has
    // to be set before the drag begins and is reset once the drag call returns.
    m_mouseMode = 8;
    if (m_services.startDrag)
        m_services.startDrag(this, data, DROPEFFECT_MOVE);
    else if (GetKeyState(VK_LBUTTON) & 0x8000)
        DoDragDrop(this, data, DROPEFFECT_MOVE);
    else
    {
        // The strip reports its click once the button is up, so the drag ends as it starts:
        // as the system's drag loop does then, it drops where the cursor is. A press on one
        // tab released over another moves the tab there.
        CPoint point;
        GetCursorPos(&point);
        ScreenToClient(&point);
        if (OnDragOver(this, data, 0, point) == DROPEFFECT_MOVE)
            OnDrop(this, data, DROPEFFECT_MOVE, point);
    }
    m_mouseMode = 0;
}

int CQuoteSheetView::TabAtPoint(CPoint client) const
{
    if (m_tabStrip.GetSafeHwnd() == nullptr)
        return -1;
    CRect strip;
    m_tabStrip.GetWindowRect(&strip);
    ScreenToClient(&strip);
    if (!strip.PtInRect(client))
        return -1;
    TCHITTESTINFO hit;
    // Hit testing works in the strip's own coordinates, so its origin is subtracted from the
    // client point.
    hit.pt = CPoint(client.x - strip.left, client.y - strip.top);
    const int tab = m_tabStrip.HitTest(&hit);
    if (tab >= 0)
        return tab;
    CRect last;
    const int count = m_tabStrip.GetItemCount();
    // The free space right of the last tab counts as a place behind it and returns the tab count,
    // one more than the last index. MoveCurrentTab brings that back into range.
    if (count > 0 && m_tabStrip.GetItemRect(count - 1, &last) && hit.pt.x >= last.right)
        return GetTabCount();
    return -1;
}

void CQuoteSheetView::MoveCurrentTab(int target)
{
    // The strip makes a pressed tab current before the drag starts; any other tab stays.
    if (m_draggedTab != m_current)
        return;
    // With four tabs, a drop behind the last one arrives as 4 and becomes 3. The erase below
    // leaves three tabs, so 3 is still a valid place to insert.
    target = std::min(target, GetTabCount() - 1);
    {
        std::lock_guard guard(m_rowLock);
        std::unique_ptr<QuoteSheetList> moved = std::move(m_tabs[m_current]);
        m_tabs.erase(m_tabs.begin() + m_current);
        m_tabs.insert(m_tabs.begin() + target, std::move(moved));
        m_current = target;
    }
    // The remembered index follows the tab, so that a later rename or delete still finds the one
    // that was dragged.
    m_draggedTab = target;
    MarkModified();
    RebuildTabStrip();
}

DROPEFFECT CQuoteSheetView::OnDragEnter(CWnd* wnd, const CDropData& data, DWORD keyState, CPoint point)
{
    return OnDragOver(wnd, data, keyState, point);
}

DROPEFFECT CQuoteSheetView::OnDragOver(CWnd*, const CDropData& data, DWORD, CPoint point)
{
    if (!data.HasText())
        return DROPEFFECT_NONE;
    if (m_mouseMode == 8)
    {
        const int tab = TabAtPoint(point);
        // Returning the tab to its own place is no move. The effect returned here comes back to
        // OnDrop, where it separates a tab move from a drop of rows or text.
        if (tab >= 0 && tab != m_draggedTab)
            return DROPEFFECT_MOVE;
    }
    if (point.y >= m_tableRect.top + m_headerHeight && point.y < m_tableRect.bottom)
        return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
}

BOOL CQuoteSheetView::OnDrop(CWnd*, const CDropData& data, DROPEFFECT effect, CPoint point)
{
    try
    {
        if (effect == DROPEFFECT_MOVE && m_mouseMode == 8)
        {
            const int tab = TabAtPoint(point);
            if (tab < 0)
                return FALSE;
            MoveCurrentTab(tab);
            return TRUE;
        }
        if (effect != DROPEFFECT_COPY || m_locked)
            return FALSE;
        // Mode 4 is a row of this sheet being dragged, and m_hotIndex names where it started, so
        // the row itself is moved with its position and notes. In other modes the text is read as
        // a list of symbols.
        if (m_mouseMode == 4)
            MoveRow(m_hotIndex, RowAt(point.y));
        else
            DropText(data.text, point);
        return TRUE;
    }
    catch (const std::exception&)
    {
        return FALSE;
    }
}

// ---- Hand-offs -------------------------------------------------------------------------

void CQuoteSheetView::OpenViewForRow(UINT command)
{
    const auto& rows = CurrentList().rows;
    if (m_hotIndex < 0 || m_hotIndex >= static_cast<int>(rows.size()) || rows[m_hotIndex]->live == nullptr)
        return;
    const QuoteSheetRow& row = *rows[m_hotIndex];
    // A chart is opened for the text in the row, which may be a whole expression; the other views
    // start from the symbol of the quote.
    std::string symbol = command == ID_QS_CHART ? row.text : row.live->GetSymbol();
    if (command != ID_QS_CHART)
    {
        std::string root;
        double strike = 0;
        std::int32_t expiry = 0;
        bool isCall = false;
        // For an option the views get the part of its key before the slash: a key of the form
        // "ABC/rest" gives "ABC". A key without a slash is used whole.
        if (m_feed->ParseOptionSymbol(symbol, root, strike, expiry, isCall))
        {
            std::string key;
            m_feed->GetSymbolKey(key, symbol);
            symbol = key.find('/') != std::string::npos ? key.substr(0, key.find('/')) : key;
        }
    }
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->Add(symbol);
    if (m_services.handOffs.openViewForSymbol)
        m_services.handOffs.openViewForSymbol(command, symbol, m_linkChannel);
}

bool CQuoteSheetView::BuildGroupSpread(int first, int last, OptionSpread& spread, std::string& underlying)
{
    std::string message;
    // The message is shown here, so both callers can simply stop on false without telling the user
    // again.
    if (BuildSpread(CurrentList().rows, first, last, *m_feed, spread, underlying, message))
        return true;
    ShowMessage(message);
    return false;
}

void CQuoteSheetView::OpenSpreadView(UINT command)
{
    const auto& rows = CurrentList().rows;
    const int hot = m_hotIndex;
    int first = -1;
    int last = -1;
    // A selected range has precedence, but just when the clicked row lies inside it. With rows 3
    // to 6 selected, a click on row 8 falls through to the row or group under the mouse.
    if (m_selectionStart >= 0 && m_selectionEnd >= 0 && m_selectionStart <= hot && hot <= m_selectionEnd)
    {
        first = m_selectionStart;
        last = m_selectionEnd;
    }
    else if (hot >= 0 && hot < static_cast<int>(rows.size()) && rows[hot]->groupRole == QS_GROUP_NONE)
    {
        // A single row outside any group makes no spread, so the view is opened for its symbol
        // alone; without a quote nothing happens.
        if (rows[hot]->live != nullptr)
        {
            const std::string symbol = rows[hot]->live->GetSymbol();
            if (SymbolHistory* history = SymbolHistory::Instance())
                history->Add(symbol);
            if (m_services.handOffs.openViewForSymbol)
                m_services.handOffs.openViewForSymbol(command, symbol, m_linkChannel);
        }
        return;
    }
    else if (!FindGroupRange(rows, hot, first, last))
        return;
    OptionSpread spread;
    std::string underlying;
    if (!BuildGroupSpread(first, last, spread, underlying))
        return;
    // Both services take the same arguments, so the command merely picks one. It may be empty,
    // hence the test before the call.
    const auto& open = command == ID_QS_RISK_GRAPH ? m_services.handOffs.openRiskGraph
                                                   : m_services.handOffs.openProjection;
    if (open)
        open(underlying, spread, m_linkChannel);
}

void CQuoteSheetView::SendRowToTicket(int side)
{
    const auto& rows = CurrentList().rows;
    if (m_hotIndex < 0 || m_hotIndex >= static_cast<int>(rows.size()) || rows[m_hotIndex]->live == nullptr)
        return;
    const std::string symbol = rows[m_hotIndex]->live->GetSymbol();
    std::string root;
    double strike = 0;
    std::int32_t expiry = 0;
    bool isCall = false;
    if (m_feed->ParseOptionSymbol(symbol, root, strike, expiry, isCall))
    {
        // An option is sent with its parsed parts, and the method returns even if no service takes
        // it, so an option cannot end up as a stock order. DBL_MIN again stands for a value that
        // is absent.
        if (m_services.handOffs.sendOptionOrder)
            m_services.handOffs.sendOptionOrder(symbol, root, strike, expiry, isCall, side, 0, DBL_MIN, DBL_MIN);
        return;
    }
    if (m_services.handOffs.sendStockOrder)
        m_services.handOffs.sendStockOrder(symbol, side, 0, DBL_MIN, DBL_MIN);
}

void CQuoteSheetView::SendGroupToTicket()
{
    int first = -1;
    int last = -1;
    if (!FindGroupRange(CurrentList().rows, m_hotIndex, first, last))
        return;
    OptionSpread spread;
    std::string underlying;
    // The spread is built before the service is tested, so the user sees the reason for a failed
    // spread even when no ticket is connected.
    if (BuildGroupSpread(first, last, spread, underlying) && m_services.handOffs.sendSpread)
        m_services.handOffs.sendSpread(spread, underlying);
}
