#pragma once
// The rows of the spread editor, one per leg: an option row (side, quantity, expiration,
// strike, call/put, price basis, fill price) and a stock row with the same controls but no
// contract lists, so that both kinds line up in one column. A row reads and shows an
// OptionSpreadDialogData::Leg; its owner creates, places and destroys it. UI thread only.

#include "core/util/BoostSignal.h"
#include "options/lists/OptionSelector.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/EditNumber.h"
#include "ui/controls/SpinButtonCtrl.h"
#include "views/riskgraph/SpreadSignals.h"
#include "views/spreadselect/spreadwidgets/OptionSpreadDialogData.h"

#include <functional>

// The quote signal of a spread host: a quote handle, whether it newly loaded, and the key of
// the instrument (the underlying or a leg's option).
using SpreadQuoteSignal =
    boost::signals2::signal<void(CSnapshot*, bool, const SpreadSignals::SpreadSnapshotCriteria&)>;
using SpreadOptionListSignal = OptionSelector::OptionListSignal;

// The controls every row kind shows after its remove button.
class LegRowControls
{
public:
    static constexpr UINT kRemoveId = 4049;
    static constexpr UINT kSideId = 1571;
    static constexpr UINT kQuantityId = 1630;
    static constexpr UINT kSpinId = 1564;
    static constexpr UINT kBasisId = 1032;
    static constexpr UINT kFillPriceId = 1798;
    // The row's size in dialog units.
    static constexpr int kRowWidth = 304;
    static constexpr int kRowHeight = 12;
    // Dialog-unit x of the columns after the remove button.
    static constexpr int kSideX = 12;
    static constexpr int kQuantityX = 40;
    static constexpr int kContractX = 75; // expiration 68, strike 42, call/put 26
    static constexpr int kBasisX = 217;
    static constexpr int kFillX = 267;

    explicit LegRowControls(bool stockRow);
    bool Create(CWnd* parent);
    void Load(const OptionSpreadDialogData::Leg& record);
    // Side, quantity and price into `record`.
    void Read(OptionSpreadDialogData::Leg& record);
    // Handles the controls' notifications; true when it was one of them.
    bool OnCommand(UINT id, UINT code);
    // A spin step of the quantity; stock rows step by 100.
    bool OnSpin(NMHDR* header);

    CMXGlyphButton removeButton{'x'};
    CMXComboBox sideCombo;
    CEditNumber quantityEdit{4, false};
    CMXSpinButtonCtrl quantitySpin;
    CMXComboBox basisCombo;
    CEditNumber fillPriceEdit{4, false};
    std::function<void()> onRemove;

private:
    bool m_stockRow;
};

struct OptionSelectorSpreadSignals
{
    OptionSelector::ResetSignal resetSignal;
    OptionSelector::QuoteSignal underlyingQuotes;
};

class OptionSelectorSpread : private OptionSelectorSpreadSignals, public OptionSelector
{
public:
    using RemoveCallback = std::function<void(CWnd* row)>;

    // Only the underlying's quotes of the host's signal reach the lists: the host also sends
    // the legs' option quotes through it.
    OptionSelectorSpread(SpreadQuoteSignal& quoteSignal, SpreadOptionListSignal& optionListSignal,
                         bool startWithCall, RemoveCallback onRemove,
                         std::function<void()> onExpirationChanged);
    ~OptionSelectorSpread() override;

    void LoadLeg(const OptionSpreadDialogData::Leg& record);
    OptionSpreadDialogData::LegPtr ReadLeg();
    void SetOptionIndex(OptionListIndexedPtr index) { SetIndexedList(std::move(index)); }

    static int GetRowWidth();  // pixels
    static int GetRowHeight(); // pixels

    LegRowControls& Controls() { return m_controls; }
    void DrawPane(CDC* dc) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnSelectorChanged(ChangeHint hint);

private:
    LegRowControls m_controls{false};
    boost::signals2::scoped_connection m_hostQuotes;
    std::function<void()> m_onExpirationChanged;
};

class StockSelectorSpread : public CBufferedWnd
{
public:
    using RemoveCallback = OptionSelectorSpread::RemoveCallback;

    StockSelectorSpread(SpreadQuoteSignal& quoteSignal, RemoveCallback onRemove);
    ~StockSelectorSpread() override;

    void LoadLeg(const OptionSpreadDialogData::Leg& record);
    OptionSpreadDialogData::LegPtr ReadLeg();
    void SetQuote(CSnapshot*) {}

    LegRowControls& Controls() { return m_controls; }
    void DrawPane(CDC* dc) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    LegRowControls m_controls{true};
    boost::signals2::connection m_quoteConnection;
};
