/*
 * Drives the program's main MDI window: it draws its own frame, lays out the menu bar, toolbars
 * and MDI client, opens views in child or floating frames, and routes commands to them. Opening
 * runs from a command or another view's request through ConstructView to CreateChildView or
 * CreateFloatingView, which host the view and store the host in m_hosts. FloatView and DockView
 * move a living view between the two host kinds. OnCreate must finish its bars and preferences
 * before layout runs, which m_inLayout enforces, and OnClose must save the session page before it
 * closes the views that page describes.
 */
#include "app/MainFrame.h"

#include "app/AppSupport.h"
#include "app/DlgSessionEnded.h"
#include "app/FloatFrame.h"
#include "app/KVChartApp.h"
#include "app/MainMenuBar.h"
#include "app/PageFile.h"
#include "app/ViewKinds.h"
#include "app/WindowArrange.h"
#include "broker/DebugOutput.h"
#include "chart/BaseChartWnd.h"
#include "chart/BaseFrame.h"
#include "chart/MultiChartView.h"
#include "chart/ViewShell.h"
#include "core/data/DataFeed.h"
#include "core/data/SymbolHistory.h"
#include "core/util/MenuMerge.h"
#include "core/util/PrivateFonts.h"
#include "dataservice/ReferenceData.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/PrintDialog.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/system/Folders.h"
#include "platform/system/Settings.h"
#include "platform/window/ModalLoops.h"
#include "platform/window/NonClient.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyChartPane.h"
#include "trading/TradeTicketFill.h"
#include "ui/controls/Button.h"
#include "ui/controls/DlgYNC.h"
#include "ui/theme/VisualManager.h"
#include "ui/toolbars/MainToolBar.h"
#include "ui/toolbars/ViewToolBar.h"
#include "views/decay/DecayView.h"
#include "views/optionchain/OptionChainView.h"
#include "views/optionskew/OptionSkewView.h"
#include "views/projection/ProjectionView.h"
#include "views/riskgraph/RiskGraphView.h"
#include "views/spreadselect/SpreadSelectView.h"
#include "views/spreadselect/StrategySelectView.h"

#include <algorithm>

namespace
{
constexpr char kGlyphToolBarShown = 0x46;
constexpr char kGlyphToolBarHidden = 0x47;
constexpr UINT WM_POWERBROADCAST_MESSAGE = 0x0218;

// The function-local static registers the class on the first call and reuses the name afterwards.
// The two redraw styles invalidate the whole window on a size change, which a frame that paints
// its own borders needs.
const char* MainFrameClass()
{
    static const char* name = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, kNoClassBackground);
    return name;
}

CSize GlyphButtonSize()
{
    // A glyph size with a zero or negative side falls back to 20 by 20, so the toggle button and
    // the menu row, whose height depends on it, cannot collapse.
    const CSize glyph = GetPrivateFonts().toolGlyphSize;
    return glyph.cx > 0 && glyph.cy > 0 ? glyph : CSize(20, 20);
}

// The name the title shows: after the last separator, up to the last dot.
std::string PageName(const std::string& path)
{
    // For example "C:\pages\My.Day.kvp" gives "My.Day": the directory goes first, so a dot in a
    // folder name cannot cut the result, and then the text from the last dot on. A name without a
    // dot stays whole.
    const std::size_t slash = path.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// How many pixels wider a new host window must be for its view: its tables and controls
// (ContentShortfall) and the width the view's content asks for.
int HostShortfall(CWnd& host, CBaseChartWnd* view)
{
    int shortfall = ContentShortfall(host);
    if (view != nullptr && view->GetSafeHwnd() != nullptr)
    {
        // With a content width of 900 in a client 640 wide the view lacks 260 pixels, and the
        // larger of this and the host's own shortfall counts. Zero or less means that nothing
        // needs to grow; both FitToContent methods test for a positive value.
        CRect client;
        view->GetClientRect(&client);
        shortfall = std::max(shortfall, view->GetContentWidth() - client.Width());
    }
    return shortfall;
}

// The MDI client behind the views takes the scheme's workspace colour.
class CMainClientArea : public CWnd
{
protected:
    BOOL OnEraseBkgnd(CDC* dc) override
    {
        CRect area;
        GetClientRect(&area);
        // When the visual manager declines to fill the area, the base class erases it, so the
        // workspace is not left with stale pixels.
        return GetMXVisualManager()->OnFillMDIClientArea(dc, area) ? TRUE : CWnd::OnEraseBkgnd(dc);
    }
};

// A print job of the views on the toolkit's printing.
class ToolkitPrintJob : public CPrintJob
{
public:
    // Takes over the toolkit's job, which lives exactly as long as this adapter, so a view that
    // drops its print job drops the printer job with it.
    explicit ToolkitPrintJob(std::unique_ptr<CPrinterJob> job) : m_job(std::move(job)) {}
    int GetDeviceCaps(int index) const override { return m_job->GetDeviceCaps(index); }
    int GetCopies() const override { return m_job->GetCopies(); }
    bool StartDoc(const std::string& documentName) override { return m_job->StartDoc(documentName); }
    bool PrintPage(CDC* source, CSize sourceSize, const CRect& target) override
    {
        return m_job->PrintPage(source, sourceSize, target);
    }
    void EndDoc() override { m_job->EndDoc(); }

private:
    std::unique_ptr<CPrinterJob> m_job;
};

// What the views ask of the shell, answered by the main frame.
class MainViewShell : public IViewShell
{
public:
    // Holds a plain reference, so the shell must not outlive the frame. The frame owns it through
    // m_viewShell and its destructor takes it out of the global slot.
    explicit MainViewShell(CMainFrame& frame) : m_frame(frame) {}
    CWnd* GetMainWindow() override { return &m_frame; }
    bool IsPageModified() const override { return m_frame.IsPageModified(); }
    void MarkPageModified() override { m_frame.MarkPageModified(); }
    std::string GetAppTitle() const override { return ::GetAppTitle(); }
    std::unique_ptr<CPrintJob> RunPrintDialog(CWnd* owner, DWORD flags) override
    {
        // No job from the dialog becomes a null result here, so callers must test the pointer
        // before printing.
        std::unique_ptr<CPrinterJob> job = CPrinterJob::RunDialog(owner, flags);
        return job != nullptr ? std::make_unique<ToolkitPrintJob>(std::move(job)) : nullptr;
    }
    void FloatView(CBaseChartWnd* view) override { m_frame.FloatView(view); }
    bool GetDefaultSymbol(std::string& symbol, int& period) const override
    {
        // The answer tells whether a symbol was found; the period is filled in either case.
        m_frame.GetDefaultSymbol(symbol, period);
        return !symbol.empty();
    }

private:
    CMainFrame& m_frame;
};

constexpr UINT kFirstPaneId = 59648;
constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;

// The kinds of the views' link menu.
int KindOfLinkCommand(UINT command)
{
    // Zero stands for a command that is not in this list, and OpenViewForSymbol does nothing for
    // it. A new entry in the link menu needs a case here to have an effect.
    switch (command)
    {
    case 34465:
        return kViewKindChart;
    case 34468:
        return kViewKindOptionChain;
    case 34469:
        return 3;
    case 34470:
        return kViewKindRiskGraph;
    case 34471:
        return 13;
    case 34473:
        return 18;
    case 34474:
        return 20;
    case 34486:
        return kViewKindOptionProfile;
    case 34567:
        return 12;
    case 34570:
        return 22;
    default:
        return 0;
    }
}

bool IsFrameCommand(UINT id)
{
    // This list and the switch in OnFrameCmdMsg must name the same commands. An id missing here
    // goes to the base class and does not reach the switch; an id missing there is swallowed as
    // handled without doing anything.
    switch (id)
    {
    case ID_WINDOW_NEXT_VIEW:
    case ID_WINDOW_PREVIOUS_VIEW:
    case ID_WINDOW_CLOSE_ALL:
    case ID_SETTINGS:
    case ID_CYCLE_COLOR_SCHEME:
    case ID_FRAME_SIZE_1400:
    case ID_SHOW_STATUS_TEXT:
    case ID_TOGGLE_TOOLBAR:
    case ID_APP_EXIT:
    case ID_FILE_NEW_PAGE:
    case ID_FILE_OPEN_PAGE:
    case ID_FILE_SAVE_PAGE:
    case ID_FILE_SAVE_PAGE_AS:
        return true;
    default:
        return false;
    }
}
} // namespace

