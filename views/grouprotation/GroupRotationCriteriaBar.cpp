/*
 * Binds the controls of the criteria bar to a settings record owned elsewhere. A user's change
 * arrives in OnCommand, is read, corrected and stored by OnEditChange or ApplyChosenDate, and is
 * then announced through criteriaChanged; a sort click only goes out through sortChanged, and
 * filter clicks are passed to the parent window. In the other direction RefreshFromCriteria and
 * ShowSort bring the controls in line with the record and the sort. The m_updating flag keeps the
 * two directions apart, so text written by the bar itself is not taken for typing.
 */
#include "views/grouprotation/GroupRotationCriteriaBar.h"

#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "dataservice/lookback/LookbackManager.h"
#include "platform/controls/Controls.h"
#include "platform/paint/Dc.h"
#include "platform/system/Shell.h"
#include "ui/controls/DlgMonthCalendar.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cstdlib>

namespace criteriabar_detail
{
constexpr int kHeaderBand = 1;
// The filter ids, their tips and the glyph codes given out in OnInitDialog share one index, so a
// change of order has to be made in all three.
constexpr int kFilterIds[4] = {
    DlgGroupStrengthCriteria::kRotatingUpId, DlgGroupStrengthCriteria::kRotatingDownId,
    DlgGroupStrengthCriteria::kStrengthUpId, DlgGroupStrengthCriteria::kStrengthDownId};
constexpr const char* kFilterTips[4] = {"Groups Rotating Up", "Groups Rotating Down",
                                        "Groups with Strength Up", "Groups with Strength Down"};
// Sort buttons in the order of the sort columns 1..4: name, rotation, symbol, strength.
constexpr int kSortIds[4] = {DlgGroupStrengthCriteria::kSortNameId, DlgGroupStrengthCriteria::kSortRotationId,
                             DlgGroupStrengthCriteria::kSortSymbolId,
                             DlgGroupStrengthCriteria::kSortStrengthId};

// The leading digits as a number (none reads 0), clamped to 1..99.
int ReadClamped(const std::string& text, int& read)
{
    // read keeps the unclamped number so that the caller can tell whether the text needs
    // correcting. "150" reads 150 and returns 99; an empty text reads 0 and returns 1. The cap of
    // 1000 keeps a long row of digits from overflowing the int, and it still lies above the upper
    // limit.
    read = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            break;
        read = std::min(read * 10 + (c - '0'), 1000);
    }
    return std::clamp(read, GroupStrengthCriteria::kMinDaysOrSpacing,
                      GroupStrengthCriteria::kMaxDaysOrSpacing);
}
} // namespace criteriabar_detail

DlgGroupStrengthCriteria::DlgGroupStrengthCriteria(CWnd* parent, GroupStrengthCriteria* criteria)
    : CMXThemedDialog(kTemplateId, parent), m_criteria(criteria)
{
    m_backgroundStyle = criteriabar_detail::kHeaderBand;
}

DlgGroupStrengthCriteria::~DlgGroupStrengthCriteria()
{
    // Cleared before the members and the base class are torn down, so a late notification finds no
    // callback to run.
    criteriaChanged = nullptr;
    sortChanged = nullptr;
}

CMXGlyphButton& DlgGroupStrengthCriteria::GetSortButton(GroupStrengthCriteria::sortorder_t column)
{
    // Columns count from 1 and the array from 0; a value outside 1..4 gives the nearest button
    // instead of an index past the array.
    return m_sorts[std::clamp(static_cast<int>(column), 1, 4) - 1];
}

BOOL DlgGroupStrengthCriteria::OnInitDialog()
{
    using namespace criteriabar_detail;
    // Held until the end of the setup, so change notifications raised meanwhile do not overwrite
    // the criteria with half-initialised fields.
    m_updating = true;
    // Ours first: the themed take-over leaves windows that already have an object.
    m_asOf.SubclassDlgItem(kAsOfId, this);
    for (int i = 0; i < 4; ++i)
    {
        m_filters[i].SubclassDlgItem(kFilterIds[i], this);
        // Gives the codes 0x21 to 0x24, which the header's crumbs also use for rotating up,
        // rotating down, strength up and strength down.
        m_filters[i].SetGlyph(static_cast<char>(0x21 + i));
        m_filters[i].SetTooltip(kFilterTips[i]);
        m_sorts[i].SubclassDlgItem(kSortIds[i], this);
    }
    const BOOL result = CMXThemedDialog::OnInitDialog();
    // The arrows keep to the same 1..99 that typed and loaded values are clamped to.
    for (int id : {kDaysSpinId, kSpacingSpinId})
        if (CWnd* spin = GetDlgItem(id))
            spin->SendMessage(UDM_SETRANGE32, GroupStrengthCriteria::kMinDaysOrSpacing,
                              GroupStrengthCriteria::kMaxDaysOrSpacing);
    UpdateAsOfButton();
    ShowSort(GroupStrengthCriteria::sortName, true);
    m_updating = false;
    return result;
}

