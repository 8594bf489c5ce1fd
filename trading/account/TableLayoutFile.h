#pragma once
// An account table's column layout in a file of its own in the user folder:
// the file's tag, then the table's layout.

#include "platform/base/Types.h"

#include <cstdint>
#include <functional>
#include <string>

class CMenu;
class CWnd;
class CMXTableCtrl;

// False when the file cannot be written.
bool SaveTableLayoutFile(const CMXTableCtrl& table, const std::string& path, std::int32_t tag);

// A missing or damaged file, or one that starts with another tag, leaves the
// table as it is.
void LoadTableLayoutFile(CMXTableCtrl& table, const std::string& path, std::int32_t tag);

// The header menu of an account table: "Reset Column Widths", "Save As Default", "Load
// Factory Default", a separator, then one item per column from `firstColumn` to
// `lastColumn` (command 32000 + column id, its title): those up to `lastFixed` ticked and
// greyed, the others ticked while shown.
struct TableColumnMenu
{
    enum : UINT
    {
        ID_RESET_COLUMN_WIDTHS = 34594,
        ID_SAVE_AS_DEFAULT = 34407,
        ID_LOAD_FACTORY_DEFAULT = 34445,
        ID_FIRST_COLUMN = 32000, // + column id
    };
    int firstColumn = 0;
    int lastColumn = 0;
    int lastFixed = 0;
    std::function<const char*(int columnId)> title;
    std::function<int(int columnId)> width; // the default width
    std::function<void()> saveDefault;
    std::function<void()> loadFactoryDefault;

    void Append(CMenu& menu, const CMXTableCtrl& table) const;
    // Shows the menu at the screen point over `owner` and carries out the choice.
    void Track(CMXTableCtrl& table, CPoint screen, CWnd* owner) const;
    // Carries out a choice of the menu and repaints; false for any other command.
    bool Apply(CMXTableCtrl& table, UINT command) const;
};

// The menu square at the right end of a table cell, as wide as the row is high: true when
// the client point is inside it, with the square's bottom-left corner in screen coordinates.
bool HitCellMenuButton(const CMXTableCtrl& table, CPoint point, int column, int row, CPoint& corner);