CMainFrame::CMainFrame(CKVChartApp& app)
    : m_app(app), m_menuBar(std::make_unique<CMainMenuBar>()), m_toggle(std::make_unique<CMXGlyphButton>()),
      m_viewToolBar(std::make_unique<CMXViewToolBar>()), m_mainToolBar(std::make_unique<CMXMainToolBar>())
{
    // Filled before the window exists, because sizing, painting and hit testing all work on
    // m_caption and can start as soon as the window is created.
    CMXVisualManager::BuildFrameCaptionButtons(m_caption);
}

CMainFrame::~CMainFrame()
{
    // The shell and the study counter both refer to this frame, so both are withdrawn before it
    // goes. The comparison leaves a shell that someone else has installed since then in place.
    if (m_viewShell != nullptr && GetViewShell() == m_viewShell.get())
    {
        SetViewShell(nullptr);
        CStudyChartPane::SetApplicationStudyCounter({});
    }
    // The window is destroyed while this class is still whole: messages sent during destruction
    // reach the overrides here, which would no longer be possible from a base class destructor.
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
    // The merged menus belong to the frame and go after the window, since the menu bar and the
    // child frames were given the same handles.
    for (HMENU& menu : m_viewMenus)
    {
        if (menu != nullptr)
            ::DestroyMenu(menu);
        menu = nullptr;
    }
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CMDIFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // The system caption is taken off because the visual manager draws the caption and answers the
    // hit tests for it.
    cs.style &= ~WS_CAPTION;
    cs.lpszClass = MainFrameClass();
    return TRUE;
}

BOOL CMainFrame::Create(const char* className, const char* windowName, DWORD style, const CRect& rect,
                        CWnd* parent, UINT menuId, DWORD exStyle, CCreateContext* context)
{
    if (!CMDIFrameWnd::Create(className, windowName, style, rect, parent, menuId, exStyle, context))
        return FALSE;
    // The menu row of the window itself is removed and the same default menu is handed to the
    // drawn menu bar. The layout follows, since the bar's height may depend on its menu.
    SetMenu(nullptr);
    m_menuBar->SetMenu(m_hMenuDefault);
    OnUpdateFrameTitle(TRUE);
    RecalcLayout();
    return TRUE;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context)
{
    if (!CMDIFrameWnd::OnCreateClient(cs, context))
        return FALSE;
    if (CWnd* client = GetMDIClient())
        client->ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    auto area = std::make_unique<CMainClientArea>();
    // The subclass object is kept only when the hook succeeded. Otherwise it is dropped here and
    // the MDI client goes on painting its default background.
    if (m_hWndMDIClient != nullptr && area->SubclassWindow(m_hWndMDIClient))
        m_clientArea = std::move(area);
    // Keeps the frame's full-window painting off its child windows, which would flicker under it
    // otherwise.
    ModifyStyle(0, WS_CLIPCHILDREN);
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs)
{
    if (CMDIFrameWnd::OnCreate(cs) == -1)
        return -1;
    // Holds RecalcLayout back while the bars are being made, as creating windows can ask for a
    // layout that would work on half of them. It is released at the end, followed by a single
    // complete layout.
    m_inLayout = true;
    if (!m_menuBar->Create(this, kMenuBarId))
        return -1;
    const CSize glyph = GlyphButtonSize();
    m_toggle->Create("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(CPoint(0, 0), glyph), this,
                     ID_TOGGLE_TOOLBAR);
    CreateToolBars();

    // Each merged menu sits at the same index as its entry in kViewKindMenus. CreateChildView
    // relies on this when it turns a position in that table into a menu handle.
    for (std::size_t kind = 0; kind < kViewKindMenus.size(); ++kind)
        m_viewMenus[kind] = LoadMenuMerged(kDocumentMenu, kViewKindMenus[kind]);
    // The chart cannot send to the strategy builder.
    if (m_viewMenus[0] != nullptr)
        ::DeleteMenu(m_viewMenus[0], ID_SEND_TO_STRATEGY_BUILDER, MF_BYCOMMAND);

    // The preferences must be read before ToggleToolBar below, which shows or hides the bars by
    // the m_toolBarVisible read here.
    ReadPreferences();
    m_viewShell = std::make_unique<MainViewShell>(*this);
    // Installed during creation, so that the shell is in place before this frame opens its first
    // view.
    SetViewShell(m_viewShell.get());
    // A study's per-application limit counts it in every chart window.
    CStudyChartPane::SetApplicationStudyCounter([this](int commandId)
                                                { return CountChartStudies(commandId); });
    RedrawAll();
    ToggleToolBar();
    m_inLayout = false;
    RecalcLayout();
    return 0;
}

void CMainFrame::CreateToolBars()
{
    // The size is taken only when the bar could be made. Its width then serves both bars and is
    // the amount by which RecalcLayout moves the MDI client to the right.
    if (CMXViewToolBar::CreateFromViewTable(*m_viewToolBar, this))
        m_viewToolBarSize = m_viewToolBar->CalcFixedLayout(FALSE, FALSE);
    m_mainToolBar->Create(this, m_viewToolBarSize.cx, kMainToolBarId);
}

HMENU CMainFrame::GetViewKindMenu(std::size_t kind) const
{
    // An index beyond the table yields null, which OnUpdateFrameMenu replaces with the default
    // menu.
    return kind < m_viewMenus.size() ? m_viewMenus[kind] : nullptr;
}

// Each setting carries the default for a first run: the last opened symbol is used, saving is
// asked for and the toolbar shows, while pointer restoring and ticket clearing are off. Flags are
// stored as numbers and any nonzero value counts as on. The colour scheme and the pointer option
// are also applied at once, not just remembered.
void CMainFrame::ReadPreferences()
{
    CSettingsStore& settings = m_app.Settings();
    m_preferences.defaultSymbol = settings.GetProfileString("DEFAULTS", "SYMBOL", "IBM");
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->AddInitialSymbol(m_preferences.defaultSymbol.c_str());
    m_preferences.defaultPeriod = settings.GetProfileInt("DEFAULTS", "PERIOD", 0);
    m_preferences.lastOpened = settings.GetProfileInt("SETTINGS", "LASTOPENED", 1) != 0;
    m_preferences.colorScheme = settings.GetProfileInt("DEFAULTS", "THEME", 1);
    GetMXVisualManager()->SetColorScheme(m_preferences.colorScheme);
    m_preferences.askSave = settings.GetProfileInt("SETTINGS", "ASKSAVE", 1) != 0;
    m_toolBarVisible = settings.GetProfileInt("SETTINGS", "TOOLBAR", 1) != 0;
    m_preferences.restorePointer = settings.GetProfileInt("DEFAULTS", "RESTOREPOINTER", 0) != 0;
    SetRestorePointer(m_preferences.restorePointer);
    m_preferences.clearTicket = settings.GetProfileInt("SETTINGS", "CLEARTICKET", 0) != 0;
}

