#pragma once
// The legs table of one option spread: a colour strip, a button naming the strategy (which
// replaces the spread by another type), "Edit Spread", then one row per leg with its contract,
// price, live quote, implied volatility, greeks and probabilities, and a totals row. It values
// nothing itself: the host hands it the spread and its quotes and answers its callbacks, any
// of which may be empty. UI thread only; hosts marshal feed events before emitting.

#include "core/util/BoostSignal.h"
#include "options/pricing/OptionSpreadCalculatedNonsense.h"
#include "options/spread/OptionSpread.h"
#include "platform/window/Wnd.h"
#include "ui/controls/Button.h"
#include "ui/controls/ColorSwatch.h"
#include "views/spreadselect/spreadwidgets/OptionSelectorSpread.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

using SpreadDataSignal = boost::signals2::signal<void(const OptionSpreadData&)>;

class SpreadWnd : public CWnd
{
public:
    static constexpr UINT kColorStripId = 1846;
    static constexpr UINT kTypeButtonId = 4196;
    static constexpr UINT kEditButtonId = 4456;
    static constexpr UINT kPopulateTicketCommand = 34577;
    static constexpr UINT kRiskGraphCommand = 34470;
    static constexpr UINT kProjectionCommand = 34474;
    static constexpr int kMaxTicketLegs = 4;

    struct LegValues
    {
        std::string side, quantity, expiration, strike, callPut, priceBasis, price, bid, ask, volume,
            openInterest, iv, delta, gamma, theta, vega, rho, probItm, probBreakeven;
        double priceValue = 0, bidValue = 0, askValue = 0, volumeValue = 0, openInterestValue = 0;
        double deltaValue = 0, gammaValue = 0, thetaValue = 0, vegaValue = 0, rhoValue = 0;
    };
    // price, bid, ask, delta, gamma, theta, vega, rho
    using Totals = std::array<std::string, 8>;

    using EditSpreadFn = std::function<void(SpreadWnd*, OptionSpreadData)>;
    using SpreadChangedFn = std::function<void(const OptionSpreadData&)>;
    using MakeSpreadFn = std::function<OptionSpreadData(int type)>;
    // Percent, in the money and beyond break-even.
    using ProbabilitiesFn = std::function<bool(CSnapshot*, const OptionSpread::Leg&, double&, double&)>;
    using GreeksFn = std::function<bool(CSnapshot*, OptionSpreadCalculatedNonsense&)>;
    using SymbolFn = std::function<const char*()>;

    struct Callbacks
    {
        SymbolFn getSymbol;
        EditSpreadFn onEditSpread;
        GreeksFn getGreeks;
        MakeSpreadFn makeSpreadForType;
        ProbabilitiesFn getProbabilities;
        std::function<void()> onLayoutChanged;
        SpreadChangedFn onSpreadChanged;
    };

    // Connected to the host's quote and spread signals until WM_DESTROY.
    SpreadWnd(bool offerRiskGraph, bool offerProjection, Callbacks callbacks, SpreadQuoteSignal& quoteSignal,
              SpreadDataSignal& spreadSignal);
    // Connected to nothing: the host forwards quotes and spreads itself.
    SpreadWnd(bool offerRiskGraph, bool offerProjection, Callbacks callbacks);
    ~SpreadWnd() override;

    BOOL Create(CWnd* parent, const CRect& rect, UINT id);

    virtual int GetPreferredHeight(int minimumRows);
    virtual void DrawTable(CDC* dc);
    virtual void SetSpread(const OptionSpreadData& data);

    OptionSpreadData GetSpreadData() const { return spread; }
    void OnSnapshot(CSnapshot* quote, const SpreadSignals::SpreadSnapshotCriteria& key);
    void SetLegColors(bool show, std::vector<COLORREF> colors);
    static int GetContentWidth(bool narrow);

    // The row texts of leg i (an empty record for an index out of range) and the totals.
    LegValues GetLegValues(std::size_t i) const;
    const Totals& GetTotals() const { return totals; }
    // The context menu's items, in order (0 for a separator); what a right click offers.
    std::vector<UINT> BuildContextMenuItems() const;
    // Acts on a command of the context menu.
    void OnContextCommand(UINT command);

    bool ApplyStrategyTypeForTest(int type) { return ApplyStrategyType(type); }
    ColorSwatch& GetColorStrip() { return colorStrip; }
    CMXMenuButton& GetTypeButton() { return typeButton; }
    CMXButton& GetEditButton() { return editButton; }
    int GetTableY() const { return tableY; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

    bool CreateControls();
    void RecalcLayout();
    void UpdateTotals();
    void OnSelectSpread();
    void OnEditSpread();
    void OnColorChanged();
    // Replaces the spread by the catalogue type `type`, keeping the colour; false when the type
    // is unknown or not a strategy, or nothing can build it.
    bool ApplyStrategyType(int type);

    OptionSpreadData spread;
    int tableY = 0;
    ColorSwatch colorStrip;
    CMXMenuButton typeButton;
    CMXButton editButton;
    std::map<OptionSpread::Leg, LegValues, bool (*)(const OptionSpread::Leg&, const OptionSpread::Leg&)>
        legValues;
    Totals totals;
    bool showLegColors = false;
    std::vector<COLORREF> legColors;
    bool offerRiskGraph;
    bool offerProjection;
    Callbacks callbacks;
    std::vector<boost::signals2::connection> quoteConnections;
    boost::signals2::connection spreadConnection;

private:
    void ResetLegValues();
    void FillLegValues(const OptionSpread::Leg& leg, CSnapshot* quote, LegValues& values) const;
};

// Leg order of the table's records: symbol, then quantity, then price.
bool LegLess(const OptionSpread::Leg& a, const OptionSpread::Leg& b);
