/*
 * Shows one account's positions as a table with a pinned greeks row, a check-box column for
 * building a combo, and menus that fill an order ticket or open views. Refresh brings data in:
 * under the account lock it copies the positions, then updates the existing rows or replaces them
 * all. Columns other than the expander draw, sort and take clicks through a parser that reads the
 * row's own copy, so painting needs no lock. Check-box clicks return to the panel, which keeps the
 * combo group beside the rows. Menu commands then act on that group, on a passing one, or on a
 * single position.
 */
#include "trading/account/PositionTable.h"

#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "core/util/UserFolder.h"
#include "platform/menus/Menu.h"
#include "trading/OrderEnums.h"
#include "trading/account/SpreadDescription.h"
#include "trading/account/TableLayoutFile.h"
#include "ui/table/ColumnParser.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cfloat>
#include <unordered_map>

namespace positiontable_detail
{
// The order carries meaning. The ids index kColumns, Compare treats ids from QUANTITY on as
// numbers, and DrawTotalCell subtracts DELTA to index the four totals, so DELTA to VEGA must stay
// adjacent and in this order.
enum Column : int
{
    GROUP = 0,
    EXPANDER,
    SYMBOL,
    ASSET_TYPE,
    CURRENCY,
    DESCRIPTION,
    EXPIRATION,
    QUANTITY,
    OPEN,
    LAST,
    DELTA,
    GAMMA,
    THETA,
    VEGA,
    EXPOSURE,
    PROFIT_LOSS,
};

struct ColumnInfo
{
    const char* name;
    int width;
    bool sortable, resizable, movable;
};

// Indexed by Column id, so an entry must sit at the position of its enumerator. The widths are the
// ones AddDefaultColumns applies and the header menu offers.
constexpr ColumnInfo kColumns[CTavroPositionTable::kColumnCount] = {
    {"Group", 12, false, false, false},   {"Sub", 12, false, false, false},
    {"Symbol", 160, true, true, false},   {"Type", 64, true, true, false},
    {"Currency", 40, false, true, false}, {"Description", 130, true, true, false},
    {"Expiration", 64, true, true, true}, {"Qty.", 40, true, true, true},
    {"Open", 50, true, true, true},       {"Last", 50, true, true, true},
    {"Delta", 40, true, true, true},      {"Gamma", 40, true, true, true},
    {"Theta", 40, true, true, true},      {"Vega", 40, true, true, true},
    {"Exposure", 40, true, true, true},   {"Profit/Loss", 40, true, true, true},
};

// DBL_MIN is the marker for "no value" here. It is the smallest positive normal double, not a
// large negative number, so callers must test for it by equality.
double ValueOf(const BrokerPosition& position, int column)
{
    switch (column)
    {
    case QUANTITY:
        return position.amount;
    case OPEN:
        return position.openPrice;
    case LAST:
        return position.currentPrice;
    case DELTA:
        return position.delta;
    case GAMMA:
        return position.gamma;
    case THETA:
        return position.theta;
    case VEGA:
        return position.vega;
    case EXPOSURE:
        return position.exposureInBaseCurrency;
    case PROFIT_LOSS:
        return position.profitLoss;
    default:
        return DBL_MIN;
    }
}

// "%.*f" with the position's decimals; a negative value in parentheses, its sign kept inside.
std::string CurrencyText(double value, int decimals)
{
    // The marker becomes an empty cell. Otherwise, with 2 decimals, 12.5 gives "12.50" and -12.5
    // gives "(-12.50)".
    if (value == DBL_MIN)
        return {};
    const std::string text = NumberToText(value, decimals);
    return value < 0 ? "(" + text + ")" : text;
}

CTavroPositionRow* PositionRow(CMXTableRow* row)
{
    // Yields null for a null row and for rows of other types, such as the totals row, which is why
    // callers test the result before using it.
    return dynamic_cast<CTavroPositionRow*>(row);
}

// Serves one column, chosen by m_id, for the rows of the table. It keeps a plain pointer to the
// panel for the check-box actions, so the panel must outlive it.
class CPosColumnParser : public CMXColumnParser
{
public:
    CPosColumnParser(int columnId, CTavroPositionTable* table) : m_id(columnId), m_table(table)
    {
        const ColumnInfo& info = kColumns[columnId];
        // The check-box column has a blank header, yet that header can be clicked: OnHeaderClick
        // uses it to clear the whole combo group.
        title = columnId == GROUP ? "" : info.name;
        sortable = info.sortable;
        resizable = info.resizable;
        movable = info.movable;
        clickable = columnId == GROUP;
        headerClick = columnId == GROUP;
    }

    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override
    {
        const CTavroPositionRow* position = PositionRow(row);
        if (position == nullptr)
            return;
        if (m_id == GROUP)
        {
            // The right and bottom edges of a CRect lie outside it, so -6 to +7 around the centre
            // makes a box 13 pixels wide with a true middle pixel.
            const CRect box(rect.CenterPoint().x - 6, rect.CenterPoint().y - 6, rect.CenterPoint().x + 7,
                            rect.CenterPoint().y + 7);
            dc->FillSolidRect(&box, scheme.text);
            const CRect inner(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
            // The inner square is one pixel smaller on each side. Filled with the background it
            // leaves a thin frame for an unmarked row; filled with the text colour it makes the
            // box solid for a marked one.
            dc->FillSolidRect(&inner, position->inComboGroup ? scheme.text : scheme.cellBackground);
            return;
        }
        const std::string text = PositionCellText(*position, m_id);
        if (text.empty())
            return;
        const bool left = m_id == SYMBOL || m_id == DESCRIPTION;
        // Both branches yield the colour in force before the text is drawn, so the restore below
        // works for every column. A profit of exactly zero takes the rising colour.
        const COLORREF oldColour =
            m_id == PROFIT_LOSS ? dc->SetTextColor(position->position.profitLoss < 0 ? scheme.fallingValue
                                                                                     : scheme.risingValue)
                                : dc->GetTextColor();
        const UINT oldAlign = dc->SetTextAlign(left ? TA_LEFT : TA_CENTER);
        const int indent = m_id == SYMBOL && row->isChild ? 20 : 0;
        // With TA_CENTER the x passed to ExtTextOut is the middle of the text, with TA_LEFT its
        // left edge. The reference point therefore has to change together with the alignment.
        const int x = left ? rect.left + metrics.rowTextOffset + indent : (rect.left + rect.right) / 2;
        dc->ExtTextOut(x, rect.top + metrics.rowTextOffset, ETO_CLIPPED, &rect, text);
        dc->SetTextAlign(oldAlign);
        dc->SetTextColor(oldColour);
    }

    void DrawTotalCell(CDC* dc, const CRect& rect, const CMXColorScheme&, const CMXTableMetrics& metrics,
                       CMXTableRow* row) override
    {
        // Only the Symbol cell, which carries the label, and the four greek cells get text. For
        // example, THETA is two past DELTA and so shows totals[2].
        const auto* total = dynamic_cast<const CTavroPositionTotalRow*>(row);
        if (total == nullptr)
            return;
        std::string text;
        if (m_id == SYMBOL)
            text = total->label;
        else if (m_id >= DELTA && m_id <= VEGA)
            FormatPrice(text, total->totals[m_id - DELTA], 4);
        if (text.empty())
            return;
        const UINT oldAlign = dc->SetTextAlign(TA_CENTER);
        dc->ExtTextOut((rect.left + rect.right) / 2, rect.top + metrics.rowTextOffset, ETO_CLIPPED, &rect,
                       text);
        dc->SetTextAlign(oldAlign);
    }

    bool OnCellClick(int, int, const CRect&, CMXTableRow* row, CMXTableCtrl*) override
    {
        // Notice rows fail the cast and the totals row is ruled out by its kind, so a click on
        // either changes nothing.
        CTavroPositionRow* position = PositionRow(row);
        return m_id == GROUP && position != nullptr && row->kind != CMXTableRow::kindTotal &&
               m_table->ToggleComboMember(*position);
    }

    bool OnHeaderClick(int, int, const CRect&, CMXTableCtrl*) override
    {
        if (m_id != GROUP)
            return false;
        m_table->ClearComboGroup();
        return true;
    }

    bool Less(const CMXTableRow* a, const CMXTableRow* b) const override { return Compare(a, b, false); }
    bool Greater(const CMXTableRow* a, const CMXTableRow* b) const override { return Compare(a, b, true); }

private:
    // Less and Greater share this test and differ only in the last comparison. Rows that are not
    // position rows never come before another row.
    bool Compare(const CMXTableRow* a, const CMXTableRow* b, bool descending) const
    {
        const auto* x = dynamic_cast<const CTavroPositionRow*>(a);
        const auto* y = dynamic_cast<const CTavroPositionRow*>(b);
        if (x == nullptr || y == nullptr)
            return false;
        if (m_id >= QUANTITY)
        {
            // Zero values end up last whichever the direction.
            const double p = ValueOf(x->position, m_id);
            const double q = ValueOf(y->position, m_id);
            // Testing p first makes two zeros equal, as a sort predicate must. Values -3, 0 and 5
            // sort to -3, 5, 0 ascending and to 5, -3, 0 descending.
            if (p == 0.0)
                return false;
            if (q == 0.0)
                return true;
            return descending ? p > q : p < q;
        }
        if (x->position.instrument == nullptr || y->position.instrument == nullptr)
            return false;
        const std::string p = PositionCellText(*x, m_id);
        const std::string q = PositionCellText(*y, m_id);
        return descending ? p > q : p < q;
    }

    int m_id;
    CTavroPositionTable* m_table;
};
} // namespace positiontable_detail

// Used both for drawing and for comparing the text columns, so a change to the text of such a cell
// also changes its sort order. A row with children takes its symbol from row.text and needs no
// instrument for it.
std::string PositionCellText(const CTavroPositionRow& row, int columnId)
{
    using namespace positiontable_detail;
    const BrokerPosition& position = row.position;
    const InstrumentRecord* instrument = position.instrument;
    std::string text;
    switch (columnId)
    {
    case SYMBOL:
        return instrument != nullptr || row.HasChildren() ? row.text : std::string();
    case ASSET_TYPE:
        if (row.HasChildren())
            return "Strategy";
        if (instrument == nullptr)
            return {};
        // Codes without a text (funds, futures, bonds) show an empty cell.
        if (const char* type = AssetTypeText(instrument->assetTypeCode))
            return type;
        return {};
    case CURRENCY:
        return position.exposureCurrency;
    case DESCRIPTION:
        return instrument != nullptr ? instrument->description : std::string();
    case EXPIRATION:
        // An expiry of zero or below counts as no expiry and leaves the cell empty instead of
        // formatting a meaningless date.
        if (instrument == nullptr || instrument->expiry <= 0)
            return {};
        return FormatDate(instrument->expiry, false);
    case QUANTITY:
        FormatPrice(text, position.amount, -1);
        return text;
    case DELTA:
    case GAMMA:
    case THETA:
    case VEGA:
        FormatPrice(text, ValueOf(position, columnId), 4);
        return text;
    case PROFIT_LOSS:
        FormatPrice(text, position.profitLoss, 2);
        return text;
    case OPEN:
    case LAST:
    case EXPOSURE:
        return CurrencyText(ValueOf(position, columnId), position.decimals);
    default:
        return {};
    }
}

// The column factory runs whenever the table needs a parser for an id. The expander gets the table
// library's own parser, and an id outside 0 to kColumnCount - 1 gets null, so kColumns is not read
// out of bounds.
CTavroPositionTable::CTavroPositionTable(AccountSource source, StateCallback panelCallback,
                                         CMXTableCtrl::CellHandler positionClick, ComboMessageHook messages)
    : CMXCollapsePanel("Positions", sideTop, true, std::move(panelCallback)), m_source(source),
      m_table(
          [this](int columnId) -> CMXColumnParser*
          {
              if (columnId == positiontable_detail::EXPANDER)
                  return new CMXSubExpanderColumnParser(false);
              if (columnId < 0 || columnId >= kColumnCount)
                  return nullptr;
              return new positiontable_detail::CPosColumnParser(columnId, this);
          },
          [this](CPoint point, int column, int row, bool header)
          { OnRightClick(point, column, row, header); }),
      m_totalRow(new CTavroPositionTotalRow), m_group(true, std::move(messages))
{
    m_table.SetTotalRow(m_totalRow);
    // The menu square in the Symbol cell has first claim on a click. The caller's handler runs
    // only when no row menu opened, and it may be empty.
    m_table.onCellClick = [this, click = std::move(positionClick)](CPoint point, int column, int row)
    {
        if (!OnMenuButtonClick(point, column, row) && click)
            click(point, column, row);
    };
}

CTavroPositionTotalRow::CTavroPositionTotalRow() : totals{DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN}
{
    kind = kindTotal;
}

void CTavroPositionTotalRow::DrawBackground(CDC* dc, const CRect& rect, const CMXColorScheme& scheme,
                                            const CMXTableMetrics&)
{
    dc->FillSolidRect(&rect, scheme.secondaryRowBackground);
}

// Copies one of two sets of four values, both in the order the totals row expects: delta, gamma,
// theta, vega. An in-place refresh passes false for the label, since the mode has not changed
// since the label was written.
void CTavroPositionTable::SetTotals(CTavroPositions& positions, bool label)
{
    const GreekTotals greeks = positions.GetGreekTotals();
    const double values[2][4] = {
        {greeks.netDelta, greeks.netGamma, greeks.netTheta, greeks.netVega},
        {greeks.averageDelta, greeks.averageGamma, greeks.averageTheta, greeks.averageVega}};
    std::copy(std::begin(values[averageGreeks ? 1 : 0]), std::end(values[averageGreeks ? 1 : 0]),
              std::begin(m_totalRow->totals));
    if (label)
        m_totalRow->label = averageGreeks ? "Average Greeks" : "Net Greeks";
}

int CTavroPositionTable::OnCreate(LPCREATESTRUCT cs)
{
    // The base class goes first because the table is created as a child of this window. The layout
    // comes last because it adds columns to the table. Returning -1 makes window creation fail.
    if (CMXCollapsePanel::OnCreate(cs) == -1)
        return -1;
    if (!m_table.Create(CMXTableCtrl::kClassName, "Position Table", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0),
                        this, kTableId))
        return -1;
    LoadLayoutFile(GetUserFolder());
    return 0;
}

