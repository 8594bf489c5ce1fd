#pragma once
// The program's one top-level window: an MDI frame without a system caption
// whose caption, borders and caption buttons the visual manager draws. It
// holds the menu row (the toolbar toggle and the menu bar), the vertical tool
// strip on the left and the MDI area; keeps the preferences read from the
// settings; routes commands to the active floating frame or view first;
// arranges its view windows its own way; and on close saves the session page,
// its placement and the toolbar setting, closes the views and stops the feed.
//
// Pages, view creation, floating frames and the session-ended messages are
// members of this class too; they come with their own code and reach the
// frame through the virtual page operations below.
//
// UI thread only; other threads reach it only through posted messages.

#include "app/AppServices.h"
#include "core/util/BoostSignal.h"
#include "options/spread/OptionSpread.h"
#include "platform/frames/Frame.h"
#include "ui/theme/ChromeWindow.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBaseChartWnd;
class CFlexiStore;
class CFloatFrame;
class CKVChartApp;
class CMainMenuBar;
class IViewShell;
class SpreadSelectView;
class CMXGlyphButton;
class CMXMainToolBar;
class CMXViewToolBar;

// Commands of the main frame.
inline constexpr UINT ID_FILE_NEW_PAGE = 57600;
inline constexpr UINT ID_FILE_OPEN_PAGE = 57601;
inline constexpr UINT ID_FILE_SAVE_PAGE = 57603;
inline constexpr UINT ID_FILE_SAVE_PAGE_AS = 57604;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_WINDOW_CLOSE_ALL = 34475;
inline constexpr UINT ID_WINDOW_NEXT_VIEW = 34476;
inline constexpr UINT ID_WINDOW_PREVIOUS_VIEW = 34477;
inline constexpr UINT ID_SETTINGS = 34478;
inline constexpr UINT ID_CYCLE_COLOR_SCHEME = 34568;
inline constexpr UINT ID_FRAME_SIZE_1400 = 34590;
inline constexpr UINT ID_SHOW_STATUS_TEXT = 34561;
inline constexpr UINT ID_TOGGLE_TOOLBAR = 34608;
inline constexpr UINT ID_SEND_TO_STRATEGY_BUILDER = 34487;
inline constexpr UINT kMainFrameResource = 128;
inline constexpr UINT kDocumentMenu = 276;
inline constexpr int kMenuBarId = 59398;
inline constexpr int kMainToolBarId = 1000;

// The view kinds' menu resources, each merged into the document menu; the
// first is the chart's.
inline constexpr std::array<UINT, 17> kViewKindMenus = {156, 157, 158, 159, 160, 273, 274, 361, 362,
                                                        201, 204, 295, 540, 542, 643, 547, 581};

class CMainFrame : public CMXChromeWindow<CMDIFrameWnd>
{
public:
    explicit CMainFrame(CKVChartApp& app);
    ~CMainFrame() override;

    // Pages. Writes the page file: the MDI child views and the floating
    // frames' views, each from back to front; with `setCurrent` the path
    // becomes the current page, which then counts as unmodified. A file that
    // cannot be written is reported and nothing else changes.
    virtual bool SavePage(const std::string& path, bool setCurrent);
    // Replaces the layout with the page's. A file that is not a page, or is
    // damaged, is refused before anything closes (reported unless `quiet`),
    // so the current layout stays. `viewFlag` goes to every view's load.
    virtual bool LoadPage(const std::string& path, int viewFlag, bool quiet);
    // The session page at start-up ("Default.kvp", else "Basic.kvp"),
    // quietly; the current page path stays empty.
    virtual void OpenDefaultPage();
    // Asks whether to save a modified page; false: the caller must stop.
    virtual bool PromptSaveModified();
    // Saves to the current page path, else to a name asked for first.
    virtual bool SaveCurrentPage();
    // The page commands.
    void NewPage();
    void OpenPage();
    void SavePageAs();
    // Every MDI child gets WM_CLOSE, the last found first; then every
    // floating frame of this frame.
    virtual void CloseChildViews();
    virtual void CloseFloatFrames();

    // The session page written at every close.
    std::string GetSessionPagePath() const;
    const std::string& GetCurrentPagePath() const { return m_currentPagePath; }
    void SetCurrentPagePath(const std::string& path);
    bool IsPageModified() const { return m_pageModified; }
    // The page file last loaded only in part or refused, which no save has
    // replaced since; empty when none.
    const std::string& GetPartPagePath() const { return m_partPagePath; }
    void SetPageModified(bool modified) { m_pageModified = modified; }

    // Preferences read when the frame is created.
    const FramePreferences& GetPreferences() const { return m_preferences; }
    bool IsToolBarVisible() const { return m_toolBarVisible; }
    void ToggleToolBar();
    void CycleColorScheme();
    // Stores the status text (shared with the feed's threads through the
    // application); with `show` a changed text is shown by the status command.
    void SetStatusText(const std::string& text, bool show);
    // The feed ended the session: the reason is shown, then the frame closes
    // as the user would close it. Only the first call does anything.
    void OnSessionEnded(int reason);
    bool HasSessionEnded() const { return m_sessionEnded; }

