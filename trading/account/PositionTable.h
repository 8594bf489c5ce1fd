#pragma once
// The "Positions" pane of the account view: a collapse panel over a table of the selected
// account's positions, groups of positions the broker opened together under a parent row,
// and the user's combo group in the check-box column. Rows hold copies of the positions;
// refreshes run on the UI thread under the feed's account lock, in place while the rows'
// structure holds. The layout is kept in "PositionTable.def" and in pages.

#include "trading/account/AccountCommands.h"
#include "trading/account/AccountSource.h"
#include "trading/account/PositionRows.h"
#include "trading/account/TableLayoutFile.h"
#include "ui/controls/CollapsePanel.h"
#include "ui/table/TableCtrl.h"

#include <string>
#include <vector>

class CFlexiStore;

// The text a column shows for the row (column ids as the table's columns).
std::string PositionCellText(const CTavroPositionRow& row, int columnId);

// The row pinned under the positions: the account's net or average greeks.
class CTavroPositionTotalRow : public CMXTableRow
{
public:
    CTavroPositionTotalRow();
    void DrawBackground(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                        const CMXTableMetrics& metrics) override;
    // Delta, gamma, theta and vega; DBL_MIN when there is none.
    double totals[4];
    std::string label;
};

class CTavroPositionTable : public CMXCollapsePanel
{
public:
    static constexpr int kColumnCount = 16;
    static constexpr int kFileTag = 100;
    static constexpr int kTagAverageGreeks = 443;
    static constexpr UINT kTableId = 1;
    static constexpr const char* kLayoutFile = "PositionTable.def";
    static constexpr const char* kNoPositionsText = "No active positions.";
    static constexpr const char* kNetworkErrorText = "Network Error";
    static constexpr const char* kUnavailableText = "Positions unavailable — retrying";
    // Commands of the header menu and of the notices' menu.
    enum : UINT
    {
        ID_RESET_COLUMN_WIDTHS = TableColumnMenu::ID_RESET_COLUMN_WIDTHS,
        ID_SAVE_AS_DEFAULT = TableColumnMenu::ID_SAVE_AS_DEFAULT,
        ID_LOAD_FACTORY_DEFAULT = TableColumnMenu::ID_LOAD_FACTORY_DEFAULT,
        ID_TOGGLE_GREEKS = 34603,
        ID_FIRST_COLUMN = TableColumnMenu::ID_FIRST_COLUMN, // + column id
    };

    CTavroPositionTable(AccountSource source, StateCallback panelCallback,
                        CMXTableCtrl::CellHandler positionClick, ComboMessageHook messages = {});

    void Refresh(int accountIndex);
    void ShowNetworkError();
    // Null for a notice row or an index out of range.
    CTavroPositionRow* GetPositionAt(int displayRow) const;
    const CTavroPositionTotalRow& TotalRow() const { return *m_totalRow; }

    // The check-box column: true when the table must repaint.
    bool ToggleComboMember(CTavroPositionRow& row);
    void ClearComboGroup();
    PositionComboGroup& ComboGroup() { return m_group; }

    void AddDefaultColumns();
    // The right button released over the table: the header menu, or the greeks menu over a
    // notice.
    void OnRightClick(CPoint point, int column, int row, bool header);
    void OnHeaderCommand(UINT command);
    // The row menu ("Close Position", then the views) at a screen point, for a priced
    // position row.
    void ShowRowMenu(CPoint screen, int displayRow);
    // A row menu choice for the row at the display index; nothing for a notice row.
    void OnRowCommand(UINT command, int displayRow);
    // What the row menu's commands ask of the program.
    AccountViewCommands commands;
    // Net or average greeks in the totals row.
    void ToggleAverageGreeks();
    void SaveState(CFlexiStore* store) const;
    void LoadState(CFlexiStore* store);
    bool SaveLayoutFile(const std::string& folder) const;
    void LoadLayoutFile(const std::string& folder);

    CMXTableCtrl& Table() { return m_table; }
    bool IsShowingNetworkError() const { return IsNotice(m_notice, kNetworkErrorText); }
    // The notice shown in place of the rows; null when the rows show.
    const char* GetNotice() const { return m_notice; }
    int GetRebuildCount() const { return m_rebuilds; }
    bool averageGreeks = false;

    void ShowContent(int showCommand) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // Replaces the rows by the notice until the next refresh that can show them.
    void ShowNotice(const char* text);
    void Rebuild(TavroAccount& account);
    // The totals row's values from the account's greeks; with `label` its label too.
    void SetTotals(CTavroPositions& positions, bool label);
    // Offers each position to every row, collapsed children included; false when a position
    // found no row.
    bool RefreshInPlace(const std::vector<BrokerPosition>& positions);
    // A click on the menu square at the right end of a Symbol cell; true when it opened the
    // row menu.
    bool OnMenuButtonClick(CPoint point, int column, int row);
    void SendClosingOrder(const CTavroPositionRow& row) const;
    TableColumnMenu ColumnMenu();

    AccountSource m_source;
    CMXTableCtrl m_table;
    CTavroPositionTotalRow* m_totalRow; // owned by the table
    PositionComboGroup m_group;
    int m_accountIndex = -1;
    const char* m_notice = nullptr; // the rows were replaced by this notice
    int m_rebuilds = 0;
};
