/*
 * Runs the settings band of the skew plot: it turns the controls into a record for the owner and
 * shows the owner's records back in the controls. Each line list stores in its item data an index
 * into one shared entry vector, expirations or strikes as m_linesAreExpirations tells, so vector
 * and items must change together. User input arrives in OnCommand and leaves through EmitSettings,
 * while ApplySettings, SetExpirations and SetStrikes come the other way. Those hold m_busy while
 * they fill controls, so the notifications they cause are not sent back to the owner.
 */
#include "views/optionskew/DlgStrikeSkew.h"

#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace strikeskewdetail
{
// EmitSettings stores the selected position as the record's value and ApplySettings selects by it,
// so reordering these texts changes what a saved number means.
constexpr const char* kSkewTypes[] = {"Strike", "Time"};
constexpr const char* kSides[] = {"Calls", "Puts", "Both"};
constexpr const char* kDisplays[] = {"Volatility", "Delta", "Theta"};
constexpr int kMarketGap = 9;

int LineListId(int line)
{
    return DlgStrikeSkew::kFirstLineId + 2 * line;
}

// The entry index an item stands for; -1 without one.
int EntryIndexOfItem(const CComboBox& combo, int item)
{
    // GetCurSel gives -1 when nothing is selected, and callers pass that straight in.
    if (item < 0 || item >= combo.GetCount())
        return -1;
    // The flag shares the item data with the index: a placeholder for entry 12 holds 0x100C and
    // gives 12 here. Indexes must stay below 0x1000 for the two to be told apart.
    return static_cast<int>(combo.GetItemData(item) & ~DlgStrikeSkew::kPlaceholderBit);
}

// The item data, not the item's position, ties an item to its entry, since a list can lack entries
// that its vector has.
template <typename Value>
int AddItem(CComboBox& combo, const std::string& text, std::size_t index, bool placeholder)
{
    const int item = combo.AddString(text.c_str());
    combo.SetItemData(item,
                      static_cast<DWORD_PTR>(index) | (placeholder ? DlgStrikeSkew::kPlaceholderBit : 0));
    return item;
}

// Refills one line list from the new entries, keeping the value it showed: the value stays
// selected, as the placeholder when it has left the chain.
template <typename Value>
void FillLineCombo(CComboBox& combo, const std::vector<DlgStrikeSkew::Entry<Value>>& oldEntries,
                   std::vector<DlgStrikeSkew::Entry<Value>>& newEntries, const char* placeholder)
{
    // The selection has to be read before ResetContent drops the items, and looked up in the old
    // entries, because the item data still indexes those.
    const int oldIndex = EntryIndexOfItem(combo, combo.GetCurSel());
    const bool hasChosen = oldIndex >= 0 && static_cast<std::size_t>(oldIndex) < oldEntries.size();
    const Value chosen = hasChosen ? oldEntries[static_cast<std::size_t>(oldIndex)].value : Value{};
    combo.ResetContent();
    int remembered = -1;
    const std::size_t count = newEntries.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& entry = newEntries[i];
        // Placeholder entries are appended by earlier lines that share this vector. A line shows
        // one only if it is the value it had selected itself; otherwise another line's missing
        // value would turn up in its list.
        const bool isPlaceholder = entry.text == placeholder;
        if (!isPlaceholder)
        {
            const int item = AddItem<Value>(combo, entry.text, i, false);
            if (hasChosen && entry.value == chosen)
                remembered = item;
        }
        else if (hasChosen && entry.value == chosen)
        {
            remembered = AddItem<Value>(combo, entry.text, i, true);
        }
    }
    // With 100 selected out of 95, 100, 105 and a new chain of 105, 110, nothing matches: 100 is
    // appended as entry 2 under the placeholder text, and its item gets data 0x1002.
    if (remembered < 0 && hasChosen)
    {
        newEntries.push_back({chosen, placeholder});
        remembered = AddItem<Value>(combo, placeholder, newEntries.size() - 1, true);
    }
    if (remembered >= 0)
        combo.SetCurSel(remembered);
}

