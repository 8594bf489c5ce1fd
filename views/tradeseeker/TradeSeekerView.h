#pragma once
// The trade seeker's window ("Matrix"): the filter panel along the top and
// the result table, a virtual grid, filling the rest. The view owns the
// current criteria, runs one scan at a time on a worker thread, turns each
// reply into rows, keeps live quotes for the visible rows only, re-runs the
// scan every five minutes, and offers a row menu, the edit commands and the
// export of the result symbols.
//
// Threads: the scan's callbacks (a worker thread) and the quote callbacks
// (feed threads) only store under the view's locks, set pending bits and post
// WM_APP+3 when no bit was pending; everything else runs on the UI thread.
// Lock order: pending lock, then rows lock.

#include "chart/BaseChartWnd.h"
#include "core/data/LockOrder.h"
#include "core/data/SnapshotCache.h"
#include "platform/system/CriticalSection.h"
#include "views/tradeseeker/ResultColumnCatalog.h"
#include "views/tradeseeker/ResultRowSet.h"
#include "views/tradeseeker/TradeSeekerDialogSignals.h"
#include "views/tradeseeker/TradeSeekerPageRecord.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCmdUI;
class CGridCtrl;
class DlgTradeSeeker;
class IDataFeed;
class OptionSpread;

class TradeSeekerView : public CBaseChartWnd, public TradeSeekerDialogSignals
{
public:
    static constexpr int kViewKind = 5;
    static constexpr UINT kPendingMessage = 0x8003;
    static constexpr UINT_PTR kRerunTimerId = 19;
    static constexpr UINT_PTR kRepaintTimerId = 20;
    static constexpr UINT kRerunMs = 300000;
    static constexpr UINT kRepaintMs = 125;
    static constexpr std::uint64_t kHighlightMs = 2000;
    static constexpr UINT kTableId = 100;
    static constexpr int kDefaultScan = 660;
    static constexpr int kMinTrackWidth = 415;
    static constexpr int kMinTrackHeight = 260;
    static constexpr UINT kRowMenuId = 281;

    // Pending bits.
    static constexpr unsigned kPendingResult = 1;
    static constexpr unsigned kPendingEnded = 2;
    static constexpr unsigned kPendingQuotes = 4;

    // Export targets of the panel's "Save Results:" list.
    enum SaveKind
    {
        SAVE_TO_SCAN_LIST = 0,
        SAVE_TO_SPREADSHEET = 1,
        SAVE_TO_TEXT = 2,
        SAVE_TO_LIST = 3
    };

    struct Services
    {
        IDataFeed* feed = nullptr;                 // null: the program's feed
        std::function<std::string()> sessionToken; // empty: the data service's
        // Runs the context's request on a worker thread; empty: a thread of its own.
        std::function<bool(std::shared_ptr<TradeSeekerContext>)> startScan;
        // Opens a written export; empty: the desktop's default application.
        std::function<void(const std::string& path)> openFile;
        // Tells the user something went wrong; empty: the program's message box.
        std::function<void(const std::string& text)> report;
    };

    // The services of views made by kind; empty restores the program's. Tests install fakes.
    static void SetServicesSource(std::function<Services()> source);

    explicit TradeSeekerView(int linkChannel);
    TradeSeekerView(int linkChannel, Services services);
    ~TradeSeekerView() override;

