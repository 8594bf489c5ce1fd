/*
 * Implements the editor's two kinds of leg row over one shared set of controls for removal, side,
 * quantity, price basis and fill price. The option row adds the expiration, strike and call or put
 * lists of its base class; the stock row has the shared controls alone. Each row offers its
 * commands and spin notifications to the shared controls first and passes on what they do not
 * take. LoadLeg and ReadLeg carry a leg record into the controls and back, and the remove button
 * reports the row to its owner, which takes it away.
 */
#include "views/spreadselect/spreadwidgets/OptionSelectorSpread.h"

#include "core/util/PrivateFonts.h"
#include "core/util/WindowText.h"
#include "ui/controls/ControlFonts.h"
#include "ui/controls/StrikeComboBox.h"
#include "ui/theme/VisualManager.h"

#include <cmath>

namespace
{
// Item data of the "Filled Prc" entry. It is negative to stay apart from the price bases, which
// are 1 to 5.
constexpr int kFixedPriceItem = -1;
constexpr COLORREF kRemoveColor = RGB(204, 51, 51);
constexpr DWORD kComboStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL;
constexpr int kDropHeight = 204;

void ApplyFont(CWnd& wnd)
{
    if (CFont* font = SharedUiFont())
        wnd.SetFont(font);
}

int SelectedValue(const CComboBox& combo)
{
    const int index = combo.GetCurSel();
    // Without a selection the result is 0, a value that no basis item carries. The cast through
    // intptr_t brings the stored -1 back intact.
    return index < 0 ? 0 : static_cast<int>(static_cast<std::intptr_t>(combo.GetItemData(index)));
}
} // namespace

LegRowControls::LegRowControls(bool stockRow) : m_stockRow(stockRow) {}

bool LegRowControls::Create(CWnd* parent)
{
    const CRect remove = DlgRect(0, 0, 10, kRowHeight);
    // The remove button is a fixed square of 14 pixels, centred in the row's height.
    const int top = (remove.Height() - 14) / 2;
    if (!removeButton.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, top, 14, top + 14), parent,
                             kRemoveId))
        return false;
    removeButton.SetTextColor(kRemoveColor);
    removeButton.SetTooltip("Remove Leg");

    CRect side = DlgRect(kSideX, 0, 26, kRowHeight);
    // A drop-down combo's height includes its opened list, so the rectangle reaches far below the
    // row.
    side.bottom = side.top + DlgUnits::YToPixels(kDropHeight);
    if (!sideCombo.Create(kComboStyle, side, parent, kSideId))
        return false;
    sideCombo.AddString("Buy");
    sideCombo.AddString("Sell");
    sideCombo.SetCurSel(0);

    if (!quantityEdit.Create(kEditStyle | WS_GROUP, DlgRect(kQuantityX, 0, 33, kRowHeight), parent,
                             kQuantityId))
        return false;
    SetWindowInt(&quantityEdit, m_stockRow ? 100 : 1);
    DWORD spinStyle = WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_ALIGNRIGHT;
    // Without this style the spin would write 1000 with a thousands separator into the edit.
    if (m_stockRow)
        spinStyle |= UDS_NOTHOUSANDS;
    if (!quantitySpin.Create(spinStyle, CRect(), parent, kSpinId))
        return false;
    quantitySpin.SetBuddy(&quantityEdit);
    // The range binds the arrows only; Read takes a typed quantity as it stands.
    quantitySpin.SetRange32(0, m_stockRow ? 9999 : 99);

    CRect basis = DlgRect(kBasisX, 0, 48, kRowHeight);
    basis.bottom = basis.top + DlgUnits::YToPixels(kDropHeight);
    if (!basisCombo.Create(kComboStyle, basis, parent, kBasisId))
        return false;
    // Position and value agree for the five bases, for instance "Bid" at position 3 with value 3,
    // and Load relies on this by using the basis as a position. New entries must keep that order,
    // and the combo must stay unsorted.
    const std::pair<const char*, int> items[] = {
        {"Filled Prc", kFixedPriceItem}, {"Mid", 1}, {"Last", 2}, {"Bid", 3}, {"Ask", 4}, {"Auto B/A", 5}};
    for (const auto& [text, value] : items)
        basisCombo.SetItemData(basisCombo.AddString(text),
                               static_cast<DWORD_PTR>(static_cast<std::intptr_t>(value)));
    // Stock rows start with "Last", option rows with "Mid".
    basisCombo.SetCurSel(m_stockRow ? 2 : 1);

    if (!fillPriceEdit.Create(kEditStyle, DlgRect(kFillX, 0, 33, kRowHeight), parent, kFillPriceId))
        return false;
    for (CWnd* wnd : std::initializer_list<CWnd*>{&removeButton, &sideCombo, &quantityEdit, &quantitySpin,
                                                  &basisCombo, &fillPriceEdit})
        ApplyFont(*wnd);
    return true;
}