// Shows a stored value in a line list, as the placeholder when the chain lacks it.
template <typename Value>
void SelectLineValue(CComboBox& combo, std::vector<DlgStrikeSkew::Entry<Value>>& entries, Value value,
                     const char* placeholder)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(),
                     [&](const DlgStrikeSkew::Entry<Value>& entry) { return entry.value == value; });
    // Drops placeholders of earlier values, so the list holds one at most. Going backwards keeps
    // the positions of items still to be visited valid after a deletion.
    for (int item = combo.GetCount() - 1; item >= 0; --item)
    {
        if ((combo.GetItemData(item) & DlgStrikeSkew::kPlaceholderBit) != 0)
            combo.DeleteString(static_cast<UINT>(item));
    }
    if (found != entries.end() && found->text != placeholder)
    {
        const auto index = static_cast<DWORD_PTR>(found - entries.begin());
        // Cleared first so that, if no item points at the entry, the list shows nothing rather
        // than its former choice.
        combo.SetCurSel(-1);
        for (int item = 0; item < combo.GetCount(); ++item)
        {
            if (combo.GetItemData(item) == index)
                combo.SetCurSel(item);
        }
        return;
    }
    std::size_t index = 0;
    // A placeholder entry that already holds this value is reused, so applying the same record
    // again does not lengthen the vector.
    if (found != entries.end())
    {
        index = static_cast<std::size_t>(found - entries.begin());
    }
    else
    {
        entries.push_back({value, placeholder});
        index = entries.size() - 1;
    }
    combo.SetCurSel(AddItem<Value>(combo, placeholder, index, true));
}

// Items of a list kept from an older chain point into the new entries: an item whose value
// is missing there gets a placeholder entry of its own, so that it still reads its value.
template <typename Value>
void RepointItems(CComboBox& combo, const std::vector<DlgStrikeSkew::Entry<Value>>& oldEntries,
                  std::vector<DlgStrikeSkew::Entry<Value>>& newEntries, const char* placeholder)
{
    // Only the item data is rewritten here; the items' texts, their order and the selection stay
    // as they are.
    for (int item = 0; item < combo.GetCount(); ++item)
    {
        const int oldIndex = EntryIndexOfItem(combo, item);
        if (oldIndex < 0 || static_cast<std::size_t>(oldIndex) >= oldEntries.size())
            continue;
        const Value value = oldEntries[static_cast<std::size_t>(oldIndex)].value;
        const auto found =
            std::find_if(newEntries.begin(), newEntries.end(),
                         [&](const DlgStrikeSkew::Entry<Value>& entry) { return entry.value == value; });
        // For a missing value this equals the size of the vector, which is the index push_back is
        // about to give it. It is taken before the push because growing the vector can invalidate
        // the iterator.
        std::size_t index = static_cast<std::size_t>(found - newEntries.begin());
        bool isPlaceholder = found != newEntries.end() && found->text == placeholder;
        if (found == newEntries.end())
        {
            newEntries.push_back({value, placeholder});
            isPlaceholder = true;
        }
        combo.SetItemData(item, static_cast<DWORD_PTR>(index) |
                                    (isPlaceholder ? DlgStrikeSkew::kPlaceholderBit : 0));
    }
}

// Without a selection the result is 0 or 0.0. A selected placeholder gives the value it stands
// for, so a value that has left the chain still goes back to the owner unchanged.
template <typename Value>
Value SelectedValue(const CComboBox* combo, const std::vector<DlgStrikeSkew::Entry<Value>>& entries)
{
    const int index = combo != nullptr ? EntryIndexOfItem(*combo, combo->GetCurSel()) : -1;
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return Value{};
    return entries[static_cast<std::size_t>(index)].value;
}
} // namespace strikeskewdetail

// m_busy starts out true, so notifications that arrive before OnInitDialog has finished are
// dropped.
DlgStrikeSkew::DlgStrikeSkew(CWnd* parent) : CMXThemedDialog(kTemplateId, parent)
{
    m_backgroundStyle = 7;
}