void CTavroPositionTable::OnSize(UINT type, int cx, int cy)
{
    CMXCollapsePanel::OnSize(type, cx, cy);
    // A size message can arrive before OnCreate has made the table, hence the handle test. The
    // height is held at zero: a panel 10 high with a header of 20 would otherwise ask for -10.
    if (m_table.GetSafeHwnd() != nullptr)
        m_table.MoveWindow(0, GetHeaderSize(), cx, std::max(0, cy - GetHeaderSize()));
}

void CTavroPositionTable::ShowContent(int showCommand)
{
    if (m_table.GetSafeHwnd() != nullptr)
        m_table.ShowWindow(showCommand);
}

void CTavroPositionTable::AddDefaultColumns()
{
    for (int id = 0; id < kColumnCount; ++id)
        m_table.AddColumn(id, positiontable_detail::kColumns[id].width);
    m_table.SetSortState(positiontable_detail::SYMBOL, false);
}

bool CTavroPositionTable::SaveLayoutFile(const std::string& folder) const
{
    return SaveTableLayoutFile(m_table, folder + "/" + kLayoutFile, kFileTag);
}

void CTavroPositionTable::LoadLayoutFile(const std::string& folder)
{
    // Defaults are added only when the table still has no columns after the load, so a missing
    // file on first use ends in the standard layout.
    LoadTableLayoutFile(m_table, folder + "/" + kLayoutFile, kFileTag);
    if (m_table.GetColumnCount() == 0)
        AddDefaultColumns();
}

