#pragma once
// The decay view: for one underlying, the value and greeks of options day by
// day from today to expiration, either one series per selected option or
// the current option under several what-if models of price and volatility.
// Stacked plot panes with splitters share one day axis.
//
// Threads: feed callbacks and computation tasks only set bits in the pending
// word under the view's lock and post 0x8003 when the word was empty; the
// UI thread handles every bit in OnResults. Everything else runs on the UI
// thread. Destruction cancels the tasks and waits for them.

#include "chart/BaseChartWnd.h"
#include "chart/ChartInfo.h"
#include "core/data/FeedSubscriptionSet.h"
#include "core/data/LockOrder.h"
#include "core/util/BoostSignal.h"
#include "options/headers/DlgSymbolHeader.h"
#include "platform/controls/Controls.h"
#include "views/decay/DecayCurves.h"
#include "views/decay/DecayViewSettings.h"
#include "views/decay/DlgDecayConfig.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class COptionList;
class CPriceScalePane;
class CSnapshot;
class DecayPane;
class DecayTimeScalePane;
class IDataFeed;
class LinkPayload;
class DecayModelPanel;
class OptionSelectionPanelDecay;
class ValueScale;

class DecayView : public CBaseChartWnd
{
public:
    static constexpr int kViewKind = 18;
    static constexpr UINT kResultsMessage = 0x8003;
    // Posted to itself: windows retired by their own handlers are destroyed here.
    static constexpr UINT kRetireMessage = WM_APP + 0x71;
    static constexpr UINT kTimeAxisId = 3;
    static constexpr UINT kSelectionPanelId = 1933;
    static constexpr UINT kModelPanelId = 1973;
    static constexpr int kSplitterBand = 10;
    static constexpr int kPaneGap = 8;
    // A dropped text longer than this is no symbol and is refused.
    static constexpr std::size_t kMaxDroppedText = 255;

    enum PendingBit : int
    {
        kChainLoaded = 0x04,
        kChainFailed = 0x08,
        kUnderlyingChanged = 0x10,
        kOptionQuoteChanged = 0x20,
        kResultsQueued = 0x40,
    };

    struct PaneEntry
    {
        double share = 0.0;
        std::shared_ptr<DecayPane> pane;
        std::shared_ptr<CPriceScalePane> valueAxis;
        std::shared_ptr<ValueScale> scale;
    };

    // The process-wide feed unless one is given (tests).
    explicit DecayView(int linkChannel, IDataFeed* feed = nullptr, DecayCurves::PointFunction point = {});
    ~DecayView() override;

