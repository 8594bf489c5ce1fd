/*
 * Fills the criteria strip's controls, shows a given criteria in them and reports the user's edits
 * through the callback. OnCommand picks out the notifications that mean a change and hands them to
 * OnControlChange, which builds a fresh criteria from all the controls rather than from the one
 * that changed. Filling a control can raise the same notifications, so the code that fills them
 * holds m_updating, which makes OnControlChange return early. The window has to exist before
 * expirations or criteria are set, and the expirations come first because SetCriteria selects
 * among the listed items.
 */
#include "views/profiles/DlgOptionProfileCriteria.h"

#include "core/util/DisplayFormat.h"
#include "platform/controls/Controls.h"
#include "platform/paint/Dc.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace optionprofilecriteriadetail
{
constexpr const char* kDisplayItems[] = {"Calls", "Puts", "Calls and Puts"};
// These are positions in kDisplayItems, used both to select an item and to read the selection
// back, so the array and the constants must keep one order.
constexpr int kShowCalls = 0;
constexpr int kShowPuts = 1;
constexpr int kShowBoth = 2;
constexpr int kHeaderBand = 1;
} // namespace optionprofilecriteriadetail

DlgOptionProfileCriteria::DlgOptionProfileCriteria(CWnd* parent) : CMXThemedDialog(kTemplateId, parent)
{
    m_backgroundStyle = optionprofilecriteriadetail::kHeaderBand;
}

DlgOptionProfileCriteria::~DlgOptionProfileCriteria()
{
    m_callback = nullptr;
}

BOOL DlgOptionProfileCriteria::OnInitDialog()
{
    m_updating = true;
    const BOOL result = CMXThemedDialog::OnInitDialog();
    // The ranges bind the spin arrows only. Typed text is limited in ReadNumber, to wider bounds:
    // the arrows move the days within 3 to 8, while typing accepts 0 to 3650.
    const auto setRange = [this](int id, int lower, int upper)
    {
        if (CWnd* spin = GetDlgItem(id))
            spin->SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
    };
    setRange(kDaysSpinId, 3, 8);
    setRange(kStrikesSpinId, 1, 10);
    setRange(kVolumeSpinId, 0, 1000);
    if (auto* display = static_cast<CComboBox*>(GetDlgItem(kDisplayId)))
    {
        display->ResetContent();
        for (const char* item : optionprofilecriteriadetail::kDisplayItems)
            display->AddString(item);
    }
    m_updating = false;
    return result;
}

void DlgOptionProfileCriteria::SetExpirations(const std::set<std::int32_t>& expirations)
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kExpirationId));
    if (!list)
        return;
    // The former value is restored instead of false, so a call made during another fill does not
    // end that fill's protection.
    const bool wasUpdating = m_updating;
    m_updating = true;
    list->ResetContent();
    for (const std::int32_t expiry : expirations)
    {
        std::string text;
        FormatExpiryDate(text, expiry, false);
        const int index = list->AddString(text.c_str());
        // The expiry passes through an unsigned 32-bit value so that it is not sign-extended in a
        // wider DWORD_PTR; both readers undo the same two casts.
        list->SetItemData(index, static_cast<DWORD_PTR>(static_cast<std::uint32_t>(expiry)));
    }
    m_updating = wasUpdating;
}

void DlgOptionProfileCriteria::SetCriteria(const OptionProfileCriteria& criteria)
{
    using namespace optionprofilecriteriadetail;
    // Without a window the criteria are dropped, not kept for later, so the caller has to set them
    // again once the strip exists.
    if (!GetSafeHwnd())
        return;
    m_updating = true;
    if (auto* list = static_cast<CComboBox*>(GetDlgItem(kExpirationId)))
        for (const std::int32_t expiry : criteria.expirations)
            for (int i = 0; i < list->GetCount(); ++i)
                if (static_cast<std::int32_t>(static_cast<std::uint32_t>(list->GetItemData(i))) == expiry)
                {
                    list->SetCurSel(i);
                    break;
                }
    SetDlgItemText(kDaysId, std::to_string(criteria.days).c_str());
    SetDlgItemText(kStrikesId, std::to_string(criteria.strikes).c_str());
    if (auto* display = static_cast<CComboBox*>(GetDlgItem(kDisplayId)))
    {
        if (criteria.calls && criteria.puts)
            display->SetCurSel(kShowBoth);
        else if (criteria.calls)
            display->SetCurSel(kShowCalls);
        else if (criteria.puts)
            display->SetCurSel(kShowPuts);
    }
    SetDlgItemText(kVolumeId, std::to_string(criteria.minimumVolume).c_str());
    CheckDlgButton(kHistogramId, criteria.histogram ? BST_CHECKED : BST_UNCHECKED);
    m_updating = false;
}

int DlgOptionProfileCriteria::ReadNumber(int id, int low, int high) const
{
    std::string text;
    GetDlgItemText(id, text);
    // Leading digits as typed; no digits read as 0. strtoll saturates where atoi would overflow.
    const long long typed = std::strtoll(text.c_str(), nullptr, 10);
    // Within 0 to 3650, "12x" reads as 12, an empty field as 0 and "99999" as 3650.
    return static_cast<int>(std::clamp<long long>(typed, low, high));
}

void DlgOptionProfileCriteria::OnControlChange()
{
    using namespace optionprofilecriteriadetail;
    if (m_updating)
        return;
    OptionProfileCriteria criteria;
    auto* list = static_cast<CComboBox*>(GetDlgItem(kExpirationId));
    // A missing list counts as no selection, as -1 is also what GetCurSel gives then.
    const int selected = list ? list->GetCurSel() : -1;
    if (selected < 0)
        return;
    criteria.expirations.insert(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(list->GetItemData(selected))));
    // Days up to ten years, strikes a chain could list, a day's volume.
    criteria.days = ReadNumber(kDaysId, 0, 3650);
    criteria.strikes = ReadNumber(kStrikesId, 0, 1000);
    criteria.minimumVolume = ReadNumber(kVolumeId, 0, 1000000000);
    auto* display = static_cast<CComboBox*>(GetDlgItem(kDisplayId));
    const int shown = display ? display->GetCurSel() : -1;
    criteria.calls = shown == kShowCalls || shown == kShowBoth;
    criteria.puts = shown == kShowPuts || shown == kShowBoth;
    criteria.histogram = IsDlgButtonChecked(kHistogramId) == BST_CHECKED;
    if (m_callback)
        m_callback(criteria);
}

BOOL DlgOptionProfileCriteria::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const bool change = (code == BN_CLICKED && id == kHistogramId) ||
                        (code == EN_CHANGE && (id == kDaysId || id == kStrikesId || id == kVolumeId)) ||
                        (code == CBN_SELCHANGE && (id == kExpirationId || id == kDisplayId));
    if (change)
    {
        OnControlChange();
        return TRUE;
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}

BOOL DlgOptionProfileCriteria::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    // The whole client area is painted here, and TRUE tells Windows that no further erasing is
    // needed.
    dc->FillSolidRect(&client, GetColorScheme().BandColor(optionprofilecriteriadetail::kHeaderBand));
    return TRUE;
}

CBrush* DlgOptionProfileCriteria::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, optionprofilecriteriadetail::kHeaderBand, 0);
}