void CMainFrame::RedrawAll()
{
    if (GetSafeHwnd() != nullptr)
        RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

void CMainFrame::RecalcLayout(BOOL)
{
    // The flag keeps the moves below from re-entering the layout, since resizing a child can ask
    // for another one. The menu bar tests cover calls that arrive before OnCreate has built it.
    if (m_inLayout || m_menuBar == nullptr || m_menuBar->GetSafeHwnd() == nullptr)
        return;
    m_inLayout = true;
    CRect area;
    GetClientRect(&area);
    // OnNcCalcSize makes the whole window client area, so the room for the drawn border and
    // caption has to be taken off by hand before anything is placed.
    GetMXVisualManager()->DeflateByChromeFrame(&area);

    const CSize glyph = GlyphButtonSize();
    // The taller of the two sets the row: a bar of 22 and a glyph of 20 give 22, and the toggle is
    // stretched to match.
    const int rowHeight = std::max(m_menuBar->GetBarHeight(), static_cast<int>(glyph.cy));
    if (m_toggle->GetSafeHwnd() != nullptr)
        m_toggle->MoveWindow(area.left, area.top, glyph.cx, rowHeight);
    m_menuBar->MoveWindow(area.left + glyph.cx, area.top, std::max(0, area.Width() - glyph.cx), rowHeight);
    area.top += rowHeight;

    // Say 1000 by 700 remains inside the chrome, the menu row is 24 high and the view bar 60 by
    // 300. The view bar then sits at the left, the main bar fills the 376 pixels below it, and the
    // MDI client gets 940 by 676. With the toolbar hidden the left edge does not move, and the
    // client takes the full width.
    if (m_toolBarVisible && m_viewToolBar != nullptr && m_viewToolBar->GetSafeHwnd() != nullptr)
    {
        m_viewToolBar->MoveWindow(area.left, area.top, m_viewToolBarSize.cx, m_viewToolBarSize.cy);
        if (m_mainToolBar != nullptr && m_mainToolBar->GetSafeHwnd() != nullptr)
            m_mainToolBar->MoveWindow(area.left, area.top + m_viewToolBarSize.cy, m_viewToolBarSize.cx,
                                      std::max(0, area.Height() - static_cast<int>(m_viewToolBarSize.cy)));
        area.left += m_viewToolBarSize.cx;
    }
    // The sizes are clamped at zero, because a very small window can leave less room than the menu
    // row and the bars have taken.
    if (CWnd* client = GetMDIClient())
        client->MoveWindow(area.left, area.top, std::max(0, area.Width()), std::max(0, area.Height()));
    m_inLayout = false;
}

// Brings the button and both bars in line with m_toolBarVisible but does not flip it. The command
// handler flips the flag first and calls RecalcLayout afterwards, because hiding the bars alone
// would leave their column empty.
void CMainFrame::ToggleToolBar()
{
    if (m_toggle->GetSafeHwnd() != nullptr)
    {
        m_toggle->SetGlyph(m_toolBarVisible ? kGlyphToolBarShown : kGlyphToolBarHidden);
        m_toggle->SetTooltip(m_toolBarVisible ? "Hide Tool Bar" : "Show Tool Bar");
        m_toggle->Invalidate(FALSE);
    }
    for (CWnd* bar : {static_cast<CWnd*>(m_viewToolBar.get()), static_cast<CWnd*>(m_mainToolBar.get())})
    {
        if (bar != nullptr && bar->GetSafeHwnd() != nullptr)
            bar->ShowWindow(m_toolBarVisible ? SW_SHOW : SW_HIDE);
    }
}

void CMainFrame::ApplyColorScheme(int scheme)
{
    // The preference is stored whatever the visual manager answers, while the repaint depends on
    // that answer. Nothing is written to the settings here; the two callers do that themselves.
    m_preferences.colorScheme = scheme;
    if (GetMXVisualManager()->SetColorScheme(scheme))
        RedrawAll();
}

void CMainFrame::CycleColorScheme()
{
    const int current = GetMXVisualManager()->GetSchemeIndex();
    // Scheme 0 goes to 1 and scheme 1 back to 0. The starting point is the scheme in use, asked
    // from the visual manager, not the stored preference.
    ApplyColorScheme(current == 1 ? 0 : current + 1);
    m_app.Settings().WriteProfileInt("DEFAULTS", "THEME", m_preferences.colorScheme);
}

void CMainFrame::EditPreferences()
{
    // The dialog works on a copy, so a cancelled edit leaves the running preferences and the
    // settings untouched.
    FramePreferences edited = m_preferences;
    edited.colorScheme = GetMXVisualManager()->GetSchemeIndex();
    if (!m_app.Services().EditPreferences(edited))
        return;
    CSettingsStore& settings = m_app.Settings();
    // A preference added to the dialog needs a line in three places: here for the running program,
    // in the writes below, and in ReadPreferences. Without the last two the change is lost at the
    // next start.
    m_preferences.lastOpened = edited.lastOpened;
    m_preferences.askSave = edited.askSave;
    m_preferences.clearTicket = edited.clearTicket;
    m_preferences.defaultSymbol = edited.defaultSymbol;
    m_preferences.defaultPeriod = edited.defaultPeriod;
    m_preferences.restorePointer = edited.restorePointer;
    SetRestorePointer(edited.restorePointer);
    settings.WriteProfileInt("SETTINGS", "LASTOPENED", edited.lastOpened ? 1 : 0);
    settings.WriteProfileInt("SETTINGS", "ASKSAVE", edited.askSave ? 1 : 0);
    settings.WriteProfileInt("SETTINGS", "CLEARTICKET", edited.clearTicket ? 1 : 0);
    settings.WriteProfileString("DEFAULTS", "SYMBOL", edited.defaultSymbol);
    settings.WriteProfileInt("DEFAULTS", "PERIOD", edited.defaultPeriod);
    settings.WriteProfileInt("DEFAULTS", "THEME", edited.colorScheme);
    ApplyColorScheme(edited.colorScheme);
    settings.WriteProfileInt("DEFAULTS", "RESTOREPOINTER", edited.restorePointer ? 1 : 0);
}

void CMainFrame::SetStatusText(const std::string& text, bool show)
{
    m_app.SetStatusText(text, show);
}

void CMainFrame::ShowStatusText()
{
    // The box shows a copy. If a feed thread stores a different text while the box is open, the
    // comparison after it fails and the new text stays for its own command instead of being
    // emptied unseen.
    const std::string text = m_app.GetStatusText();
    if (text.empty())
        return;
    MessageBox(text.c_str(), GetAppTitle().c_str(), MB_OK);
    // Emptied only now, so a report of the same text while the box is open
    // does not queue the same box again, and a later one does show.
    if (m_app.GetStatusText() == text)
        m_app.TakeStatusText();
}

void CMainFrame::OnSessionEnded(int reason)
{
    if (m_sessionEnded)
        return;
    // Set before the dialog opens, because its message loop can deliver a second report while the
    // first is on screen. OnClose reads the same flag to end the program even when the save
    // question is cancelled.
    m_sessionEnded = true;
    DlgSessionEnded dialog(nullptr);
    dialog.m_message = SessionEndedMessage(reason, m_app.GetStatusText());
    dialog.DoModal();
    // Read after the dialog has returned, as the window may have been destroyed while it was up.
    const HWND handle = GetSafeHwnd();
    if (handle == nullptr)
        return;
    if (GetModalLoopDepth() == 0)
    {
        SendMessage(WM_CLOSE);
        return;
    }
    // The report came inside another loop (a dialog, a menu): the close destroys the views, and
    // that loop would return into a window that is gone. The close waits until it has returned.
    CallAfterModalLoops(
        [handle]
        {
            // The frame is looked up again by its handle. The deferred call may run after the
            // frame has gone, and then it finds nothing and does nothing.
            if (CWnd* frame = CWnd::FromHandle(handle))
                frame->SendMessage(WM_CLOSE);
        });
}

// Pages.

std::string CMainFrame::GetSessionPagePath() const
{
    // OnClose and KeepPartSessionPage compare this with stored page paths as plain text, so a
    // change to how it is put together affects those comparisons as well as the place of the file.
    return m_app.GetUserFolder() + "/Default.kvp";
}

void CMainFrame::SetCurrentPagePath(const std::string& path)
{
    m_currentPagePath = path;
    OnUpdateFrameTitle(TRUE);
}

// True means that the caller may go on and discard the page: nothing had changed, asking is
// switched off, the user said no, or the save succeeded. With asking switched off, changes are
// dropped without a question.
bool CMainFrame::PromptSaveModified()
{
    if (!m_preferences.askSave || !m_pageModified)
        return true;
    std::string question = "This Page has been modified.\nDo you want to save it?";
    if (!m_currentPagePath.empty())
        question = PageFileTitle(m_currentPagePath) + " has been modified.\nDo you want to save it?";
    CDlgYNC dialog(this);
    dialog.m_question = question;
    const int answer = dialog.DoModal();
    // Taken up before the answer is looked at, so the choice not to be asked again holds together
    // with any answer, Cancel included.
    if (dialog.m_dontAsk != 0)
    {
        m_preferences.askSave = false;
        m_app.Settings().WriteProfileInt("SETTINGS", "ASKSAVE", 0);
    }
    if (answer == IDCANCEL)
        return false;
    // A save that was asked for and did not happen (cancelled or failed)
    // stops the caller, so the changes are not thrown away.
    if (answer == IDYES)
        return SaveCurrentPage();
    return true;
}

CMDIChildWnd* CMainFrame::NextChildFrame(CMDIChildWnd* after) const
{
    CWnd* client = GetMDIClient();
    if (client == nullptr)
        return nullptr;
    // Null starts at the front window, and each further step goes one window back in the stacking
    // order. The window passed in must still exist, so a caller that closes windows has to collect
    // them first.
    CWnd* wnd = after != nullptr ? after->GetWindow(GW_HWNDNEXT) : client->GetWindow(GW_CHILD);
    for (; wnd != nullptr; wnd = wnd->GetWindow(GW_HWNDNEXT))
    {
        // The MDI client can have other children, such as the titles of minimised windows, and the
        // cast passes over them.
        if (auto* child = dynamic_cast<CMDIChildWnd*>(wnd))
            return child;
    }
    return nullptr;
}

std::vector<CMDIChildWnd*> CMainFrame::CollectChildrenForArrange(bool& anyMinimised) const
{
    anyMinimised = false;
    std::vector<CMDIChildWnd*> children;
    for (CMDIChildWnd* child = NextChildFrame(nullptr); child != nullptr; child = NextChildFrame(child))
    {
        // Hidden windows are left out entirely. Minimised ones stay in the list and raise the
        // flag, so the caller can keep a row free for them. The order is front to back.
        if (!child->IsWindowVisible())
            continue;
        anyMinimised = anyMinimised || child->IsIconic();
        children.push_back(child);
    }
    return children;
}

void CMainFrame::CloseChildViews()
{
    // Collected in full before the first close, since closing a window would break the walk from
    // one sibling to the next. The closing then runs from the back to the front.
    std::vector<CMDIChildWnd*> children;
    for (CMDIChildWnd* child = NextChildFrame(nullptr); child != nullptr; child = NextChildFrame(child))
        children.push_back(child);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->SendMessage(WM_CLOSE);
}

void CMainFrame::CloseFloatFrames()
{
    // Works on a copy because a closing frame is taken out of m_floatFrames by OnFloatFrameGone.
    // The search before each message skips a frame that went away while an earlier one was
    // closing.
    const std::vector<CFloatFrame*> frames = m_floatFrames;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    {
        if (std::find(m_floatFrames.begin(), m_floatFrames.end(), *it) != m_floatFrames.end())
            (*it)->SendMessage(WM_CLOSE);
    }
}

void CMainFrame::SetActiveFloatFrame(CWnd* frame)
{
    m_activeFloatFrame = frame;
    // The list keeps window order: the frame activated last is in front.
    const auto found = std::find(m_floatFrames.begin(), m_floatFrames.end(), frame);
    // The rotation keeps the order of the others: with A, B, C in the list, activating C gives C,
    // A, B. A null or unknown frame leaves the list as it is.
    if (found != m_floatFrames.end())
        std::rotate(m_floatFrames.begin(), found, found + 1);
}

void CMainFrame::OnFloatFrameGone(CFloatFrame* frame)
{
    // Both raw references must go at once, or command routing and the view searches would reach a
    // frame without a window. The object itself stays in m_hosts until the next PruneHosts.
    std::erase(m_floatFrames, frame);
    if (m_activeFloatFrame == frame)
        m_activeFloatFrame = nullptr;
}

void CMainFrame::PruneHosts()
{
    // A host object outlives its window until a new host is about to be made. The handler that
    // closed the window can therefore still return into a living object.
    std::erase_if(m_hosts, [](const std::unique_ptr<CWnd>& host) { return host->GetSafeHwnd() == nullptr; });
}

// Views.

CBaseChartWnd* CMainFrame::ConstructView(int kind, int linkArgument)
{
    const ViewKindInfo* info = FindViewKind(kind);
    if (info == nullptr || info->construct == nullptr)
    {
        DebugOutputF("View kind %d is not available in this build.\r\n", kind);
        return nullptr;
    }
    // The result is a raw pointer that the caller owns; both callers put it into a unique_ptr at
    // once.
    return info->construct(linkArgument);
}

CBaseChartWnd* CMainFrame::CreateChildView(int kind, int linkArgument, const WINDOWPLACEMENT* placement,
                                           CBaseChartWnd* existing, bool maximise)
{
    const ViewKindInfo* info = FindViewKind(kind);
    if (info == nullptr)
        return nullptr;
    // Hosts whose windows have closed are released here, before another one is added.
    PruneHosts();
    // This pointer owns a new view until its window exists, so the early returns below delete it.
    // A view passed in as existing stays with the caller on failure, and FloatView and DockView
    // put it back into its old host.
    std::unique_ptr<CBaseChartWnd> made(existing == nullptr ? ConstructView(kind, linkArgument) : nullptr);
    if (existing == nullptr && made == nullptr)
        return nullptr;
    auto frame = std::make_unique<CBaseFrame>(true, false);
    if (!frame->Create(this, WS_CHILD | WS_OVERLAPPEDWINDOW))
        return nullptr;
    CBaseChartWnd* view = existing;
    if (view == nullptr)
    {
        if (!made->Create(nullptr, info->title != nullptr ? info->title : "", kViewStyle,
                          CRect(0, 0, 100, 100), frame.get(), kFirstPaneId))
        {
            // The host window goes first, then the two local owners delete the frame and the view
            // that could not be created.
            frame->DestroyWindow();
            return nullptr;
        }
        view = made.release();
    }
    frame->AttachView(view, existing != nullptr);
    HMENU menu = nullptr;
    // A kind whose menu is not in the table keeps a null handle, and the frame then shows the
    // default menu.
    const auto index = std::find(kViewKindMenus.begin(), kViewKindMenus.end(), info->kindMenu);
    if (index != kViewKindMenus.end())
        menu = GetViewKindMenu(static_cast<std::size_t>(index - kViewKindMenus.begin()));
    frame->SetHandles(menu, nullptr);
    if (placement != nullptr)
    {
        // The placement sets the restored rectangle, and maximising is a separate request to the
        // MDI client. The window thus has a proper size to return to when it is restored later.
        frame->SetWindowPlacement(placement);
        if (placement->showCmd == SW_SHOWMAXIMIZED)
            MDIMaximize(frame.get());
        frame->ShowWindow(SW_SHOW);
    }
    else
    {
        frame->ShowWindow(SW_SHOW);
        if (maximise)
            MDIMaximize(frame.get());
    }
    MDIActivate(frame.get());
    OnUpdateFrameMenu(menu);
    frame->RecalcLayout();
    // A stored placement or a maximised window keeps its size. Just a new window at its default
    // size is widened, after the layout that gives its view a real width to measure.
    if (placement == nullptr && !maximise)
        FitToContent(*frame);
    // The frame object is handed over last, because the calls above still use the local pointer.
    // Without an owner in m_hosts it would be deleted while its window is open.
    m_hosts.push_back(std::move(frame));
    return view;
}

void CMainFrame::FitToContent(CMDIChildWnd& frame)
{
    // A new window's default size is a share of the client area, which hides the right-hand
    // columns of a wide table (the chain's puts) or a bar's last buttons: it grows to show
    // them, within the client. A view that sized its window itself (the option cross) may
    // reach past the client: the window is kept whole inside it.
    CWnd* client = GetMDIClient();
    if (client == nullptr || frame.IsZoomed())
        return;
    CRect area;
    client->GetClientRect(&area);
    CRect place;
    frame.GetWindowRect(&place);
    // A child window is moved in its parent's coordinates, so the screen rectangle is converted
    // before it is compared with the client area and passed to MoveWindow.
    client->ScreenToClient(&place);
    CRect fitted = place;
    auto* host = dynamic_cast<CBaseFrame*>(&frame);
    if (const int shortfall = HostShortfall(frame, host != nullptr ? host->GetView() : nullptr);
        shortfall > 0)
        fitted = WidenToShow(fitted, shortfall, area.Width());
    // Applied even when nothing was widened, which brings back a window that reaches past the edge
    // by its own sizing.
    fitted = KeepInside(fitted, area);
    if (fitted != place)
    {
        frame.MoveWindow(fitted);
        frame.RecalcLayout();
    }
}

void CMainFrame::FitToContent(CFloatFrame& frame)
{
    // The default floating size is half the screen, which cuts a wide criteria row: the frame
    // grows as a new child window does, within its monitor's work area, and stays on it.
    if (frame.IsZoomed())
        return;
    const CRect work = GetWorkAreaOf(frame.GetSafeHwnd());
    CRect place;
    frame.GetWindowRect(&place);
    CRect fitted = place;
    if (const int shortfall = HostShortfall(frame, frame.GetView()); shortfall > 0)
    {
        // WidenToShow is given a width and no left edge, so the rectangle is shifted to count from
        // zero and back again. On a monitor whose work area starts at 1920, a frame at 2000 is
        // handled as if it stood at 80.
        fitted.OffsetRect(-work.left, 0);
        fitted = WidenToShow(fitted, shortfall, work.Width());
        fitted.OffsetRect(work.left, 0);
    }
    fitted = KeepInside(fitted, work);
    if (fitted != place)
        frame.MoveWindow(fitted);
}

CFloatFrame* CMainFrame::CreateFloatFrame(const CRect* rect)
{
    PruneHosts();
    CFloatFrame::RegisterClass();
    CRect place;
    if (rect != nullptr)
    {
        place = *rect;
    }
    else
    {
        CRect main;
        GetWindowRect(&main);
        // With the main window at 100,100, a frame of 4, a caption of 23 and a menu of 20, the new
        // frame starts at 104,143, or at 150 if the drawn menu bar ends there. On a full-screen
        // area of 1920 by 1017 it measures 960 by 508.
        const int left = main.left + GetSystemMetrics(SM_CXFRAME);
        int top = main.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU);
        // The frame draws its own caption and menu row, which may be taller: a new floating
        // frame never covers the menu bar.
        if (m_menuBar->GetSafeHwnd() != nullptr)
        {
            CRect bar;
            m_menuBar->GetWindowRect(&bar);
            top = std::max(top, static_cast<int>(bar.bottom));
        }
        place = CRect(left, top, left + GetSystemMetrics(SM_CXFULLSCREEN) / 2,
                      top + GetSystemMetrics(SM_CYFULLSCREEN) / 2);
    }
    auto frame = std::make_unique<CFloatFrame>();
    // If this fails, the frame object is deleted on return and neither list has heard of it.
    if (!frame->CreateEx(WS_EX_APPWINDOW, kFloatFrameClass, "",
                         WS_POPUP | WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, place, nullptr, 0))
        return nullptr;
    frame->SetOwnerFrame(GetSafeHwnd());
    CFloatFrame* raw = frame.get();
    // A new frame enters at the front because the list follows window order. This entry is a plain
    // pointer; m_hosts holds the ownership.
    m_floatFrames.insert(m_floatFrames.begin(), raw);
    m_hosts.push_back(std::move(frame));
    return raw;
}

