#pragma once
// The "Quote Sheet" view: a hand-drawn table of symbols, position legs, labels and subtotals in
// portfolio tabs. Only the rows on screen hold live quotes; daily analytics per symbol come from
// the data service. Feed and data-service threads only record under the view's locks and post;
// the UI thread owns every row change.
//
// Locks: the pending lock guards only the pending word and the response queue and is never
// held with another lock. The row lock is taken inside a quote record's lock (the feed calls
// back with the record locked), never the other way round: the UI thread never locks a quote
// while it holds the row lock.

#include "chart/BaseChartWnd.h"
#include "core/data/LockOrder.h"
#include "options/spread/OptionSpread.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/paint/GdiObjects.h"
#include "platform/system/CriticalSection.h"
#include "platform/window/DragDrop.h"
#include "ui/controls/Button.h"
#include "ui/controls/StudyTabCtrl.h"
#include "ui/table/ScrollBars.h"
#include "views/quotesheet/QuoteSheetList.h"

#include <atomic>
#include <boost/signals2/connection.hpp>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class CMXInPlaceEdit;
class DlgSymbolLookup;
class IDataFeed;
struct CMXListPalette;

// The 13 words of the sheet's colours, in the order of the "Quote Sheet Format" dialog.
struct QuoteSheetColors
{
    COLORREF rowText = 0;
    COLORREF background = 0;
    COLORREF alternate = 0;
    COLORREF grid = 0;
    COLORREF highlightBk = 0;
    COLORREF highlightText = 0;
    COLORREF headerBk = 0;
    COLORREF headerText = 0;
    COLORREF upText = 0;
    COLORREF downText = 0;
    int bandHeight = 0;
    COLORREF labelBk = 0;
    COLORREF labelText = 0;

    bool operator==(const QuoteSheetColors&) const = default;
};
QuoteSheetColors ColorsFromPalette(const CMXListPalette& palette);

// What the position dialog edits. Direction: 0 short, 1 long.
struct PositionDialogValues
{
    std::string symbol;
    double size = 0;
    double entry = 0;
    int direction = 1;
};

// What the format dialog edits; `apply` takes the values over without closing.
struct FormatDialogValues
{
    std::string fontSize;
    QuoteSheetColors colors;
    int useGlobalTheme = 1;
};

// Other views and the trade ticket, opened through the program above the views. An empty
// entry does nothing.
struct QuoteSheetHandOffs
{
    std::function<void(UINT command, const std::string& symbol, int linkChannel)> openViewForSymbol;
    std::function<void(const std::string& symbol, const OptionSpread& spread, int linkChannel)> openRiskGraph;
    std::function<void(const std::string& symbol, const OptionSpread& spread, int linkChannel)> openProjection;
    // Side 0 buy to open, 2 sell to open; prices DBL_MIN for none.
    std::function<void(const std::string& symbol, int side, int orderType, double price, double secondPrice)>
        sendStockOrder;
    std::function<void(const std::string& symbol, const std::string& root, double strike, std::int32_t expiry,
                       bool isCall, int side, int orderType, double price, double secondPrice)>
        sendOptionOrder;
    std::function<void(const OptionSpread& spread, const std::string& symbol)> sendSpread;
};

struct QuoteSheetServices
{
    IDataFeed* feed = nullptr; // null: the process-wide feed
    // Starts an info request off the UI thread; empty: a worker thread on the data-service client.
    std::function<void(std::shared_ptr<QuoteSheetContext>)> submitInfo;
    QuoteSheetHandOffs handOffs;
    // Modal dialogs; empty entries run the program's own. True for OK.
    std::function<bool(PositionDialogValues&)> positionDialog;
    std::function<bool(const std::string& title, std::string& text)> textDialog;
    std::function<bool(std::string& name)> nameDialog;
    // `apply` takes the values over while the dialog stays open; true for OK.
    std::function<bool(FormatDialogValues&, const std::function<void(const FormatDialogValues&)>& apply)>
        formatDialog;
    // Open and save dialogs of symbol lists and templates: the chosen path, or empty.
    std::function<std::string(bool save, const std::string& initialPath, const std::string& extension)> fileDialog;
    // Runs a drag of the data out of the view; empty: the platform's drag loop.
    std::function<DROPEFFECT(CWnd* source, const CDropData& data, DROPEFFECT allowed)> startDrag;
};

