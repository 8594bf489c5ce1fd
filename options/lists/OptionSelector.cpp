/*
 * Lets the user pick one option through three drop-down lists, for expiration, strike and side,
 * and reports the user's changes through onChange. LoadOptionList fills the expirations and
 * strikes vectors and their lists row for row, so a list index is also a vector index. A quote
 * sets lastPrice, from which a strike is selected once and the call and put anchor strikes are
 * marked; both need the index given to SetIndexedList. Each row's item data tells whether the
 * chain has that option. Reset drops the chain so that the next one is accepted.
 */
#include "options/lists/OptionSelector.h"

#include "core/data/SnapshotCache.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "options/lists/StrategyAnchor.h"
#include "platform/paint/Dc.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/ControlFonts.h"
#include "ui/controls/StrikeComboBox.h"
#include "ui/theme/VisualManager.h"

#include <cfloat>
#include <set>

namespace optionselectordetail
{
// CBS_SORT is left out because the rows have to stay in the order of the vectors they are indexed
// by.
constexpr DWORD LIST_STYLE = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | CBS_DROPDOWNLIST |
                             CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
// The height of a drop-down list covers its opened part, not just the closed box.
constexpr int DROP_HEIGHT = 422;
// Item data of a row: whether the chain holds an option for it together with the selections in the
// other two lists.
constexpr DWORD_PTR AVAILABLE = 1;
constexpr DWORD_PTR UNAVAILABLE = 0;

// Strikes are shown and searched as "%0.2f", whatever the user's locale.
std::string StrikeText(double strike)
{
    return NumberToText(strike, 2);
}

int CurrentIndex(const CComboBox* combo)
{
    return combo != nullptr && combo->GetSafeHwnd() != nullptr ? combo->GetCurSel() : -1;
}

bool CreateList(CMXComboBoxExtended& combo, CWnd* parent, UINT id, int left, int right)
{
    if (!combo.Create(LIST_STYLE, CRect(left, 0, right, DROP_HEIGHT), parent, id))
        return false;
    if (CFont* font = SharedUiFont())
        combo.SetFont(font);
    return true;
}
} // namespace optionselectordetail

// DBL_MIN stands for no price. It is the smallest positive normal double, not a negative number,
// and can be tested by exact equality because that same constant is assigned. The slots capture
// this, so the connections have to be cut before the object goes.
OptionSelector::OptionSelector(ResetSignal& resetSignal, QuoteSignal& quoteSignal,
                               OptionListSignal& optionListSignal, ChangeCallback changeCallback,
                               bool withCall)
    : startWithCall(withCall), lastPrice(DBL_MIN), onChange(std::move(changeCallback))
{
    resetConnection = resetSignal.connect([this] { Reset(); });
    quoteConnection = quoteSignal.connect([this](CSnapshot* quote) { OnUnderlyingQuote(quote); });
    optionListConnection = optionListSignal.connect([this](COptionList* chain) { LoadOptionList(chain); });
}

OptionSelector::~OptionSelector()
{
    // The callback and the signals are cut first so that neither is used during the teardown. The
    // window then goes while the list objects bound to its child controls still exist.
    onChange = nullptr;
    DisconnectSignals();
    indexed.reset();
    expirations.clear();
    strikes.clear();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
    expirationList.reset();
    strikeList.reset();
    sideList.reset();
}

int OptionSelector::OnCreate(LPCREATESTRUCT cs)
{
    using namespace optionselectordetail;
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    if (CFont* font = SharedUiFont())
        SetFont(font);
    expirationList = std::make_shared<CMXComboBoxExtended>();
    strikeList = std::make_shared<CMXComboBoxExtendedStrike>();
    sideList = std::make_shared<CMXComboBoxExtended>();
    if (!CreateList(*expirationList, this, ExpirationListId, 0, 160) ||
        !CreateList(*strikeList, this, StrikeListId, 163, 252) ||
        !CreateList(*sideList, this, SideListId, 255, 305))
        return -1;
    for (CMXComboBoxExtended* combo :
         {expirationList.get(), static_cast<CMXComboBoxExtended*>(strikeList.get()), sideList.get()})
        combo->m_tipProvider = [this](int index, CMXComboBoxExtended* from)
        { return GetUnavailableHint(index, from); };
    strikeList->m_restrict = 1;
    // Row 0 is Call and row 1 is Put; IsCallSelected, SetCall, SideWord and OnDropDown depend on
    // this order.
    sideList->SetItemData(sideList->AddString("Call"), AVAILABLE);
    sideList->SetItemData(sideList->AddString("Put"), AVAILABLE);
    sideList->SetCurSel(startWithCall ? 0 : 1);
    return 0;
}