CBaseChartWnd* CMainFrame::CreateFloatingView(int kind, int linkArgument, const CRect* rect,
                                              CBaseChartWnd* existing)
{
    const ViewKindInfo* info = FindViewKind(kind);
    if (info == nullptr)
        return nullptr;
    // The view is constructed before the frame, so a kind that cannot be built does not leave an
    // empty floating window behind.
    std::unique_ptr<CBaseChartWnd> made(existing == nullptr ? ConstructView(kind, linkArgument) : nullptr);
    if (existing == nullptr && made == nullptr)
        return nullptr;
    CFloatFrame* frame = CreateFloatFrame(rect);
    if (frame == nullptr)
        return nullptr;
    CBaseChartWnd* view = existing;
    if (view == nullptr)
    {
        if (!made->Create(nullptr, info->title != nullptr ? info->title : "", kViewStyle,
                          CRect(0, 0, 100, 100), frame, kFirstPaneId))
        {
            // Destroying the window is enough here: the frame object is already owned by m_hosts
            // and is released by a later PruneHosts, while the unused view is deleted on return.
            frame->DestroyWindow();
            return nullptr;
        }
        view = made.release();
    }
    frame->AttachView(view, existing != nullptr);
    frame->ShowWindow(SW_SHOW);
    // A given rectangle is a remembered or requested place, and an existing view brings its own,
    // so just the default size is adjusted.
    if (rect == nullptr && existing == nullptr)
        FitToContent(*frame);
    return view;
}

