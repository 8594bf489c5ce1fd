#pragma once
// The options projection view: one underlying and one option spread on it.
// A symbol header on top, the spread as a table (or collapsed, one line per
// leg), and the projection chart below. The view owns the underlying's quote
// and option-list subscriptions, the legs' quotes and valuations, the
// symbol's volatility header and the signals that feed its children.
//
// Threads: feed, valuation and header callbacks run on workers; they touch
// the view's data only under the view lock, set pending bits and post
// WM_APP+3 when no bit was pending, so a burst costs one message. The UI
// thread takes the bits and acts; no signal is emitted under the lock.

#include "chart/BaseChartWnd.h"
#include "core/data/FeedSubscriptionSet.h"
#include "core/data/LockOrder.h"
#include "core/util/BitArray.h"
#include "core/util/BoostSignal.h"
#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "options/headers/DlgSymbolHeader.h"
#include "options/lists/OptionListIndexed.h"
#include "ui/controls/Button.h"
#include "views/projection/ProjectionChartPane.h"
#include "views/projection/ProjectionRecords.h"
#include "views/projection/ProjectionSignals.h"
#include "views/spreadselect/spreadwidgets/OptionSelectorSpread.h"
#include "views/spreadselect/spreadwidgets/SpreadWnd.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

class CDropTarget;
class DlgEditSpread;
class DlgOptionSpreadCollapsed;
class IDataFeed;
class IVTracker;
class LinkPayload;

class ProjectionView : public CBaseChartWnd
{
public:
    static constexpr int kViewKind = 20;
    static constexpr UINT kPendingMessage = WM_APP + 3;
    static constexpr UINT kCollapseButtonId = 1677;
    static constexpr UINT kChartPaneId = 500;
    static constexpr UINT_PTR kHeaderTimer = 11;
    static constexpr UINT kHeaderRefreshMs = 1800000;
    static constexpr int kMaxHeaderRetries = 3;
    static constexpr int kMinTrackWidth = 280;
    static constexpr int kMinTrackHeight = 500;
    // Page tags of the view's values group.
    static constexpr std::int32_t kTagSymbol = 102;
    static constexpr std::int32_t kTagLinkGroup = 357;
    static constexpr std::int32_t kTagExpanded = 524;
    static constexpr std::int32_t kTagSpread = 507;

    enum PendingBit : int
    {
        kPendingQuote = 0x01,
        kPendingOptionList = 0x02,
        kPendingFirstQuote = 0x04,
        kPendingLegQuotes = 0x08,
        kPendingLegValues = 0x10,
        kPendingHeader = 0x20,
        kPendingHeaderFailed = 0x40,
        // The underlying's price became known: an update before it may have carried none.
        kPendingFirstPrice = 0x80,
    };

    // Runs a header request; the returned handle disarms it when released.
    using HeaderLoader = std::function<std::shared_ptr<void>(const SymbolHeaderRequest&,
                                                             HistoricalVolatilityLoader::Completion,
                                                             HistoricalVolatilityLoader::MessageFunction)>;
    struct Services
    {
        IDataFeed* feed = nullptr;
        IVTracker* valuations = nullptr; // null: the legs are not valued
        HeaderLoader headerLoader;       // empty: no header requests
        // The data service's logged-in user, asked at each header request (a reply made for
        // another login is not taken); empty: requests carry no user.
        std::function<std::string()> userName;
    };
    // What a new view gets: the process-wide ones, or what a test set here.
    static void SetServicesSource(std::function<Services()> source);

    using SymbolSignal = CProjectionChartPane::SymbolSignal;
    using VolatilityHeaderSignal = boost::signals2::signal<void(const SymbolHeaderResponse&)>;
    using Criteria = SpreadSignals::SpreadSnapshotCriteria;
    using LegHandleTable = std::map<Criteria, CSnapshot*, SpreadSignals::SpreadSnapshotCriteriaLess>;

    explicit ProjectionView(int linkGroup);
    ProjectionView(int linkGroup, Services services);
    ~ProjectionView() override;

    // CBaseChartWnd
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    // A new symbol changes the view's symbol in full; the shown one only reloads.
    void SetSymbol(const std::string& symbol, int channel, int interval, int parameter, int force) override;
    void AfterOpening(int how) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override;

    void ChangeSymbol(const std::string& text);
    void LoadSymbol(const std::string& text, int linkSource, int interval, int chartParameter, bool forced);
    void InitNewView(bool forced);
    void Save(CFlexiStore& store);
    void Load(CFlexiStore& store, bool reload);

    // The spread.
    void ApplySpread(const OptionSpreadData& data);
    void SetSpread(const std::string& symbol, const OptionSpread& spread);
    void SelectStrategy(int type);
    OptionSpreadData GetSpreadOfType(int type);
    CSnapshot* GetLegSnapshot(const Criteria& criteria) const;
    bool GetLegValues(CSnapshot* handle, OptionSpreadCalculatedNonsense& out) const;
    bool GetLegProbabilities(CSnapshot* handle, const OptionSpread::Leg& leg, double& itm,
                             double& beyond) const;
    void ShowLegColours(bool show);
    void ResendSpread();
    void OnEditSpread(SpreadWnd* table, const OptionSpreadData& data);
    void OnEditSpreadDone(const OptionSpreadData& data, bool ok);