void OptionSelector::OnDestroy()
{
    DisconnectSignals();
    CBufferedWnd::OnDestroy();
}

void OptionSelector::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(0));
}

CBrush* OptionSelector::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}

BOOL OptionSelector::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == ExpirationListId || id == StrikeListId || id == SideListId)
    {
        if (code == CBN_SELCHANGE)
        {
            OnSelChange(id);
            return TRUE;
        }
        if (code == CBN_DROPDOWN)
        {
            OnDropDown(id);
            return TRUE;
        }
    }
    return CBufferedWnd::OnCommand(wParam, lParam);
}

bool OptionSelector::ListsCreated() const
{
    return expirationList && expirationList->GetSafeHwnd() != nullptr && strikeList &&
           strikeList->GetSafeHwnd() != nullptr && sideList && sideList->GetSafeHwnd() != nullptr;
}

// Takes a chain only when none is held, so a second one is ignored until Reset. The pointer is
// kept, not a copy, so the chain must stay alive until then.
void OptionSelector::LoadOptionList(COptionList* chain)
{
    using namespace optionselectordetail;
    if (list != nullptr || chain == nullptr || !ListsCreated())
        return;
    expirationList->ResetContent();
    strikeList->ResetContent();
    list = chain;
    chain->GetExpirationList(expirations, false);
    for (const OptionExpirationText& expiration : expirations)
        expirationList->SetItemData(expirationList->AddString(expiration.text.c_str()), AVAILABLE);
    // An expiration is selected before SelectNearestStrike runs, because the strike is searched
    // within the selected expiration.
    if (!expirations.empty())
        expirationList->SetCurSel(0);
    chain->GetStrikes(strikes, false);
    for (const double strike : strikes)
        strikeList->SetItemData(strikeList->AddString(StrikeText(strike).c_str()), AVAILABLE);
    SelectNearestStrike();
    MarkNearestStrikes();
    expirationList->EnableWindow(TRUE);
    strikeList->EnableWindow(TRUE);
}

// Adds rows without clearing the lists, so they have to be empty beforehand, or row and vector
// indexes no longer match.
void OptionSelector::FillListsFromVectors()
{
    using namespace optionselectordetail;
    if (!ListsCreated())
        return;
    for (const OptionExpirationText& expiration : expirations)
        expirationList->SetItemData(expirationList->AddString(expiration.text.c_str()), AVAILABLE);
    if (!expirations.empty())
        expirationList->SetCurSel(0);
    for (const double strike : strikes)
        strikeList->SetItemData(strikeList->AddString(StrikeText(strike).c_str()), AVAILABLE);
    SelectNearestStrike();
    MarkNearestStrikes();
}

void OptionSelector::SetOptionList(COptionList* chain, CSnapshot* underlying)
{
    LoadOptionList(chain);
    // LoadOptionList may have run without a price, in which case it selected and marked nothing;
    // with the price set, both are tried again.
    lastPrice = underlying != nullptr ? underlying->GetLastPrice() : DBL_MIN;
    if (!strikeAutoSelected)
        SelectNearestStrike();
    MarkNearestStrikes();
}

void OptionSelector::SetIndexedList(OptionListIndexedPtr indexedList)
{
    indexed = std::move(indexedList);
}

void OptionSelector::Reset()
{
    if (ListsCreated())
    {
        expirationList->ResetContent();
        strikeList->ResetContent();
        expirationList->EnableWindow(FALSE);
        strikeList->EnableWindow(FALSE);
        sideList->SetCurSel(0);
        // The marks named strikes of the chain just dropped.
        strikeList->m_highlight1.clear();
        strikeList->m_highlight2.clear();
    }
    // LoadOptionList refuses a chain while list is set, and strikeAutoSelected blocks the
    // automatic strike, so both are cleared for the next chain.
    list = nullptr;
    lastPrice = DBL_MIN;
    strikeAutoSelected = false;
    expirations.clear();
    strikes.clear();
}

void OptionSelector::OnUnderlyingQuote(CSnapshot* underlying)
{
    lastPrice = DBL_MIN;
    if (underlying == nullptr)
        return;
    lastPrice = underlying->GetLastPrice();
    // After one automatic choice, later quotes move the marks but leave the selected strike alone
    // until Reset.
    if (!strikeAutoSelected)
        SelectNearestStrike();
    MarkNearestStrikes();
}