    // The floating frame that commands go to first, while it is active.
    CWnd* GetActiveFloatFrame() const { return m_activeFloatFrame; }
    void SetActiveFloatFrame(CWnd* frame);

    // Views. A new view is made by ConstructView (null for a kind this build
    // has no view for: nothing opens then). The link argument goes to the
    // view's constructor unchanged. Each creator returns the view, or null.
    virtual CBaseChartWnd* ConstructView(int kind, int linkArgument);
    // In an MDI child frame: at `placement` when given, else maximised when
    // asked. An `existing` view moves into the new frame.
    CBaseChartWnd* CreateChildView(int kind, int linkArgument, const WINDOWPLACEMENT* placement,
                                   CBaseChartWnd* existing, bool maximise);
    // In a floating frame at `rect` (null: the default place).
    CBaseChartWnd* CreateFloatingView(int kind, int linkArgument, const CRect* rect, CBaseChartWnd* existing);
    // Shift held: floating; otherwise a child frame, maximised when the
    // active child was (which is restored first).
    CBaseChartWnd* OpenNewView(int kind, int linkArgument);
    // The studies of a command in every chart window, docked or floating.
    int CountChartStudies(int commandId);
    CFloatFrame* CreateFloatFrame(const CRect* rect);
    // Moves a view from its child frame into a floating frame, and back.
    void FloatView(CBaseChartWnd* view);
    void DockView(CFloatFrame* frame);
    // The floating frames of this main frame, front first.
    const std::vector<CFloatFrame*>& GetFloatFrames() const { return m_floatFrames; }
    void OnFloatFrameGone(CFloatFrame* frame);
    // The symbol and period new views start on.
    void GetDefaultSymbol(std::string& symbol, int& period) const;
    // Sets the page-modified flag and shows it in the title, once.
    void MarkPageModified();
    // Entries through which views open other views on a symbol ("set
    // symbol": the symbol with 5, 0, 0, 1). Shift opens a floating frame,
    // except for the risk graph, which always opens in a child frame and
    // takes the link argument as its channel.
    CBaseChartWnd* OpenChart(const std::string& symbol, int linkArgument);
    // A chain as of a past day (seconds) unless the date is -1.
    CBaseChartWnd* OpenOptionChain(const std::string& symbol, int linkArgument, std::int32_t asOfDate = -1);
    CBaseChartWnd* OpenOptionProfile(const std::string& symbol, int linkArgument);
    CBaseChartWnd* OpenRiskGraphForSymbol(const std::string& symbol, int linkArgument);
    // A risk graph in a new child frame showing the spread (when it has legs) on the underlying.
    CBaseChartWnd* OpenRiskGraph(const std::string& symbol, const OptionSpread& spread, int linkArgument);
    // A new projection view in a child frame (Shift or not) on the symbol, handed the spread
    // when it has legs; the page's modified flag stays as it was.
    CBaseChartWnd* OpenProjection(const std::string& symbol, const OptionSpread& spread, int linkArgument);
    // The option chain's "Decay" entry: the open decay view (else a new one)
    // shows the option on its underlying. Null when no decay view opened.
    CBaseChartWnd* OpenDecayForOption(const std::string& underlying, std::int32_t expiration, double strike,
                                      bool isCall);
    // A new strategy builder in a child frame on the link channel, on the symbol with the target
    // price and date (-1: automatic). Null when none opened.
    CBaseChartWnd* OpenStrategyBuilder(const std::string& symbol, double targetPrice, std::int32_t targetDate,
                                       int linkChannel);
    // A new spread select view on the link channel on the symbol, with the spread's first leg as
    // its criteria: in a child frame; and (Shift: floating) with the target price and date as well.
    CBaseChartWnd* SendToSpreadSelect(const std::string& symbol, const OptionSpread& spread, int linkChannel);
    CBaseChartWnd* OpenSpreadSelect(const std::string& symbol, const OptionSpread& spread, int linkChannel,
                                    double targetPrice, std::int32_t targetDate);
    // A new option skew view in a child frame on the link channel, handed the symbol and the spread.
    CBaseChartWnd* SendToOptionSkew(const std::string& symbol, const OptionSpread& spread, int linkChannel);
    // The views' link menu: opens the view of `command` on `symbol`.
    void OpenViewForSymbol(UINT command, const std::string& symbol, int linkArgument);
    // Trade ticket entries: each opens a new ticket (Shift: floating) and
    // fills it; the ticket returned, or null when none opened. A spread of
    // two or more legs needs a symbol that takes multi-leg orders, and a
    // stock leg may not be part of one: either refusal is said in a message
    // box and opens nothing.
    CBaseChartWnd* SendStockOrderToTicket(const std::string& symbol, int side, int orderType, double price,
                                          double secondPrice);
    CBaseChartWnd* SendOptionOrderToTicket(const std::string& underlying, double strike,
                                           std::int32_t expiration, bool isCall, int side, int orderType,
                                           double limitPrice, double stopPrice);
    CBaseChartWnd* SendSpreadToTicket(const std::vector<OptionSpread::Leg>& legs, const std::string& symbol);