// Where the program's services come from when a view is made without them (app installs it).
void SetQuoteSheetServicesSource(std::function<QuoteSheetServices()> source);

class CQuoteSheetView : public CBaseChartWnd, private CDropTarget
{
public:
    static constexpr int kViewKind = 2;
    static constexpr UINT kPendingMessage = 0x8003;
    static constexpr UINT kReplaceMessage = 0x8007;
    static constexpr UINT_PTR kHighlightTimer = 6;
    static constexpr UINT_PTR kRelayoutTimer = 11;
    static constexpr UINT_PTR kSortTimer = 15;
    static constexpr UINT kRelayoutDelayMs = 250;
    static constexpr UINT kSortWaitMs = 5000;
    static constexpr DWORD kHighlightMs = 3000;
    static constexpr UINT kTabStripId = 500;
    static constexpr UINT kAddTabId = 1582;
    static constexpr UINT kEditId = 100;
    static constexpr UINT kSortOverlayId = 1111;

    enum PendingBits : int
    {
        PendingResponses = 1,
        PendingFailed = 2,
        PendingSortWait = 4,
    };

    // Commands.
    enum Command : UINT
    {
        ID_QS_FORMAT = 33803,
        ID_QS_TEMPLATE_LOAD = 33866,
        ID_QS_TEMPLATE_SAVE = 33867,
        ID_QS_INSERT_ROW = 33891,
        ID_QS_DELETE_ROW = 33892,
        ID_QS_CLEAR_ROW = 33893,
        ID_QS_DELETE_COLUMN = 33895,
        ID_QS_INSERT_COLUMN = 33896,
        ID_QS_CLEAR_COLUMN = 33897,
        ID_QS_EDIT_NOTES = 33899,
        ID_QS_FIELD_FIRST = 33900,
        ID_QS_FIELD_LAST = 33932,
        ID_QS_IMPORT = 34400,
        ID_QS_CLEAR_ALL = 34401,
        ID_QS_EDIT_POSITION = 34406,
        ID_QS_SAVE_DEFAULT = 34407,
        ID_QS_EXPORT = 34412,
        ID_QS_FACTORY_DEFAULT = 34445,
        ID_QS_CHART = 34465,
        ID_QS_OPTION_CHAIN = 34468,
        ID_QS_SPREAD_SELECT = 34469,
        ID_QS_RISK_GRAPH = 34470,
        ID_QS_OPTION_SKEW = 34471,
        ID_QS_DECAY = 34473,
        ID_QS_PROJECTION = 34474,
        ID_QS_ADD_PORTFOLIO = 34482,
        ID_QS_DELETE_PORTFOLIO = 34483,
        ID_QS_RENAME_PORTFOLIO = 34485,
        ID_QS_TICKET_SPREAD = 34564,
        ID_QS_GROUP_ROTATION = 34567,
        ID_QS_TICKET_BUY = 34582,
        ID_QS_TICKET_SELL = 34583,
        ID_QS_MIDPOINT = 34639,
        ID_QS_SYMBOL_LOOKUP = 1577,
        ID_QS_COPY = 57634,
        ID_QS_CUT = 57635,
        ID_QS_PASTE = 57637,
    };

    // Font sizes in points that the sheet takes, from the Format dialog or a record;
    // a size outside (a typed "inf" or 1e9 included) keeps the current one.
    static constexpr double kMinFontSize = 6.0;
    static constexpr double kMaxFontSize = 200.0;

