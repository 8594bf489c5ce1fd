/*
 * Shows nine balance values as table rows that read their numbers through a pointer to one shared
 * array. Refresh chooses, under the account lock, between a notice, an in-place update of that
 * array and a rebuild of the rows; the column parser turns a row's line number into text when the
 * cell is painted. LayOut stacks the table above the position summary, on a size change and when
 * the summary calls back. DBL_MIN stands for a value that was not delivered.
 */
#include "trading/account/BalancesTable.h"

#include "core/util/DisplayFormat.h"
#include "ui/table/ColumnParser.h"
#include "ui/theme/ColorScheme.h"

#include <algorithm>
#include <cfloat>

namespace balancestable_detail
{
constexpr const char* kLineTexts[kBalanceLineCount] = {
    "Cash balance",
    "Transactions not booked",
    "Cash",
    "Value of stocks, ETFs, bonds, funds",
    "Value of options",
    "Cost to close",
    "Value of positions",
    "Account value",
    "Cash available",
};

constexpr int kTitleColumn = 0;
constexpr int kValueColumn = 1;
constexpr int kTitleWidth = 128;
constexpr int kValueWidth = 64;
// Two decimals, thousands separated, a leading "-".
constexpr int kValueFormat = 4502;
// The heading rows' place in the table: before line 0 and before line 8.
constexpr int kMarginLine = 8;

class CBalanceParser : public CMXColumnParser
{
public:
    explicit CBalanceParser(int columnId) : m_id(columnId)
    {
        title = columnId == kTitleColumn ? "Balance" : "Value";
        sortable = false;
        resizable = false;
        movable = false;
    }

    // Looks the value up at paint time, so a repaint is enough to show new numbers. A row of
    // another type draws nothing here. Alignment and text colour are put back so that the device
    // context leaves as it came.
    void DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme& scheme, const CMXTableMetrics& metrics,
                  CMXTableRow* row) override
    {
        const auto* balance = dynamic_cast<const CTavroBalancesRow*>(row);
        if (balance == nullptr || balance->values == nullptr)
            return;
        std::string text;
        COLORREF oldColour = 0;
        bool coloured = false;
        if (m_id == kTitleColumn)
            text = BalanceLineText(balance->line);
        else
        {
            const double value = (*balance->values)[static_cast<std::size_t>(balance->line)];
            text = BalanceValueText(value);
            // A value of 0 takes the rising colour; the falling one starts below 0.
            oldColour = dc->SetTextColor(value < 0 ? scheme.fallingValue : scheme.risingValue);
            coloured = true;
        }
        const UINT oldAlign = dc->SetTextAlign(TA_CENTER);
        dc->ExtTextOut((rect.left + rect.right) / 2, rect.top + metrics.rowTextOffset, ETO_CLIPPED, &rect,
                       text);
        dc->SetTextAlign(oldAlign);
        if (coloured)
            dc->SetTextColor(oldColour);
    }

private:
    int m_id;
};

CMXColumnParser* MakeParser(int columnId)
{
    if (columnId != kTitleColumn && columnId != kValueColumn)
        return nullptr;
    return new CBalanceParser(columnId);
}

// On false, out keeps what it held, which is why ReadValues fills it before calling the reader.
bool ReadAccountBalances(const TavroAccount& account, BalanceValues& out)
{
    if (account.balances == nullptr)
        return false;
    std::copy(account.balances->values.begin(), account.balances->values.end(), out.begin());
    return true;
}
} // namespace balancestable_detail

const char* BalanceLineText(int line)
{
    return line >= 0 && line < kBalanceLineCount ? balancestable_detail::kLineTexts[line] : "";
}

std::string BalanceValueText(double value)
{
    std::string text;
    FormatPrice(text, value, balancestable_detail::kValueFormat);
    return text;
}

CTavroBalancesTable::CTavroBalancesTable(AccountSource source, StateCallback panelCallback,
                                         SectorLookup sectors, BalancesReader balancesOf)
    : CMXCollapsePanel("Balances", sideRight, false, std::move(panelCallback)), m_source(source),
      m_balancesOf(balancesOf ? std::move(balancesOf)
                              : BalancesReader(&balancestable_detail::ReadAccountBalances)),
      m_table(&balancestable_detail::MakeParser, [](CPoint, int, int, bool) {}),
      m_summary(
          source,
          [this]
          {
              CRect client;
              // Without a window there is no client area to measure; OnSize does the layout once
              // there is one.
              if (GetSafeHwnd() == nullptr)
                  return;
              GetClientRect(&client);
              LayOut(client.Width(), client.Height());
          },
          std::move(sectors))
{
    // Marks the values as not received; the zeros they start with would read as real balances.
    m_values.fill(DBL_MIN);
    // Stretched, never below their own widths: a table laid out at no width would otherwise
    // keep columns of no width.
    m_table.SetStretchColumns(-1);
}

