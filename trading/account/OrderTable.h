#pragma once
// The "Orders" pane of the account view: a collapse panel over a table of the selected
// account's open orders. A multi-leg order is one row with its legs as child rows. Rows hold
// copies of the cache's entries, so painting never touches the cache; refreshes run on the
// UI thread under the feed's account lock, in place while the rows' structure holds.
// The column layout is kept in "OrderTable.def" in the user folder and in pages.

#include "trading/TavroOrders.h"
#include "trading/account/AccountSource.h"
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

    void SaveState(CFlexiStore* store) const;
    int LoadState(CFlexiStore* store);
    void AddDefaultColumns();
    // The layout of "OrderTable.def" in `folder`; false when the file cannot be written.
    bool SaveLayoutFile(const std::string& folder) const;
    // Reads the layout when the file's first record is tag 100; then the defaults when the
    // table has no column.
    void LoadLayoutFile(const std::string& folder);

    CMXTableCtrl& Table() { return m_table; }
    bool IsShowingNetworkError() const { return m_networkError; }
    int GetRebuildCount() const { return m_rebuilds; }

    void ShowContent(int showCommand) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void Rebuild(TavroAccount& account);
    // True when every group's rows took the group's entries.
    bool RefreshInPlace(CTavroOrders& orders);
    void LayoutTable();

    AccountSource m_source;
    CMXTableCtrl m_table;
    int m_accountIndex = -1;
    bool m_networkError = false;
    int m_rebuilds = 0;
};