CBaseChartWnd* CMainFrame::OpenNewView(int kind, int linkArgument)
{
    // A negative value means that Shift was down when the current message was generated. Callers
    // that must not depend on the keyboard use OpenInChildFrame directly.
    if (GetKeyState(VK_SHIFT) < 0)
        return CreateFloatingView(kind, linkArgument, nullptr, nullptr);
    return OpenInChildFrame(kind, linkArgument);
}

CBaseChartWnd* CMainFrame::OpenInChildFrame(int kind, int linkArgument)
{
    BOOL maximised = FALSE;
    CMDIChildWnd* active = MDIGetActive(&maximised);
    const bool wasMaximised = active != nullptr && maximised;
    // The maximised window is restored before the new one is made, and the new one is then
    // maximised in its place, so the user stays in the maximised arrangement.
    if (wasMaximised)
        MDIRestore(active);
    return CreateChildView(kind, linkArgument, nullptr, nullptr, wasMaximised);
}

// True means that the id belongs to a view kind, even when the view could not be opened, so the
// command is not offered to anyone else.
bool CMainFrame::OnViewCommand(UINT command)
{
    const ViewKindInfo* info = FindViewKindByCommand(command);
    if (info == nullptr)
        return false;
    if (info->kind == kViewKindMyPositions)
    {
        // One My Positions view: a second command brings it forward.
        for (CMDIChildWnd* child = NextChildFrame(nullptr); child != nullptr; child = NextChildFrame(child))
        {
            auto* host = dynamic_cast<CBaseFrame*>(child);
            if (host != nullptr && host->GetView() != nullptr && host->GetView()->GetViewKind() == info->kind)
            {
                MDIActivate(host);
                return true;
            }
        }
        for (CFloatFrame* frame : m_floatFrames)
        {
            if (frame->GetView() != nullptr && frame->GetView()->GetViewKind() == info->kind)
            {
                frame->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                return true;
            }
        }
    }
    CBaseChartWnd* view = nullptr;
    if (info->kind == kViewKindTradeSeeker)
        // The trade seeker opens in a floating frame; Shift asks for a child window instead.
        view = GetKeyState(VK_SHIFT) < 0 ? CreateChildView(info->kind, -1, nullptr, nullptr, false)
                                         : CreateFloatingView(info->kind, -1, nullptr, nullptr);
    else
        view = OpenNewView(info->kind, -1);
    if (view == nullptr)
        return true;
    // The defaults go in before AfterOpening, so that step already finds a view that has been set
    // up.
    if (ViewKindTakesDefaults(info->kind))
        view->OnDefaults();
    view->AfterOpening(1);
    MarkPageModified();
    return true;
}

int CMainFrame::CountChartStudies(int commandId)
{
    int count = 0;
    // A host without a view or with another kind of view adds nothing, since the cast of a null or
    // unrelated pointer gives null. Child and floating frames are both walked, so moving a chart
    // between them does not change the total.
    const auto add = [&count, commandId](CBaseChartWnd* view)
    {
        if (auto* charts = dynamic_cast<CMultiChartView*>(view))
            count += charts->CountStudiesOfCommand(commandId);
    };
    for (CMDIChildWnd* child = NextChildFrame(nullptr); child != nullptr; child = NextChildFrame(child))
        if (auto* host = dynamic_cast<CBaseFrame*>(child))
            add(host->GetView());
    for (CFloatFrame* frame : m_floatFrames)
        add(frame->GetView());
    return count;
}

void CMainFrame::MarkPageModified()
{
    // Later changes return here, so views may call this as often as they like without the title
    // being set again each time.
    if (m_pageModified)
        return;
    m_pageModified = true;
    OnUpdateFrameTitle(TRUE);
}

void CMainFrame::FloatView(CBaseChartWnd* view)
{
    auto* child = view != nullptr ? dynamic_cast<CBaseFrame*>(view->GetParent()) : nullptr;
    // The view must be the one its child frame currently shows. A view that already floats has
    // another kind of parent and is left alone.
    if (child == nullptr || child->GetView() != view)
        return;
    // The saved rectangle is the view's place in the other form: its floating place while it sits
    // in a child frame, its docked place while it floats. A width below 1 means that none is
    // stored, and the child's present rectangle is used instead.
    CRect rect = view->GetSavedRect();
    if (rect.Width() < 1)
        child->GetWindowRect(&rect);
    WINDOWPLACEMENT placement;
    CRect normal;
    if (child->GetWindowPlacement(&placement))
        normal = placement.rcNormalPosition;
    else
        child->GetWindowRect(&normal);
    const CRect previous = view->GetSavedRect();
    const bool previousMaximized = view->GetSavedMaximized();
    view->SetSavedRect(normal, child->IsZoomed() != FALSE);
    // The view leaves its old host before the new one takes it, so destroying the old window at
    // the end does not take the view along.
    child->DetachView();
    if (CreateFloatingView(view->GetViewKind(), -1, &rect, view) == nullptr)
    {
        // A failed move puts the saved place back and returns the view to its old host, so the
        // user sees no change.
        view->SetSavedRect(previous, previousMaximized);
        child->AttachView(view, false);
        return;
    }
    child->DestroyWindow();
    MarkPageModified();
}

