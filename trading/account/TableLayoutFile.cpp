/*
 * Stores a table's column layout behind a tag record, and runs the header menu that changes the
 * columns. Save and load agree on one order, tag first and layout second. The menu turns a command
 * back into a column id by subtracting the base that Append added, and leaves storing and
 * restoring defaults to the owner's callbacks.
 */
#include "trading/account/TableLayoutFile.h"

#include "core/store/FlexiStore.h"
#include "platform/menus/Menu.h"
#include "ui/table/TableCtrl.h"
#include "ui/theme/VisualManager.h"

bool SaveTableLayoutFile(const CMXTableCtrl& table, const std::string& path, std::int32_t tag)
{
    CFlexiStore store;
    try
    {
        if (!store.Open(path, CFlexiStore::modeWrite))
            return false;
        // The tag serves as both record tag and value; it goes first because the loader checks the
        // first record before it touches the table.
        store.WriteInt(tag, tag);
        table.SaveLayout(&store);
        store.Close();
        return true;
    }
    catch (const CStoreFileException&)
    {
        return false;
    }
}

void LoadTableLayoutFile(CMXTableCtrl& table, const std::string& path, std::int32_t tag)
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeRead))
        return;
    const FlexiRecord* first = store.ReadNext();
    if (first != nullptr && first->tag == tag)
        table.LoadLayout(&store);
    store.Close();
}

void TableColumnMenu::Append(CMenu& menu, const CMXTableCtrl& table) const
{
    menu.AppendMenu(MF_STRING, ID_RESET_COLUMN_WIDTHS, "Reset Column Widths");
    menu.AppendMenu(MF_STRING, ID_SAVE_AS_DEFAULT, "Save As Default");
    menu.AppendMenu(MF_STRING, ID_LOAD_FACTORY_DEFAULT, "Load Factory Default");
    menu.AppendMenu(MF_SEPARATOR);
    for (int id = firstColumn; id <= lastColumn; ++id)
    {
        UINT flags = MF_STRING | (table.HasColumn(id) ? MF_CHECKED : 0u);
        if (id <= lastFixed)
            flags |= MF_CHECKED | MF_GRAYED;
        menu.AppendMenu(flags, ID_FIRST_COLUMN + static_cast<UINT>(id), title(id));
    }
}

bool TableColumnMenu::Apply(CMXTableCtrl& table, UINT command) const
{
    switch (command)
    {
    case ID_RESET_COLUMN_WIDTHS:
        table.ResetColumnWidths();
        break;
    case ID_SAVE_AS_DEFAULT:
        saveDefault();
        break;
    case ID_LOAD_FACTORY_DEFAULT:
        loadFactoryDefault();
        break;
    default:
    {
        const int id = static_cast<int>(command) - static_cast<int>(ID_FIRST_COLUMN);
        // With lastFixed 2 and lastColumn 9, command 32002 gives id 2 and is refused, while 32003
        // to 32009 toggle a column. Command 0 gives -32000 and is refused as well.
        if (id <= lastFixed || id > lastColumn)
            return false;
        if (table.HasColumn(id))
            table.RemoveColumn(id);
        else
            table.AddColumn(id, width(id));
        break;
    }
    }
    table.UpdateScrollBars();
    // The column change itself needs no window; only the repaint does.
    if (table.GetSafeHwnd() != nullptr)
        table.Invalidate(FALSE);
    return true;
}

void TableColumnMenu::Track(CMXTableCtrl& table, CPoint screen, CWnd* owner) const
{
    CMenu menu;
    menu.CreatePopupMenu();
    Append(menu, table);
    Apply(table, TrackContextMenu(menu.GetSafeHmenu(), screen.x, screen.y, owner, false));
}

bool HitCellMenuButton(const CMXTableCtrl& table, CPoint point, int column, int row, CPoint& corner)
{
    const CRect cell = table.GetCellRect(column, row);
    // The square is as wide as the cell is high: right edge 200 and height 20 accept x from 180 to
    // 199. Only x is tested, so the caller passes the row that lies under the point.
    if (point.x < cell.right - cell.Height() || point.x >= cell.right)
        return false;
    corner = CPoint(cell.right - cell.Height(), cell.bottom);
    table.ClientToScreen(&corner);
    return true;
}