CComboBox* DlgStrikeSkew::Combo(int id) const
{
    return static_cast<CComboBox*>(GetDlgItem(id));
}

// The line must be 0 to 7; a higher one would reach the ids of other controls, such as 4337 for
// the display list.
CComboBox* DlgStrikeSkew::LineList(int line) const
{
    return Combo(strikeskewdetail::LineListId(line));
}

void DlgStrikeSkew::DoDataExchange(CDataExchange* dx)
{
    CMXThemedDialog::DoDataExchange(dx);
    DDX_Control(dx, kMarketId, m_market);
    for (int line = 0; line < kLineCount; ++line)
        DDX_Control(dx, strikeskewdetail::LineListId(line) + 1, m_toggles[static_cast<std::size_t>(line)]);
}

BOOL DlgStrikeSkew::OnInitDialog()
{
    using namespace strikeskewdetail;
    // Set again to cover filling the lists and setting the ranges, then released once the controls
    // are complete.
    m_busy = true;
    CMXThemedDialog::OnInitDialog();
    SetBandTop(kSeparatorId);
    CRect window;
    GetWindowRect(&window);
    // Taken before the owner resizes the band, since GetBandHeight returns it as the full height.
    m_initialSize = window.Size();
    for (const char* text : kSkewTypes)
        Combo(kSkewTypeId)->AddString(text);
    for (const char* text : kSides)
        Combo(kSideId)->AddString(text);
    for (const char* text : kDisplays)
        Combo(kDisplayId)->AddString(text);
    const auto spin = [this](int id, int low, int high)
    {
        if (auto* control = static_cast<CSpinButtonCtrl*>(GetDlgItem(id)))
            control->SetRange32(low, high);
    };
    // These ranges bind the spin buttons; text typed into the fields is read by ReadInt, which has
    // its own limit.
    spin(kCountSpinId, 1, 10);
    spin(kFrontSpinId, 0, 99);
    spin(kBackSpinId, 0, 99);
    m_market.SetGlyph('U');
    m_market.SetTooltip("Market Is Real Time");
    m_busy = false;
    return TRUE;
}

BOOL DlgStrikeSkew::PreTranslateMessage(MSG* msg)
{
    // The parent gets the message first, so its keys work while the focus is in the band; what it
    // handles goes no further.
    CWnd* parent = GetParent();
    if (parent != nullptr && parent->PreTranslateMessage(msg))
        return TRUE;
    return CMXThemedDialog::PreTranslateMessage(msg);
}

// Reads leading blanks, one optional sign and then digits up to the first other character: " -12x"
// gives -12, and an empty field gives 0.
int DlgStrikeSkew::ReadInt(int id) const
{
    std::string text;
    GetDlgItemText(id, text);
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    bool negative = false;
    if (start < text.size() && (text[start] == '-' || text[start] == '+'))
        negative = text[start++] == '-';
    long long value = 0;
    // Capping after each digit keeps the next step within long long and the result within int,
    // however many digits were typed.
    for (std::size_t i = start; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1000000000LL);
    return static_cast<int>(negative ? -value : value);
}