void CMainFrame::DockView(CFloatFrame* frame)
{
    CBaseChartWnd* view = frame != nullptr ? frame->GetView() : nullptr;
    if (view == nullptr)
        return;
    CRect floating;
    frame->GetWindowRect(&floating);
    WINDOWPLACEMENT placement;
    // The maximised state recorded by FloatView comes back here, and CreateChildView maximises the
    // window when it sees this value.
    placement.showCmd = view->GetSavedMaximized() ? SW_SHOWMAXIMIZED : SW_SHOW;
    placement.rcNormalPosition = view->GetSavedRect();
    if (placement.rcNormalPosition.Width() < 1)
        placement.rcNormalPosition = CRect(0, 0, floating.Width(), floating.Height());
    const CRect previous = view->GetSavedRect();
    view->SetSavedRect(floating, view->GetSavedMaximized());
    // The same order as in FloatView: detach, create the new host, and destroy the old one once
    // the view has moved.
    frame->DetachView();
    if (CreateChildView(view->GetViewKind(), -1, &placement, view, false) == nullptr)
    {
        view->SetSavedRect(previous, view->GetSavedMaximized());
        frame->AttachView(view, false);
        return;
    }
    frame->DestroyWindow();
    MarkPageModified();
}

void CMainFrame::GetDefaultSymbol(std::string& symbol, int& period) const
{
    symbol.clear();
    if (m_preferences.lastOpened)
    {
        if (SymbolHistory* history = SymbolHistory::Instance())
            symbol = history->GetCurrentOrNewest();
    }
    // The preferred symbol steps in when the last opened one is not wanted, there is no history,
    // or the history has nothing to give. The result can still be empty if the preference is.
    if (symbol.empty())
        symbol = m_preferences.defaultSymbol;
    period = m_preferences.defaultPeriod;
}

CBaseChartWnd* CMainFrame::OpenChart(const std::string& symbol, int linkArgument)
{
    CBaseChartWnd* view = OpenNewView(kViewKindChart, linkArgument);
    if (view == nullptr)
        return nullptr;
    // The defaults come first, so that the requested symbol is set last and is not replaced by a
    // default one.
    view->OnDefaults();
    view->SetSymbol(symbol, 5, 0, 0, 1);
    MarkPageModified();
    return view;
}

CBaseChartWnd* CMainFrame::OpenOptionChain(const std::string& symbol, int linkArgument, std::int32_t asOfDate)
{
    CBaseChartWnd* view = OpenNewView(kViewKindOptionChain, linkArgument);
    if (view == nullptr)
        return nullptr;
    if (auto* chain = dynamic_cast<OptionChainView*>(view))
        chain->SetSymbolAndDate(symbol, asOfDate);
    else
        view->SetSymbol(symbol, 5, 0, 0, 1);
    MarkPageModified();
    return view;
}

CBaseChartWnd* CMainFrame::OpenOptionProfile(const std::string& symbol, int linkArgument)
{
    CBaseChartWnd* view = OpenNewView(kViewKindOptionProfile, linkArgument);
    if (view == nullptr)
        return nullptr;
    view->SetSymbol(symbol, 5, 0, 0, 1);
    MarkPageModified();
    return view;
}

CBaseChartWnd* CMainFrame::OpenRiskGraphForSymbol(const std::string& symbol, int linkArgument)
{
    // This path ignores Shift and leaves the page's modified state alone. It also passes the link
    // argument on to SetSymbol, where the other openers pass a fixed 5.
    CBaseChartWnd* view = OpenInChildFrame(kViewKindRiskGraph, linkArgument);
    if (view != nullptr)
        view->SetSymbol(symbol, linkArgument, 0, 0, 1);
    return view;
}

CBaseChartWnd* CMainFrame::OpenRiskGraph(const std::string& symbol, const OptionSpread& spread,
                                         int linkArgument)
{
    CBaseChartWnd* view = OpenRiskGraphForSymbol(symbol, linkArgument);
    // A failed opening is covered by the cast, which gives null for null. A spread without legs
    // leaves the graph with the symbol alone.
    if (auto* graph = dynamic_cast<RiskGraphView*>(view); graph != nullptr && !spread.legs.empty())
        graph->SetSpreads(symbol, spread, true);
    return view;
}

CBaseChartWnd* CMainFrame::OpenDecayForOption(const std::string& underlying, std::int32_t expiration,
                                              double strike, bool isCall)
{
    // An open decay view is reused, child windows before floating ones, and a new one is made when
    // neither search finds any. Repeated requests therefore do not pile up windows.
    DecayView* decay = nullptr;
    for (CMDIChildWnd* child = NextChildFrame(nullptr); child != nullptr && decay == nullptr;
         child = NextChildFrame(child))
        if (auto* host = dynamic_cast<CBaseFrame*>(child))
            decay = dynamic_cast<DecayView*>(host->GetView());
    for (CFloatFrame* frame : m_floatFrames)
        if (decay == nullptr)
            decay = dynamic_cast<DecayView*>(frame->GetView());
    if (decay == nullptr)
        decay = dynamic_cast<DecayView*>(OpenNewView(kViewKindDecay, 5));
    if (decay == nullptr)
        return nullptr;
    // Set ahead of the symbol, so the view already knows its starting option when SetSymbol runs.
    decay->SetInitialOption(expiration, strike, isCall);
    decay->SetSymbol(underlying, 5, 0, 0, 1);
    return decay;
}

CBaseChartWnd* CMainFrame::OpenProjection(const std::string& symbol, const OptionSpread& spread,
                                          int linkArgument)
{
    // Another view's hand-off: always a child window, and the page keeps its modified state.
    CBaseChartWnd* view = OpenInChildFrame(kViewKindProjection, linkArgument);
    if (view == nullptr)
        return nullptr;
    view->SetSymbol(symbol, 5, 0, 0, 1);
    if (auto* projection = dynamic_cast<ProjectionView*>(view); projection != nullptr && !spread.legs.empty())
        projection->SetSpread(projection->GetSymbol(), spread);
    return view;
}

CBaseChartWnd* CMainFrame::OpenStrategyBuilder(const std::string& symbol, double targetPrice,
                                               std::int32_t targetDate, int linkChannel)
{
    CBaseChartWnd* view = OpenInChildFrame(kViewKindStrategyBuilder, linkChannel);
    if (view == nullptr)
        return nullptr;
    if (auto* builder = dynamic_cast<CStrategySelectView*>(view))
        builder->OpenWith(symbol, targetPrice, targetDate);
    else
        view->SetSymbol(symbol, 5, 0, 0, 1);
    MarkPageModified();
    return view;
}

CBaseChartWnd* CMainFrame::SendToSpreadSelect(const std::string& symbol, const OptionSpread& spread,
                                              int linkChannel)
{
    // The callback captures its arguments by reference. That works because OpenSpreadSelectView
    // calls it before returning and does not store it.
    return OpenSpreadSelectView(symbol, linkChannel, true,
                                [&](SpreadSelectView& view) { view.OpenWithSpread(symbol, spread); });
}

CBaseChartWnd* CMainFrame::OpenSpreadSelect(const std::string& symbol, const OptionSpread& spread,
                                            int linkChannel, double targetPrice, std::int32_t targetDate)
{
    return OpenSpreadSelectView(symbol, linkChannel, false,
                                [&](SpreadSelectView& view)
                                { view.OpenWithTarget(symbol, spread, targetPrice, targetDate); });
}

CBaseChartWnd* CMainFrame::OpenSpreadSelectView(const std::string& symbol, int linkChannel, bool inChildFrame,
                                                const std::function<void(SpreadSelectView&)>& hand)
{
    // A hand-off from another view gets a child window whatever the keyboard says, while a normal
    // opening follows the Shift rule of OpenNewView.
    CBaseChartWnd* view = inChildFrame ? OpenInChildFrame(SpreadSelectView::kViewKind, linkChannel)
                                       : OpenNewView(SpreadSelectView::kViewKind, linkChannel);
    if (view == nullptr)
        return nullptr;
    if (auto* select = dynamic_cast<SpreadSelectView*>(view))
        hand(*select);
    else
        view->SetSymbol(symbol, 5, 0, 0, 1);
    MarkPageModified();
    return view;
}