    // CBaseChartWnd.
    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string& symbol, int channel, int interval, int parameter, int force) override;
    void AfterOpening(int how) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return m_settings.linkChannel; }

    // The option chain's "Decay" entry: this option is kept by the next symbol.
    void SetInitialOption(std::int32_t expiration, double strike, bool isCall);
    int OnLinkMessage(const LinkPayload& payload);
    // A dropped text: upper case, up to the first tab. False when refused.
    bool OnDropText(const std::string& text);
    void OnSymbolEntered(const std::string& text);

    // From the panels and the settings bar.
    void SetSelectedOptions(const std::vector<DecayCommon::SelectedOption>& options, unsigned index);
    void SetModels(const std::vector<DecayCommon::OptionModel>& models);
    void SetUserModels(bool on);
    void SetSweetSpot(DecayCommon::SweetSpot mode);
    void ResetReference();

    // The 0x8003 handler (UI thread): every pending bit at once.
    void OnResults();
    // Any thread: records `bit` and posts 0x8003 when nothing was pending.
    void MarkPending(int bit);

    // Panes.
    void AddPane(std::size_t index, int dataType);
    void AddPaneAfter(DecayPane* pane, int dataType);
    // Retires the pane at once and destroys its windows after the current
    // handler has returned.
    void OnRemovePane(DecayPane* pane);
    void RemovePane(std::size_t index);
    void RemoveAllPanes();
    bool CanRemovePane() const { return m_panes.size() >= 2; }
    void Relayout();
    void UpdateRanges(bool force);
    void InvalidatePanes(bool update);

    // Read access (tests and panels).
    const DecayViewSettings& GetSettings() const { return m_settings; }
    const std::vector<PaneEntry>& GetPanes() const { return m_panes; }
    DecayTimeScalePane* GetTimeAxis() const { return m_timeAxis.get(); }
    CDlgDecayConfig& GetConfigBar() { return m_config; }
    const DecayCurves& GetCurves() const { return m_curves; }
    DecayCurves& GetCurves() { return m_curves; }
    DecayCommon::SeriesMap GetDisplaySeries() const { return m_curves.Display(); }
    double GetReferencePrice() const { return m_referencePrice; }
    const std::map<DecayCommon::OptionKey, double>& GetOptionVolatility() const { return m_optionVolatility; }
    CChartInfo& GetChart() { return m_chart; }
    COptionList* GetOptionChain() const { return m_chain.load(); }
    CSnapshot* GetUnderlyingQuote() const { return m_underlyingQuote.load(); }
    std::size_t GetRetiredCount() const { return m_retired.size(); }
    std::size_t GetOptionQuoteCount() const { return m_optionQuotes.size(); }
    int GetSplitterAt(int y) const { return HitSplitter(y); }
    const CRect& GetChartRect() const { return m_chartRect; }
    OptionSelectionPanelDecay* GetSelectionPanel() const { return m_selectionPanel.get(); }
    DecayModelPanel* GetModelPanel() const { return m_modelPanel.get(); }
    CStatic& GetSelectionLabel() { return m_selectionLabel; }
    CStatic& GetModelsLabel() { return m_modelsLabel; }

    // The signals the panels and the header follow.
    HeaderSymbolSignal symbolSignal;
    HeaderQuoteSignal headerQuoteSignal;
    boost::signals2::signal<void(CSnapshot*, bool)> selectionQuoteSignal;
    boost::signals2::signal<void(COptionList*)> chainSignal;
    boost::signals2::signal<void(const std::vector<DecayCommon::SelectedOption>&)> selectionSignal;
    boost::signals2::signal<void(const std::vector<DecayCommon::OptionModel>&)> modelsSignal;
    // The reference values the panels show (price, option volatilities).
    boost::signals2::signal<void(double, const std::map<DecayCommon::OptionKey, double>&)> referenceSignal;

    // Feed callbacks (feed threads); the user word is the view.
    static void OnUnderlyingQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnOptionQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnOptionListThunk(CON_type code, COptionList* list, FeedUserWord user);

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ChangeSymbol();
    void ApplySettings(bool reloadSymbol, bool publish);
    void PublishOnOwnChannel(const std::string& text);
    void ConnectLink(bool publish);
    void SelectDefaultOption();
    // The selection kept over a load, less the options the chain does not hold; the default
    // option when none is left.
    void ApplyKeptSelection();
    void AddDefaultModel();
    bool CaptureReference();
    bool AllQuotesLoaded() const;
    void ScheduleMissingSeries();
    void PruneSeries();
    void ClearReference();
    std::string GetOptionSymbol(std::int32_t expiration, double strike, bool isCall) const;
    int DaysUntil(std::int32_t time) const;
    COLORREF NextFreeColor() const;
    const DecayCommon::SelectedOption* CurrentOption() const;
    std::optional<double> ReadLastPrice() const;
    void DrainAndRefresh();
    void Layout(int cx, int cy);
    // The value axes' width: the chart's default, or the widest label an axis drew since.
    int ValueAxisWidth() const;
    int HitSplitter(int y) const;
    void DestroyRetired();
    void CreatePanels();
    void ShowModeWindows();
    void RefreshModelPanel();
    int LayoutPanels(int cx, int cy, int y);
    void OnUnderlyingQuote(CSnapshot* handle);
    void OnOptionList(int code, COptionList* list);

    IDataFeed* m_feed;
    DecayViewSettings m_settings;
    CChartInfo m_chart;

    // Feed state; the pending word is guarded by the view lock.
    lockorder::OrderedLock m_viewLock{lockorder::RANK_LEAF, 0, "the decay view's pending lock"};
    int m_pending = 0;
    std::atomic<CSnapshot*> m_underlyingQuote{nullptr};
    std::atomic<COptionList*> m_chain{nullptr};
    FeedSubscriptionSet m_chainSubs;  // the underlying's quote and the chain
    FeedSubscriptionSet m_optionSubs; // the selected options' quotes
    bool m_waitingForQuote = false;
    bool m_waitingForChain = false;
    bool m_keepSelection = false;
    bool m_modelsChanged = false;

    // Series state.
    double m_referencePrice;
    std::map<DecayCommon::OptionKey, double> m_optionVolatility;
    std::map<DecayCommon::OptionKey, CSnapshot*> m_optionQuotes;
    DecayCurves m_curves;

    // Windows.
    std::unique_ptr<DlgSymbolHeader> m_header;
    CDlgDecayConfig m_config;
    std::shared_ptr<OptionSelectionPanelDecay> m_selectionPanel;
    std::shared_ptr<DecayModelPanel> m_modelPanel;
    CStatic m_selectionLabel;
    CStatic m_modelsLabel;
    int m_labelHeight = 0;
    std::shared_ptr<DecayTimeScalePane> m_timeAxis;
    std::vector<PaneEntry> m_panes;
    std::vector<PaneEntry> m_retired;
    CRect m_chartRect;
    int m_dragPane = -1;
    int m_dragHeight = 0;
    int m_dragStartY = 0;
    int m_dragLastY = 0;

    std::vector<boost::signals2::scoped_connection> m_connections;
    boost::signals2::scoped_connection m_linkConnection;
    std::unique_ptr<class DecayDropTarget> m_dropTarget;
};