void CTavroPositionTable::SaveState(CFlexiStore* store) const
{
    // The outer group holds the panel state, then the table layout, then an inner group of tagged
    // values. LoadState reads in this same order, so a change here needs the matching change
    // there.
    store->BeginGroup();
    CMXCollapsePanel::SaveState(store);
    m_table.SaveLayout(store);
    store->BeginGroup();
    store->WriteInt(kTagAverageGreeks, averageGreeks ? 1 : 0);
    store->EndGroup();
    store->EndGroup();
}

void CTavroPositionTable::LoadState(CFlexiStore* store)
{
    store->BeginGroup();
    CMXCollapsePanel::LoadState(store);
    m_table.LoadLayout(store);
    store->BeginGroup();
    // Records with other tags are passed over, so the inner group can gain values. When the tag is
    // absent, averageGreeks keeps its current value.
    while (const FlexiRecord* record = store->ReadNext())
        if (record->tag == kTagAverageGreeks)
            averageGreeks = record->GetInt() != 0;
    store->EndGroup();
    store->EndGroup();
    if (m_table.GetColumnCount() == 0)
        AddDefaultColumns();
}

void CTavroPositionTable::Refresh(int accountIndex)
{
    {
        // The guard lives only in this block. Reading the account and copying its positions need
        // the lock; the sorting and repainting after the block use the rows' own copies.
        const auto guard = LockIfAny(m_source.lock);
        TavroAccount* account = m_source.At(accountIndex);
        auto positions =
            account != nullptr ? std::dynamic_pointer_cast<CTavroPositions>(account->positionCache) : nullptr;
        // Compared before m_accountIndex is overwritten. Another account always forces a rebuild,
        // even if its row count happens to match.
        const bool switched = m_accountIndex != accountIndex;
        m_accountIndex = accountIndex;
        if (account != nullptr && m_source.IsMissing(ACCOUNT_STREAM_POSITIONS, *account))
        {
            // Returning here keeps the "no positions" row further down from being added under the
            // notice.
            ShowNotice(kUnavailableText);
            return;
        }
        if (positions == nullptr)
        {
            // The group holds pointers to rows of this table, so it is emptied before the rows are
            // removed. Rebuild and ShowNotice keep the same order.
            m_group.Clear();
            m_table.RemoveAllRows();
        }
        else
        {
            const std::vector<BrokerPosition> current = positions->CopyPositions();
            // The count test must come before RefreshInPlace, which only checks that each position
            // finds a row. With single rows 1, 2, 3 and positions 1, 2, the lookup alone would
            // succeed and leave row 3 behind. With rows 1, 2 and positions 1, 4 the counts agree,
            // but 4 finds no row and a rebuild follows.
            if (switched || m_notice != nullptr || m_table.GetTopLevelRowCount() == 0 ||
                m_table.GetRowCountWithChildren() != CountPositionRowsOf(current) || !RefreshInPlace(current))
                Rebuild(*account);
            else
                SetTotals(*positions, false);
        }
    }
    if (m_table.GetTopLevelRowCount() == 0)
    {
        m_table.AddNotificationRow(kNoPositionsText);
        std::fill(std::begin(m_totalRow->totals), std::end(m_totalRow->totals), DBL_MIN);
        m_totalRow->label.clear();
    }
    m_table.RecountRows();
    // Values updated in place can change the order under the current sort column, so sorting is
    // repeated even when no row was added.
    m_table.Resort();
    m_table.UpdateScrollBars();
    m_table.Invalidate();
}

