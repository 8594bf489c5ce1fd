#pragma once
// The option skew view: the implied volatility, delta or theta of an
// underlying's options by strike (one curve per expiration) or by days to
// expiration (one curve per strike), against a reference line at one of the
// underlying's historical or continuous implied volatilities.
//
// From the top: the symbol header with volatility buttons, the settings band,
// the plot with the strike/days axis below it and the value axis at its
// right, and a Reset button in the corner between the axes.
//
// Threads: the feed's quote and chain callbacks, the volatility request's
// callbacks and the valuation worker's results only change fields under the
// view lock and post a message; everything else runs on the UI thread. The
// valuation callback takes the view lock and then the skew index's mutex; the
// UI thread never takes them the other way round.

#include "chart/BaseChartWnd.h"
#include "chart/ChartInfo.h"
#include "core/data/FeedSubscriptionSet.h"
#include "core/data/LockOrder.h"
#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "options/pricing/OptionSpreadCalculatedNonsense.h"
#include "platform/system/CriticalSection.h"
#include "views/optionskew/OptionSkewDialogSignals.h"
#include "views/optionskew/OptionSkewModel.h"
#include "views/optionskew/SkewPointSelection.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class COptionList;
class COptionTable;
class CPriceScalePane;
class CSnapshot;
class DlgStrikeSkew;
class DlgSymbolHeaderButtons;
class IDataFeed;
class IVTracker;
class LinkPayload;
class OptionListIndexed;
class OptionSkewHorzPricePane;
class OptionSkewPane;
class OptionSpread;
class CMXGlyphButton;
class CDropTarget;

class OptionSkewView : public CBaseChartWnd, public OptionSkewDialogSignals
{
public:
    static constexpr int kViewKind = 13;
    static constexpr UINT kPendingMessage = 0x8003;
    static constexpr UINT kVolatilityErrorMessage = 0x8005;
    static constexpr UINT kVolatilityRecordMessage = 0x8069;
    static constexpr UINT_PTR kVolatilityTimerId = 11;
    static constexpr UINT kVolatilityPeriodMs = 1800000;
    static constexpr int kMaxVolatilityRetries = 3;
    static constexpr UINT kResetCommand = 32781;
    static constexpr UINT kZoomInCommand = 33809;
    static constexpr UINT kZoomOutCommand = 33820;
    static constexpr UINT kResetButtonId = 1001;
    static constexpr UINT kHeaderTemplateId = 536;
    static constexpr int kMinTrackWidth = 280;
    static constexpr int kMinTrackHeight = 500;

    // Pending-work bits.
    static constexpr int kPendingSymbol = 0x08;
    static constexpr int kPendingQuote = 0x40;
    static constexpr int kPendingChain = 0x80;
    static constexpr int kPendingFirstQuote = 0x100;
    static constexpr int kPendingValues = 0x200;

    // Starts a volatility request; the handle it answers disarms the request when released.
    using VolatilityRequester = std::function<std::shared_ptr<void>(
        const SymbolHeaderRequest& request, HistoricalVolatilityLoader::Completion completion,
        HistoricalVolatilityLoader::MessageFunction error)>;

    struct Services
    {
        IDataFeed* feed = nullptr;
        IVTracker* valuations = nullptr;
        VolatilityRequester requestVolatility; // empty: no volatility record
        std::string userName;                  // of the data service, part of the request key
    };

    // The services of views made by kind (the main frame's view creators); empty restores the
    // process-wide feed, valuation worker and data service. Tests install fakes here.
    static void SetServicesSource(std::function<Services()> source);

    // The services of the source, else the process-wide ones.
    explicit OptionSkewView(int linkChannel);
    OptionSkewView(int linkChannel, Services services);
    ~OptionSkewView() override;