    // CBaseChartWnd.
    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string&, int, int, int, int) override {}
    void AfterOpening(int how) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return m_record.linkChannel; }
    void OnBeginSizeMove() override { m_sizing = true; }
    void OnEndSizeMove() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

    // TradeSeekerDialogSignals.
    void GetSaveResultsSlot(SaveResultsSlot& slot) override;
    void GetModifiedSlot(ModifiedSlot& slot) override;
    void GetCriteriaChangedSlot(CriteriaChangedSlot& slot) override;

    // The scan cycle.
    void RunScan();
    void OnScanResult(TradeSeekerRequest request, const TradeSeekerResponse& response);
    void OnScanEnded(const TradeSeekerRequest& request);
    LRESULT OnPendingUpdate();
    void OnCriteriaChanged(const TradeSeekerCriteria& criteria, TradeSeekerCriteria::modifyflags_t flags);
    void OnPanelModified(bool on);
    void Relayout();
    void OnSchemeChanged();

    // Rows and quotes.
    void UpdateVisibleSubscriptions();
    static void OnRowQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user);
    void OnRowQuote(CSnapshot* handle);
    QuoteHandle GetRowQuote(int row) const;
    const TradeSeekerRow* FindRow(int row) const;
    const TradeSeekerRow* FindUnderlyingRow(int row) const;

    // The table.
    void ShowResultSet(const std::shared_ptr<const TradeSeekerResponse>& result);
    void SizeColumns();
    void OnGetCellInfo(int row, int column, CGridCell& cell);
    bool OnHeaderSort(int column, bool additive);
    void ApplySortIndicators();
    std::string ColumnKeyAt(int index) const { return m_record.ColumnKeyAt(index); }
    ResultColumn GetColumn(const std::string& key) const;
    void ExpireHighlights();
    void OnCacheHint(int firstRow, int lastRow);

    // Row menu, edit commands and export.
    void OnTableClick(int row);
    void OnTableRightClick(int row, int column);
    // The row's menu with its trade-ticket items when the feed trades; null when the menu
    // cannot be loaded. The caller destroys it.
    HMENU MakeRowMenu(bool optionScan) const;
    void RunRowCommand(UINT command, int row);
    bool BuildOptionSpread(int row, OptionSpread& spread) const;
    void OnSaveResults(int kind);
    std::string BuildSymbolList(const std::string& separator, bool useUnderlyings) const;
    // False when the file cannot be written; `name` receives the full path either way.
    bool WriteResultsFile(const std::string& text, const std::string& folder, std::string& name) const;
    static std::string MakeTimeStampName();
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnEditSelectAll();
    void OnUpdateEditCut(CCmdUI* ui);
    void OnUpdateEditCopy(CCmdUI* ui);
    void OnUpdateEditPaste(CCmdUI* ui);
    void OnUpdateEditSelectAll(CCmdUI* ui);

    // For tests and the shell.
    TradeSeekerPageRecord& GetRecord() { return m_record; }
    const TradeSeekerCriteria& GetCriteria() const { return m_record.criteria; }
    DlgTradeSeeker* GetPanel() const { return m_panel.get(); }
    // The filter panel's width: its rows of criteria show whole.
    int GetContentWidth() const override;
    CGridCtrl* GetTable() const { return m_table.get(); }
    bool IsWaiting() const { return m_waiting; }
    unsigned GetPendingBits() const;
    std::size_t GetResultRowCount() const { return m_rows.Size(); }
    std::size_t GetUnderlyingRowCount() const { return m_underlyings.Size(); }
    int GetVisibleFirstRow() const { return m_firstVisibleRow; }
    int GetVisibleLastRow() const { return m_lastVisibleRow; }
    // Live handles held by both row sets.
    std::size_t GetQuoteHandleCount() const;
    const TradeSeekerRequest& GetLastRequest() const { return m_lastRequest; }
    bool IsRerunTimerRunning() const { return m_rerunTimer != 0; }
    int GetRepaintCount() const { return m_repaintCount; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void StartScan();
    void ConfigureTable();
    void SetPending(unsigned bits, unsigned clear);
    void ExchangeRowSets(ResultRowSet& rows, ResultRowSet& underlyings);
    void ReduceTableToHeader();
    bool IsOptionScan() const { return m_record.criteria.IsOptionScan(); }
    IDataFeed* Feed() const;
    std::string CurrentToken() const;
    void Report(const std::string& text) const;

    Services m_services;
    ResultColumnCatalog m_catalog;
    TradeSeekerPageRecord m_record;
    int m_firstVisibleRow = -1;
    int m_firstVisibleColumn = -1;
    int m_lastVisibleRow = -1;
    int m_lastVisibleColumn = -1;

    // The pending lock comes before the rows lock when both are held.
    mutable lockorder::OrderedLock m_pendingLock{lockorder::RANK_VIEW, 1, "the trade seeker's pending lock"};
    unsigned m_pending = 0;
    mutable lockorder::OrderedLock m_rowsLock{lockorder::RANK_VIEW, 2, "the trade seeker's rows lock"};
    ResultRowSet m_rows;
    ResultRowSet m_underlyings;
    std::shared_ptr<const TradeSeekerResponse> m_pendingResult;
    std::shared_ptr<const TradeSeekerResponse> m_shownResult;

    TradeSeekerRequest m_lastRequest;
    std::string m_lastQuery; // the query text of the scan last started
    std::shared_ptr<std::weak_ptr<TradeSeekerContext>> m_requestHolder;
    bool m_quotesChanged = false;
    std::unique_ptr<DlgTradeSeeker> m_panel;
    std::unique_ptr<CGridCtrl> m_table;
    UINT_PTR m_rerunTimer = 0;
    bool m_sizing = false;
    bool m_updateDeferred = false;
    boost::signals2::connection m_schemeConnection;
    bool m_waiting = true;
    int m_repaintCount = 0;
};