    // Page-record tags.
    enum Tag : int
    {
        kTagVersion = 100,
        kTagOldChannel = 105,
        kTagFontSize = 371,
        kTagUseGlobalTheme = 370,
        kTagGrid = 369,
        kTagRowText = 120,
        kTagBackground = 174,
        kTagAlternate = 175,
        kTagHighlightBk = 177,
        kTagHighlightText = 178,
        kTagHeaderBk = 194,
        kTagHeaderText = 195,
        kTagUpText = 198,
        kTagDownText = 200,
        kTagCurrentTab = 359,
        kTagBandHeight = 179,
        kTagLabelBk = 353,
        kTagLabelText = 499,
        kTagLinkChannel = 357,
        kTagLocked = 311,
        kTagMidpoint = 723,
        kTagListCount = 238,
    };

    explicit CQuoteSheetView(int linkChannel, QuoteSheetServices services = {});
    ~CQuoteSheetView() override;

    // Window base.
    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int flag) override;
    void OnDefaults() override { LoadDefaultTemplate(0); }
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string&, int, int, int, int) override {}
    void AfterOpening(int) override {}
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return m_linkChannel; }
    void SetLocked(bool locked);
    bool IsLocked() const { return m_locked; }
    void BeginUpdate() { m_relayoutSuspended = true; }
    void EndUpdate();
    // Reads "QuoteTemplate.def" from the user folder when it opens.
    virtual void LoadDefaultTemplate(int flag);

    // Rows of the current tab.
    void SetRowSymbol(const std::string& text, int row);
    void SetRow(const std::string& text, double size, double entry, int displayKind, int groupRole, int row,
                QuoteSheetRequestToken request);
    void InsertRow(int row, int displayKind, int groupRole);
    void DeleteRow(int row);
    void SelectRow(int row, bool publish);
    void RelayoutVisibleRows();
    void ActivateRowIfVisible(int row);
    struct InfoRequest
    {
        QuoteSheetRequestToken token;
        std::shared_ptr<QuoteSheetContext> context;
    };
    InfoRequest RequestInfo(std::set<std::string> symbols);
    void SubmitInfo(const std::shared_ptr<QuoteSheetContext>& context);
    void SwitchTab(int index);
    void StartSort();
    void FinishSort();
    void SortRows();
    // Header click on a column: the sort keys change as Ctrl says.
    void ChangeSortKeys(int column, bool control);
    void RunCommand(UINT command);
    // The context menu of a client point, or null (no menu); the hot index is set. The caller
    // destroys it.
    HMENU BuildContextMenu(CPoint client);
    // Text as the in-place edit reports it.
    void OnEditEnded(int row, int key, const std::string& text);
    void Paste(const std::string& text);
    void DropText(const std::string& text, CPoint client);
    void ImportSymbols(const std::string& path);
    bool ExportSymbols(const std::string& path) const;
    bool SaveTemplate(const std::string& path);
    bool LoadTemplate(const std::string& path);
    void AddPortfolio(const std::string& name);
    void DeletePortfolio(int tab);
    std::string NextPortfolioName() const;
    void ApplyFormat(const FormatDialogValues& values);

    // State read by tests and the subclass.
    QuoteSheetList& CurrentList() { return *m_tabs[m_current]; }
    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    int GetCurrentTab() const { return m_current; }
    QuoteSheetList& GetTab(int index) { return *m_tabs[index]; }
    int GetFirstVisibleRow() const { return m_firstRow; }
    int GetFirstVisibleColumn() const { return m_firstColumn; }
    int GetVisibleRows() const { return m_visibleRows; }
    const CMXScrollBars& GetScrollBars() const { return m_bars; }
    int GetSelectionStart() const { return m_selectionStart; }
    int GetSelectionEnd() const { return m_selectionEnd; }
    void SetSelection(int start, int end) { m_selectionStart = start, m_selectionEnd = end; }
    void SetHotIndex(int index) { m_hotIndex = index; }
    int GetRowHeight() const { return m_rowHeight; }
    int GetHeaderHeight() const { return m_headerHeight; }
    const CRect& GetTableRect() const { return m_tableRect; }
    double GetFontSize() const { return m_fontSize; }
    bool GetUseGlobalTheme() const { return m_useGlobalTheme; }
    const QuoteSheetColors& GetOwnColors() const { return m_colors; }
    QuoteSheetColors GetColorsInForce() const;
    bool IsMidpoint() const { return m_midpoint; }
    bool IsSorting() const { return m_sorting; }
    bool HasSortOverlay() const { return m_sortOverlay != nullptr; }
    std::size_t GetInfoMapSize();
    std::size_t GetWaitingCount();
    struct SortKey
    {
        int column = 0;
        bool ascending = true;
    };
    const std::vector<SortKey>& GetSortKeys() const { return m_sortKeys; }
    int ColumnAt(int x) const;
    int ColumnEdgeAt(int x, bool& onEdge) const;
    int RowAt(int y) const;
    CRect CellRect(int row, int column) const;
    IDataFeed& Feed() const { return *m_feed; }
    lockorder::OrderedLock& GetRowLock() { return m_rowLock; }

    // Default columns of a new tab.
    void AddDefaultColumns(QuoteSheetList& list);

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scrollBar) override;
    void OnVScroll(UINT code, UINT pos, CWnd* scrollBar) override;
    void OnKeyDown(UINT key, UINT repeatCount, UINT flags) override;
    void OnChar(UINT ch, UINT repeatCount, UINT flags) override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The frame's accelerators for copy, cut, paste and export reach the sheet here.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The page record's settings group and, in template mode, the current tab's columns.
    void WriteSettings(CFlexiStore& store, bool templateMode, bool withTabs);
    // Reads the settings group; returns the list count (tag 238) or -1.
    struct SettingsRead
    {
        int listCount = -1;
        int currentTab = -1;
        int columnCount = -1;
        int rowCount = -1;
        int oldChannel = -2;
    };
    SettingsRead ReadSettingsGroup(CFlexiStore& store);
    void ReadState(CFlexiStore& store, bool templateMode);
    // After reading: metrics, layout, redraw, scroll bars, the "Add Tab" button and the title.
    void RefreshAfterLoad();
    // Replaces every tab by `lists`; the first becomes current; relayout and info follow.
    void ReplaceTabs(std::vector<std::unique_ptr<QuoteSheetList>> lists);
    void ActivateCurrentTab();
    void RebuildTabStrip();
    void MarkModified();
    // Releases the list's quote handles and info references (the rows stay).
    void ReleaseRows(QuoteSheetList& list);
    // Forgets the row's live and/or snapshot-only handle under the row lock, then unsubscribes it,
    // so no callback can find the row by a handle on its way out.
    void ReleaseHandles(QuoteSheetRow& row, bool live, bool snapshot);

    QuoteSheetServices m_services;