bool CTavroPositionTable::RefreshInPlace(const std::vector<BrokerPosition>& positions)
{
    // Every row, children of collapsed groups too: they show the current numbers when opened.
    std::unordered_map<std::int32_t, CTavroPositionRow*> rows;
    const auto note = [&rows](CMXTableRow* row)
    {
        // Keyed by position id, and emplace keeps the first row if an id occurs twice. Parents are
        // not entered, only their children.
        if (auto* position = positiontable_detail::PositionRow(row))
            rows.emplace(position->position.positionId, position);
    };
    for (int i = 0; i < m_table.GetTopLevelRowCount(); ++i)
    {
        CMXTableRow* top = m_table.GetTopLevelRow(i);
        if (!top->HasChildren())
            note(top);
        for (int c = 0; c < top->ChildCount(); ++c)
            note(top->GetChild(c));
    }
    for (const BrokerPosition& position : positions)
    {
        const auto found = rows.find(position.positionId);
        // Rows handled before this point already hold new numbers. That does no harm, because the
        // caller answers false by rebuilding all rows.
        if (found == rows.end())
            return false;
        found->second->position.UpdateFrom(position);
    }
    return true;
}

// Expects the caller to hold the account lock and to have checked that the position cache is a
// CTavroPositions, as Refresh does; the cast below is not tested again.
void CTavroPositionTable::Rebuild(TavroAccount& account)
{
    ++m_rebuilds;
    m_group.Clear();
    m_table.RemoveAllRows();
    auto positions = std::dynamic_pointer_cast<CTavroPositions>(account.positionCache);
    std::vector<BrokerPosition> copies = positions->CopyPositions();
    // Each row arrives in an owning pointer, and release hands that ownership to the table.
    for (auto& row : BuildPositionRows(account.accountId, copies))
        m_table.AddRow(row.release());
    positions->CopyGroupedFlags(copies);
    SetTotals(*positions, true);
    // Must be reset once rows are back: Refresh rebuilds whenever a notice is set, so a stale one
    // would rule out every in-place update.
    m_notice = nullptr;
}