// Shows a record in the controls. The price text is set last: a non-empty text triggers EN_CHANGE,
// which selects "Filled Prc" and so agrees with the choice just made, while an empty text leaves
// the basis alone. A fixed price that is not finite shows as an empty field.
void LegRowControls::Load(const OptionSpreadDialogData::Leg& record)
{
    SetWindowInt(&quantityEdit, record.quantity);
    sideCombo.SetCurSel(record.buy ? 0 : 1);
    if (const auto* basis = std::get_if<LegPriceBasis>(&record.price))
        basisCombo.SetCurSel(static_cast<int>(*basis));
    else
        basisCombo.SetCurSel(0);
    const auto* fixed = std::get_if<double>(&record.price);
    if (fixed != nullptr && std::isfinite(*fixed))
        SetWindowDouble(&fillPriceEdit, *fixed);
    else
        fillPriceEdit.SetWindowText("");
}

void LegRowControls::Read(OptionSpreadDialogData::Leg& record)
{
    record.buy = sideCombo.GetCurSel() == 0;
    record.quantity = GetWindowInt(&quantityEdit);
    // The basis decides which alternative the record gets: a number from the fill price field, or
    // the basis itself.
    const int value = SelectedValue(basisCombo);
    if (value == kFixedPriceItem)
        record.price = GetWindowDouble(&fillPriceEdit);
    else
        record.price = static_cast<LegPriceBasis>(value);
}

// Returns true for a command it has dealt with, which ends the row's handling. It also keeps basis
// and fill price consistent: a typed price selects "Filled Prc", and choosing another basis clears
// the price.
bool LegRowControls::OnCommand(UINT id, UINT code)
{
    if (id == kRemoveId && code == BN_CLICKED)
    {
        // The owner may drop its hold on the row in this call, so nothing of the row is used after
        // it.
        if (onRemove)
            onRemove();
        return true;
    }
    if (id == kBasisId && code == CBN_SELCHANGE)
    {
        if (SelectedValue(basisCombo) == kFixedPriceItem)
        {
            fillPriceEdit.SetFocus();
            fillPriceEdit.SetSel(0, -1);
        }
        else
            fillPriceEdit.SetWindowText("");
        return true;
    }
    if (id == kFillPriceId && code == EN_CHANGE)
    {
        // The length test matters, because clearing the field for another basis also sends
        // EN_CHANGE and would otherwise switch back to "Filled Prc". SetCurSel sends no
        // CBN_SELCHANGE, so the focus and selection code above does not run while the user types.
        if (fillPriceEdit.GetWindowTextLength() > 0)
            for (int i = 0; i < basisCombo.GetCount(); ++i)
                if (static_cast<std::intptr_t>(basisCombo.GetItemData(i)) == kFixedPriceItem)
                    basisCombo.SetCurSel(i);
        return true;
    }
    return false;
}

bool LegRowControls::OnSpin(NMHDR* header)
{
    if (header == nullptr || header->idFrom != kSpinId || header->code != UDN_DELTAPOS)
        return false;
    // UDN_DELTAPOS arrives before the step is applied, so scaling it here makes one click move a
    // stock quantity from 100 to 200.
    if (m_stockRow)
        reinterpret_cast<NMUPDOWN*>(header)->iDelta *= 100;
    return true;
}

// ---- option row ------------------------------------------------------------------

OptionSelectorSpread::OptionSelectorSpread(SpreadQuoteSignal& quoteSignal,
                                           SpreadOptionListSignal& optionListSignal, bool startWithCall,
                                           RemoveCallback onRemove, std::function<void()> onExpirationChanged)
    : OptionSelector(
          resetSignal, underlyingQuotes, optionListSignal,
          [this](OptionSelector*, ChangeHint hint) { OnSelectorChanged(hint); }, startWithCall),
      m_onExpirationChanged(std::move(onExpirationChanged))
{
    // Relays only the underlying's quotes from the host's signal to the row's own signal, which is
    // the one the base class was given.
    m_hostQuotes = quoteSignal.connect(
        [this](CSnapshot* quote, bool, const SpreadSignals::SpreadSnapshotCriteria& key)
        {
            if (SpreadSignals::NamesUnderlying(key))
                underlyingQuotes(quote);
        });
    // The stored callback adds this, by which the owner finds the row among its own.
    m_controls.onRemove = [this, remove = std::move(onRemove)]
    {
        if (remove)
            remove(this);
    };
}