std::int32_t OptionSelector::GetSelectedExpiration() const
{
    const int index = optionselectordetail::CurrentIndex(expirationList.get());
    // The check covers both no selection (-1) and an index beyond the vector; 0 then means no
    // expiration.
    return index >= 0 && index < static_cast<int>(expirations.size()) ? expirations[index].expiry : 0;
}

double OptionSelector::GetSelectedStrike() const
{
    const int index = optionselectordetail::CurrentIndex(strikeList.get());
    return index >= 0 && index < static_cast<int>(strikes.size()) ? strikes[index] : 0.0;
}

bool OptionSelector::IsCallSelected() const
{
    return optionselectordetail::CurrentIndex(sideList.get()) <= 0;
}

// An expiry the chain does not have leaves the selection as it is. Selecting from code sends no
// CBN_SELCHANGE, so onChange is not called and UpdateAvailability has to be run directly; the same
// holds for SelectStrike and SetCall.
void OptionSelector::SelectExpiration(std::int32_t expiry)
{
    if (!ListsCreated())
        return;
    for (const OptionExpirationText& expiration : expirations)
    {
        if (expiration.expiry != expiry)
            continue;
        expirationList->SelectString(-1, expiration.text.c_str());
        UpdateAvailability();
        return;
    }
}

void OptionSelector::SelectStrike(double strike)
{
    if (!ListsCreated())
        return;
    // SelectString takes the first row that begins with the text. Rows have two decimals, so
    // strike 5 is sought as 5.00, which cannot match 55.00 or 5.50.
    strikeList->SelectString(-1, optionselectordetail::StrikeText(strike).c_str());
    UpdateAvailability();
}

void OptionSelector::SetCall(bool isCall)
{
    if (!ListsCreated())
        return;
    sideList->SetCurSel(isCall ? 0 : 1);
    UpdateAvailability();
}

void OptionSelector::DisconnectSignals()
{
    resetConnection.disconnect();
    quoteConnection.disconnect();
    optionListConnection.disconnect();
}

bool OptionSelector::IsAvailable(std::int32_t expiry, double strike, bool isCall) const
{
    return list != nullptr && list->FindOption(expiry, strike, isCall) != nullptr;
}

void OptionSelector::SelectNearestStrike()
{
    if (!indexed || lastPrice == DBL_MIN || !ListsCreated())
        return;
    OptionDescriptor anchor;
    // With no expiration selected, 0 lets the search take the first one at least 11 days away.
    if (!FindStrategyAnchorOption(*indexed, lastPrice, GetSelectedExpiration(), IsCallSelected(), anchor))
        return;
    strikeList->SelectString(-1, optionselectordetail::StrikeText(anchor.strike).c_str());
    UpdateAvailability();
    // Set only after an anchor was found, so a failed search is tried again on the next quote.
    strikeAutoSelected = true;
}

void OptionSelector::MarkNearestStrikes()
{
    if (!indexed || lastPrice == DBL_MIN || !ListsCreated())
        return;
    const std::int32_t expiry = GetSelectedExpiration();
    OptionDescriptor anchor;
    // The first mark is the anchor strike for calls and the second the one for puts, whichever
    // side is selected. An empty text removes a mark when no anchor is found.
    strikeList->m_highlight1 = FindStrategyAnchorOption(*indexed, lastPrice, expiry, true, anchor)
                                   ? optionselectordetail::StrikeText(anchor.strike)
                                   : std::string();
    strikeList->m_highlight2 = FindStrategyAnchorOption(*indexed, lastPrice, expiry, false, anchor)
                                   ? optionselectordetail::StrikeText(anchor.strike)
                                   : std::string();
    strikeList->Invalidate();
}

void OptionSelector::UpdateAvailability()
{
    using namespace optionselectordetail;
    if (!ListsCreated())
        return;
    // The three selections together name one option, so their rows share one flag. If the chain
    // has no 105.00 put for the chosen expiration, that expiration, 105.00 and Put all become
    // UNAVAILABLE. Other rows keep their flags until OnDropDown rates them.
    const DWORD_PTR available =
        IsAvailable(GetSelectedExpiration(), GetSelectedStrike(), IsCallSelected()) ? AVAILABLE : UNAVAILABLE;
    for (CMXComboBoxExtended* combo :
         {expirationList.get(), static_cast<CMXComboBoxExtended*>(strikeList.get()), sideList.get()})
    {
        const int index = combo->GetCurSel();
        if (index >= 0)
            combo->SetItemData(index, available);
        combo->Invalidate();
    }
    Invalidate();
}