void DlgGroupStrengthCriteria::SetText(int id, const std::string& text)
{
    // Setting an edit's text raises EN_CHANGE before the call returns, and OnEditChange ignores it
    // while the flag is up. The former value is put back rather than false, so a caller that
    // raised the flag itself, as RefreshFromCriteria does, keeps its protection across several
    // calls.
    const bool was = m_updating;
    m_updating = true;
    SetDlgItemText(id, text.c_str());
    m_updating = was;
}

std::string DlgGroupStrengthCriteria::GetText(int id) const
{
    std::string text;
    GetDlgItemText(id, text);
    return text;
}

void DlgGroupStrengthCriteria::RefreshFromCriteria()
{
    if (GetSafeHwnd() == nullptr || m_criteria == nullptr)
        return;
    const bool was = m_updating;
    m_updating = true;
    CheckDlgButton(kLongTrendId, m_criteria->longTrend ? BST_CHECKED : BST_UNCHECKED);
    SetText(kDaysId, std::to_string(m_criteria->days));
    SetText(kSpacingId, std::to_string(m_criteria->spacing));
    SetText(kMinPriceId, FormatDoubleOrDefault(m_criteria->minPrice, 0, ""));
    UpdateAsOfButton();
    m_updating = was;
}

void DlgGroupStrengthCriteria::UpdateAsOfButton()
{
    // Also reached through colour scheme changes, which may come before the button exists.
    if (m_asOf.GetSafeHwnd() == nullptr || m_criteria == nullptr)
        return;
    const CMXColorScheme& scheme = GetColorScheme();
    if (m_criteria->asOfDate == -1)
    {
        m_asOf.SetWindowText("Current");
        m_asOf.SetFaceColor(CMFCButton::kNoColor);
    }
    else
    {
        m_asOf.SetWindowText(("as of " + FormatDate(m_criteria->asOfDate, false)).c_str());
        m_asOf.SetFaceColor(scheme.emphasisFill);
    }
    // The scheme's panel text reads on both faces; white button text would vanish on the light ones.
    m_asOf.SetTextColor(scheme.text);
}

void DlgGroupStrengthCriteria::OnColorSchemeChanged()
{
    UpdateAsOfButton();
}