CBaseChartWnd* CMainFrame::SendToOptionSkew(const std::string& symbol, const OptionSpread& spread,
                                            int linkChannel)
{
    CBaseChartWnd* view = OpenInChildFrame(kViewKindOptionSkew, linkChannel);
    if (auto* skew = dynamic_cast<OptionSkewView*>(view))
        skew->SetSymbolAndSpread(symbol, spread);
    else if (view != nullptr)
        view->SetSymbol(symbol, 5, 0, 0, 1);
    return view;
}

void CMainFrame::OpenViewForSymbol(UINT command, const std::string& symbol, int linkArgument)
{
    const int kind = KindOfLinkCommand(command);
    if (kind == 0)
        return;
    // The risk graph takes its own route because it opens in a child frame and needs the link
    // argument in SetSymbol.
    if (kind == kViewKindRiskGraph)
    {
        OpenRiskGraphForSymbol(symbol, linkArgument);
        return;
    }
    CBaseChartWnd* view = OpenNewView(kind, linkArgument);
    if (view == nullptr)
        return;
    if (kind == kViewKindChart)
        view->OnDefaults();
    view->SetSymbol(symbol, 5, 0, 0, 1);
}

CBaseChartWnd* CMainFrame::SendStockOrderToTicket(const std::string& symbol, int side, int orderType,
                                                  double price, double secondPrice)
{
    CBaseChartWnd* view = OpenNewView(kViewKindTradeTicket, -1);
    // The ticket is reached through its filling interface, so this code does not depend on the
    // view's class. When the view failed to open, the cast gives null and null is returned.
    if (auto* ticket = dynamic_cast<ITradeTicketFill*>(view))
        ticket->FillStockOrder(symbol, side, orderType, price, secondPrice);
    return view;
}

CBaseChartWnd* CMainFrame::SendOptionOrderToTicket(const std::string& underlying, double strike,
                                                   std::int32_t expiration, bool isCall, int side,
                                                   int orderType, double limitPrice, double stopPrice)
{
    CBaseChartWnd* view = OpenNewView(kViewKindTradeTicket, -1);
    if (auto* ticket = dynamic_cast<ITradeTicketFill*>(view))
        ticket->FillOptionOrder(underlying, strike, expiration, isCall, side, orderType, limitPrice,
                                stopPrice);
    return view;
}

CBaseChartWnd* CMainFrame::SendSpreadToTicket(const std::vector<OptionSpread::Leg>& legs,
                                              const std::string& symbol)
{
    // Both refusals come before a ticket is opened, so a refused spread leaves no empty window. A
    // single leg, even a stock leg, skips both tests; two option legs pass if the service allows
    // the symbol; a stock leg together with an option leg is refused.
    if (legs.size() >= 2 && !m_app.Services().CanTradeMultileg(symbol))
    {
        AfxMessageBox("Cannot send to trade ticket : Multileg Strategies are not suppored with this symbol.");
        return nullptr;
    }
    const bool anyStock =
        std::any_of(legs.begin(), legs.end(), [](const OptionSpread::Leg& leg) { return leg.isStock; });
    if (legs.size() > 1 && anyStock)
    {
        AfxMessageBox("The chosen spread is not currently supported by Tavro Group");
        return nullptr;
    }
    CBaseChartWnd* view = OpenNewView(kViewKindTradeTicket, -1);
    if (auto* ticket = dynamic_cast<ITradeTicketFill*>(view))
        ticket->FillSpread(legs, symbol);
    return view;
}

// Arrangements.

BOOL CMainFrame::OnMDIWindowCmd(UINT id)
{
    switch (id)
    {
    case ID_WINDOW_CASCADE:
        Cascade();
        return TRUE;
    case ID_WINDOW_TILE_HORZ:
        Tile(true);
        return TRUE;
    case ID_WINDOW_TILE_VERT:
        Tile(false);
        return TRUE;
    default:
        return CMDIFrameWnd::OnMDIWindowCmd(id);
    }
}

void CMainFrame::Cascade()
{
    BOOL maximised = FALSE;
    if (CMDIChildWnd* active = MDIGetActive(&maximised); active != nullptr && maximised)
        MDIRestore(active);
    bool anyMinimised = false;
    const std::vector<CMDIChildWnd*> children = CollectChildrenForArrange(anyMinimised);
    if (children.empty())
        return;
    CRect client;
    GetMDIClient()->GetClientRect(&client);
    const MXMetrics& metrics = GetMXVisualManager()->GetMetrics();
    // The step leaves the caption of the window behind visible: a caption of 22 and a frame of 4
    // give 25 pixels.
    const int step = metrics.captionHeight + metrics.frameHeight - 1;
    int usable = client.Height();
    const int iconRow = GetSystemMetrics(SM_CYICONSPACING) + GetSystemMetrics(SM_CYICON);
    // The row for minimised windows is kept free when at least as much height remains above it.
    // With a spacing of 75 and an icon of 32 the row is 107: a client of 700 shrinks to 593, while
    // one of 200 would keep just 93 and stays as it is.
    if (anyMinimised && usable - iconRow >= iconRow)
        usable -= iconRow;
    std::vector<CMDIChildWnd*> moving;
    // Filled from the back of the window order, so the front window gets the last rectangle and
    // each one overlaps those placed before it.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        if (!(*it)->IsIconic())
            moving.push_back(*it);
    }
    const std::vector<CRect> rects =
        CascadeRects(static_cast<int>(moving.size()), client.Width(), usable, step);
    for (std::size_t i = 0; i < moving.size() && i < rects.size(); ++i)
        moving[i]->MoveWindow(rects[i]);
    if (anyMinimised)
        MDIIconArrange();
}

void CMainFrame::Tile(bool horizontal)
{
    BOOL maximised = FALSE;
    if (CMDIChildWnd* active = MDIGetActive(&maximised); active != nullptr && maximised)
        MDIRestore(active);
    bool anyMinimised = false;
    std::vector<CMDIChildWnd*> children = CollectChildrenForArrange(anyMinimised);
    // Minimised windows take no tile. If nothing else is left, their icons are still lined up
    // before returning.
    std::erase_if(children, [](CMDIChildWnd* child) { return child->IsIconic() != FALSE; });
    if (children.empty())
    {
        if (anyMinimised)
            MDIIconArrange();
        return;
    }
    CRect client;
    GetMDIClient()->GetClientRect(&client);
    const int usable = TileUsableHeight(client.Height(), anyMinimised, GetSystemMetrics(SM_CYICONSPACING),
                                        GetSystemMetrics(SM_CYICON));
    const std::vector<CRect> rects =
        TileRects(static_cast<int>(children.size()), client.Width(), usable, horizontal);
    // The list runs front to back, so the front window receives the first tile. The second bound
    // guards against fewer rectangles than windows.
    for (std::size_t i = 0; i < children.size() && i < rects.size(); ++i)
        children[i]->MoveWindow(rects[i]);
    if (anyMinimised)
        MDIIconArrange();
}

// Commands.