// Collects the whole state of the band, whichever control changed; sourceId matters only for
// telling a change of the count from the rest.
void DlgStrikeSkew::EmitSettings(int sourceId)
{
    using namespace strikeskewdetail;
    if (m_busy || m_emitting || GetSafeHwnd() == nullptr)
        return;
    // While a count change is being reported, m_emitting blocks a nested report, and an
    // ApplySettings called from settingsChanged leaves the front, back and weekly controls alone.
    const bool fromCount = sourceId == kCountId;
    m_emitting = fromCount;
    DlgStrikeSkewData record;
    // A list without a selection returns -1, which becomes 0, the first choice.
    record.type = static_cast<common_definitions::e_skewtype_t>(std::max(Combo(kSkewTypeId)->GetCurSel(), 0));
    record.display = std::max(Combo(kDisplayId)->GetCurSel(), 0);
    record.side = std::max(Combo(kSideId)->GetCurSel(), 0);
    record.count = std::max(ReadInt(kCountId), 0);
    if (record.type == common_definitions::skewWindow)
    {
        record.back = ReadInt(kBackId);
        record.front = ReadInt(kFrontId);
        // The box means the opposite of the field: checked gives skipWeeklies false. ApplySettings
        // inverts it the same way.
        record.skipWeeklies = static_cast<CButton*>(GetDlgItem(kWeeklyId))->GetCheck() != BST_CHECKED;
    }
    else
    {
        // Front and back do not apply to these types and are sent as -1.
        record.back = -1;
        record.front = -1;
        // All eight lines are sent, switched off or not, because ApplySettings matches them to the
        // controls by position.
        for (int line = 0; line < kLineCount; ++line)
        {
            const CMXSkewLineButton& toggle = m_toggles[static_cast<std::size_t>(line)];
            // The value's type follows the lists: an int32 for expirations, a double for strikes.
            // ApplySettings checks that type before reading it.
            SkewLineValue value = m_linesAreExpirations
                                      ? SkewLineValue(SelectedValue(LineList(line), m_expirations))
                                      : SkewLineValue(SelectedValue(LineList(line), m_strikes));
            record.lines.emplace_back(toggle.GetCheck() == BST_CHECKED, toggle.penColour, value);
        }
    }
    if (settingsChanged)
        settingsChanged(record);
    m_emitting = false;
}

// Shows a record without reporting it back. The order counts: the kind of list is settled first,
// then the lists are refilled, and only then are the lines' values selected.
void DlgStrikeSkew::ApplySettings(DlgStrikeSkewData record)
{
    using namespace strikeskewdetail;
    if (GetSafeHwnd() == nullptr)
        return;
    // Setting the text of an edit field sends EN_CHANGE, which would otherwise reach EmitSettings
    // with the band half filled.
    m_busy = true;
    const int type = record.type;
    m_linesAreExpirations = type == common_definitions::skewStrike;
    if (type != common_definitions::skewWindow)
    {
        // The items may still index the other vector after a change of type. With no selection,
        // FillLineCombo has no value to carry over and looks up nothing.
        for (int line = 0; line < kLineCount; ++line)
            LineList(line)->SetCurSel(-1);
        // Unlike a chain change, which refills the first six, this rebuilds all eight lists.
        RefillLists(kLineCount);
    }
    const bool window = type == common_definitions::skewWindow;
    for (int line = 0; line < kLineCount; ++line)
    {
        LineList(line)->EnableWindow(!window);
        m_toggles[static_cast<std::size_t>(line)].EnableWindow(!window);
    }
    for (const int id :
         {kFrontLabelId, kBackLabelId, kFrontId, kFrontSpinId, kBackId, kBackSpinId, kWeeklyId})
    {
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(window ? SW_SHOW : SW_HIDE);
    }
    // The list offers two types; for another one it is left without a selection.
    Combo(kSkewTypeId)->SetCurSel(type == common_definitions::skewTime ? 1 : type == 0 ? 0 : -1);
    Combo(kSideId)->SetCurSel(record.side);
    Combo(kDisplayId)->SetCurSel(record.display);
    SetDlgItemText(kCountLabelId, type == common_definitions::skewTime ? "Expirations:" : "Strikes:");
    SetDlgItemText(kCountId, std::to_string(record.count).c_str());
    if (!m_emitting)
    {
        SetDlgItemText(kBackId, std::to_string(record.back).c_str());
        SetDlgItemText(kFrontId, std::to_string(record.front).c_str());
        static_cast<CButton*>(GetDlgItem(kWeeklyId))
            ->SetCheck(record.skipWeeklies ? BST_UNCHECKED : BST_CHECKED);
    }
    if (!window)
    {
        // Lines beyond the eighth are ignored, and a shorter record leaves the remaining toggles
        // as they were.
        const std::size_t lines = std::min<std::size_t>(record.lines.size(), kLineCount);
        for (std::size_t line = 0; line < lines; ++line)
        {
            const DlgStrikeSkewData::Line& data = record.lines[line];
            CComboBox& list = *LineList(static_cast<int>(line));
            // std::get throws when the variant holds the other type, so a value of the wrong kind
            // skips its line, toggle included.
            if (m_linesAreExpirations && IsExpiryValue(data.value))
                SelectLineValue(list, m_expirations, std::get<std::int32_t>(data.value),
                                kExpirationPlaceholder);
            else if (!m_linesAreExpirations && !IsExpiryValue(data.value))
                SelectLineValue(list, m_strikes, std::get<double>(data.value), kStrikePlaceholder);
            else
                continue;
            CMXSkewLineButton& toggle = m_toggles[line];
            toggle.SetCheck(data.enabled ? BST_CHECKED : BST_UNCHECKED);
            toggle.penColour = data.colour;
            toggle.sampleStyle = record.side;
            toggle.Invalidate();
        }
    }
    PlaceMarketButton(type);
    m_busy = false;
}

