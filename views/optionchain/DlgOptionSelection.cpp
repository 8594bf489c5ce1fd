/*
 * Keeps a row of pickers in step with what the owner pushes in, and turns the user's picks into
 * one criteria record. A list load fills the expirations, ApplyCriteria checks rows and gathers
 * the strikes of the chosen expirations, and FillStrikes rebuilds the strikes picker from that
 * gathered set. The user handlers end in EmitCriteria. Criteria are ignored until a list has been
 * loaded, and another list is accepted only after Reset. Among the selected strikes 0.0 stands for
 * the ATM row, while DBL_MIN stands for a missing price.
 */
#include "views/optionchain/DlgOptionSelection.h"

#include "core/data/OptionList.h"
#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "dataservice/lookback/LookbackManager.h"
#include "platform/dialogs/DataExchange.h"
#include "ui/controls/DlgMonthCalendar.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace optionselection_detail
{
// Serves both as the row's text and as the mark by which the row is recognised when the picker is
// read back, so the writers and readers of rows must share it.
constexpr const char* kAtm = "ATM";

std::string StrikeText(double strike)
{
    char text[32];
    // Locale-free: two decimals by hand.
    const auto result = std::to_chars(text, text + sizeof text, strike, std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the length has to come from result.ptr.
    return std::string(text, result.ptr);
}

// The reverse of StrikeText: "102.50" gives 102.5. Text that does not start with a number, such as
// "ATM", gives DBL_MIN, so callers must test for the ATM row separately.
double StrikeOfText(const std::string& text)
{
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : DBL_MIN;
}

std::string ItemText(const CComboBox& combo, int item)
{
    std::string text;
    combo.GetLBText(item, text);
    return text;
}

// The locale's date of a local day, for the user only.
std::string DateText(std::int32_t day)
{
    int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(day, year, month, dayOfMonth, hour, minute, second);
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = dayOfMonth;
    char text[64] = {};
    std::strftime(text, sizeof text, "%x", &tm);
    return text;
}
} // namespace optionselection_detail

// Walks the strikes upwards and puts the ATM row before the first strike above the price. With
// strikes 95, 100 and 105 and a last price of 100 the rows are 95.00, 100.00, ATM, 105.00 and
// atmRow is 2: a price equal to a strike places ATM after it.
StrikePickerRows MakeStrikePickerRows(const std::set<double>& strikes, double last)
{
    StrikePickerRows rows;
    if (strikes.empty())
        return rows;
    // Starting from the lowest strike itself makes the test fail on the first pass, which keeps
    // ATM from landing above the first row.
    double previous = *strikes.begin();
    for (const double strike : strikes)
    {
        if (last != DBL_MIN && rows.atmRow < 0 && previous <= last && last < strike)
        {
            rows.atmRow = static_cast<int>(rows.texts.size());
            rows.texts.push_back(optionselection_detail::kAtm);
        }
        rows.texts.push_back(optionselection_detail::StrikeText(strike));
        previous = strike;
    }
    return rows;
}

DlgOptionSelection::DlgOptionSelection(CWnd* parent) : CMXThemedDialog(kTemplateId, parent) {}

// Until this has bound the controls their window handles are null, which is why the slots test
// GetSafeHwnd before they touch a control.
void DlgOptionSelection::DoDataExchange(CDataExchange* dx)
{
    CMXThemedDialog::DoDataExchange(dx);
    DDX_Control(dx, kStrikeCountId, m_strikeCount);
    DDX_Control(dx, kExpirationsId, m_expirations);
    DDX_Control(dx, kStrikesId, m_strikes);
    DDX_Control(dx, kResetId, m_reset);
    DDX_Control(dx, kAsOfId, m_asOf);
}

BOOL DlgOptionSelection::OnInitDialog()
{
    CMXThemedDialog::OnInitDialog();
    m_expirations.SetNoneText("Select Expiration(s)");
    m_expirations.SetSeveralText("Multiple Expirations");
    m_strikes.SetNoneText("Select Strike(s)");
    m_strikes.SetSeveralText("Multiple Strikes");
    m_asOf.SetTextColor(GetColorScheme().band1Text);
    m_reset.SetGlyph('N');
    m_reset.SetTooltip("Reset to ATM");
    const auto add = [this](const std::string& text, int data)
    {
        const int item = m_strikeCount.AddString(text.c_str());
        // The count travels as item data, so EmitCriteria and ApplyCriteria never parse the row's
        // text.
        m_strikeCount.SetItemData(item, static_cast<DWORD_PTR>(data));
    };
    add("1 Strike", 1);
    for (const int count : {2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25})
        add(std::to_string(count) + " Strikes", count);
    // Must stay the last row: ApplyCriteria selects the last one when no row matches the
    // criteria's count.
    add("All Strikes", -1);
    // Both pickers stay disabled until OnOptionListLoaded has something to put in them.
    m_expirations.EnableWindow(FALSE);
    m_strikes.EnableWindow(FALSE);
    ShowAsOf();
    return TRUE;
}

void DlgOptionSelection::OnColorSchemeChanged()
{
    // The button holds colours set explicitly from the old scheme, so they have to be set again.
    ShowAsOf();
}

void DlgOptionSelection::ShowAsOf()
{
    if (m_asOf.GetSafeHwnd() == nullptr)
        return;
    const CMXColorScheme& scheme = GetColorScheme();
    m_asOf.SetTextColor(scheme.band1Text);
    // -1 is the current chain; any other value is a past day, which gets the emphasis fill so that
    // a look-back is noticeable.
    if (m_asOfDate == -1)
    {
        m_asOf.SetWindowText("Current");
        m_asOf.SetFaceColor(static_cast<COLORREF>(-1), TRUE);
    }
    else
    {
        m_asOf.SetWindowText("as of " + optionselection_detail::DateText(m_asOfDate));
        m_asOf.SetFaceColor(scheme.emphasisFill, TRUE);
    }
}

// ---------------------------------------------------------------------------
// The owner's slots

void DlgOptionSelection::OnOptionListLoaded(COptionList* list, long, std::shared_ptr<OptionListIndexed> indexed)
{
    // The first list wins: while one is held, further loads are ignored until Reset clears m_list.
    if (m_list != nullptr || list == nullptr)
        return;
    // The emptied picker has no ATM row any more, so the next quote may rebuild it.
    m_atmPlaced = false;
    if (m_expirations.GetSafeHwnd() != nullptr)
        m_expirations.ResetContent();
    if (m_strikes.GetSafeHwnd() != nullptr)
        m_strikes.ResetContent();
    m_list = list;
    m_indexed = std::move(indexed);
    // Entries are kept in the order in which they are added to the picker, so a row number is also
    // an index into m_entries. Changing one order without the other would select wrong dates.
    m_entries.clear();
    if (m_indexed != nullptr)
    {
        m_indexed->ForEachExpiration(
            [this](std::int32_t expiry, bool weekly)
            {
                std::string text;
                FormatExpiryDate(text, expiry, weekly);
                m_entries.emplace_back(expiry, text);
                return true;
            });
    }
    if (m_expirations.GetSafeHwnd() == nullptr)
        return;
    for (const auto& entry : m_entries)
        m_expirations.AddString(entry.second.c_str());
    // This adds one row after the dates that is not an expiration, so loops over the picker stop
    // at row + 1 < count.
    m_expirations.AddAllItem("Close");
    FillStrikes();
    m_expirations.EnableWindow(TRUE);
    m_strikes.EnableWindow(TRUE);
}

void DlgOptionSelection::OnUnderlyingQuote(CSnapshot* quote)
{
    // Cleared first, so a null quote or one without the field leaves no price rather than the
    // previous one.
    m_last = DBL_MIN;
    if (quote != nullptr)
    {
        quote->Lock();
        double last = DBL_MIN;
        if (quote->GetValue(5, last))
            m_last = last;
        quote->Unlock();
    }
    // Once ATM has its row, later quotes only update m_last; rebuilding on each would empty the
    // picker again and again. The drop-down handler rebuilds it with the newest price.
    if (!m_atmPlaced)
        FillStrikes();
}

void DlgOptionSelection::Reset(const std::string&)
{
    if (m_expirations.GetSafeHwnd() != nullptr)
    {
        m_expirations.ShowDropDown(FALSE);
        m_expirations.ResetContent();
        m_expirations.EnableWindow(FALSE);
    }
    if (m_strikes.GetSafeHwnd() != nullptr)
    {
        m_strikes.ResetContent();
        m_strikes.EnableWindow(FALSE);
    }
    // Clearing the list is what allows OnOptionListLoaded to accept the next one. The selected
    // expirations, the anchor strikes and the look-back date are left alone here.
    m_list = nullptr;
    m_indexed.reset();
    m_last = DBL_MIN;
    m_atmPlaced = false;
    m_displayedStrikes.clear();
}

void DlgOptionSelection::ApplyCriteria(const OptionChainCriteria& criteria)
{
    // Checks can only be set on rows that exist, so criteria arriving before the list or the
    // window are dropped, not remembered.
    if (m_list == nullptr || m_strikeCount.GetSafeHwnd() == nullptr)
        return;
    m_selectedExpirations.clear();
    m_displayedStrikes.clear();
    const int expirationRows = m_expirations.GetCount();
    for (int row = 0; row + 1 < expirationRows; ++row)
        m_expirations.SetCheck(row, false);
    for (const std::int32_t expiry : criteria.expirations)
    {
        for (std::size_t row = 0; row < m_entries.size(); ++row)
        {
            // An expiration that the loaded list does not have matches no entry and so drops out
            // of the selection.
            if (m_entries[row].first != expiry)
                continue;
            m_expirations.SetCheck(static_cast<int>(row), true);
            m_selectedExpirations.push_back(expiry);
            std::set<double> strikes;
            m_list->CollectStrikes(strikes, expiry);
            // The picker offers the union of strikes over all chosen expirations; the set removes
            // those they share.
            m_displayedStrikes.insert(strikes.begin(), strikes.end());
        }
    }
    // Finds the row that carries the count: 5 is found in row 4. A count that is not offered, such
    // as 12, leaves -1 and is shown like "All Strikes".
    int countRow = -1;
    if (criteria.strikesPerSide > 0)
    {
        for (int row = 0; row < m_strikeCount.GetCount(); ++row)
            if (static_cast<int>(m_strikeCount.GetItemData(row)) == criteria.strikesPerSide)
                countRow = row;
    }
    const bool enabled = countRow >= 0;
    m_strikeCount.SetCurSel(enabled ? countRow : m_strikeCount.GetCount() - 1);
    // Anchors have no effect when all strikes are shown, so the picker and the reset button are
    // disabled then.
    m_strikes.EnableWindow(enabled);
    m_reset.EnableWindow(enabled);
    // Has to come before FillStrikes, which checks the rebuilt rows from this set.
    m_selectedStrikes = criteria.anchorStrikes;
    if (enabled)
    {
        FillStrikes();
        // An empty selection counts as ATM only, and there is nothing to reset in either case.
        const bool onlyAtm = m_selectedStrikes.empty() ||
                             (m_selectedStrikes.size() == 1 && *m_selectedStrikes.begin() == 0.0);
        m_reset.ShowWindow(onlyAtm ? SW_HIDE : SW_SHOW);
    }
    m_asOfDate = criteria.asOfDate;
    ShowAsOf();
}

// ---------------------------------------------------------------------------
// The strikes picker

void DlgOptionSelection::CheckSelectedStrikes()
{
    const int rows = m_strikes.GetCount();
    for (int row = 0; row < rows; ++row)
        m_strikes.SetCheck(row, false);
    for (const double strike : m_selectedStrikes)
    {
        // Rows are matched through their text. ATM needs its own test because its text parses to
        // DBL_MIN, which never equals the 0.0 that stands for it.
        for (int row = 0; row + 1 < rows; ++row)
        {
            const std::string text = optionselection_detail::ItemText(m_strikes, row);
            if ((text == optionselection_detail::kAtm && strike == 0.0) ||
                optionselection_detail::StrikeOfText(text) == strike)
                m_strikes.SetCheck(row, true);
        }
    }
}

int DlgOptionSelection::FillStrikes()
{
    if (m_displayedStrikes.empty() || m_strikes.GetSafeHwnd() == nullptr)
        return -1;
    m_strikes.ResetContent();
    const StrikePickerRows rows = MakeStrikePickerRows(m_displayedStrikes, m_last);
    for (const std::string& text : rows.texts)
        m_strikes.AddString(text.c_str());
    // Only ever set here; a list load or Reset clears it.
    if (rows.atmRow >= 0)
        m_atmPlaced = true;
    m_strikes.AddAllItem("Close");
    // ResetContent dropped the check marks along with the rows, so they are restored from the
    // selection.
    if (!m_selectedStrikes.empty())
        CheckSelectedStrikes();
    return rows.atmRow;
}

void DlgOptionSelection::OnStrikesDropDown()
{
    // Rebuilding at this moment places ATM by the latest price, however many quotes have come
    // since the last fill.
    const int atm = FillStrikes();
    int current = 0;
    const int rowHeight = m_strikes.GetItemHeight(0);
    if (atm >= 0 && rowHeight > 0)
    {
        CRect dropped;
        m_strikes.GetDroppedControlRect(&dropped);
        // Goes half a list height above ATM so that it sits near the middle. With ATM in row 30, a
        // list 200 high and rows 20 high, the result is 30 - 5 = 25; near the top it is held at 0.
        current = std::max(atm - dropped.Height() / rowHeight / 2, 0);
    }
    m_strikes.SetCurSel(current);
}

// ---------------------------------------------------------------------------
// User changes

void DlgOptionSelection::OnExpirationsChanged()
{
    std::vector<std::int32_t> selected;
    const int rows = m_expirations.GetCount();
    for (int row = 0; row + 1 < rows; ++row)
        if (m_expirations.GetCheck(row) && static_cast<std::size_t>(row) < m_entries.size())
            selected.push_back(m_entries[static_cast<std::size_t>(row)].first);
    // Comparing in row order works because the stored selection was gathered from the same rows;
    // an unchanged selection emits nothing.
    if (selected == m_selectedExpirations)
        return;
    m_selectedExpirations = selected;
    if (m_list != nullptr)
    {
        std::set<double> listed;
        for (const std::int32_t expiry : selected)
            m_list->CollectStrikes(listed, expiry);
        // Drops anchors that none of the chosen expirations lists, but keeps 0.0, which is the
        // money line and not a listed strike. erase returns the next iterator, so the loop
        // advances in either branch.
        for (auto it = m_selectedStrikes.begin(); it != m_selectedStrikes.end();)
            it = *it != 0.0 && listed.count(*it) == 0 ? m_selectedStrikes.erase(it) : std::next(it);
    }
    EmitCriteria();
}

void DlgOptionSelection::OnStrikesChanged()
{
    std::set<double> selected;
    const int rows = m_strikes.GetCount();
    for (int row = 0; row + 1 < rows; ++row)
    {
        if (!m_strikes.GetCheck(row))
            continue;
        const std::string text = optionselection_detail::ItemText(m_strikes, row);
        if (text == optionselection_detail::kAtm)
            selected.insert(0.0);
        else if (const double strike = optionselection_detail::StrikeOfText(text); strike != DBL_MIN)
            selected.insert(strike);
    }
    if (selected == m_selectedStrikes)
        return;
    m_selectedStrikes = selected;
    EmitCriteria();
}

void DlgOptionSelection::OnStrikeCountChanged()
{
    // No member holds the count; EmitCriteria reads it straight from the combo box.
    EmitCriteria();
}

void DlgOptionSelection::OnResetToAtm()
{
    for (int row = 0; row < m_strikes.GetCount(); ++row)
        m_strikes.SetCheck(row, false);
    // Emits without comparing, unlike the other handlers, so a reset always reaches the owner.
    m_selectedStrikes = {0.0};
    EmitCriteria();
}

void DlgOptionSelection::OnAsOfChosen(std::int32_t day)
{
    // Today is folded into -1, so the current chain has a single representation and the comparison
    // below recognises it.
    const std::int32_t date = day == -1 || day == TodayLocal() ? -1 : day;
    if (date == m_asOfDate)
        return;
    m_asOfDate = date;
    EmitCriteria();
}

void DlgOptionSelection::OpenCalendar()
{
    CRect button;
    m_asOf.GetWindowRect(&button);
    CDlgMonthCalendar calendar(button.left, button.bottom, this);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const std::int32_t earliest = LookbackManager::GetInstance().GetEarliestDate();
    // Without a known earliest date the calendar keeps its own default lower limit.
    if (earliest > 0)
    {
        SplitLocalTime(earliest, year, month, day, hour, minute, second);
        calendar.m_earliestDate = OleDateFromDay(year, month, day);
    }
    SplitLocalTime(NowLocal(), year, month, day, hour, minute, second);
    calendar.m_latestDate = OleDateFromDay(year, month, day);
    if (m_asOfDate != -1)
    {
        SplitLocalTime(m_asOfDate, year, month, day, hour, minute, second);
        calendar.m_chosenDate = OleDateFromDay(year, month, day);
    }
    if (calendar.DoModal() != IDOK)
        return;
    // A date that cannot be converted stays -1 and so means the current chain. A valid one becomes
    // local midnight, the form OnAsOfChosen compares with today.
    std::int32_t chosen = -1;
    if (DayFromOleDate(calendar.m_chosenDate, year, month, day))
        chosen = MakeLocalTime(year, month, day, 0, 0, 0);
    OnAsOfChosen(chosen);
}

void DlgOptionSelection::EmitCriteria()
{
    OptionChainCriteria criteria;
    criteria.expirations = m_selectedExpirations;
    criteria.asOfDate = m_asOfDate;
    const int row = m_strikeCount.GetSafeHwnd() != nullptr ? m_strikeCount.GetCurSel() : -1;
    // The -1 of "All Strikes" survives the trip through DWORD_PTR because the cast to int restores
    // it. No selected row also means all strikes.
    criteria.strikesPerSide = row >= 0 ? static_cast<int>(m_strikeCount.GetItemData(row)) : -1;
    criteria.anchorStrikes = m_selectedStrikes;
    if (!onCriteriaChanged)
        return;
    // The owner applies the criteria back through its signal; not into the bar while it emits.
    boost::signals2::shared_connection_block block(applyConnection);
    onCriteriaChanged(criteria);
}

BOOL DlgOptionSelection::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word of wParam names the control and the high word says what happened to it, so the
    // strikes picker can react differently to opening and to a changed check.
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kExpirationsId && code == CBN_SELCHANGE)
        OnExpirationsChanged();
    else if (id == kStrikesId && code == CBN_SELCHANGE)
        OnStrikesChanged();
    else if (id == kStrikesId && code == CBN_DROPDOWN)
        OnStrikesDropDown();
    else if (id == kStrikeCountId && code == CBN_SELCHANGE)
        OnStrikeCountChanged();
    else if (id == kResetId && code == BN_CLICKED)
        OnResetToAtm();
    else if (id == kAsOfId && code == BN_CLICKED)
        OpenCalendar();
    else
        return CMXThemedDialog::OnCommand(wParam, lParam);
    return TRUE;
}
