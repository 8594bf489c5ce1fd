/*
 * Shows an account's orders as a table in which a multi-leg order is a header row with its legs as
 * children. Refresh reads the order cache under its locks and either updates the rows in place or
 * rebuilds them; the column parser draws and sorts from each row's entry. Clicks lead through the
 * order menu to OnOrderCommand, which cancels, edits, or opens another view for the row. Display
 * rows are positions that can shift, so commands look the row up again instead of keeping a
 * pointer across the menu.
 */
#include "trading/account/OrderTable.h"

#include "broker/OrderOperations.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "core/util/UserFolder.h"
#include "options/spread/StrategyClassification.h"
#include "platform/menus/Menu.h"
#include "trading/account/DlgTavroCancelOrder.h"
#include "trading/account/TableLayoutFile.h"
#include "ui/table/ColumnParser.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <set>

namespace ordertable_detail
{
// The ids double as indexes into kColumns, so the order here and the order of that table must stay
// the same.
enum Column : int
{
    EXPANDER = 0,
    SYMBOL,
    ASSET_TYPE,
    CURRENCY,
    DESCRIPTION,
    EXPIRATION,
    SIDE,
    QUANTITY,
    ORDER_TYPE,
    DURATION,
    STATUS,
    DISTANCE,
};

struct ColumnInfo
{
    const char* title;
    int width;
    bool sortable;
    bool movable;
};

// Two columns share the title "Type": the first is the instrument's type, the second the order's.
// Code must tell them apart by id, never by title. The columns up to Description are not movable,
// which ColumnMenu repeats as its last fixed column.
constexpr ColumnInfo kColumns[CTavroOrderTable::kColumnCount] = {
    {"", 24, false, false},         {"Symbol", 160, true, false},      {"Type", 64, true, false},
    {"Currency", 40, false, false}, {"Description", 130, true, false}, {"Expiration", 64, true, true},
    {"Side", 80, true, true},       {"Qty.", 40, true, true},          {"Type", 128, true, true},
    {"Duration", 50, true, true},   {"Status", 64, true, true},        {"Distance", 40, true, true},
};

constexpr int kDistanceFormat = 150;
constexpr int kChildIndent = 20;

std::string Upper(std::string text)
{
    // The parameter is unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 127 may become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string SymbolOf(const BrokerOrderEntry& entry)
{
    return entry.instrument != nullptr ? Upper(entry.instrument->symbol) : std::string();
}

// Gives null for a null row and for a row that is not an order, such as a notice, so callers need
// just one test.
const CTavroOrderRow* OrderRow(const CMXTableRow* row)
{
    return dynamic_cast<const CTavroOrderRow*>(row);
}

// Draws one line of text in the cell: centred, or left-aligned after the table's text offset.
void CellText(CDC* dc, const CRect& rect, const CMXTableMetrics& metrics, const std::string& text, bool left,
              int indent = 0)
{
    if (text.empty())
        return;
    const UINT oldAlign = dc->SetTextAlign(left ? TA_LEFT : TA_CENTER);
    const int y = rect.top + metrics.rowTextOffset;
    const int x = left ? rect.left + metrics.rowTextOffset + indent : (rect.left + rect.right) / 2;
    dc->ExtTextOut(x, y, ETO_CLIPPED, &rect, text);
    dc->SetTextAlign(oldAlign);
}

// Values of 0 sort after every other value, whichever the direction.
bool ZeroLastLess(double a, double b, bool descending)
{
    // Testing a first makes two zeros equal, neither being less, as a sort needs. The values 5, 0,
    // 3 come out as 3, 5, 0 ascending and 5, 3, 0 descending.
    if (a == 0.0)
        return false;
    if (b == 0.0)
        return true;
    return descending ? a > b : a < b;
}

class COrderColumnParser : public CMXColumnParser
{
public:
    // The id indexes kColumns unchecked; MakeParser lets no id outside the table through.
    explicit COrderColumnParser(int columnId) : m_id(columnId)
    {
        const ColumnInfo& info = kColumns[columnId];
        title = info.title;
        sortable = info.sortable;
        movable = info.movable;
    }

    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme&, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override
    {
        const CTavroOrderRow* order = OrderRow(row);
        if (order == nullptr)
            return;
        const bool leg = order->entry.entryKind == ORDER_ENTRY_MULTI_LEG_LEG;
        if (m_id == SYMBOL)
        {
            CRect textRect = rect;
            // Keeps a square as wide as the row is high free at the right for the menu button. The
            // condition must match the one in OnMenuButtonClick, or text and button would overlap.
            // In a column narrower than the square, max leaves a rectangle of no width instead of
            // a negative one.
            if (row->isChild || order->entry.linkable)
                textRect.right = std::max(textRect.left, textRect.right - rect.Height());
            CellText(dc, textRect, metrics, OrderCellText(*order, m_id), true,
                     row->isChild ? kChildIndent : 0);
            return;
        }
        // Description is left-aligned except on legs, where it is centred like the other columns.
        CellText(dc, rect, metrics, OrderCellText(*order, m_id), m_id == DESCRIPTION && !leg);
    }

    bool Less(const CMXTableRow* a, const CMXTableRow* b) const override { return Compare(a, b, false); }
    bool Greater(const CMXTableRow* a, const CMXTableRow* b) const override { return Compare(a, b, true); }

private:
    // Serves both directions, because descending is not simply the opposite of ascending: zeros
    // stay last and rows that cannot be compared stay equal either way. Side, order type, duration
    // and status compare by their stored codes, not by the text shown. The first switch holds the
    // columns that need no instrument, so these still sort rows that have none.
    bool Compare(const CMXTableRow* a, const CMXTableRow* b, bool descending) const
    {
        const CTavroOrderRow* left = OrderRow(a);
        const CTavroOrderRow* right = OrderRow(b);
        if (left == nullptr || right == nullptr)
            return false;
        const BrokerOrderEntry& x = left->entry;
        const BrokerOrderEntry& y = right->entry;
        const auto ordered = [descending](const auto& p, const auto& q)
        { return descending ? p > q : p < q; };
        switch (m_id)
        {
        case QUANTITY:
            return ZeroLastLess(x.amount, y.amount, descending);
        case DISTANCE:
            return ZeroLastLess(x.distanceToMarket, y.distanceToMarket, descending);
        case SIDE:
            return ordered(x.action, y.action);
        case ORDER_TYPE:
            return ordered(x.orderType, y.orderType);
        case DURATION:
            return ordered(x.duration, y.duration);
        case STATUS:
            return ordered(x.status, y.status);
        default:
            break;
        }
        // Rows without an instrument are neither before nor after any other.
        if (x.instrument == nullptr || y.instrument == nullptr)
            return false;
        switch (m_id)
        {
        case SYMBOL:
            return ordered(SymbolOf(x), SymbolOf(y));
        case ASSET_TYPE:
            return ordered(x.instrument->assetTypeCode, y.instrument->assetTypeCode);
        case DESCRIPTION:
            return ordered(x.instrument->description, y.instrument->description);
        case EXPIRATION:
            // An expiry of 0 or less means no date and is folded to 0, so that such rows go last
            // in both directions.
            return ZeroLastLess(x.instrument->expiry <= 0 ? 0.0 : x.instrument->expiry,
                                y.instrument->expiry <= 0 ? 0.0 : y.instrument->expiry, descending);
        default:
            return false;
        }
    }

    int m_id;
};

// The expander has a parser of its own. For an id outside the table the result is null, which
// keeps the constructor's array access in range.
CMXColumnParser* MakeParser(int columnId)
{
    if (columnId == EXPANDER)
        return new CMXSubExpanderColumnParser(false);
    if (columnId < 0 || columnId >= CTavroOrderTable::kColumnCount)
        return nullptr;
    return new COrderColumnParser(columnId);
}

int CountRows(const CMXTableCtrl& table)
{
    return table.GetRowCountWithChildren();
}
} // namespace ordertable_detail

// Gives the text for one cell, empty where the value does not apply to the kind of row. A
// multi-leg header has no side, since its legs may differ; a leg has no order type, duration or
// status, since these belong to the whole order.
std::string OrderCellText(const CTavroOrderRow& row, int columnId)
{
    using namespace ordertable_detail;
    const BrokerOrderEntry& entry = row.entry;
    const bool header = entry.entryKind == ORDER_ENTRY_MULTI_LEG_HEADER;
    const bool leg = entry.entryKind == ORDER_ENTRY_MULTI_LEG_LEG;
    std::string text;
    switch (columnId)
    {
    case SYMBOL:
        return SymbolOf(entry);
    case ASSET_TYPE:
        // Tested before the instrument, so a multi-leg header shows "Strategy" even when its entry
        // has no instrument.
        if (row.HasChildren())
            return "Strategy";
        if (entry.instrument == nullptr)
            return {};
        // Codes without a text (funds, futures, bonds) show an empty cell.
        if (const char* type = AssetTypeText(entry.instrument->assetTypeCode))
            return type;
        return {};
    case CURRENCY:
        return row.currency;
    case DESCRIPTION:
        return entry.instrument != nullptr ? entry.instrument->description : std::string();
    case EXPIRATION:
        if (entry.instrument == nullptr || entry.instrument->expiry <= 0)
            return {};
        return FormatDate(entry.instrument->expiry, false);
    case SIDE:
        return header ? std::string() : LegActionDisplayText(entry.action);
    case QUANTITY:
        // DBL_MIN marks an amount that is not there; an amount of 0 is still written out.
        return entry.amount == DBL_MIN ? std::string() : NumberToGeneralText(entry.amount);
    case ORDER_TYPE:
        if (!leg)
            FormatOrderPriceText(text, entry, row.decimals);
        return text;
    case DURATION:
        return leg ? std::string() : DurationDisplayText(entry.duration);
    case STATUS:
        return leg ? std::string() : OrderStatusDisplayText(entry.status);
    case DISTANCE:
        FormatPrice(text, entry.distanceToMarket, kDistanceFormat);
        return text;
    default:
        return {};
    }
}

// Which price field counts depends on the type: a plain stop order has its trigger in price, while
// a stop-limit order has the trigger in stopPrice and the limit in price. Market and even orders
// show no price. An unlisted type leaves text as the caller passed it.
void FormatOrderPriceText(std::string& text, const BrokerOrderEntry& entry, int decimals)
{
    const auto price = [decimals](double value) { return NumberToText(value, decimals); };
    switch (entry.orderType)
    {
    case ORDER_TYPE_MARKET:
        text = "Market";
        break;
    case ORDER_TYPE_LIMIT:
        text = "Limit at " + price(entry.price);
        break;
    case ORDER_TYPE_STOP:
        text = "Stop at " + price(entry.price);
        break;
    case ORDER_TYPE_STOP_LIMIT:
        text = "Stop at " + price(entry.stopPrice) + " - Limit at " + price(entry.price);
        break;
    case ORDER_TYPE_DEBIT:
        text = "Debit at " + price(entry.price);
        break;
    case ORDER_TYPE_CREDIT:
        text = "Credit at $" + price(entry.price);
        break;
    case ORDER_TYPE_EVEN:
        text = "Even";
        break;
    default:
        break;
    }
}

// groupOrderId is kept beside the entry's own id because cancelling or editing a multi-leg order
// from any of its rows needs the id of the whole order.
CTavroOrderRow::CTavroOrderRow(std::string accountId, const BrokerOrderEntry& entry,
                               std::int32_t groupOrderId, std::string currency, int decimals)
    : accountId(std::move(accountId)), entry(entry), groupOrderId(groupOrderId),
      currency(std::move(currency)), decimals(decimals)
{
}

void CTavroOrderRow::DrawBackground(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                                    const CMXTableMetrics&)
{
    // The order of the tests matters: a leg keeps the grouped colour even when it is not linkable,
    // and a header gets the marked colour only when it is. A linkable single order is not filled
    // here.
    if (entry.entryKind == ORDER_ENTRY_MULTI_LEG_LEG)
        dc->FillSolidRect(&rect, GroupedRowColour(scheme));
    else if (!entry.linkable)
        dc->FillSolidRect(&rect, UnlinkedRowColour(scheme));
    else if (HasChildren())
        dc->FillSolidRect(&rect, scheme.markedCellBackground);
}

CTavroOrderTable::CTavroOrderTable(AccountSource source, StateCallback panelCallback,
                                   CMXTableCtrl::CellHandler orderClick)
    : CMXCollapsePanel("Orders", sideTop, true, std::move(panelCallback)), m_source(source),
      m_table(&ordertable_detail::MakeParser, [this](CPoint point, int column, int row, bool header)
              { OnRightClick(point, column, row, header); })
{
    // The menu button has first claim on a click; the owner's handler sees only the clicks that
    // did not open a menu, and may be empty.
    m_table.onCellClick = [this, click = std::move(orderClick)](CPoint point, int column, int row)
    {
        if (!OnMenuButtonClick(point, column, row) && click)
            click(point, column, row);
    };
}

int CTavroOrderTable::OnCreate(LPCREATESTRUCT cs)
{
    if (CMXCollapsePanel::OnCreate(cs) == -1)
        return -1;
    if (!m_table.Create(CMXTableCtrl::kClassName, "Order Table", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0),
                        this, kTableId))
        return -1;
    LoadLayoutFile(GetUserFolder());
    return 0;
}