// The vector is copied because FillLineCombo appends placeholders to it while still looking up old
// values. All lines read the same copy, so their old indexes stay valid throughout.
void DlgStrikeSkew::RefillLists(int lines)
{
    using namespace strikeskewdetail;
    if (m_linesAreExpirations)
    {
        const auto old = m_expirations;
        for (int line = 0; line < lines; ++line)
            FillLineCombo(*LineList(line), old, m_expirations, kExpirationPlaceholder);
    }
    else
    {
        const auto old = m_strikes;
        for (int line = 0; line < lines; ++line)
            FillLineCombo(*LineList(line), old, m_strikes, kStrikePlaceholder);
    }
}

void DlgStrikeSkew::SetExpirations(const std::set<std::pair<std::int32_t, bool>>& expirations)
{
    using namespace strikeskewdetail;
    m_busy = true;
    std::vector<ExpirationEntry> entries;
    for (const auto& [expiry, weekly] : expirations)
    {
        // The set orders (expiry, false) first: the standard text wins over the weekly one.
        if (!entries.empty() && entries.back().value == expiry)
            continue;
        std::string text;
        FormatExpiryDate(text, expiry, weekly);
        entries.push_back({expiry, text});
    }
    // The old entries have to outlive the swap, as the lists' item data indexes them until each
    // list is refilled or repointed.
    const auto old = std::move(m_expirations);
    m_expirations = std::move(entries);
    // If the lists show strikes or the window does not exist yet, storing the entries is enough:
    // ApplySettings fills the lists from them when it next shows expirations.
    if (GetSafeHwnd() != nullptr && m_linesAreExpirations)
    {
        for (int line = 0; line < kRefilledLines; ++line)
            FillLineCombo(*LineList(line), old, m_expirations, kExpirationPlaceholder);
        for (int line = kRefilledLines; line < kLineCount; ++line)
            RepointItems(*LineList(line), old, m_expirations, kExpirationPlaceholder);
    }
    m_busy = false;
}

void DlgStrikeSkew::SetStrikes(const std::set<double>& strikes)
{
    using namespace strikeskewdetail;
    m_busy = true;
    std::vector<StrikeEntry> entries;
    // The text is for display; matching compares the doubles themselves, exactly.
    for (const double strike : strikes)
        entries.push_back({strike, NumberToText(strike, 2)});
    const auto old = std::move(m_strikes);
    m_strikes = std::move(entries);
    if (GetSafeHwnd() != nullptr && !m_linesAreExpirations)
    {
        for (int line = 0; line < kRefilledLines; ++line)
            FillLineCombo(*LineList(line), old, m_strikes, kStrikePlaceholder);
        for (int line = kRefilledLines; line < kLineCount; ++line)
            RepointItems(*LineList(line), old, m_strikes, kStrikePlaceholder);
    }
    m_busy = false;
}

// Every state but pauseRealTime counts as locked. marketLockToggled is not called, so the owner
// can set the state without hearing it back.
void DlgStrikeSkew::SetMarketLocked(common_definitions::e_pausestatus_t state)
{
    m_marketLocked = state != common_definitions::pauseRealTime;
    m_market.SetGlyph(m_marketLocked ? 'S' : 'U');
    m_market.SetTooltip(m_marketLocked ? "Market Is Locked" : "Market Is Real Time");
    // May be called before the dialog exists; the glyph and tooltip are kept, and only the repaint
    // needs a window.
    if (m_market.GetSafeHwnd() != nullptr)
        m_market.Invalidate();
}