OptionSelectorSpread::~OptionSelectorSpread()
{
    m_hostQuotes.disconnect();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

int OptionSelectorSpread::GetRowWidth()
{
    return DlgUnits::XToPixels(LegRowControls::kRowWidth);
}

int OptionSelectorSpread::GetRowHeight()
{
    return DlgUnits::YToPixels(LegRowControls::kRowHeight);
}

int OptionSelectorSpread::OnCreate(LPCREATESTRUCT cs)
{
    if (OptionSelector::OnCreate(cs) == -1 || !m_controls.Create(this))
        return -1;
    const int drop = DlgUnits::YToPixels(204);
    // Offsets and widths in dialog units. Each list starts 2 after the one before: 68 + 2 = 70,
    // and 70 + 42 + 2 = 114. The widths match the editor's column labels.
    const std::pair<CWnd*, std::pair<int, int>> lists[] = {
        {expirationList.get(), {LegRowControls::kContractX, 68}},
        {strikeList.get(), {LegRowControls::kContractX + 70, 42}},
        {sideList.get(), {LegRowControls::kContractX + 114, 26}}};
    for (const auto& [list, place] : lists)
    {
        CRect rect = DlgRect(place.first, 0, place.second, LegRowControls::kRowHeight);
        rect.bottom = rect.top + drop;
        list->MoveWindow(rect);
    }
    return 0;
}

void OptionSelectorSpread::OnDestroy()
{
    m_hostQuotes.disconnect();
    OptionSelector::OnDestroy();
}

void OptionSelectorSpread::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillRect(&client, GetColorScheme().BandBrush(0));
}

BOOL OptionSelectorSpread::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The shared controls come first; commands from the contract lists fall through to the base
    // class.
    if (m_controls.OnCommand(LOWORD(wParam), HIWORD(wParam)))
        return TRUE;
    return OptionSelector::OnCommand(wParam, lParam);
}

BOOL OptionSelectorSpread::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (m_controls.OnSpin(reinterpret_cast<NMHDR*>(lParam)))
        return FALSE; // let the spin apply the step
    return OptionSelector::OnNotify(wParam, lParam, result);
}

void OptionSelectorSpread::OnSelectorChanged(ChangeHint hint)
{
    // Other changes, such as a new strike, concern this row alone and are not reported.
    if (hint == ExpirationChanged && m_onExpirationChanged)
        m_onExpirationChanged();
}

// Expiration comes before strike, because the strikes on offer depend on the expiration. A zero in
// either field means the record names none, and the row keeps its current selection.
void OptionSelectorSpread::LoadLeg(const OptionSpreadDialogData::Leg& record)
{
    m_controls.Load(record);
    if (record.expiration != 0)
        SelectExpiration(record.expiration);
    if (record.strike != 0)
        SelectStrike(record.strike);
    SetCall(record.call);
}

// Describes the contract only by expiration, strike and call or put; finding its symbol is left to
// the reader of the record.
OptionSpreadDialogData::LegPtr OptionSelectorSpread::ReadLeg()
{
    auto record = std::make_shared<OptionSpreadDialogData::Leg>();
    record->stock = false;
    m_controls.Read(*record);
    record->expiration = GetSelectedExpiration();
    record->strike = GetSelectedStrike();
    record->call = IsCallSelected();
    return record;
}

// ---- stock row -------------------------------------------------------------------

StockSelectorSpread::StockSelectorSpread(SpreadQuoteSignal& quoteSignal, RemoveCallback onRemove)
{
    m_quoteConnection =
        quoteSignal.connect([](CSnapshot*, bool, const SpreadSignals::SpreadSnapshotCriteria&) {});
    m_controls.onRemove = [this, remove = std::move(onRemove)]
    {
        if (remove)
            remove(this);
    };
}

StockSelectorSpread::~StockSelectorSpread()
{
    m_quoteConnection.disconnect();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

int StockSelectorSpread::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    ApplyFont(*this);
    // A failed control makes the whole row's creation fail, and the editor then adds no stock row.
    return m_controls.Create(this) ? 0 : -1;
}

void StockSelectorSpread::OnDestroy()
{
    m_quoteConnection.disconnect();
    CBufferedWnd::OnDestroy();
}

void StockSelectorSpread::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillRect(&client, GetColorScheme().BandBrush(0));
}

BOOL StockSelectorSpread::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_controls.OnCommand(LOWORD(wParam), HIWORD(wParam)))
        return TRUE;
    return CBufferedWnd::OnCommand(wParam, lParam);
}

BOOL StockSelectorSpread::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (m_controls.OnSpin(reinterpret_cast<NMHDR*>(lParam)))
        return FALSE;
    return CBufferedWnd::OnNotify(wParam, lParam, result);
}

CBrush* StockSelectorSpread::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}

// A stock leg has no contract to select, so side, quantity and price are all there is to show.
void StockSelectorSpread::LoadLeg(const OptionSpreadDialogData::Leg& record)
{
    m_controls.Load(record);
}

OptionSpreadDialogData::LegPtr StockSelectorSpread::ReadLeg()
{
    auto record = std::make_shared<OptionSpreadDialogData::Leg>();
    // Marks the record as stock, so that its expiration and strike, left at their defaults, are
    // not taken for a contract.
    record->stock = true;
    m_controls.Read(*record);
    return record;
}