BOOL CMainFrame::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // Behind a modal dialog the frame's and the views' commands are refused: the dialog may be
    // working on the very window they would close or cover.
    if (GetModalDialogDepth() > 0 && handlerInfo == nullptr &&
        (code == CN_COMMAND || code == CN_UPDATE_COMMAND_UI))
    {
        if (code == CN_UPDATE_COMMAND_UI && extra != nullptr)
            static_cast<CCmdUI*>(extra)->Enable(FALSE);
        // Reporting the command as handled stops the routing, so neither the views nor the base
        // class act on it. A pure handler query, with handlerInfo set, is not blocked.
        return TRUE;
    }
    // An active floating frame hears commands first, as the active view does.
    if (m_activeFloatFrame != nullptr && m_activeFloatFrame->GetSafeHwnd() != nullptr &&
        m_activeFloatFrame->OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    return CMDIFrameWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CMainFrame::OnFrameCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (FindViewKindByCommand(id) != nullptr)
    {
        // A query about the command, such as the update of its menu item, is answered here and
        // must not fall through, or drawing a menu would open views.
        if (const std::optional<BOOL> answer = AnswerOwnCommandQuery(code, extra, handlerInfo))
            return *answer;
        OnViewCommand(id);
        return TRUE;
    }
    if (!IsFrameCommand(id))
        return CMDIFrameWnd::OnFrameCmdMsg(id, code, extra, handlerInfo);
    if (const std::optional<BOOL> answer = AnswerOwnCommandQuery(code, extra, handlerInfo))
        return *answer;
    switch (id)
    {
    case ID_WINDOW_NEXT_VIEW:
        MDINext();
        break;
    case ID_WINDOW_PREVIOUS_VIEW:
        MDIPrev();
        break;
    case ID_WINDOW_CLOSE_ALL:
        // Child and floating views live in separate lists, so closing everything takes both calls.
        CloseChildViews();
        CloseFloatFrames();
        break;
    case ID_SETTINGS:
        EditPreferences();
        break;
    case ID_CYCLE_COLOR_SCHEME:
        CycleColorScheme();
        break;
    case ID_FRAME_SIZE_1400:
        SetWindowPos(nullptr, 0, 0, 1400, 1050, SWP_NOMOVE | SWP_NOZORDER);
        break;
    case ID_SHOW_STATUS_TEXT:
        ShowStatusText();
        break;
    case ID_TOGGLE_TOOLBAR:
        // The flag is flipped first, the bars then follow it, and the layout comes last to give
        // their column to the MDI client or take it back.
        m_toolBarVisible = !m_toolBarVisible;
        ToggleToolBar();
        RecalcLayout();
        break;
    case ID_APP_EXIT:
        SendMessage(WM_CLOSE);
        break;
    case ID_FILE_NEW_PAGE:
        NewPage();
        break;
    case ID_FILE_OPEN_PAGE:
        OpenPage();
        break;
    case ID_FILE_SAVE_PAGE:
        SaveCurrentPage();
        break;
    case ID_FILE_SAVE_PAGE_AS:
        SavePageAs();
        break;
    default:
        break;
    }
    return TRUE;
}

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A command posted to the frame while a modal dialog is up (the status text, say) waits
    // for the dialog; keys and controls are refused by the routing.
    if (GetModalDialogDepth() > 0 && lParam == 0 && HIWORD(wParam) != 1)
    {
        const HWND handle = GetSafeHwnd();
        // The handle and the whole wParam are copied, so the later post does not touch this
        // object; if the window has gone by then, the post simply fails.
        CallAfterModalLoops([handle, wParam] { ::PostMessage(handle, WM_COMMAND, wParam, 0); });
        return TRUE;
    }
    if (CMDIFrameWnd::OnCommand(wParam, lParam))
        return TRUE;
    const UINT id = LOWORD(wParam);
    // System commands have all four top bits of the id set: 0xF060, the close command, passes,
    // while an ordinary id such as 0xE146 does not.
    if (lParam != 0 || (id & 0xF000) != 0xF000)
        return FALSE;
    // A system command chosen from a menu: a maximised child steps aside for it.
    BOOL maximised = FALSE;
    CMDIChildWnd* active = MDIGetActive(&maximised);
    if (active != nullptr && maximised)
        MDIRestore(active);
    DefWindowProc(WM_COMMAND, wParam, lParam);
    // Maximised again only if its window still exists, because the system command may have closed
    // it.
    if (active != nullptr && maximised && active->GetSafeHwnd() != nullptr)
        MDIMaximize(active);
    return TRUE;
}

void CMainFrame::OnUpdateFrameMenu(HMENU menu)
{
    m_menuBar->SetMenu(menu != nullptr ? menu : m_hMenuDefault);
}

void CMainFrame::OnUpdateFrameTitle(BOOL)
{
    // With the page "/pages/Morning.kvp" the title reads as the application's title followed by ":
    // Morning". The text is kept in m_strTitle even before there is a window to show it.
    std::string title = GetAppTitle();
    if (!m_currentPagePath.empty())
        title += ": " + PageName(m_currentPagePath);
    m_strTitle = title;
    if (GetSafeHwnd() != nullptr)
        SetWindowText(title.c_str());
}

// Close.

void CMainFrame::OnClose()
{
    // The session save below writes "Default.kvp" only; a named page the user
    // changed is offered for saving first, and Cancel keeps the program
    // running, unless the feed ended the session: then the program ends anyway.
    const std::string session = GetSessionPagePath();
    if (!m_currentPagePath.empty() && m_currentPagePath != session && !PromptSaveModified() &&
        !m_sessionEnded)
        return;
    CSettingsStore& settings = m_app.Settings();
    settings.WriteProfileInt("SETTINGS", "TOOLBAR", m_toolBarVisible ? 1 : 0);
    WINDOWPLACEMENT placement;
    // Read while the window is still in its normal state, before the views close; the write below
    // is skipped if this failed, so the earlier placement stays in the settings.
    const bool havePlacement = GetWindowPlacement(&placement) != FALSE;
    // Must come before the save, which overwrites the very file that this call copies.
    KeepPartSessionPage();
    SavePage(session, false);
    if (havePlacement)
        WriteFramePlacement(settings, placement);
    // The views close after the page has been saved, since the page is made from the open ones.
    // The feed stops after that, when the views that use it have been told to close.
    CloseChildViews();
    CloseFloatFrames();
    m_app.Services().Feed().StopAll();
    CMDIFrameWnd::OnClose();
}

void CMainFrame::KeepPartSessionPage()
{
    // The session save asks nothing: a session page that was opened in part, or
    // refused, is kept beside it with every view it holds.
    const std::string session = GetSessionPagePath();
    if (m_partPagePath != session)
        return;
    // The mark is cleared only once the copy has been written in full, so a failed read or write
    // leaves it set. The copy stands beside the page as "Default.kvp.damaged", readable and
    // writable by its owner alone.
    std::string bytes;
    if (ReadWholeFile(session, bytes) && WriteFileAtomically(session + ".damaged", bytes, 0600))
        m_partPagePath.clear();
}

// The drawn frame.

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == AFX_WM_TOOLBARMENU)
    {
        // A right click on a drawing-tool button opens that tool's defaults.
        if (m_mainToolBar->GetSafeHwnd() != nullptr)
            m_mainToolBar->CommandFromPoint(
                CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),
                CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
        return TRUE;
    }
    switch (message)
    {
    case WM_GROUPSECTOR_LOADED:
    case WM_SYMBOLLIST_LOADED:
        return OnReferenceDataMessage(message);
    case WM_SESSION_ENDED:
        // Posted by the feed's status callback, which may run on another thread; the dialog and
        // the close happen here, on the window's own thread.
        OnSessionEnded(static_cast<int>(lParam));
        return 0;
    case WM_POWERBROADCAST_MESSAGE:
        return TRUE;
    case WM_ACTIVATEAPP:
    {
        // Cleared before the base class handles the activation. Commands go to the main window's
        // views until SetActiveFloatFrame names a floating frame again.
        if (wParam != 0)
            m_activeFloatFrame = nullptr;
        const LRESULT result = CMDIFrameWnd::WindowProc(message, wParam, lParam);
        RedrawAll();
        return result;
    }
    default:
        return CMDIFrameWnd::WindowProc(message, wParam, lParam);
    }
}

void CMainFrame::OnSize(UINT type, int cx, int cy)
{
    // The chrome is brought to the new size before the base class handles the change, so the
    // caption data is current for what follows.
    GetMXVisualManager()->OnChromeSize(this, nullptr, m_caption, cx, cy);
    CMDIFrameWnd::OnSize(type, cx, cy);
}

void CMainFrame::OnPaint()
{
    GetMXVisualManager()->DrawChromeFrame(this, m_active, m_caption, nullptr, true);
}

BOOL CMainFrame::OnEraseBkgnd(CDC*)
{
    return TRUE; // the chrome fills everything
}

void CMainFrame::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    // The whole window is client area: the frame draws its own borders.
}

LRESULT CMainFrame::OnNcHitTest(CPoint point)
{
    // A minimised window has no drawn chrome to test, so the default answer applies.
    if (IsIconic())
        return CMDIFrameWnd::OnNcHitTest(point);
    // With no system caption or border left, this answer is what makes dragging, edge sizing and
    // the caption buttons work.
    return GetMXVisualManager()->ChromeHitTest(this, m_caption, point);
}

// Left empty on purpose of the drawn frame: the default handling could paint system borders over
// it.
void CMainFrame::OnNcPaint() {}

BOOL CMainFrame::OnNcActivate(BOOL active)
{
    // Stored before the repaint, because OnPaint picks the active or inactive look of the chrome
    // from this flag.
    m_active = active != FALSE;
    const BOOL result = CMDIFrameWnd::OnNcActivate(active);
    RedrawAll();
    return result;
}

void CMainFrame::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    m_active = state != WA_INACTIVE;
    CMDIFrameWnd::OnActivate(state, other, minimized);
    // A minimised window shows none of the chrome, so the repaint is saved.
    if (!minimized)
        RedrawAll();
}

CBrush* CMainFrame::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}