void CTavroOrderTable::OnSize(UINT type, int cx, int cy)
{
    CMXCollapsePanel::OnSize(type, cx, cy);
    LayoutTable();
}

void CTavroOrderTable::LayoutTable()
{
    if (m_table.GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int header = GetHeaderSize();
    // The panel's header runs along the top, so the table starts below it; max keeps the height
    // from going negative when the panel is collapsed or very low.
    m_table.MoveWindow(0, header, client.Width(), std::max(0, client.Height() - header));
}

void CTavroOrderTable::ShowContent(int showCommand)
{
    if (m_table.GetSafeHwnd() != nullptr)
        m_table.ShowWindow(showCommand);
}

void CTavroOrderTable::AddDefaultColumns()
{
    for (int id = 0; id < kColumnCount; ++id)
        m_table.AddColumn(id, ordertable_detail::kColumns[id].width);
}

bool CTavroOrderTable::SaveLayoutFile(const std::string& folder) const
{
    return SaveTableLayoutFile(m_table, folder + "/" + kLayoutFile, kFileTag);
}

void CTavroOrderTable::LoadLayoutFile(const std::string& folder)
{
    LoadTableLayoutFile(m_table, folder + "/" + kLayoutFile, kFileTag);
    // If the file yields no columns the table would have nothing to draw, so the built-in set
    // steps in. LoadState does the same after reading the store.
    if (m_table.GetColumnCount() == 0)
        AddDefaultColumns();
}

void CTavroOrderTable::SaveState(CFlexiStore* store) const
{
    // LoadState must read the panel's state and then the table's layout, inside one group, in just
    // this order.
    store->BeginGroup();
    CMXCollapsePanel::SaveState(store);
    m_table.SaveLayout(store);
    store->EndGroup();
}

int CTavroOrderTable::LoadState(CFlexiStore* store)
{
    store->BeginGroup();
    CMXCollapsePanel::LoadState(store);
    m_table.LoadLayout(store);
    store->EndGroup();
    if (m_table.GetColumnCount() == 0)
        AddDefaultColumns();
    return m_table.GetColumnCount();
}

// Brings the rows up to date by the cheapest way that works. A forced refresh, another account, a
// notice in place of the rows or a different number of entries leads straight to Rebuild;
// otherwise RefreshInPlace tries first. It may give up halfway with some rows already changed,
// which does no harm because Rebuild then replaces them all. Without an order cache the table is
// just emptied.
void CTavroOrderTable::Refresh(int accountIndex, bool force)
{
    {
        const auto guard = LockIfAny(m_source.lock);
        TavroAccount* account = m_source.At(accountIndex);
        auto orders =
            account != nullptr ? std::dynamic_pointer_cast<CTavroOrders>(account->orderCache) : nullptr;
        // Must be worked out before the next line overwrites the remembered index.
        const bool switched = accountIndex != m_accountIndex;
        m_accountIndex = accountIndex;
        if (account != nullptr && m_source.IsMissing(ACCOUNT_STREAM_ORDERS, *account))
        {
            ShowNotice(kUnavailableText);
            return;
        }
        if (orders == nullptr)
            m_table.RemoveAllRows();
        else if (force || switched || m_notice != nullptr ||
                 ordertable_detail::CountRows(m_table) != orders->CountEntries() || !RefreshInPlace(*orders))
            Rebuild(*account);
    }
    // Covers both an account without orders and an index without an account.
    if (m_table.GetTopLevelRowCount() == 0)
        m_table.AddNotificationRow(kNoOrdersText);
    m_table.RecountRows();
    // Needed after an in-place update too, since a changed status or distance can move a row under
    // the current sorting.
    m_table.Resort();
    m_table.UpdateScrollBars();
    m_table.Invalidate();
}

// Copies new values into the existing rows, which keeps them and their expanded state. False means
// that the rows no longer fit the groups and the caller has to rebuild.
bool CTavroOrderTable::RefreshInPlace(CTavroOrders& orders)
{
    // Taken while Refresh already holds the account lock. Rebuild uses the same order, and other
    // code that needs both locks must follow it to avoid a deadlock.
    std::lock_guard guard(orders.GetLock());
    const auto& groups = orders.Groups();
    if (groups.empty())
        return true;
    if (static_cast<int>(groups.size()) != m_table.GetTopLevelRowCount())
        return false;
    for (const auto& group : groups)
    {
        if (group->entries.empty())
            continue;
        CTavroOrderRow* outer = nullptr;
        // The table may be sorted differently from the cache, so a group's row is found by the
        // order id of its first entry and not by position.
        for (int i = 0; i < m_table.GetTopLevelRowCount() && outer == nullptr; ++i)
        {
            auto* row = dynamic_cast<CTavroOrderRow*>(m_table.GetTopLevelRow(i));
            if (row != nullptr && row->entry.orderId == group->entries.front().orderId)
                outer = row;
        }
        if (outer == nullptr)
            continue;
        // The first entry is the outer row and the others are its children: a group of 3 entries
        // needs 2 children.
        if (outer->ChildCount() + 1 != static_cast<int>(group->entries.size()))
            return false;
        if (!outer->entry.UpdateFrom(group->entries.front()))
            return false;
        for (int c = 0; c < outer->ChildCount(); ++c)
        {
            auto* child = dynamic_cast<CTavroOrderRow*>(outer->GetChild(c));
            // Child c belongs to entry c + 1, the same pairing that Rebuild creates.
            if (child == nullptr || !child->entry.UpdateFrom(group->entries[static_cast<std::size_t>(c) + 1]))
                return false;
        }
    }
    return true;
}

void CTavroOrderTable::Rebuild(TavroAccount& account)
{
    ++m_rebuilds;
    // Expanded orders are remembered by order id, because the row objects do not survive
    // RemoveAllRows.
    std::set<std::int32_t> expanded;
    for (int i = 0; i < m_table.GetTopLevelRowCount(); ++i)
        if (auto* row = dynamic_cast<CTavroOrderRow*>(m_table.GetTopLevelRow(i)); row && row->expanded)
            expanded.insert(row->entry.orderId);
    m_table.RemoveAllRows();
    // The cast cannot fail here: Refresh calls this only after the same cast succeeded, and still
    // holds the account lock.
    auto orders = std::dynamic_pointer_cast<CTavroOrders>(account.orderCache);
    std::lock_guard guard(orders->GetLock());
    for (const auto& group : orders->Groups())
    {
        if (group->entries.empty())
            continue;
        auto* outer = new CTavroOrderRow(account.accountId, group->entries.front(), group->orderId,
                                         group->currency, group->decimals);
        for (std::size_t i = 1; i < group->entries.size(); ++i)
            outer->AddChild(new CTavroOrderRow(account.accountId, group->entries[i], group->orderId,
                                               group->currency, group->decimals));
        // An order that has lost its legs since the last build is not marked expanded, as there is
        // nothing left to open.
        outer->expanded = outer->HasChildren() && expanded.count(outer->entry.orderId) != 0;
        m_table.AddRow(outer);
    }
    // With real rows back, the next refresh may work in place again, and the same notice can be
    // shown anew.
    m_notice = nullptr;
}

void CTavroOrderTable::ShowNetworkError()
{
    ShowNotice(kNetworkErrorText);
}

void CTavroOrderTable::ShowNotice(const char* text)
{
    if (IsNotice(m_notice, text))
        return;
    m_notice = text;
    ShowTableNotice(m_table, m_source, text);
}

const CTavroOrderRow* CTavroOrderTable::GetOrderAt(int displayRow) const
{
    return ordertable_detail::OrderRow(m_table.GetRowAt(displayRow));
}

// Fills the request from the row and returns false only when the position holds no order. If the
// row's account is no longer in the list, accountKey stays empty and the result is still true;
// CDlgTavroCancelOrder answers an empty key with a message and sends nothing.
bool CTavroOrderTable::GetCancelRequest(int displayRow, OrderCancelRequest& request) const
{
    const CTavroOrderRow* row = GetOrderAt(displayRow);
    if (row == nullptr)
        return false;
    request = {};
    // A multi-leg order is cancelled as a whole, with its multi-leg id, from any of its rows.
    const bool multiLeg = row->entry.entryKind != ORDER_ENTRY_SINGLE;
    request.orderId = multiLeg ? row->groupOrderId : row->entry.orderId;
    // Carries the entry kind itself rather than a yes or no.
    request.multiLeg = static_cast<int>(row->entry.entryKind);
    request.orderText = ordertable_detail::SymbolOf(row->entry);
    // Only the row's own account: any other would cancel in the wrong account.
    const auto guard = LockIfAny(m_source.lock);
    if (m_source.accounts != nullptr)
        for (const TavroAccount& account : *m_source.accounts)
            if (account.accountId == row->accountId)
                request.accountKey = account.accountKey;
    return true;
}

void CTavroOrderTable::CancelOrderAt(int displayRow)
{
    OrderCancelRequest request;
    if (!GetCancelRequest(displayRow, request) || !runCancel)
        return;
    runCancel(request);
}

// Describes the columns to the shared column menu. The range starts at Symbol, so the expander
// column cannot be picked there. The callbacks capture this, so the menu must not outlive the
// table.
TableColumnMenu CTavroOrderTable::ColumnMenu()
{
    using namespace ordertable_detail;
    TableColumnMenu menu;
    menu.firstColumn = SYMBOL;
    menu.lastColumn = kColumnCount - 1;
    menu.lastFixed = DESCRIPTION;
    menu.title = [](int id) { return kColumns[id].title; };
    menu.width = [](int id) { return kColumns[id].width; };
    menu.saveDefault = [this] { SaveLayoutFile(GetUserFolder()); };
    menu.loadFactoryDefault = [this]
    {
        // AddDefaultColumns only adds, so the present columns have to go first or each would
        // appear twice.
        m_table.RemoveAllColumns();
        AddDefaultColumns();
    };
    return menu;
}

void CTavroOrderTable::OnHeaderCommand(UINT command)
{
    ColumnMenu().Apply(m_table, command);
}

void CTavroOrderTable::OnRightClick(CPoint point, int, int row, bool header)
{
    CPoint screen = point;
    m_table.ClientToScreen(&screen);
    if (header)
        return ColumnMenu().Track(m_table, screen, this);
    if (row >= 0)
        ShowOrderMenu(screen, row);
}

// Returns true when the click was used up by the menu button. The column argument is a position
// that changes when columns are moved, so the test goes by the id found there.
bool CTavroOrderTable::OnMenuButtonClick(CPoint point, int column, int row)
{
    const CMXTableColumn* info = m_table.GetColumn(column);
    const CTavroOrderRow* order = GetOrderAt(row);
    if (info == nullptr || info->id != ordertable_detail::SYMBOL || order == nullptr ||
        !(order->isChild || order->entry.linkable))
        return false;
    CPoint corner;
    if (!HitCellMenuButton(m_table, point, column, row, corner))
        return false;
    ShowOrderMenu(corner, row);
    return true;
}

// Fills the menu for a linkable order with an instrument; for other rows it returns false before
// adding anything. Edit and cancel stay visible but greyed unless the order is working, so the
// menu keeps its shape.
bool CTavroOrderTable::BuildOrderMenu(CMenu& menu, int displayRow) const
{
    const CTavroOrderRow* row = GetOrderAt(displayRow);
    if (row == nullptr || !row->entry.linkable || row->entry.instrument == nullptr)
        return false;
    const UINT working = row->entry.status == ORDER_STATUS_WORKING ? 0u : MF_GRAYED;
    menu.AppendMenu(MF_STRING | working, ID_ACCOUNT_EDIT_ORDER, "Edit Order");
    menu.AppendMenu(MF_STRING | working, ID_ACCOUNT_CANCEL_ORDER, "Cancel Order");
    menu.AppendMenu(MF_SEPARATOR);
    AppendAccountViewItems(menu);
    // A chart shows one instrument: not a multi-leg order or one of its legs.
    if (row->entry.entryKind != ORDER_ENTRY_SINGLE)
        menu.DeleteMenu(ID_ACCOUNT_CHART, MF_BYCOMMAND);
    return true;
}

void CTavroOrderTable::ShowOrderMenu(CPoint screen, int displayRow)
{
    CMenu menu;
    menu.CreatePopupMenu();
    if (!BuildOrderMenu(menu, displayRow))
        return;
    // The result is the chosen command, or 0 when the menu was closed without a choice.
    const UINT command = TrackContextMenu(menu.GetSafeHmenu(), screen.x, screen.y, this, false);
    if (command != 0)
        OnOrderCommand(command, displayRow);
}

void CTavroOrderTable::OnOrderCommand(UINT command, int displayRow)
{
    // The rows may have changed while the menu was open: fetch the row again.
    const CTavroOrderRow* row = GetOrderAt(displayRow);
    if (row == nullptr || !row->entry.linkable || row->entry.instrument == nullptr)
        return;
    // Checked again rather than trusted from the menu: the order may have been filled or cancelled
    // while the menu was open, and greying reflects only the moment it was built.
    const bool working = row->entry.status == ORDER_STATUS_WORKING;
    switch (command)
    {
    case ID_ACCOUNT_CANCEL_ORDER:
        if (working)
            CancelOrderAt(displayRow);
        return;
    case ID_ACCOUNT_EDIT_ORDER:
        if (working)
            EditOrderOfRow(*row);
        return;
    case ID_ACCOUNT_RISK_GRAPH:
    case ID_ACCOUNT_PROJECTION:
    {
        OptionSpread spread;
        std::string symbol;
        const auto& open =
            command == ID_ACCOUNT_RISK_GRAPH ? commands.openRiskGraph : commands.openProjection;
        if (SpreadOfRow(*row, spread, symbol) && open)
            open(symbol, spread, -1);
        return;
    }
    case ID_ACCOUNT_CHART:
        // Repeats the rule of BuildOrderMenu, since the position may by now hold a multi-leg
        // order.
        if (row->entry.entryKind != ORDER_ENTRY_SINGLE)
            return;
        [[fallthrough]];
    default:
        OpenAccountViewForSymbol(commands, command, UnderlyingSymbolOf(*row->entry.instrument));
        return;
    }
}

// Turns a row into the spread that the risk graph and the projection take. Legs are appended, so
// the caller passes an empty spread. A row without children gives one leg; a header gives those of
// its legs that can be combined, and the result is false when none is left. The strategy is
// classified last because it depends on the finished list of legs.
bool CTavroOrderTable::SpreadOfRow(const CTavroOrderRow& row, OptionSpread& spread, std::string& symbol) const
{
    const BrokerOrderEntry& entry = row.entry;
    symbol = UnderlyingSymbolOf(*entry.instrument);
    if (!row.HasChildren())
    {
        // A single order: an option priced by bid/ask mid, anything else by its last trade.
        const bool option = IsOptionAssetType(*entry.instrument);
        spread.legs.push_back(SpreadLegOf(*entry.instrument, entry.amount,
                                          option ? LegPriceBasis::BidAskMid : LegPriceBasis::Last));
        spread.strategyType = ClassifyStrategy(spread);
        return true;
    }
    // The legs under the grouping rules of the positions' combo group; legs belong together
    // by their underlying instrument.
    std::vector<const BrokerOrderEntry*> members;
    std::int32_t underlying = 0;
    for (int c = 0; c < row.ChildCount(); ++c)
    {
        const CTavroOrderRow* leg = ordertable_detail::OrderRow(row.GetChild(c));
        if (leg == nullptr || !leg->entry.linkable || leg->entry.instrument == nullptr)
            continue;
        const InstrumentRecord& instrument = *leg->entry.instrument;
        // An option counts under its underlying's id and a stock under its own, so a call on
        // instrument 7 and the shares of instrument 7 both give 7 and may be combined.
        const std::int32_t id =
            instrument.underlying != nullptr ? instrument.underlying->instrumentId : instrument.instrumentId;
        const bool option = IsOptionAssetType(instrument);
        // The first usable leg is taken without a test and sets the underlying that later legs
        // must share.
        if (members.empty())
        {
            underlying = id;
            members.push_back(&leg->entry);
            continue;
        }
        const char* refusal = id != underlying ? kComboOtherUnderlying : nullptr;
        ComboAdmission admission{refusal, false};
        // Judged against the front member and the number of legs accepted so far. A refused leg is
        // reported and left out, and the others still form the spread.
        if (refusal == nullptr)
            admission =
                AdmitComboLeg(IsOptionAssetType(*members.front()->instrument), members.size(), option);
        if (admission.refusal != nullptr)
        {
            if (messages)
                messages(admission.refusal);
            continue;
        }
        // A leg admitted at the front becomes the one whose type later legs are judged against.
        members.insert(admission.atFront ? members.begin() : members.end(), &leg->entry);
    }
    // Legs of a multi-leg order carry the price from their entries, unlike the single order above,
    // which names a price basis.
    for (const BrokerOrderEntry* member : members)
        spread.legs.push_back(SpreadLegOf(*member->instrument, member->amount, member->price));
    spread.strategyType = ClassifyStrategy(spread);
    return !spread.legs.empty();
}

// The multi-leg order a leg row belongs to: its header row, which holds every leg.
const CTavroOrderRow* CTavroOrderTable::HeaderOfLeg(const CTavroOrderRow& leg) const
{
    for (int i = 0; i < m_table.GetTopLevelRowCount(); ++i)
    {
        const CTavroOrderRow* row = ordertable_detail::OrderRow(m_table.GetTopLevelRow(i));
        if (row == nullptr || !row->HasChildren() || row->groupOrderId != leg.groupOrderId)
            continue;
        // A matching group id is not enough: the row has to hold this very leg object.
        for (int c = 0; c < row->ChildCount(); ++c)
            if (row->GetChild(c) == &leg)
                return row;
    }
    return nullptr;
}

// Hands the order to the ticket for editing. Called on a leg, it goes on with the header row, so
// the ticket receives the whole order. The header has children and so does not take that branch
// again, which ends the recursion after one step.
void CTavroOrderTable::EditOrderOfRow(const CTavroOrderRow& row) const
{
    if (!commands.sendOrderToTicket)
        return;
    // A leg is changed only as part of its multi-leg order: a change of the leg alone would
    // go to the single-order resource under the multi-leg order's id.
    if (row.entry.entryKind == ORDER_ENTRY_MULTI_LEG_LEG && !row.HasChildren())
    {
        // A leg whose header is not found is not sent at all.
        if (const CTavroOrderRow* header = HeaderOfLeg(row); header != nullptr && header != &row)
            EditOrderOfRow(*header);
        return;
    }
    const auto legOf = [](const BrokerOrderEntry& entry)
    {
        TicketLeg leg;
        leg.isOption = entry.instrument != nullptr && IsOptionAssetType(*entry.instrument);
        if (leg.isOption)
        {
            leg.strike = entry.instrument->strike;
            leg.expiration = entry.instrument->expiry;
            leg.isCall = entry.instrument->isCall;
        }
        leg.action = entry.action;
        // The ticket takes the direction from action and a plain size here: -3 becomes 3, and a
        // missing amount becomes 0.
        leg.amount = entry.amount == DBL_MIN ? 0.0 : std::fabs(entry.amount);
        return leg;
    };
    TicketOrderEdit order;
    order.accountId = row.accountId;
    // Legs and headers use the id of the whole order, as GetCancelRequest does.
    order.orderId = row.entry.entryKind == ORDER_ENTRY_SINGLE ? row.entry.orderId : row.groupOrderId;
    if (row.HasChildren())
    {
        // A single leg that is not an option turns this false and makes the order a combination.
        bool allOptions = true;
        for (int c = 0; c < row.ChildCount(); ++c)
            if (const CTavroOrderRow* leg = ordertable_detail::OrderRow(row.GetChild(c)))
            {
                order.legs.push_back(legOf(leg->entry));
                allOptions &= order.legs.back().isOption;
            }
        order.orderKind = allOptions ? ORDER_KIND_MULTI_LEG : ORDER_KIND_COMBINATION;
    }
    else
    {
        order.legs.push_back(legOf(row.entry));
        order.orderKind = order.legs.back().isOption ? ORDER_KIND_OPTION : ORDER_KIND_STOCK;
    }
    const InstrumentRecord& instrument = *row.entry.instrument;
    // For an option this is the underlying's symbol in capitals, since strike, expiration and type
    // travel in the leg; an instrument without an underlying gives its own key symbol.
    order.symbol = instrument.underlying != nullptr ? ordertable_detail::Upper(instrument.underlying->symbol)
                                                    : instrument.keySymbol;
    // Type, prices and duration come from this row; for a multi-leg order that is the header, as
    // the legs show none of their own.
    order.orderType = row.entry.orderType;
    order.price = row.entry.price;
    order.stopPrice = row.entry.stopPrice;
    order.duration = row.entry.duration;
    commands.sendOrderToTicket(order);
}