    // CBaseChartWnd.
    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string& symbol, int channel, int interval, int parameter, int take) override;
    void AfterOpening(int take) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return m_model.linkChannel; }
    // A spread handed over by another view: the underlying becomes the symbol, and the strike
    // skew shows the expiration of the spread's first option leg, on a line of its own unless
    // one shows it already; a line the user has in use is never taken for it.
    void SetSymbolAndSpread(const std::string& symbol, const OptionSpread& spread);
    BOOL PreTranslateMessage(MSG* msg) override;

    // OptionSkewDialogSignals.
    void BindMarketLockHandler(std::function<void(common_definitions::e_pausestatus_t)>& member) override;
    void BindSkewTypeHandler(std::function<void(common_definitions::e_skewtype_t)>& member) override;
    void BindDefaultHvHandler(std::function<void(common_definitions::defaulthvchangehint_t, double,
                                                 const bool&, const CPoint&)>& member) override;
    void BindLoadButtonHandler(std::function<bool(bool)>& member, editsreason_t reason) override;
    void BindSymbolHandler(std::function<void(std::string&)>& member) override;
    void BindSettingsHandler(std::function<void(DlgStrikeSkewData&)>& member) override;

    // Dialog handlers.
    void OnSymbolEntered(std::string& symbol);
    void OnDefaultHvChosen(common_definitions::defaulthvchangehint_t code, double value);
    void OnSkewTypeChanged(common_definitions::e_skewtype_t type);
    void OnSettingsChanged(DlgStrikeSkewData& record);
    void OnMarketLock(common_definitions::e_pausestatus_t state);
    int OnLinkMessage(const LinkPayload& payload);
    // A dropped text: upper case, cut at its first tab.
    void OnDroppedText(const std::string& text);

    // Point selection and valuation.
    void RefreshChain();
    void RebuildPoints();
    void ApplySettings(bool displayChanged);
    void Rescale();
    void OnValuationResult(const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& result);

    // The reference value of a line code in a volatility record.
    static double ReferenceValueOf(const SymbolHeaderResponse& record, int code);

    // Feed callbacks (feed threads); the user word is the view.
    static void OnUnderlyingQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnChainChangedThunk(CON_type code, COptionList* list, FeedUserWord user);
    void OnUnderlyingQuote(CSnapshot* handle);
    void OnChainChanged(COptionList* list);

    OptionSkewModel& GetModel() { return m_model; }
    const SkewOptionTable& GetSkewTable() const { return m_skewTable; }
    const SkewHomeRanges& GetHomeRanges() const { return m_home; }
    DlgStrikeSkew* GetSettingsDialog() const { return m_settingsDialog.get(); }
    DlgSymbolHeaderButtons* GetHeader() const { return m_header.get(); }
    OptionSkewPane* GetPlotPane() const { return m_plot.get(); }
    OptionSkewHorzPricePane* GetStrikeAxis() const { return m_strikeAxis.get(); }
    CPriceScalePane* GetValueAxis() const { return m_valueAxis.get(); }
    CChartInfo& GetChartInfo() { return m_chart; }
    CSnapshot* GetUnderlyingQuote() const;
    int GetPendingBits() const;
    int GetMarketLock() const;
    int GetLineCode() const { return m_lineCode; }
    double GetReferenceValue() const { return m_model.referenceValue; }
    int GetVolatilityRetries() const { return m_retries; }
    std::size_t GetValuationHandleCount() const;
    // How many times the pending work has merged results (tests).
    int GetMergeCount() const { return m_mergeCount; }
    // Whether the plot shows what was asked for: the chain and the first quote are in (the
    // throbber stopped), options were chosen, and each one's first value has been merged.
    bool IsLoaded();

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Answers the tooltip texts of the zoom commands.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    using ValuationHandle = std::shared_ptr<std::string>;
    using HandleMap = std::map<std::string, ValuationHandle>;

    void CreateChildren();
    void Layout();
    void RedrawPanes(bool update);
    void ResetPlotScale();
    void ResetToHomeRanges();
    void SetPending(int bits);
    void OnPendingWork();
    void MergeValues();
    void RequestVolatility();
    void OnVolatilityReply(const SymbolHeaderRequest& request, const SymbolHeaderResponse& record);
    void OnVolatilityRecordMessage();
    void OnVolatilityRetry();
    void ReleaseValuationHandles();
    ValuationHandle MakeValuationHandle(const std::string& optionSymbol);
    void PublishOnOwnChannel(const std::string& text);
    void ConnectLink();
    void ApplyActiveType(int type);
    COLORREF CornerColour() const;
    void RecolourResetButton();

    Services m_services;
    OptionSkewModel m_model;
    CChartInfo m_chart;
    // The view lock; the skew index's lock is taken under it.
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, 0, "the option skew view's lock"};

    // Windows.
    std::unique_ptr<DlgSymbolHeaderButtons> m_header;
    std::unique_ptr<DlgStrikeSkew> m_settingsDialog;
    std::unique_ptr<OptionSkewHorzPricePane> m_strikeAxis;
    std::unique_ptr<CPriceScalePane> m_valueAxis;
    std::unique_ptr<OptionSkewPane> m_plot;
    std::unique_ptr<CMXGlyphButton> m_resetButton;
    std::unique_ptr<CDropTarget> m_dropTarget;
    CRect m_corner;
    CSize m_headerSize;
    std::vector<boost::signals2::scoped_connection> m_connections;
    boost::signals2::scoped_connection m_linkConnection;

    // Under the view lock.
    FeedSubscriptionSet m_subscriptions;
    CSnapshot* m_underlying = nullptr;
    COptionList* m_optionList = nullptr;
    std::shared_ptr<COptionTable> m_chainCopy;
    std::shared_ptr<const OptionListIndexed> m_indexed;
    bool m_firstQuotePending = false;
    bool m_chainPending = false;
    int m_pending = 0;
    double m_lastPrice = 0.0;
    bool m_priceChanged = false;
    int m_marketLock = 0;
    int m_resultDisplay = 0; // the display of the active record, for results arriving off the UI thread
    SymbolHeaderResponse m_volatilityRecord;
    SymbolHeaderRequest m_volatilityKey;
    std::shared_ptr<void> m_volatilityRequest;
    HandleMap m_handles;

    // UI thread.
    SkewOptionTable m_skewTable;
    SkewHomeRanges m_home;
    int m_lineCode = 7;
    int m_retries = 0;
    int m_mergeCount = 0;
    // The expiration of a spread handed over, shown once the chain's default lines are in.
    std::int32_t m_handedExpiry = 0;
    std::array<COLORREF, 7> m_palette{};
};
