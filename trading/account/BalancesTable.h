#pragma once
// The "Balances" pane of the account view: a collapse panel docked to the right over a
// table of the selected account's nine balance values under two headings, with the
// position summary under the table. Its preferred width sets the width of the view's right
// column. UI thread only; the account data are read under the feed's account lock.

#include "trading/account/AccountSource.h"
#include "trading/account/PositionSummaryWnd.h"
#include "ui/controls/CollapsePanel.h"
#include "ui/table/TableCtrl.h"

#include <array>
#include <functional>
#include <string>

inline constexpr int kBalanceLineCount = 9;
// The text of balance line `line` (0..8); empty out of range.
const char* BalanceLineText(int line);

using BalanceValues = std::array<double, kBalanceLineCount>;

class CTavroBalancesRow : public CMXTableRow
{
public:
    CTavroBalancesRow(const BalanceValues* values, int line) : values(values), line(line) {}

    const BalanceValues* values;
    int line;
};

// The text and colour of a balance value: two decimals, thousands separated by ",", a
// leading "-" below 0 in the negative colour; empty for a value the broker did not send.
std::string BalanceValueText(double value);

class CTavroBalancesTable : public CMXCollapsePanel
{
public:
    static constexpr UINT kTableId = 1;
    static constexpr UINT kSummaryId = 2;
    static constexpr const char* kNetworkErrorText = "Network Error";
    static constexpr const char* kUnavailableText = "Balances unavailable — retrying";

    // `balancesOf` copies an account's balance values (false when it has none); by default
    // the account record's own.
    using BalancesReader = std::function<bool(const TavroAccount& account, BalanceValues& out)>;

    CTavroBalancesTable(AccountSource source, StateCallback panelCallback, SectorLookup sectors = {},
                        BalancesReader balancesOf = {});

    int GetPreferredWidth() const;
    void Refresh(int accountIndex);
    void ShowNetworkError();
    void RefreshPositionSummary(int accountIndex) { m_summary.Refresh(accountIndex); }

    CMXTableCtrl& Table() { return m_table; }
    CTavroPositionSummaryWnd& Summary() { return m_summary; }
    const BalanceValues& Values() const { return m_values; }
    bool IsShowingNetworkError() const { return IsNotice(m_notice, kNetworkErrorText); }
    // The notice shown in place of the rows; null when the rows show.
    const char* GetNotice() const { return m_notice; }
    int GetRebuildCount() const { return m_rebuilds; }
    // The layout for a client area (the table above the summary), applied to the children.
    void LayOut(int width, int height);

    void ShowContent(int showCommand) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // Replaces the rows by the notice until the next refresh that can show them.
    void ShowNotice(const char* text);
    void BuildRows(const TavroAccount& account);
    bool ReadValues(const TavroAccount& account, BalanceValues& out) const;
    void Repaint();

    AccountSource m_source;
    BalancesReader m_balancesOf;
    CMXTableCtrl m_table;
    CTavroPositionSummaryWnd m_summary;
    int m_accountIndex = -1;
    const char* m_notice = nullptr; // the rows were replaced by this notice
    int m_rebuilds = 0;
    BalanceValues m_values{};
};