void CTavroPositionTable::ShowNetworkError()
{
    ShowNotice(kNetworkErrorText);
}

void CTavroPositionTable::ShowNotice(const char* text)
{
    // Repeated refreshes during the same outage stop here and leave the table as it is. Only the
    // pointer is stored, so the text must outlive the panel; the callers pass string constants.
    if (IsNotice(m_notice, text))
        return;
    m_notice = text;
    m_group.Clear();
    ShowTableNotice(m_table, m_source, text);
}

CTavroPositionRow* CTavroPositionTable::GetPositionAt(int displayRow) const
{
    return positiontable_detail::PositionRow(m_table.GetRowAt(displayRow));
}

bool CTavroPositionTable::ToggleComboMember(CTavroPositionRow& row)
{
    // A parent stands for its children, and its own mark decides the direction: marked removes
    // them, unmarked adds them. The |= tries every child even after one has succeeded. The
    // parent's mark flips if at least one child changed, so a partly refused group still ends up
    // marked.
    if (row.HasChildren())
    {
        bool changed = false;
        for (int c = 0; c < row.ChildCount(); ++c)
            if (auto* child = positiontable_detail::PositionRow(row.GetChild(c)))
                changed |= row.inComboGroup ? m_group.Remove(*child) > 0 : m_group.Add(*child);
        if (changed)
            row.inComboGroup = !row.inComboGroup;
        return changed;
    }
    if (!row.inComboGroup)
        return m_group.Add(row);
    const int result = m_group.Remove(row);
    // A result above 1 also takes the mark off every top-level position row, parents included,
    // since their marks are set by this class and not through group membership.
    if (result > 1)
        for (int i = 0; i < m_table.GetTopLevelRowCount(); ++i)
            if (auto* top = positiontable_detail::PositionRow(m_table.GetTopLevelRow(i)))
                top->inComboGroup = false;
    return result > 0;
}