void DlgGroupStrengthCriteria::OnEditChange(int id)
{
    // Stops the bar's own SetText calls from coming back as edits and announcing a change nobody
    // made.
    if (m_updating || m_criteria == nullptr)
        return;
    switch (id)
    {
    case kLongTrendId:
        m_criteria->longTrend = IsDlgButtonChecked(kLongTrendId) == BST_CHECKED;
        if (criteriaChanged)
            criteriaChanged(false);
        return;
    case kDaysId:
    case kSpacingId:
    {
        const std::string text = GetText(id);
        int read = 0;
        const int value = criteriabar_detail::ReadClamped(text, read);
        // The field is rewritten only when its text disagrees with the stored value: "150" becomes
        // "99", an emptied field becomes "1" and "05" becomes "5". Leaving a correct text alone
        // keeps the caret where the user is typing.
        if (value != read || (!text.empty() && text[0] == '0'))
            SetText(id, std::to_string(value));
        (id == kDaysId ? m_criteria->days : m_criteria->spacing) = value;
        if (criteriaChanged)
            criteriaChanged(false);
        return;
    }
    case kMinPriceId:
    {
        const std::string text = GetText(id);
        // One foreign character, a minus sign included, restores the last accepted price, and no
        // change is announced.
        if (!std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        {
            SetText(id, FormatDoubleOrDefault(m_criteria->minPrice, 0, ""));
            return;
        }
        // An emptied field means a minimum price of 0.
        double value = 0;
        if (!text.empty())
            TextToNumber(text, value);
        // Written as a negated comparison so that a NaN is refused as well; a plain "greater than"
        // would let it pass.
        if (!(value <= kMaxMinPrice))
        {
            // Digits past any share price are taken back, as a letter is.
            MessageBeep(0xFFFFFFFF);
            SetText(id, FormatDoubleOrDefault(m_criteria->minPrice, 0, ""));
            return;
        }
        // Superfluous leading zeros go: "05" is rewritten from the number 5, and "00" from 0. A
        // single "0" stays as typed.
        if ((value != 0 && text[0] == '0') || text.rfind("00", 0) == 0)
            SetText(id, FormatDoubleOrDefault(value, 0, ""));
        m_criteria->minPrice = value;
        // The flag tells the receiver that the minimum price changed; the other fields and the
        // date pass false.
        if (criteriaChanged)
            criteriaChanged(true);
        return;
    }
    default:
        return;
    }
}

void DlgGroupStrengthCriteria::ApplyChosenDate(double oleDate)
{
    int year = 0;
    int month = 0;
    int day = 0;
    if (m_criteria != nullptr && DayFromOleDate(oleDate, year, month, day))
    {
        // A day is stored as its local midnight, the form TodayLocal is compared in. Today turns
        // into -1, so the setting goes on meaning the current day after the date has moved on.
        std::int32_t chosen = MakeLocalTime(year, month, day, 0, 0, 0);
        if (chosen == TodayLocal())
            chosen = -1;
        if (chosen != m_criteria->asOfDate)
            m_criteria->asOfDate = chosen;
    }
    // Reached even when the date could not be converted or did not change; the stored date then
    // stays, but the button is refreshed and the callback still runs.
    UpdateAsOfButton();
    if (criteriaChanged)
        criteriaChanged(false);
}

void DlgGroupStrengthCriteria::OnAsOfDate()
{
    if (m_criteria == nullptr)
        return;
    CRect window;
    GetWindowRect(&window);
    CDlgMonthCalendar calendar(window.left, window.bottom, this);
    // Times of 0 or less have no day to show and become the OLE date 0.0, the same value handed
    // over below when no as-of date is set.
    const auto oleOf = [](std::int32_t t)
    {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        SplitLocalTime(t, y, mo, d, h, mi, s);
        return t > 0 ? OleDateFromDay(y, mo, d) : 0.0;
    };
    // The calendar receives the earliest lookback date and today as its bounds.
    calendar.m_earliestDate = oleOf(LookbackManager::GetInstance().GetEarliestDate());
    calendar.m_latestDate = oleOf(TodayLocal());
    calendar.m_chosenDate = m_criteria->asOfDate != -1 ? oleOf(m_criteria->asOfDate) : 0.0;
    if (calendar.DoModal() == IDOK)
        ApplyChosenDate(calendar.m_chosenDate);
}

void DlgGroupStrengthCriteria::OnSortButton(int id)
{
    using namespace criteriabar_detail;
    const int* found = std::find(std::begin(kSortIds), std::end(kSortIds), id);
    if (found == std::end(kSortIds))
        return;
    // The position in kSortIds plus 1 is the enum value: the symbol button at position 2 gives
    // sortSymbol, 3. The two orders must therefore stay alike.
    const auto column = static_cast<GroupStrengthCriteria::sortorder_t>(found - std::begin(kSortIds) + 1);
    // Sends the direction now shown, not a reversed one. The bar's own state and arrows stay as
    // they are until ShowSort is called with the outcome.
    if (sortChanged)
        sortChanged(column, m_ascending);
    if (GetSafeHwnd() != nullptr)
        SetFocus();
}

void DlgGroupStrengthCriteria::ShowSort(GroupStrengthCriteria::sortorder_t column, bool ascending)
{
    m_sortColumn = column;
    m_ascending = ascending;
    for (int i = 0; i < 4; ++i)
    {
        // Only the active column carries an arrow; glyph 0 clears the one left on the previous
        // column.
        const bool active = i + 1 == static_cast<int>(column);
        m_sorts[i].SetGlyph(active ? (ascending ? kAscendingGlyph : kDescendingGlyph) : 0);
        if (m_sorts[i].GetSafeHwnd() != nullptr)
            m_sorts[i].Invalidate();
    }
    if (GetSafeHwnd() != nullptr)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
}

BOOL DlgGroupStrengthCriteria::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if ((code == BN_CLICKED && id == kLongTrendId) ||
        (code == EN_CHANGE && (id == kDaysId || id == kSpacingId || id == kMinPriceId)))
    {
        OnEditChange(id);
        return TRUE;
    }
    // Relies on the four filter ids being consecutive, 4303 to 4306, with no other control's id
    // between them. The click goes on to the parent under the same id, and the criteria are not
    // touched here.
    if (code == BN_CLICKED && id >= kRotatingUpId && id <= kStrengthDownId)
    {
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        return TRUE;
    }
    if (code == BN_CLICKED && id == kAsOfId)
    {
        OnAsOfDate();
        return TRUE;
    }
    if (code == BN_CLICKED &&
        (id == kSortNameId || id == kSortRotationId || id == kSortSymbolId || id == kSortStrengthId))
    {
        OnSortButton(id);
        return TRUE;
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}

BOOL DlgGroupStrengthCriteria::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    // The same band colour is handed to the controls in OnCtlColor, so they blend into the bar.
    dc->FillSolidRect(&client, GetColorScheme().BandColor(criteriabar_detail::kHeaderBand));
    return TRUE;
}

CBrush* DlgGroupStrengthCriteria::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, criteriabar_detail::kHeaderBand, 1);
}
