#pragma once
// The "Orders" pane of the account view: a collapse panel over a table of the selected
// account's open orders. A multi-leg order is one row with its legs as child rows. Rows hold
// copies of the cache's entries, so painting never touches the cache; refreshes run on the
// UI thread under the feed's account lock, in place while the rows' structure holds.
// The column layout is kept in "OrderTable.def" in the user folder and in pages.

#include "trading/TavroOrders.h"
#include "trading/account/AccountCommands.h"
#include "trading/account/AccountSource.h"
#include "trading/account/PositionComboGroup.h"
#include "trading/account/TableLayoutFile.h"
#include "ui/controls/CollapsePanel.h"
#include "ui/table/TableCtrl.h"

#include <cstdint>
#include <functional>
#include <string>

class CFlexiStore;

// The text of an order's type and prices, each price with `decimals` decimals; other type
// codes leave `text` unchanged.
void FormatOrderPriceText(std::string& text, const BrokerOrderEntry& entry, int decimals);

class CTavroOrderRow : public CMXTableRow
{
public:
    CTavroOrderRow(std::string accountId, const BrokerOrderEntry& entry, std::int32_t groupOrderId,
                   std::string currency, int decimals);
    void DrawBackground(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                        const CMXTableMetrics& metrics) override;

    std::string accountId;
    BrokerOrderEntry entry;
    // The order id a cancel or change names: the multi-leg order's for its header and legs.
    std::int32_t groupOrderId = 0;
    std::string currency;
    int decimals = 2;
};

// What cancelling a row's order sends: the account's key (empty when the row's account is
// not known), the order id and whether it goes to the multi-leg resource.
// The text a column shows for the row (column ids as the table's columns).
std::string OrderCellText(const CTavroOrderRow& row, int columnId);

struct OrderCancelRequest
{
    std::string accountKey;
    std::int32_t orderId = 0;
    std::string orderText;
    int multiLeg = 0;
};

class CTavroOrderTable : public CMXCollapsePanel
{
public:
    static constexpr int kColumnCount = 12;
    static constexpr int kFileTag = 100;
    static constexpr UINT kTableId = 1;
    static constexpr const char* kLayoutFile = "OrderTable.def";
    static constexpr const char* kNoOrdersText = "No active orders.";
    static constexpr const char* kNetworkErrorText = "Network Error";
    static constexpr const char* kUnavailableText = "Orders unavailable — retrying";

    CTavroOrderTable(AccountSource source, StateCallback panelCallback, CMXTableCtrl::CellHandler orderClick);

    void Refresh(int accountIndex, bool force);
    void ShowNetworkError();
    // Null for a notification row or an index out of range.
    const CTavroOrderRow* GetOrderAt(int displayRow) const;
    // The request a cancel of the row's order sends; none for a notification row.
    bool GetCancelRequest(int displayRow, OrderCancelRequest& request) const;
    // Runs the cancel dialog for the request; by default the feed's cancel dialog.
    std::function<void(const OrderCancelRequest& request)> runCancel;
    void CancelOrderAt(int displayRow);

    // The right button released over the table: the column menu over the header, the order
    // menu over an order row.
    void OnRightClick(CPoint point, int column, int row, bool header);
    void OnHeaderCommand(UINT command);
    // The order menu of the row; false when the row gets none (a notice, a row that is not
    // linkable or has no instrument).
    bool BuildOrderMenu(CMenu& menu, int displayRow) const;
    void ShowOrderMenu(CPoint screen, int displayRow);
    // An order menu choice for the row at the display index.
    void OnOrderCommand(UINT command, int displayRow);
    // What the order menu's commands ask of the program; refusals of the legs' grouping.
    AccountViewCommands commands;
    ComboMessageHook messages;

    void SaveState(CFlexiStore* store) const;
    int LoadState(CFlexiStore* store);
    void AddDefaultColumns();
    // The layout of "OrderTable.def" in `folder`; false when the file cannot be written.
    bool SaveLayoutFile(const std::string& folder) const;
    // Reads the layout when the file's first record is tag 100; then the defaults when the
    // table has no column.
    void LoadLayoutFile(const std::string& folder);

    CMXTableCtrl& Table() { return m_table; }
    bool IsShowingNetworkError() const { return IsNotice(m_notice, kNetworkErrorText); }
    // The notice shown in place of the rows; null when the rows show.
    const char* GetNotice() const { return m_notice; }
    int GetRebuildCount() const { return m_rebuilds; }

    void ShowContent(int showCommand) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // Replaces the rows by the notice until the next refresh that can show them.
    void ShowNotice(const char* text);
    void Rebuild(TavroAccount& account);
    // True when every group's rows took the group's entries.
    bool RefreshInPlace(CTavroOrders& orders);
    void LayoutTable();
    TableColumnMenu ColumnMenu();
    bool OnMenuButtonClick(CPoint point, int column, int row);
    // The rows of the order as one spread: its legs for a multi-leg order, else the row's one
    // leg; false when no leg could be made.
    bool SpreadOfRow(const CTavroOrderRow& row, OptionSpread& spread, std::string& symbol) const;
    void EditOrderOfRow(const CTavroOrderRow& row) const;
    const CTavroOrderRow* HeaderOfLeg(const CTavroOrderRow& leg) const;

    AccountSource m_source;
    CMXTableCtrl m_table;
    int m_accountIndex = -1;
    const char* m_notice = nullptr; // the rows were replaced by this notice
    int m_rebuilds = 0;
};