void CTavroPositionTable::ClearComboGroup()
{
    m_group.Clear();
    // Clearing the group is not enough, because a parent's mark is kept on the row and the parent
    // itself is not a member of the group.
    for (int i = 0; i < m_table.GetVisibleRowCount(); ++i)
        if (auto* row = GetPositionAt(i))
            row->inComboGroup = false;
}

void CTavroPositionTable::OnRightClick(CPoint point, int, int row, bool header)
{
    using namespace positiontable_detail;
    CPoint screen = point;
    m_table.ClientToScreen(&screen);
    if (header)
        return ColumnMenu().Track(m_table, screen, this);
    CMenu menu;
    menu.CreatePopupMenu();
    // The notices offer the choice of greeks in the totals row; position rows open the
    // position commands, which the main frame carries out.
    CMXTableRow* clicked = row >= 0 ? m_table.GetRowAt(row) : nullptr;
    if (clicked == nullptr)
        return;
    if (clicked->kind != CMXTableRow::kindWholeWidth)
    {
        const CTavroPositionRow* position = PositionRow(clicked);
        if (position != nullptr && position->position.instrument != nullptr && position->position.priced)
            ShowRowMenu(screen, row);
        return;
    }
    // The text names the mode the command switches to, not the one now shown.
    menu.AppendMenu(MF_STRING, ID_TOGGLE_GREEKS,
                    averageGreeks ? "Display Net Greeks" : "Display Average Greeks");
    if (TrackContextMenu(menu.GetSafeHmenu(), screen.x, screen.y, this, false) == ID_TOGGLE_GREEKS)
        ToggleAverageGreeks();
}