int CTavroBalancesTable::OnCreate(LPCREATESTRUCT cs)
{
    using namespace balancestable_detail;
    if (!m_table.Create(CMXTableCtrl::kClassName, "Balances Table", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0),
                        this, kTableId))
        return -1;
    if (CMXCollapsePanel::OnCreate(cs) == -1)
        return -1;
    m_table.AddColumn(kTitleColumn, kTitleWidth);
    m_table.AddColumn(kValueColumn, kValueWidth);
    if (!m_summary.Create(nullptr, "Position Summary", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                          CRect(0, 0, 0, 0), this, kSummaryId))
        return -1;
    return 0;
}

void CTavroBalancesTable::OnSize(UINT type, int cx, int cy)
{
    CMXCollapsePanel::OnSize(type, cx, cy);
    LayOut(cx, cy);
}

// The summary gets its preferred height and the table the rest, but at least half the content
// width. With a client of 200 x 300, a header of 20 and a summary of 120, the table is max(90,
// 180) = 180 high. At a height of 150 it is max(90, 30) = 90, and the summary then runs past the
// bottom edge.
void CTavroBalancesTable::LayOut(int width, int height)
{
    const int content = std::max(0, width - GetHeaderSize());
    const int summaryHeight = m_summary.GetPreferredHeight(content);
    const int tableHeight = std::max(content / 2, height - summaryHeight);
    if (m_table.GetSafeHwnd() != nullptr)
        m_table.MoveWindow(0, 0, content, tableHeight);
    if (m_summary.GetSafeHwnd() != nullptr)
        m_summary.MoveWindow(0, tableHeight, content, summaryHeight);
}

void CTavroBalancesTable::ShowContent(int showCommand)
{
    if (m_table.GetSafeHwnd() != nullptr)
        m_table.ShowWindow(showCommand);
    if (m_summary.GetSafeHwnd() != nullptr)
        m_summary.ShowWindow(showCommand);
}

int CTavroBalancesTable::GetPreferredWidth() const
{
    if (!IsExpanded())
        return GetHeaderSize();
    // The columns' own widths: their current ones follow the column's width once stretched.
    int columns = 0;
    for (int i = 0; i < m_table.GetColumnCount(); ++i)
        if (const CMXTableColumn* column = m_table.GetColumn(i))
            columns += column->nominalWidth;
    return GetHeaderSize() + columns;
}

bool CTavroBalancesTable::ReadValues(const TavroAccount& account, BalanceValues& out) const
{
    // Cleared first, so a reader that fails or sets only some values leaves the others marked as
    // not received instead of showing older numbers.
    out.fill(DBL_MIN);
    return m_balancesOf(account, out);
}

void CTavroBalancesTable::Refresh(int accountIndex)
{
    {
        const auto guard = LockIfAny(m_source.lock);
        const TavroAccount* account = m_source.At(accountIndex);
        if (account != nullptr && m_source.IsMissing(ACCOUNT_STREAM_BALANCES, *account))
        {
            // Remembered even though no rows are built: the notice forces a rebuild on the next
            // refresh that has data.
            m_accountIndex = accountIndex;
            ShowNotice(kUnavailableText);
            return;
        }
        // The rows can stay only if they show this same account and no notice replaced them. They
        // point at m_values, so assigning the array updates all of them, and an unchanged array
        // costs no repaint.
        if (m_notice == nullptr && accountIndex == m_accountIndex && account != nullptr)
        {
            BalanceValues current{};
            ReadValues(*account, current);
            if (current != m_values)
            {
                m_values = current;
                Repaint();
            }
            return;
        }
        m_accountIndex = accountIndex;
        // Also reached for an index without an account, which leaves the table empty.
        m_table.RemoveAllRows();
        if (account != nullptr)
            BuildRows(*account);
        m_notice = nullptr;
    }
    Repaint();
}

void CTavroBalancesTable::BuildRows(const TavroAccount& account)
{
    ++m_rebuilds;
    ReadValues(account, m_values);
    m_table.AddNotificationRow("Cash and positions (" + account.currency + ")");
    for (int line = 0; line < kBalanceLineCount; ++line)
    {
        if (line == balancestable_detail::kMarginLine)
            m_table.AddNotificationRow("Margin (" + account.currency + ")");
        // The row keeps the address of m_values, not a number, so the array must outlive the rows.
        m_table.AddRow(new CTavroBalancesRow(&m_values, line));
    }
}

void CTavroBalancesTable::ShowNetworkError()
{
    ShowNotice(kNetworkErrorText);
}

void CTavroBalancesTable::ShowNotice(const char* text)
{
    // A repeated failure with the same notice leaves the table alone.
    if (IsNotice(m_notice, text))
        return;
    m_notice = text;
    ShowTableNotice(m_table, m_source, text);
}

void CTavroBalancesTable::Repaint()
{
    m_table.RecountRows();
    m_table.UpdateScrollBars();
    if (m_table.GetSafeHwnd() != nullptr)
        m_table.Invalidate(FALSE);
}
