#pragma once

#include "core/data/OptionList.h"
#include "core/util/BoostSignal.h"
#include "options/lists/OptionListIndexed.h"
#include "ui/window/BufferedWnd.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMXComboBoxExtended;
class CMXComboBoxExtendedStrike;
class CSnapshot;

// A child control for picking one option of an underlying: an expiration, a strike and a side,
// each from a drop-down list. It loads its choices from the underlying's chain once (until the
// owner resets it), selects the at-the-money strike by itself once the last price and the
// indexed chain are known, marks the at-the-money call and put strikes, greys the choices that
// do not exist with the other two kept, and explains why in a hint. Only user changes reach the
// change callback; selecting in code never does. UI thread only: the owner emits its signals
// and calls every operation there.
//
// Base of option-editing controls that add their own controls beside the lists and may load
// the lists their own way (LoadOptionList, FillListsFromVectors).
class OptionSelector : public CBufferedWnd
{
public:
    enum ChangeHint
    {
        ExpirationChanged = 0,
        StrikeChanged = 1,
        SideChanged = 2,
    };
    static constexpr UINT ExpirationListId = 4048;
    static constexpr UINT StrikeListId = 4205;
    static constexpr UINT SideListId = 4206;

    using ResetSignal = boost::signals2::signal<void()>;
    using QuoteSignal = boost::signals2::signal<void(CSnapshot*)>;
    using OptionListSignal = boost::signals2::signal<void(COptionList*)>;
    using ChangeCallback = std::function<void(OptionSelector*, ChangeHint)>;

    // Connects Reset, OnUnderlyingQuote and LoadOptionList to the owner's signals.
    OptionSelector(ResetSignal& resetSignal, QuoteSignal& quoteSignal, OptionListSignal& optionListSignal,
                   ChangeCallback onChange, bool startWithCall);
    ~OptionSelector() override;

    void DrawPane(CDC* dc) override;

    // Fills the lists from the chain, unless one is shown already (reset first). The chain
    // must be loaded: it is read without its lock. Does nothing before the window exists.
    virtual void LoadOptionList(COptionList* list);
    // For derived controls that filled `expirations` and `strikes` themselves.
    void FillListsFromVectors();
    // Loads the chain, then takes the price from the underlying's quote (may be null).
    void SetOptionList(COptionList* list, CSnapshot* underlying);
    // The same chain indexed; kept across resets until replaced.
    void SetIndexedList(OptionListIndexedPtr list);
    // Back to the empty state: lists empty and disabled, "Call", no chain, no price, and the
    // at-the-money strike may be selected automatically again.
    void Reset();
    // A new quote of the underlying; null forgets the price.
    void OnUnderlyingQuote(CSnapshot* underlying);

    // 0 when nothing is selected.
    std::int32_t GetSelectedExpiration() const;
    double GetSelectedStrike() const;
    // True for "Call" and for no selection.
    bool IsCallSelected() const;
    // Selecting in code: an expiry or strike not in the list changes nothing.
    void SelectExpiration(std::int32_t expiry);
    void SelectStrike(double strike);
    void SetCall(bool isCall);

    void DisconnectSignals();
    // Whether the chain holds that side at exactly that expiry and strike; false without one.
    bool IsAvailable(std::int32_t expiry, double strike, bool isCall) const;
    // Why entry `index` of one of the three lists cannot be chosen; empty for other lists.
    std::string GetUnavailableHint(int index, const CMXComboBoxExtended* list) const;

    CMXComboBoxExtended* GetExpirationList() const { return expirationList.get(); }
    CMXComboBoxExtendedStrike* GetStrikeList() const { return strikeList.get(); }
    CMXComboBoxExtended* GetSideList() const { return sideList.get(); }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

    void OnSelChange(UINT listId);
    void OnDropDown(UINT listId);
    void SelectNearestStrike();
    void MarkNearestStrikes();
    void UpdateAvailability();
    bool ListsCreated() const;

    std::shared_ptr<CMXComboBoxExtended> expirationList;
    std::shared_ptr<CMXComboBoxExtendedStrike> strikeList;
    std::shared_ptr<CMXComboBoxExtended> sideList;
    std::vector<OptionExpirationText> expirations; // the expiration list's entries, same order
    std::vector<double> strikes;                   // the strike list's entries, same order
    bool startWithCall = true;
    double lastPrice; // DBL_MIN until a price arrives
    COptionList* list = nullptr;
    OptionListIndexedPtr indexed;
    bool strikeAutoSelected = false;
    boost::signals2::connection resetConnection;
    boost::signals2::connection quoteConnection;
    boost::signals2::connection optionListConnection;
    ChangeCallback onChange;

private:
    std::string SelectedExpirationText() const;
    std::string SideWord(int sideIndex) const;
};