// Rates the rows of the opening list against the selections in the other two, with one chain
// lookup a row. With 105.00 and Put selected, an expiration row tells whether a 105.00 put exists
// for that expiration. It is done on opening because a change in either of the other lists can
// alter all these flags.
void OptionSelector::OnDropDown(UINT listId)
{
    using namespace optionselectordetail;
    if (!ListsCreated())
        return;
    const std::int32_t expiry = GetSelectedExpiration();
    const double strike = GetSelectedStrike();
    const bool isCall = IsCallSelected();
    if (listId == ExpirationListId)
    {
        for (int i = 0; i < static_cast<int>(expirations.size()) && i < expirationList->GetCount(); ++i)
            expirationList->SetItemData(i, IsAvailable(expirations[i].expiry, strike, isCall) ? AVAILABLE
                                                                                              : UNAVAILABLE);
    }
    else if (listId == StrikeListId)
    {
        for (int i = 0; i < static_cast<int>(strikes.size()) && i < strikeList->GetCount(); ++i)
            strikeList->SetItemData(i, IsAvailable(expiry, strikes[i], isCall) ? AVAILABLE : UNAVAILABLE);
    }
    else if (listId == SideListId && sideList->GetCount() >= 2)
    {
        sideList->SetItemData(0, IsAvailable(expiry, strike, true) ? AVAILABLE : UNAVAILABLE);
        sideList->SetItemData(1, IsAvailable(expiry, strike, false) ? AVAILABLE : UNAVAILABLE);
    }
}

void OptionSelector::OnSelChange(UINT listId)
{
    // The flags are refreshed before the owner is told, so it finds the lists up to date. The
    // marks come after the call, so the object must still exist when onChange returns.
    UpdateAvailability();
    const ChangeHint hint = listId == ExpirationListId ? ExpirationChanged
                            : listId == StrikeListId   ? StrikeChanged
                                                       : SideChanged;
    if (onChange)
        onChange(this, hint);
    // The marks depend on the expiration and the price, not on the chosen strike, so a strike
    // change leaves them alone.
    if (listId == ExpirationListId || listId == SideListId)
        MarkNearestStrikes();
}

std::string OptionSelector::SelectedExpirationText() const
{
    const int index = optionselectordetail::CurrentIndex(expirationList.get());
    return index >= 0 && index < static_cast<int>(expirations.size()) ? expirations[index].text
                                                                      : std::string();
}

std::string OptionSelector::SideWord(int sideIndex) const
{
    return sideIndex <= 0 ? "Call" : "Put";
}

// Builds the tip for one row: the row supplies its own part of the option and the current
// selections supply the other two. The row's flag is not looked at here. An unknown list or an
// index out of range gives an empty text.
std::string OptionSelector::GetUnavailableHint(int index, const CMXComboBoxExtended* from) const
{
    using namespace optionselectordetail;
    if (from == nullptr || index < 0)
        return {};
    const std::string selectedSide = SideWord(CurrentIndex(sideList.get()));
    if (from == strikeList.get())
    {
        if (index >= static_cast<int>(strikes.size()))
            return {};
        const double strike = strikes[index];
        // The set gives each expiration once and in ascending order. If the selected side has
        // 105.00 in two other expirations, the tip ends with those two dates, one to a line; with
        // no match it ends after the colon.
        std::set<std::int32_t> elsewhere;
        if (list != nullptr)
        {
            for (const COption* option : IsCallSelected() ? list->calls : list->puts)
            {
                if (option != nullptr && option->strike == strike)
                    elsewhere.insert(option->expiry);
            }
        }
        std::string text = "The " + StrikeText(strike) + " " + selectedSide + " is not available for " +
                           SelectedExpirationText() + ".\nPlease choose another expiration:";
        for (const std::int32_t expiry : elsewhere)
        {
            std::string date;
            FormatExpiryDate(date, expiry, false);
            text += "\n" + date;
        }
        return text;
    }
    if (from == expirationList.get())
    {
        if (index >= static_cast<int>(expirations.size()))
            return {};
        return "The " + StrikeText(GetSelectedStrike()) + " " + selectedSide + " is not available for " +
               expirations[index].text + ".\nPlease choose another strike.";
    }
    if (from == sideList.get())
        return "The " + StrikeText(GetSelectedStrike()) + " " + SideWord(index) + " is not available for " +
               SelectedExpirationText() + ".\nPlease choose another strike.";
    return {};
}