bool CTavroPositionTable::OnMenuButtonClick(CPoint point, int column, int row)
{
    // The index is the column's place in the table, which differs from its id once columns are
    // moved, so the id is read from the column itself.
    const CMXTableColumn* info = m_table.GetColumn(column);
    const CTavroPositionRow* position = GetPositionAt(row);
    if (info == nullptr || info->id != positiontable_detail::SYMBOL || position == nullptr ||
        position->position.instrument == nullptr || !position->position.priced)
        return false;
    CPoint corner;
    if (!HitCellMenuButton(m_table, point, column, row, corner))
        return false;
    ShowRowMenu(corner, row);
    return true;
}

void CTavroPositionTable::ShowRowMenu(CPoint screen, int displayRow)
{
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, ID_ACCOUNT_CLOSE_POSITION, "Close Position");
    menu.AppendMenu(MF_SEPARATOR);
    AppendAccountViewItems(menu);
    // Zero means the menu was closed without a choice. The display index is passed on, not a row
    // pointer, because a refresh during the menu may replace the rows.
    const UINT command = TrackContextMenu(menu.GetSafeHmenu(), screen.x, screen.y, this, false);
    if (command != 0)
        OnRowCommand(command, displayRow);
}

void CTavroPositionTable::SendClosingOrder(const CTavroPositionRow& row) const
{
    TicketLeg leg;
    int kind = 0;
    // Nothing is sent when no closing leg can be made. The sendPositionToTicket callback is not
    // tested here; OnRowCommand does that before calling.
    if (ClosingLegOfPosition(row.position, leg, kind))
        commands.sendPositionToTicket(row.accountId, PositionUnderlyingSymbol(row.position), {leg}, kind);
}

