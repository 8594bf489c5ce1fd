/*
 * Lays out the criteria strips of the trade profile and decides when edited numbers are sent on.
 * The base class owns the shared controls and their messages, while the stock and option strips
 * supply extra controls and build their own criteria in EmitCriteria. A changed day count or
 * contract only shows the Apply button; Apply, Enter, or a volume change with nothing else pending
 * sends the criteria through the callback. The controls themselves hold the current values, and
 * m_updating silences their change notices while code, not the user, writes to them.
 */
#include "views/profiles/TradeProfileCriteriaPanel.h"

#include "platform/paint/Dc.h"
#include "platform/window/WndDc.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace tradeprofilecriteriadetail
{
constexpr int kVolumeLabelWidth = 143;
constexpr int kGap = 5;
constexpr int kDaysEditWidth = 40;
constexpr int kApplyWidth = 60;
// The arrows take the right end of their edit's room, beside the edit, not under it.
constexpr int kSpinWidth = 16;

// The last argument is used as the bottom edge, not as a size: top 3 with height 22 gives a label
// 19 pixels high.
CRect Row(int left, int right, int top, int height)
{
    return CRect(left, top, right, height);
}

void SetUiFont(CWnd& wnd)
{
    if (CFont* font = SharedUiFont())
        wnd.SetFont(font);
}
} // namespace tradeprofilecriteriadetail

TradeProfileCriteriaStrip::TradeProfileCriteriaStrip(RowLayout layout, int days, int volume)
    : m_layout(layout), m_initialDays(days), m_initialVolume(volume)
{
}