void DlgStrikeSkew::PlaceMarketButton(int skewType)
{
    // The weekly box is the anchor for the expiration window, the display list for the other
    // types.
    CWnd* anchor = GetDlgItem(skewType == common_definitions::skewWindow ? kWeeklyId : kDisplayId);
    if (anchor == nullptr || m_market.GetSafeHwnd() == nullptr)
        return;
    CRect anchorRect;
    anchor->GetWindowRect(&anchorRect);
    ScreenToClient(&anchorRect);
    CRect market;
    m_market.GetWindowRect(&market);
    ScreenToClient(&market);
    // Only the horizontal position changes: an anchor ending at 300 puts the button at 309. Both
    // rectangles were converted because MoveWindow takes client coordinates.
    m_market.MoveWindow(anchorRect.right + strikeskewdetail::kMarketGap, market.top, market.Width(),
                        market.Height());
}

// The upper band ends at the separator's bottom edge, in client coordinates. Other types, or a
// missing separator, give the height measured in OnInitDialog.
int DlgStrikeSkew::GetBandHeight(int skewType) const
{
    if (skewType != common_definitions::skewWindow)
        return m_initialSize.cy;
    CWnd* separator = GetDlgItem(kSeparatorId);
    if (separator == nullptr)
        return m_initialSize.cy;
    CRect rect;
    separator->GetWindowRect(&rect);
    ScreenToClient(&rect);
    return rect.bottom;
}

void DlgStrikeSkew::OnLineSelected(int id)
{
    if (m_busy)
        return;
    // Choosing a value switches its line on. This comes before EmitSettings so that the record
    // already has the line enabled, and SetCheck sends no click that would report it twice.
    if (auto* toggle = static_cast<CButton*>(GetDlgItem(id + 1)))
        toggle->SetCheck(BST_CHECKED);
    EmitSettings(id);
}

// Only tells the owner; the lists and labels change when a record with the new type comes back
// through ApplySettings.
void DlgStrikeSkew::OnSkewTypeChanged()
{
    if (m_busy || !skewTypeChanged)
        return;
    const int selected = Combo(kSkewTypeId)->GetCurSel();
    skewTypeChanged(static_cast<common_definitions::e_skewtype_t>(selected < 0 ? 0 : selected));
}

void DlgStrikeSkew::OnMarketClicked()
{
    // Without a listener the click has no effect, so the flag cannot drift from the owner's state.
    if (!marketLockToggled)
        return;
    // The flag flips at once, but the glyph and tooltip wait for SetMarketLocked.
    m_marketLocked = !m_marketLocked;
    marketLockToggled(m_marketLocked ? common_definitions::pauseLocked : common_definitions::pauseRealTime);
}

BOOL DlgStrikeSkew::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const int lastRefilledList = kFirstLineId + 2 * (kRefilledLines - 1);
    if (id == kSkewTypeId && code == CBN_SELCHANGE)
        OnSkewTypeChanged();
    else if (id == kMarketId && code == BN_CLICKED)
        OnMarketClicked();
    else if (id >= kFirstLineId && id <= lastRefilledList && (id - kFirstLineId) % 2 == 0 &&
             code == CBN_SELCHANGE)
        OnLineSelected(id);
    else if ((id == kCountId || id == kBackId || id == kFrontId) && code == EN_CHANGE)
        EmitSettings(id);
    else if (id == kWeeklyId && code == BN_CLICKED)
        EmitSettings(id);
    else if (id >= kFirstLineId && id <= kCountSpinId && (code == CBN_SELCHANGE || code == BN_CLICKED))
        EmitSettings(id);
    else
        return CMXThemedDialog::OnCommand(wParam, lParam);
    // A handled notification does not reach the base class.
    return TRUE;
}