void CTavroPositionTable::OnRowCommand(UINT command, int displayRow)
{
    // The rows may have changed while the menu was open: fetch the row again.
    CTavroPositionRow* row = GetPositionAt(displayRow);
    if (row == nullptr)
        return;
    // A mark counts as a combo only from two members on. A single marked position is closed or
    // charted like an unmarked one.
    const bool groupOfRow = row->inComboGroup && m_group.Members().size() >= 2;
    // An unmarked group parent acts through a group of its children that lives for this
    // command only; the table's own group and the marks stay as they are. Only the commands
    // that act on the positions build it, so that others show no refusals.
    PositionComboGroup temporary(false, m_group.MessageHook());
    // Null means the row acts alone. The pointer may refer to the local group above, so it must
    // not outlive this call, and each command asks only once, since a second call would add the
    // children again.
    const auto sourceGroup = [&]() -> const PositionComboGroup*
    {
        if (groupOfRow || (row->HasChildren() && row->inComboGroup))
            return &m_group;
        if (!row->HasChildren())
            return nullptr;
        for (int c = 0; c < row->ChildCount(); ++c)
            if (auto* child = positiontable_detail::PositionRow(row->GetChild(c)))
                temporary.Add(*child);
        return &temporary;
    };
    const auto spreadOfSource = [&](OptionSpread& spread, std::string& text)
    {
        if (const PositionComboGroup* group = sourceGroup())
        {
            spread = group->BuildSpread();
            text = group->Underlying();
            // False when the group took none of the children, so no view opens on an empty spread.
            return !group->Members().empty();
        }
        return SpreadFromPosition(row->position, spread, text);
    };
    switch (command)
    {
    case ID_ACCOUNT_CLOSE_POSITION:
        if (!commands.sendPositionToTicket)
            return;
        if (const PositionComboGroup* group = sourceGroup())
        {
            // The emptiness test protects front(), whose account id is used for the whole ticket.
            if (!group->Members().empty())
                commands.sendPositionToTicket(group->Members().front()->accountId, group->Underlying(),
                                              group->TicketLegs(), group->OrderKind());
            return;
        }
        return SendClosingOrder(*row);
    case ID_ACCOUNT_RISK_GRAPH:
    case ID_ACCOUNT_PROJECTION:
    {
        OptionSpread spread;
        std::string text;
        const auto& open =
            command == ID_ACCOUNT_RISK_GRAPH ? commands.openRiskGraph : commands.openProjection;
        if (spreadOfSource(spread, text) && open)
            open(text, spread, -1);
        return;
    }
    case ID_ACCOUNT_CHART:
        // Only a combo of two or more charts its legs as one spread. Other rows fall through and
        // chart the symbol of their own position.
        if (groupOfRow)
        {
            if (commands.openChart)
                commands.openChart(DescribeSpreadLegs(m_group.BuildSpread().legs), -1);
            return;
        }
        [[fallthrough]];
    default:
        if (row->position.instrument != nullptr)
            OpenAccountViewForSymbol(commands, command, PositionUnderlyingSymbol(row->position));
        return;
    }
}

// Built anew for each use. Its callbacks capture this panel, so the menu must not be kept beyond
// the panel's life. The range starts at SYMBOL, which leaves the check-box and expander columns
// out.
TableColumnMenu CTavroPositionTable::ColumnMenu()
{
    using namespace positiontable_detail;
    TableColumnMenu menu;
    menu.firstColumn = SYMBOL;
    menu.lastColumn = kColumnCount - 1;
    menu.lastFixed = DESCRIPTION;
    menu.title = [](int id) { return kColumns[id].name; };
    menu.width = [](int id) { return kColumns[id].width; };
    menu.saveDefault = [this] { SaveLayoutFile(GetUserFolder()); };
    menu.loadFactoryDefault = [this]
    {
        // The columns are removed first because AddDefaultColumns only adds. The rows stay, and
        // the sort is repeated because the defaults also set the sort column back to Symbol.
        m_table.RemoveAllColumns();
        AddDefaultColumns();
        m_table.Resort();
    };
    return menu;
}

void CTavroPositionTable::OnHeaderCommand(UINT command)
{
    ColumnMenu().Apply(m_table, command);
}

void CTavroPositionTable::ToggleAverageGreeks()
{
    averageGreeks = !averageGreeks;
    // An index of -1 means no account has been shown yet. The flag alone is then changed, and the
    // next rebuild picks it up. Otherwise the greeks are read under the account lock and the label
    // is rewritten with them.
    if (m_accountIndex != -1)
    {
        const auto guard = LockIfAny(m_source.lock);
        TavroAccount* account = m_source.At(m_accountIndex);
        if (auto positions = account != nullptr
                                 ? std::dynamic_pointer_cast<CTavroPositions>(account->positionCache)
                                 : nullptr)
            SetTotals(*positions, true);
    }
    if (m_table.GetSafeHwnd() != nullptr)
        m_table.Invalidate(FALSE);
}