// Skips leading white space, takes one optional sign and reads digits up to the first other
// character. An empty edit or one without leading digits gives 0, and "12abc" gives 12. No range
// is applied beyond that of int.
int TradeProfileCriteriaStrip::EditInteger(CWnd& edit)
{
    std::string text;
    edit.GetWindowText(text);
    // The character tests need an unsigned value; a negative char would be undefined behaviour for
    // them.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so the wide type cannot overflow: the largest value reached is
        // 21474836479. Long input stops at 2147483647, or at -2147483647 with a minus sign.
        if (value > 2147483647LL)
        {
            value = 2147483647LL;
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

int TradeProfileCriteriaStrip::OnCreate(LPCREATESTRUCT cs)
{
    using namespace tradeprofilecriteriadetail;
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // Creating and filling the edits can send change notices to this window. Without the flag they
    // would show Apply or send criteria before the user has touched anything.
    m_updating = true;
    // Made before the shared controls, so in the option strip the selector comes ahead of the
    // edits in the tab order.
    CreateExtraControls();
    const int h = m_layout.height;
    int x = m_layout.left;
    m_daysLabel.Create("Days:", WS_CHILD | WS_VISIBLE | SS_RIGHT, Row(x, x + m_layout.daysLabelWidth, 3, h),
                       this);
    SetUiFont(m_daysLabel);
    x += m_layout.daysLabelWidth + kGap;
    const DWORD editStyle =
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL | ES_RIGHT;
    // Of the 40 pixels for the days, the edit takes the first 24 and the arrows the last 16.
    m_daysEdit.Create(editStyle, Row(x, x + kDaysEditWidth - kSpinWidth, 0, h), this, kDaysEditId);
    SetUiFont(m_daysEdit);
    // UDS_SETBUDDYINT makes the arrows write into the edit, so a click arrives as the same
    // EN_CHANGE as typing does.
    m_daysSpin.Create(WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS,
                      Row(x + kDaysEditWidth - kSpinWidth, x + kDaysEditWidth, 0, h), this, kDaysSpinId);
    m_daysSpin.SetBuddy(&m_daysEdit);
    // Limits the arrows only; a larger number can still be typed, and EditInteger returns it as it
    // stands.
    m_daysSpin.SetRange32(0, 99);
    x += kDaysEditWidth + kGap;
    m_volumeLabel.Create("Large Trade Volume >=", WS_CHILD | WS_VISIBLE | SS_RIGHT,
                         Row(x, x + kVolumeLabelWidth, 3, h), this);
    SetUiFont(m_volumeLabel);
    x += kVolumeLabelWidth + kGap;
    m_volumeEdit.Create(editStyle, Row(x, x + m_layout.volumeEditWidth - kSpinWidth, 0, h), this,
                        kVolumeEditId);
    SetUiFont(m_volumeEdit);
    // UDS_NOTHOUSANDS matters to EditInteger, which stops at a separator: "12,000" would be read
    // as 12.
    m_volumeSpin.Create(WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS |
                            UDS_NOTHOUSANDS,
                        Row(x + m_layout.volumeEditWidth - kSpinWidth, x + m_layout.volumeEditWidth, 0, h),
                        this, kVolumeSpinId);
    m_volumeSpin.SetBuddy(&m_volumeEdit);
    m_volumeSpin.SetRange32(0, 32767);
    x += m_layout.volumeEditWidth + kGap;
    m_apply.Create("Apply", WS_CHILD | WS_VISIBLE | WS_TABSTOP, Row(x, x + kApplyWidth, 0, h), this,
                   kApplyId);
    SetUiFont(m_apply);
    m_apply.ShowWindow(SW_HIDE);
    // Includes the Apply button although it is hidden, so showing it later needs no new layout.
    m_requiredWidth = x + kApplyWidth;
    WriteNumbers(m_initialDays, m_initialVolume);
    m_updating = false;
    return 0;
}

// Setting the text raises EN_CHANGE, so callers set m_updating around this call. An edit without a
// window is passed over.
void TradeProfileCriteriaStrip::WriteNumbers(int days, int volume)
{
    // Room enough for the longest int, -2147483648, which needs 12 characters with its terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", days);
    if (m_daysEdit.GetSafeHwnd())
        m_daysEdit.SetWindowText(text);
    std::snprintf(text, sizeof(text), "%d", volume);
    if (m_volumeEdit.GetSafeHwnd())
        m_volumeEdit.SetWindowText(text);
}

bool TradeProfileCriteriaStrip::IsApplyShown() const
{
    // Reads the button's own style bit, so the answer stays the same while a parent window is
    // hidden. OnCommand uses it as the sign that a change is pending.
    return m_apply.GetSafeHwnd() && (m_apply.GetStyle() & WS_VISIBLE) != 0;
}

void TradeProfileCriteriaStrip::ShowApply()
{
    if (!m_updating && m_apply.GetSafeHwnd())
        m_apply.ShowWindow(SW_SHOW);
}

// Reached by the button, by Enter and by a volume change. The callback runs before the button is
// hidden; if it calls SetCriteria, m_updating keeps the resulting notices from coming back here.
void TradeProfileCriteriaStrip::OnApply()
{
    if (m_updating)
        return;
    EmitCriteria();
    if (m_apply.GetSafeHwnd())
        m_apply.ShowWindow(SW_HIDE);
}

BOOL TradeProfileCriteriaStrip::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // BN_CLICKED covers the button and the message sent by PreTranslateMessage; a zero lParam also
    // admits a command that comes from no control, such as an accelerator.
    if (id == kApplyId && (code == BN_CLICKED || lParam == 0))
    {
        OnApply();
        return TRUE;
    }
    if (code == EN_CHANGE && id == kDaysEditId)
    {
        ShowApply();
        return TRUE;
    }
    if (code == EN_CHANGE && id == kVolumeEditId)
    {
        // The volume alone applies at once; with a days or contract change pending it waits.
        if (!m_updating && !IsApplyShown())
            OnApply();
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL TradeProfileCriteriaStrip::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->idFrom == kVolumeSpinId && header->code == UDN_DELTAPOS)
    {
        // Scales the step before the control applies it: with a volumeStep of 100, one click on
        // 10000 leads to 10100. A result of 0 lets the change go ahead, whereas a nonzero one
        // would block it.
        reinterpret_cast<NMUPDOWN*>(lParam)->iDelta *= m_layout.volumeStep;
        if (result)
            *result = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

BOOL TradeProfileCriteriaStrip::PreTranslateMessage(MSG* msg)
{
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
    {
        // Enter takes the same path as a click on Apply and works while the button is hidden, so
        // it sends the criteria even when nothing is pending. Returning TRUE keeps the key from
        // reaching the edit.
        SendMessage(WM_COMMAND, MAKEWPARAM(kApplyId, BN_CLICKED), 0);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

LRESULT TradeProfileCriteriaStrip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CWnd::WindowProc(message, wParam, lParam);
}

CBrush* TradeProfileCriteriaStrip::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, 1, 0);
}

void TradeProfileCriteriaStrip::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetColorScheme().BandColor(1));
}