private:
    friend struct QuoteSheetViewAccess;

    // Feed callbacks (worker threads).
    static void QuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void SortQuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user);
    void OnQuote(CSN_type code, CSnapshot* handle);
    void OnSortQuote(CSN_type code, CSnapshot* handle);
    void OnInfoResponse(const QuoteSheetResponse& response);
    void OnInfoFailed();
    void SetPending(int bit, int clear);
    void OnPendingWork();
    void OnReplacedSymbols();
    void MergeResponses(std::vector<QuoteSheetResponse> responses);
    void AttachAllInfo();
    // Links the row to its symbol's shared record; true when a new record was made.
    bool AttachInfo(QuoteSheetRow& row);
    void ExpireHighlights();

    // Painting and layout.
    void ComputeMetrics();
    void ApplyLayout(int cx, int cy);
    void UpdateScrollBars();
    void DrawHeader(CDC& dc, const QuoteSheetColors& colors, const CRect& area);
    void DrawRows(CDC& dc, const QuoteSheetColors& colors, const CRect& area);
    void DrawQuoteCells(CDC& dc, const QuoteSheetColors& colors, QuoteSheetRow& row, const CRect& line,
                        COLORREF background, DWORD now);
    int LastVisibleRow() const;

    // Mouse.
    void OnLeftDown(UINT flags, CPoint point);
    void OnLeftUp(CPoint point);
    void OnLeftDoubleClick(CPoint point);
    void OnMouseMoveAt(UINT flags, CPoint point);
    void StartRowDrag(int row);
    // A drag of the current tab from the tab strip, which may drop it on another tab.
    void StartTabDrag();
    // The tab under a client point: its index, the tab count past the last tab, -1 off the tabs.
    int TabAtPoint(CPoint client) const;
    // The current tab, taken from the dragged tab's place, goes to `target` (the last place at most).
    void MoveCurrentTab(int target);

    // Editing.
    void BeginEdit(UINT firstChar);
    void CloseEdit();
    bool OnKey(UINT key);
    void MoveRow(int source, int target);
    void ChooseField(UINT command);
    void CopyRow(bool cut);
    void EditNotes();
    void EditPosition();
    void SwitchBasis();
    void OpenLookup();
    void LoadFactoryDefault();
    void RenamePortfolio(int tab);
    int TabForCommand() const;
    void RunFormat();
    void RunImport();
    void RunExport();
    void OpenViewForRow(UINT command);
    void OpenSpreadView(UINT command);
    void SendRowToTicket(int side);
    void SendGroupToTicket();
    bool BuildGroupSpread(int first, int last, OptionSpread& spread, std::string& underlying);
    void ShowMessage(const std::string& text);

    // Drop target.
    DROPEFFECT OnDragEnter(CWnd* wnd, const CDropData& data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, const CDropData& data, DWORD keyState, CPoint point) override;
    BOOL OnDrop(CWnd* wnd, const CDropData& data, DROPEFFECT effect, CPoint point) override;

    IDataFeed* m_feed = nullptr;
    std::vector<std::unique_ptr<QuoteSheetList>> m_tabs;
    int m_current = 0;
    std::vector<QuoteSheetResponse> m_responses;
    CFont m_font;
    double m_fontSize = 10.0;
    QuoteSheetColors m_colors;
    bool m_useGlobalTheme = true;
    CRect m_tableRect;
    lockorder::OrderedLock m_pendingLock{lockorder::RANK_LEAF, 0, "the quote sheet's pending lock"};
    lockorder::OrderedLock m_sortLock{lockorder::RANK_LEAF, 0, "the quote sheet's sort wait"};
    // Taken after a row's quote record; a request token let go under it detaches its request.
    lockorder::OrderedLock m_rowLock{lockorder::RANK_VIEW, 0, "the quote sheet's row lock"};
    int m_linkChannel = -1;
    bool m_locked = false;
    std::atomic<bool> m_midpoint{false};
    CMXScrollBars m_bars;
    CMXStudyTabCtrl m_tabStrip;
    CMXGlyphButton m_addTab{'d'};
    CMXInPlaceEdit* m_edit = nullptr;
    std::shared_ptr<DlgSymbolLookup> m_lookup;
    std::unique_ptr<CWnd> m_sortOverlay;
    bool m_sorting = false;
    std::unordered_set<const CSnapshot*> m_waiting;
    std::map<std::string, std::string> m_replacements;
    std::map<std::string, std::weak_ptr<QuoteSheetResult>> m_infoMap;
    std::vector<std::weak_ptr<QuoteSheetContext>> m_contexts;
    int m_headerHeight = 20;
    int m_headerTextOffset = 2;
    int m_rowHeight = 16;
    int m_rowTextOffset = 2;
    int m_cellMargin = 3;
    int m_tmHeight = 12;
    int m_firstColumn = 0;
    // Read by the quote callbacks on feed threads.
    std::atomic<int> m_firstRow{0};
    std::atomic<int> m_visibleRows{0};
    int m_selectionStart = -1;
    int m_selectionEnd = -1;
    bool m_highlightTimer = false;
    bool m_relayoutTimer = false;
    bool m_sortTimer = false;
    int m_hotIndex = -1;
    int m_draggedTab = -1;
    int m_mouseMode = 0;
    int m_lastX = 0;
    bool m_captured = false;
    std::vector<SortKey> m_sortKeys;
    int m_pending = 0;
    boost::signals2::scoped_connection m_schemeConnection;
    bool m_relayoutSuspended = false;
    bool m_relayoutPending = false;
    bool m_destroyed = false;
};