    // Worker-thread callbacks (public for the feed's function pointers).
    static void OnUnderlyingQuote(CSN_type code, CSnapshot* handle, FeedUserWord view);
    static void OnOptionList(CON_type code, COptionList* list, FeedUserWord view);
    static void OnLegQuote(CSN_type code, CSnapshot* handle, FeedUserWord view);
    void OnLegValues(const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& values);
    void OnSymbolHeader(const SymbolHeaderRequest& request, const SymbolHeaderResponse& response);
    void OnSymbolHeaderFailed(int serial);

    // Which windows wait while something is busy: the spread table (the symbol header applies a
    // symbol), or the symbol header with the collapse button.
    enum editsreason_t : int
    {
        editsSpreadTable = 0,
        editsHeader = 1,
    };
    // Disables the windows of the reason while busy and enables them again after; any other
    // reason changes nothing. Always true.
    bool OnHeaderBusy(bool busy, int reason);
    DlgSymbolHeader* GetHeader() const { return m_header.get(); }

    void OnToggleSpreadPanel();
    void UpdateSpreadPanel(bool show);
    bool OnDropSymbol(const std::string& text);

    // State for callers and tests.
    std::string GetSymbol() const;
    OptionSpreadData GetSpread() const;
    bool IsExpanded() const { return m_info.expanded; }
    bool IsSpreadWanted() const { return m_spreadWanted; }
    int GetPending() const;
    int GetHeaderRetries() const { return m_headerRetries; }
    double GetLastPrice() const;
    LegHandleTable GetLegHandles() const;
    CProjectionChartPane& GetChartPane() { return *m_chartPane; }
    SpreadWnd& GetSpreadTable() { return m_spreadTable; }
    DlgOptionSpreadCollapsed* GetSummary() const { return m_summary.get(); }
    CRect GetChartPaneRect() const;

    SymbolSignal symbolSignal;
    ProjectionLegQuoteSignal legQuoteSignal;
    HeaderQuoteSignal headerQuoteSignal;
    HeaderSymbolSignal headerSymbolSignal;
    VolatilityHeaderSignal volatilityHeaderSignal;
    SpreadOptionListSignal optionListSignal;
    ProjectionSpreadSignal spreadSignal;
    SpreadDataSignal spreadPanelSignal;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawPane(CDC* dc) override;

private:
    void Layout(int width, int height);
    void OnDataPending();
    void OnLegQuotesChanged(bool withSpread, std::set<CSnapshot*> ProjectionView::*changed);
    void ResolveSpreadLegs();
    bool BuildDefaultSpread();
    bool FirstCandidate(const CBitArray& strategies, std::int32_t reference, OptionSpread& out) const;
    void AfterSpreadTaken();
    void RequestVolatilityHeader();
    void SetPendingAndPost(int bits, bool wasEmpty);
    void EmitLegQuotes(bool forced);
    void WithdrawValuations(const LegHandleTable& table);
    void ConnectLink(bool publish);
    void Publish(const std::string& symbol);
    int OnLink(const LinkPayload& payload);
    void ApplySchemeColours();
    void EnableChildren(bool enable);

    Services m_services;
    ProjectionInfo m_info;
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "the projection view's lock"};
    int m_pending = 0;

    CSnapshot* m_underlying = nullptr;
    COptionList* m_optionList = nullptr;
    bool m_firstQuote = false;
    bool m_optionListPending = false;
    std::shared_ptr<OptionChainCopy> m_chain;
    OptionListIndexedPtr m_index;
    FeedSubscriptionSet m_underlyingSubs;
    FeedSubscriptionSet m_legSubs;
    LegHandleTable m_legHandles;
    std::unordered_map<CSnapshot*, std::shared_ptr<const OptionSpreadCalculatedNonsense>> m_legValues;
    std::set<CSnapshot*> m_quoteChanged;
    std::set<CSnapshot*> m_valuesChanged;
    bool m_spreadWanted = false;
    CBitArray m_strategies;

    SymbolHeaderRequest m_headerRequest;
    // Numbers each volatility request, so that a failure is taken only from the latest one.
    int m_headerRequestSerial = 0;
    SymbolHeaderResponse m_headerResponse;
    std::shared_ptr<void> m_headerRequestHandle;
    int m_headerRetries = 0;

    std::unique_ptr<DlgSymbolHeader> m_header;
    SpreadWnd m_spreadTable;
    std::unique_ptr<DlgOptionSpreadCollapsed> m_summary;
    CMXGlyphButton m_collapseButton{'^'};
    std::unique_ptr<CProjectionChartPane> m_chartPane;
    std::shared_ptr<DlgEditSpread> m_editor;
    SpreadWnd* m_editedTable = nullptr;
    std::unique_ptr<CDropTarget> m_dropTarget;

    CSize m_headerSize;
    CSize m_summarySize;
    CSize m_buttonSize;
    CRect m_tableRect;

    boost::signals2::scoped_connection m_linkConnection;
    boost::signals2::scoped_connection m_schemeConnection;
    boost::signals2::scoped_connection m_barsLoadedConnection;
    std::vector<boost::signals2::scoped_connection> m_connections;
};