// ---- Stock strip -----------------------------------------------------------------------

TradeProfileStockCriteriaPanel::TradeProfileStockCriteriaPanel()
    : TradeProfileCriteriaStrip({0, 25, 40, 75, 100}, TradeProfileStockCriteria().days,
                                TradeProfileStockCriteria().largeTradeVolume)
{
}

void TradeProfileStockCriteriaPanel::SetCriteria(const TradeProfileStockCriteria& criteria)
{
    // Without the flag, writing the days would show Apply and writing the volume could send the
    // criteria straight back to the caller.
    m_updating = true;
    WriteNumbers(criteria.days, criteria.largeTradeVolume);
    m_updating = false;
}

void TradeProfileStockCriteriaPanel::EmitCriteria()
{
    TradeProfileStockCriteria criteria;
    // Read from the edits at the moment of sending, so an empty field goes out as 0 rather than as
    // the default.
    criteria.days = EditInteger(GetDaysEdit());
    criteria.largeTradeVolume = EditInteger(GetVolumeEdit());
    if (m_callback)
        m_callback(criteria);
}

// ---- Option strip ----------------------------------------------------------------------

TradeProfileOptionCriteriaPanel::TradeProfileOptionCriteriaPanel(
    OptionSelector::ResetSignal& resetSignal, OptionSelector::QuoteSignal& quoteSignal,
    OptionSelector::OptionListSignal& optionListSignal)
    : TradeProfileCriteriaStrip({360, 22, 40, 60, 5}, TradeProfileOptionCriteria().days,
                                TradeProfileOptionCriteria().largeTradeVolume),
      m_selector(
          resetSignal, quoteSignal, optionListSignal,
          [this](OptionSelector*, OptionSelector::ChangeHint) { ShowApply(); }, true)
{
}

void TradeProfileOptionCriteriaPanel::CreateExtraControls()
{
    m_optionLabel.Create("Option:", WS_CHILD | WS_VISIBLE | SS_RIGHT, CRect(0, 3, 45, 22), this);
    tradeprofilecriteriadetail::SetUiFont(m_optionLabel);
    // OnCreate calls this with m_updating set, so a change the selector reports while it is being
    // created does not show Apply.
    m_selector.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(50, 0, 355, 22), this, kSelectorId);
}

void TradeProfileOptionCriteriaPanel::SetCriteria(const TradeProfileOptionCriteria& criteria)
{
    m_updating = true;
    // The selector has no window until the strip is created; its fields are then skipped. While
    // the flag is set, the selector's change callback ends in ShowApply without effect.
    if (m_selector.GetSafeHwnd())
    {
        m_selector.SelectExpiration(criteria.expiration);
        m_selector.SelectStrike(criteria.strike);
        m_selector.SetCall(criteria.isCall);
    }
    WriteNumbers(criteria.days, criteria.largeTradeVolume);
    m_updating = false;
}

void TradeProfileOptionCriteriaPanel::SetOptionIndex(OptionListIndexedPtr index)
{
    m_index = std::move(index);
    // Passes the member, since the parameter was emptied by the move above.
    m_selector.SetIndexedList(m_index);
}

void TradeProfileOptionCriteriaPanel::EmitCriteria()
{
    TradeProfileOptionCriteria criteria;
    // Without a selector window the defaults stand: expiration 0 and strike 0, which mean that no
    // contract is chosen.
    if (m_selector.GetSafeHwnd())
    {
        criteria.expiration = m_selector.GetSelectedExpiration();
        criteria.strike = m_selector.GetSelectedStrike();
        criteria.isCall = m_selector.IsCallSelected();
    }
    criteria.days = EditInteger(GetDaysEdit());
    criteria.largeTradeVolume = EditInteger(GetVolumeEdit());
    if (m_callback)
        m_callback(criteria);
}