    // MDI children in window order, front first (owned ones left out).
    CMDIChildWnd* NextChildFrame(CMDIChildWnd* after) const;
    // The visible children for an arrangement; `anyMinimised` set when one is.
    std::vector<CMDIChildWnd*> CollectChildrenForArrange(bool& anyMinimised) const;

    HMENU GetViewKindMenu(std::size_t kind) const;
    CMainMenuBar* GetMenuBar() const { return m_menuBar.get(); }
    CMXGlyphButton* GetToolBarToggle() const { return m_toggle.get(); }

    // The cursor time and the display toggles (kind 0: cross-hairs) shared by
    // the charts and the risk graph.
    boost::signals2::signal<void(std::int32_t)> CursorTimeSignal;
    boost::signals2::signal<void(int, bool)> CrossHairsSignal;
    void BroadcastCursorTime(std::int32_t time) { CursorTimeSignal(time); }
    void BroadcastCrossHairs(int kind, bool on) { CrossHairsSignal(kind, on); }

    // The frame's menu goes to the menu bar instead of a system menu bar.
    BOOL Create(const char* className, const char* windowName, DWORD style, const CRect& rect, CWnd* parent,
                UINT menuId, DWORD exStyle, CCreateContext* context) override;
    void RecalcLayout(BOOL notify = TRUE) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    BOOL OnFrameCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    BOOL OnMDIWindowCmd(UINT id) override;
    void OnUpdateFrameMenu(HMENU menu) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;

    CMXViewToolBar* GetViewToolBar() const { return m_viewToolBar.get(); }
    CMXMainToolBar* GetMainToolBar() const { return m_mainToolBar.get(); }

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) override;
    LRESULT OnNcHitTest(CPoint point) override;
    void OnNcPaint() override;
    BOOL OnNcActivate(BOOL active) override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

    CKVChartApp& m_app;

private:
    // A new window grows until its tables' columns and its bars' controls show.
    void FitToContent(CMDIChildWnd& frame);
    void FitToContent(CFloatFrame& frame);
    // The tool strip on the left: the view toolbar and, below it, the main toolbar.
    void CreateToolBars();
    void ReadPreferences();
    void ApplyColorScheme(int scheme);
    void RedrawAll();
    void EditPreferences();
    void ShowStatusText();
    void Cascade();
    void Tile(bool horizontal);

    std::string m_currentPagePath;
    bool m_pageModified = false;
    // The page file last loaded that was not read whole (views left out, or
    // refused), and how many views it lost; a save asks before it replaces
    // that file, and the session save keeps a copy of it.
    std::string m_partPagePath;
    int m_partPageLeftOut = 0;
    FramePreferences m_preferences;
    bool m_toolBarVisible = true;
    bool m_inLayout = false;
    bool m_active = false;
    CWnd* m_activeFloatFrame = nullptr;
    std::unique_ptr<CWnd> m_clientArea; // the MDI client, painted in the scheme's colours
    std::unique_ptr<CMainMenuBar> m_menuBar;
    std::unique_ptr<CMXGlyphButton> m_toggle;
    std::unique_ptr<CMXViewToolBar> m_viewToolBar;
    CSize m_viewToolBarSize;
    std::unique_ptr<CMXMainToolBar> m_mainToolBar;
    std::array<HMENU, kViewKindMenus.size()> m_viewMenus{};
    bool m_sessionEnded = false;
    // A new child frame of the kind, maximised when the active child was (which is restored first).
    CBaseChartWnd* OpenInChildFrame(int kind, int linkArgument);
    // A new spread select view on the channel, handed what the caller has; a view of another
    // class takes the symbol alone.
    CBaseChartWnd* OpenSpreadSelectView(const std::string& symbol, int linkChannel, bool inChildFrame,
                                        const std::function<void(SpreadSelectView&)>& hand);
    // Runs the view command of `kind`; true when the kind is a view's.
    bool OnViewCommand(UINT command);
    // The views of the page, each list from back to front.
    std::vector<CBaseChartWnd*> ChildViewsBackToFront() const;
    std::vector<CBaseChartWnd*> FloatingViewsBackToFront() const;
    // Opens the views of one group of a page: in child frames or floating.
    struct ViewGroupLoad
    {
        int opened = 0;
        int leftOut = 0;
    };
    ViewGroupLoad LoadViewGroup(CFlexiStore& store, bool floating, int viewFlag);
    // Asks before a save replaces the page file that was opened in part;
    // false: nothing more is to be saved there.
    bool ConfirmReplacePartPage();
    // Before the session save: keeps the session page file beside it when it
    // was opened in part.
    void KeepPartSessionPage();
    // Frees the host frames whose windows are gone (never from inside one of them).
    void PruneHosts();
    std::vector<std::unique_ptr<CWnd>> m_hosts; // child and floating frames
    std::vector<CFloatFrame*> m_floatFrames;    // front first
    std::unique_ptr<IViewShell> m_viewShell;
};
