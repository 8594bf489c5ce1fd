/*
 * Runs one chart page: a frame window that hosts the chart pane, a symbol bar, a quote box and a
 * column of tool bars. The chart's settings live in the pane's CChartInfo; the page listens to its
 * signals and passes changes on to the bars, the owner's tabs and the link channel. Symbols typed
 * or looked up are normalized, loaded and then published to the channel, while symbols arriving
 * from the channel are loaded without being published again. Commands go to the pane first, then
 * to the page, then to the base frame. After a change to the tool bar flags, ShowToolBars has to
 * run before LayoutChildren, which measures only visible bars.
 */
#include "chart/ChartView.h"

#include "chart/ChartInfo.h"
#include "chart/ChartPane.h"
#include "chart/MultiChartView.h"
#include "chart/ViewShell.h"
#include "chart/tools/LineStudyFactory.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/DataSet.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "ui/controls/DlgSymbolLookup.h"
#include "ui/theme/VisualManager.h"
#include "ui/toolbars/LineToolMenu.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// A new chart's colours follow the scheme.
constexpr int kSchemePalette = -1;
// Tool bar i is governed by bit 1 << i of toolBarMask, so 8 stands for row 3 and 16 for row 4.
constexpr int kLineToolMenuBit = 8;
constexpr int kLineToolBarBit = 16;
constexpr int kLineToolBarRow = kToolBarLineTools;

// A function-local static is built on first use, so the describer can be set during start-up
// whatever the order in which other globals are initialized.
SpreadLegsDescriber& Describer()
{
    static SpreadLegsDescriber describer;
    return describer;
}

// Returns an empty string for blank text, which the callers treat as "no symbol".
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The data set's title (or short title) under its lock; the symbol without one.
std::string TitleOf(const CChartInfo& chart, bool shortTitle)
{
    if (CDataSet* set = chart.GetDataSet())
    {
        // The title is copied under the lock and used after it. An empty title falls through to
        // the chart's symbol.
        set->Lock();
        std::string title = shortTitle ? set->GetShortTitle() : set->GetTitle();
        set->Unlock();
        if (!title.empty())
            return title;
    }
    return chart.symbol;
}
} // namespace

void SetSpreadLegsDescriber(SpreadLegsDescriber describer)
{
    // An empty describer is allowed: OnLinkMessage then uses the message's plain text.
    Describer() = std::move(describer);
}

CChartView::CChartView(CMultiChartView* owner, int linkChannel, const ChartPaneFactory& factory)
    : m_owner(owner),
      m_chartPane(factory ? factory(linkChannel) : std::make_unique<CChartPane>(linkChannel, kSchemePalette))
{
    // Covers a factory that returns null, so m_chartPane is set for the whole life of the page and
    // is used without null checks elsewhere.
    if (m_chartPane == nullptr)
        m_chartPane = std::make_unique<CChartPane>(linkChannel, kSchemePalette);
}

CChartView::~CChartView()
{
    // An open lookup must not answer a page that is gone.
    if (std::shared_ptr<DlgSymbolLookup> lookup = std::move(m_lookup))
    {
        // The callback captures this page, so it is cut before DestroyWindow gives the lookup a
        // chance to run code.
        lookup->onSymbolChosen = nullptr;
        if (lookup->GetSafeHwnd() != nullptr)
            lookup->DestroyWindow();
    }
    m_linkConnection.disconnect();
    m_chartConnections.clear();
    m_barConnections.clear();
    CChartInfo& chart = GetChartInfo();
    // Both callbacks capture this page. They are cleared here in the destructor body, while the
    // pane that holds the chart's info still exists.
    chart.keyCallback = nullptr;
    chart.criteriaCallback = nullptr;
}

CChartInfo& CChartView::GetChartInfo()
{
    return m_chartPane->GetChartInfo();
}

const CChartInfo& CChartView::GetChartInfo() const
{
    return m_chartPane->GetChartInfo();
}

// Returning -1 makes the window's creation fail. The order matters: signals first, then the child
// windows, the symbol bar's connections, the link, the tool bars and finally the layout.
int CChartView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedFrameWnd::OnCreate(cs) == -1)
        return -1;
    CChartInfo& chart = GetChartInfo();
    // Connected before the pane's window is created, so that signals raised during its creation
    // reach the page.
    m_chartConnections.emplace_back(chart.symbolChanged.connect([this] { OnSymbolChanged(); }));
    m_chartConnections.emplace_back(chart.changed.connect([this] { OnChartChanged(); }));
    m_chartConnections.emplace_back(chart.settingsLoaded.connect([this] { OnSettingsLoaded(); }));
    m_chartConnections.emplace_back(chart.formatChanged.connect([this] { OnFormatChanged(); }));
    m_chartConnections.emplace_back(chart.titleChanged.connect([this] { OnTitleChanged(); }));
    m_chartConnections.emplace_back(chart.paneClicked.connect([this] { OnPaneClicked(); }));
    chart.keyCallback = [this](int character) { OnTypedChar(character); };
    chart.criteriaCallback = [this] { EmitCriteria(); };

    // The 10 by 10 rectangle is a placeholder; LayoutChildren gives the children their real places
    // at the end.
    if (!m_chartPane->Create(nullptr, "Chart Pane", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                             CRect(0, 0, 10, 10), this, kChartPaneId))
        return -1;
    if (!m_quoteBox.Create(nullptr, "Snapshot", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this,
                           kQuoteBoxId))
        return -1;
    if (!m_symbolBar.Create(this))
        return -1;
    ConnectSymbolBar();

    // Has to follow ConnectSymbolBar, which subscribes the bar to this signal; sent earlier, the
    // bar would miss it.
    chartInfoAnnounced(chart);
    m_symbolBar.SetToolBarButton(chart.toolBarsShown != 0);

    if (chart.linkChannel != kLinkChannelNone)
    {
        ConnectLink();
        PublishSymbol();
    }

    const DWORD style = WS_CHILD | CBRS_ALIGN_LEFT | CBRS_SIZE_FIXED | CBRS_TOOLTIPS;
    for (int i = 0; i < kToolBarCount; ++i)
    {
        // The switch for all bars and the bar's own bit must both be on. With the switch on, a
        // mask of 5 shows rows 0 and 2.
        const bool visible = chart.toolBarsShown != 0 && (chart.toolBarMask & (1 << i)) != 0;
        CMXGlyphToolBar::CreateFromTable(m_toolBars[static_cast<size_t>(i)], this, i, visible ? TRUE : FALSE,
                                         style);
        // Removes the drag handle, because LayoutChildren places the bars itself.
        m_toolBars[static_cast<size_t>(i)].SetPaneStyle(m_toolBars[static_cast<size_t>(i)].GetPaneStyle() &
                                                        ~CBRS_GRIPPER);
    }
    LayoutChildren();
    return 0;
}

void CChartView::ConnectSymbolBar()
{
    // Wires both directions: entries in the bar call OnSymbolEntered, and the page's announcements
    // of criteria and chart info update the bar.
    BindSymbolEntered(m_symbolBar.m_symbolHandler);
    m_barConnections.emplace_back(criteriaAnnounced.connect([this](const ChartCriteria& criteria)
                                                            { m_symbolBar.OnCriteria(criteria); }));
    m_barConnections.emplace_back(
        chartInfoAnnounced.connect([this](CChartInfo& chart) { m_symbolBar.OnChartInfo(chart); }));
}

void CChartView::OnDestroy()
{
    // The window can go before the page object does, so chart signals and link messages are cut
    // off here and not left to the destructor.
    m_chartConnections.clear();
    m_linkConnection.disconnect();
    CBufferedFrameWnd::OnDestroy();
}

void CChartView::OnSetFocus(CWnd*)
{
    // The keyboard belongs to the chart, so focus given to the page is handed on.
    GetChartInfo().SetFocus();
}

// Layout.

void CChartView::RecalcLayout(BOOL)
{
    // Replaces the frame's own arrangement, so any recalculation the framework asks for ends in
    // the page's layout.
    LayoutChildren();
}

// Stacks a top band with the symbol bar and quote box, then the tool bars at the left below it,
// and gives the chart whatever is left.
void CChartView::LayoutChildren()
{
    // Calls can come before the windows exist, for instance when a template is loaded early; there
    // is nothing to place then.
    if (GetSafeHwnd() == nullptr || m_chartPane->GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int cx = client.Width();
    const int cy = client.Height();

    CSize bar(0, 0);
    if (m_symbolBar.GetSafeHwnd() != nullptr)
        bar = m_symbolBar.GetCurrentSize();
    CSize quote(0, 0);
    // The quote box is measured against the width the symbol bar leaves, clamped at zero on a very
    // narrow page.
    if (m_quoteBox.GetSafeHwnd() != nullptr)
        quote = m_quoteBox.CalcSize(std::max(0, cx - bar.cx));
    // The band fits the taller of the two, with 4 pixels added to the quote box. A quote 20 high
    // and a bar 22 high give 24, with the bar at y 1 and the quote at y 2.
    const int band = std::max<int>(quote.cy + 4, bar.cy);
    if (m_symbolBar.GetSafeHwnd() != nullptr)
        m_symbolBar.SetWindowPos(&CWnd::wndTop, 0, (band - bar.cy) / 2, bar.cx, bar.cy, SWP_NOACTIVATE);
    // Centred on the whole page but pushed right if it would cover the symbol bar. On a page 800
    // wide with a bar of 200, a quote of 300 starts at 250, while one of 500 would start at 150
    // and is moved to 200.
    if (m_quoteBox.GetSafeHwnd() != nullptr)
        m_quoteBox.MoveWindow(std::max<int>((cx - quote.cx) / 2, bar.cx), (band - quote.cy) / 2, quote.cx,
                              quote.cy);

    // Stays 0 when the tool bars are off, so the chart starts at the page's left edge.
    int left = 0;
    if (GetChartInfo().toolBarsShown != 0)
    {
        int x = 0;
        int y = band;
        int columnWidth = 0;
        for (CMXGlyphToolBar& toolBar : m_toolBars)
        {
            // The bar's own flag: the page itself may be hidden behind another tab.
            if (toolBar.GetSafeHwnd() == nullptr || (toolBar.GetStyle() & WS_VISIBLE) == 0)
                continue;
            const CSize size = toolBar.CalcFixedLayout(FALSE, FALSE);
            // A bar that does not fit below the stack starts a new column.
            if (y > band && cy - y < size.cy)
            {
                // With a band of 24, a page 300 high and bars of 30 by 120, the first two sit at y
                // 24 and 144. The third would start at 264 with 36 left, so it goes to x 30, y 24.
                // The test y > band keeps a bar taller than the page in its column, since a new
                // column would not help.
                x += columnWidth;
                y = band;
                columnWidth = 0;
            }
            toolBar.MoveWindow(x, y, size.cx, size.cy);
            toolBar.AdjustLocations();
            y += size.cy;
            columnWidth = std::max<int>(columnWidth, size.cx);
        }
        // The last column's width is added here, as x holds only the columns already closed. If no
        // bar is visible this is 0.
        left = x + columnWidth;
    }
    // Clamped so that a page smaller than its bars gives the chart a size of zero and not a
    // negative one.
    m_chartPane->MoveWindow(left, band, std::max(0, cx - left), std::max(0, cy - band));
}

void CChartView::DrawFrame(CDC* dc)
{
    FillBackground(dc);
}

void CChartView::FillBackground(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
}

// The page's operations.

void CChartView::LoadFromStore(CFlexiStore& store, int flag)
{
    // The record can change the tool bar flags and the symbol, so the steps after it bring the
    // bars, the layout and the symbol bar into line.
    m_chartPane->LoadChart(store, flag != 0);
    ShowToolBars();
    LayoutChildren();
    EmitCriteria();
    m_symbolBar.SetToolBarButton(GetChartInfo().toolBarsShown != 0);
}

void CChartView::LoadDefaultTemplate()
{
    // The result is not needed: even a failed load changes the chart's settings, so the bars are
    // refreshed either way.
    m_chartPane->LoadDefaultTemplate();
    ShowToolBars();
    LayoutChildren();
    m_symbolBar.SetToolBarButton(GetChartInfo().toolBarsShown != 0);
}

void CChartView::SaveToStore(CFlexiStore& store)
{
    m_chartPane->SaveChart(store);
}

// Announces the criteria to the symbol bar but does not publish on the link channel. OnLinkMessage
// depends on that; callers acting for the user publish separately.
bool CChartView::SetSymbol(const std::string& symbol, int channel, int interval, int extra, int force)
{
    if (!m_chartPane->SetSymbol(symbol, channel, interval, extra, force))
        return false;
    EmitCriteria();
    return true;
}

bool CChartView::SetDefaultSymbol(bool force)
{
    if (!m_chartPane->LoadDefaultSymbol(force))
        return false;
    EmitCriteria();
    return true;
}

int CChartView::GetLinkChannel() const
{
    return GetChartInfo().linkChannel;
}

void CChartView::SetLinkChannel(int channel)
{
    // Stored first, because ConnectLink and PublishSymbol both read the channel from the chart's
    // info.
    GetChartInfo().linkChannel = channel;
    if (GetSafeHwnd() != nullptr)
        SetFocus();
    if (channel == kLinkChannelNone)
        m_linkConnection.disconnect();
    else
    {
        ConnectLink();
        PublishSymbol();
    }
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CChartView::ApplyFormat()
{
    // A new format can change the sizes of the children, hence the layout before the repaint,
    // which includes the child windows.
    m_chartPane->ApplyChartFormat();
    LayoutChildren();
    if (GetSafeHwnd() != nullptr)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

std::string CChartView::GetTitle() const
{
    return TitleOf(GetChartInfo(), false);
}

std::string CChartView::GetShortTitle() const
{
    return TitleOf(GetChartInfo(), true);
}

int CChartView::CountStudies(int commandId) const
{
    return m_chartPane->CountStudies(commandId);
}

void CChartView::ShowComparison(const std::string& first, const std::string& second, bool volume, bool line)
{
    // Other linked windows hear of the symbol only if the comparison was shown. The criteria are
    // announced in both cases, so the symbol bar shows what the chart really holds.
    if (m_chartPane->ShowComparison(first, second, volume, line))
        PublishSymbol();
    EmitCriteria();
}

void CChartView::ShowOptionsVolumeMap(const std::string& symbol)
{
    if (m_chartPane->ShowOptionsVolumeMap(symbol))
        PublishSymbol();
    EmitCriteria();
}

// Symbols.

void CChartView::BindLookupResult(std::function<void(const std::string&)>& target)
{
    target = [this](const std::string& symbol) { OnLookupResult(symbol); };
}

void CChartView::BindSymbolEntered(std::function<void(const std::string&, int)>& target)
{
    target = [this](const std::string& symbol, int period) { OnSymbolEntered(symbol, period); };
}

void CChartView::LoadAndPublish(const std::string& symbol, int interval)
{
    // An empty symbol is still passed on with the interval, but nothing is then published.
    // PublishSymbol sends the chart's own symbol and not this argument, so a refused symbol does
    // not reach the channel through it.
    SetSymbol(symbol, 0, interval, 0, 1);
    if (!symbol.empty())
        PublishSymbol();
}

// Entry from the symbol bar. Blank text is kept out of the history, yet the period still goes to
// the chart. Focus then returns to the page, which passes it to the chart for further typing.
void CChartView::OnSymbolEntered(const std::string& entered, int period)
{
    const std::string symbol = NormalizeCompoundSymbol(Trimmed(entered));
    if (!symbol.empty())
        if (SymbolHistory* history = SymbolHistory::Instance())
            history->Add(symbol);
    LoadAndPublish(symbol, period);
    if (GetSafeHwnd() != nullptr)
        SetFocus();
}

void CChartView::OnSymbolLookup()
{
    // One lookup per page: the holder stays set while it is open and is reset in OnLookupResult.
    if (m_lookup != nullptr)
        return;
    std::function<void(const std::string&)> onChosen;
    BindLookupResult(onChosen);
    OpenSymbolLookup(m_lookup, GetChartInfo().symbol, this, std::move(onChosen));
}

void CChartView::OnLookupResult(const std::string& chosen)
{
    // The lookup closes itself; the holder is released before this runs.
    m_lookup.reset();
    // A blank choice leaves the chart as it is; otherwise the current interval is kept.
    const std::string symbol = NormalizeCompoundSymbol(Trimmed(chosen));
    if (!symbol.empty())
        LoadAndPublish(symbol, GetChartInfo().interval);
}

// Loads a symbol received from the channel, without adding it to the history and without
// publishing it.
void CChartView::OnLinkMessage(const LinkPayload& payload)
{
    CChartInfo& chart = GetChartInfo();
    std::string text = payload.GetText();
    // A list of legs is turned into one symbol by the describer, unless the chart follows only the
    // underlying or no describer is set. In those cases the message's plain text is used.
    if (const auto legs = payload.GetList(); legs.has_value() && !chart.linkOnlyUnderlying && Describer())
        text = Describer()(*legs);
    const std::string symbol = NormalizeCompoundSymbol(Trimmed(text));
    // A symbol the chart already shows is ignored, which avoids a needless reload.
    if (symbol.empty() || symbol == chart.symbol)
        return;
    // Passes the link channel and no force, whereas entries by the user go through LoadAndPublish
    // with channel 0 and force 1.
    SetSymbol(symbol, chart.linkChannel, chart.interval, 0, 0);
}

void CChartView::ConnectLink()
{
    // Dropping the old connection first keeps the page on at most one channel, so this can be
    // called again after any channel change.
    m_linkConnection.disconnect();
    const int channel = GetChartInfo().linkChannel;
    if (channel == kLinkChannelNone)
        return;
    m_linkConnection = LinkManager::GetInstance().Connect(
        channel, LinkManager::Slot([this](const LinkPayload& payload) { OnLinkMessage(payload); }));
}

void CChartView::PublishSymbol()
{
    // Stays silent when the chart is unlinked or has no symbol, so callers need not check the
    // symbol themselves.
    const CChartInfo& chart = GetChartInfo();
    if (chart.linkChannel == kLinkChannelNone || chart.symbol.empty())
        return;
    // The page must not hear its own announcement.
    boost::signals2::shared_connection_block quiet(m_linkConnection);
    // The block above lasts until this method returns, so it spans the whole delivery if the slots
    // run during this call.
    LinkManager::GetInstance().PublishText(chart.linkChannel, chart.symbol);
}

void CChartView::OnTypedChar(int character)
{
    // Zero must be excluded: strchr also finds the terminating null, so it would count as one of
    // the listed characters. The upper bound keeps to ASCII.
    if (character <= 0 || character > 0x7F)
        return;
    const auto byte = static_cast<unsigned char>(character);
    // A letter or one of =, $ and : starts a symbol with that character. A digit starts a period
    // with its value, so '5' gives 5, and a comma, point or angle bracket opens the period entry
    // with the current interval.
    if (std::isalpha(byte) != 0 || std::strchr("=$:", character) != nullptr)
        m_symbolBar.BeginSymbolEntry(std::string(1, static_cast<char>(character)));
    else if (std::isdigit(byte) != 0)
        m_symbolBar.BeginPeriodEntry(character - '0', true);
    else if (std::strchr(",.<>", character) != nullptr)
        m_symbolBar.BeginPeriodEntry(GetChartInfo().interval, false);
}

void CChartView::EmitCriteria()
{
    const CChartInfo& chart = GetChartInfo();
    // Sends a snapshot of symbol and interval; the symbol bar is subscribed to it in
    // ConnectSymbolBar.
    criteriaAnnounced(ChartCriteria{chart.symbol, chart.interval});
}

// The chart's signals.

void CChartView::OnSymbolChanged()
{
    if (m_quoteBox.GetSafeHwnd() != nullptr)
        m_quoteBox.SetSymbol(GetChartInfo().symbol);
}

void CChartView::OnChartChanged()
{
    MarkModified();
}

void CChartView::OnSettingsLoaded()
{
    // Loaded settings can carry another link channel, so the subscription is rebuilt from the new
    // value or dropped.
    if (GetChartInfo().linkChannel != kLinkChannelNone)
    {
        ConnectLink();
        PublishSymbol();
    }
    else
        m_linkConnection.disconnect();
    chartInfoAnnounced(GetChartInfo());
    if (m_quoteBox.GetSafeHwnd() != nullptr)
        m_quoteBox.Invalidate(FALSE);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CChartView::OnFormatChanged()
{
    chartInfoAnnounced(GetChartInfo());
    if (m_quoteBox.GetSafeHwnd() != nullptr)
        m_quoteBox.Invalidate(FALSE);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CChartView::OnTitleChanged()
{
    // The quote box shows what the chart shows.
    OnSymbolChanged();
    // A page may have no owner, in which case there is no tab title to update.
    if (m_owner != nullptr)
        m_owner->UpdatePageTitle(this);
}

void CChartView::OnPaneClicked()
{
    if (m_owner != nullptr)
        m_owner->ActivatePage(this);
}

void CChartView::MarkModified()
{
    GetMainFrameReady();
}

// Tool bars.

void CChartView::ShowToolBars()
{
    // Changes visibility only. Callers follow it with LayoutChildren, which would otherwise leave
    // gaps or overlaps where bars came or went.
    const CChartInfo& chart = GetChartInfo();
    for (int i = 0; i < kToolBarCount; ++i)
    {
        CMXGlyphToolBar& toolBar = m_toolBars[static_cast<size_t>(i)];
        if (toolBar.GetSafeHwnd() == nullptr)
            continue;
        const bool visible = chart.toolBarsShown != 0 && (chart.toolBarMask & (1 << i)) != 0;
        toolBar.ShowWindow(visible ? SW_SHOW : SW_HIDE);
    }
}

void CChartView::OnToggleToolBars()
{
    CChartInfo& chart = GetChartInfo();
    // Only the overall switch flips; toolBarMask is kept, so the same bars return when it is
    // turned on again.
    chart.toolBarsShown = chart.toolBarsShown != 0 ? 0 : 1;
    m_symbolBar.SetToolBarButton(chart.toolBarsShown != 0);
    ShowToolBars();
    LayoutChildren();
    MarkModified();
}

bool CChartView::ApplyToolBarChoice(int item)
{
    CChartInfo& chart = GetChartInfo();
    // item is the bit of one bar, and XOR flips it. With mask 9 and item 16 the result is 25,
    // which has both drawing tool bits; 8 is then dropped and 17 remains.
    int mask = chart.toolBarMask ^ item;
    // The drawing tools show either as a menu button or as a bar, never both.
    if (item == kLineToolMenuBit && (mask & kLineToolMenuBit) != 0)
        mask &= ~kLineToolBarBit;
    else if (item == kLineToolBarBit && (mask & kLineToolBarBit) != 0)
        mask &= ~kLineToolMenuBit;
    // At least one of the five bars has to stay chosen. With mask 1 and item 1 the result is 0, so
    // the choice is refused and nothing is stored.
    if ((mask & 0x1F) == 0)
        return false;
    chart.toolBarMask = mask;
    ShowToolBars();
    LayoutChildren();
    MarkModified();
    return true;
}

void CChartView::ChooseToolBars(CPoint screen)
{
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    const int mask = GetChartInfo().toolBarMask;
    for (int i = 0; i < kToolBarCount; ++i)
    {
        const UINT check = (mask & (1 << i)) != 0 ? MF_CHECKED : MF_UNCHECKED;
        // The command id of each entry is the bar's bit itself, so the chosen id goes straight to
        // ApplyToolBarChoice. An id is never 0, which leaves 0 free for a dismissed menu.
        menu.AppendMenu(MF_STRING | check, static_cast<UINT_PTR>(1 << i), GetToolBarName(i));
    }
    const UINT chosen = TrackToolBarChooser(menu.GetSafeHmenu(), screen);
    if (chosen != 0)
        ApplyToolBarChoice(static_cast<int>(chosen));
}

UINT CChartView::TrackToolBarChooser(HMENU menu, CPoint screen)
{
    return TrackContextMenu(menu, screen.x, screen.y, this, false);
}

void CChartView::OnContextMenu(CWnd*, CPoint point)
{
    ChooseToolBars(point);
}

void CChartView::OnToolBarMenu(CWnd* bar, CPoint screen)
{
    CMXGlyphToolBar& lineTools = m_toolBars[static_cast<size_t>(kLineToolBarRow)];
    // On the drawing tools bar, a click on a button edits that tool's defaults. A click beside the
    // buttons, or on one whose edit reports false, falls through to the chooser.
    if (bar != nullptr && bar == &lineTools)
    {
        CPoint client = screen;
        // HitTest needs client coordinates; the copy leaves the screen position intact for the
        // chooser below.
        lineTools.ScreenToClient(&client);
        const int index = lineTools.HitTest(client);
        if (index >= 0 && EditLineToolDefaults(static_cast<int>(lineTools.GetItemID(index))))
            return;
    }
    ChooseToolBars(screen);
}

void CChartView::OnDrawingToolsButton()
{
    CMXGlyphToolBar& menuBar = m_toolBars[static_cast<size_t>(kToolBarLineToolMenu)];
    CPoint corner(0, 0);
    // Without the bar or its button the index is -1 and the menu opens at the screen's origin;
    // otherwise it opens at the button's top right corner.
    const int index = menuBar.GetSafeHwnd() != nullptr ? menuBar.CommandToIndex(ID_CHART_LINE_TOOL_MENU) : -1;
    if (index >= 0)
    {
        CRect rect;
        menuBar.GetItemRect(index, &rect);
        corner = CPoint(rect.right, rect.top);
        menuBar.ClientToScreen(&corner);
    }
    const UINT chosen = TrackLineToolMenu(m_chartPane->GetCurrentLineTool(), corner);
    // A result outside the tool range is not forwarded. The command goes directly to the pane,
    // which keeps the current tool.
    if (chosen >= kLineToolFirst && chosen <= kLineToolLast && m_chartPane->GetSafeHwnd() != nullptr)
        m_chartPane->SendMessage(WM_COMMAND, chosen, 0);
    if (menuBar.GetSafeHwnd() != nullptr)
        menuBar.Invalidate(FALSE);
}

UINT CChartView::TrackLineToolMenu(int checkedTool, CPoint screen)
{
    CMXLineToolMenu menu;
    return CMXLineToolMenu::TrackLineToolMenu(menu, checkedTool, screen.x, screen.y, this);
}

bool CChartView::EditLineToolDefaults(int toolId)
{
    return GetLineStudyPrototypes().EditDefaults(toolId, this);
}

void CChartView::OnEditToolDefaults(int toolId)
{
    EditLineToolDefaults(toolId);
}

void CChartView::OnMenuRButtonUp(int position, HMENU menu)
{
    const UINT id = ::GetMenuItemID(menu, position);
    // A right click on a drawing tool of a menu edits that tool's defaults,
    // once the menu is gone.
    if (id >= kLineToolFirst + 1 && id <= kLineToolLast - 1)
    {
        EndMenu();
        // Posted and not called directly, so that the menu's own message loop can end before the
        // edit opens. WindowProc receives the message.
        PostMessage(WM_EDIT_TOOL_DEFAULTS, id, 0);
    }
}

// Commands.

BOOL CChartView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word carries the notification code, so only the low word is compared and forwarded.
    const UINT id = LOWORD(wParam);
    // The chart answers its commands first, whichever child sent them.
    if (m_chartPane->GetSafeHwnd() != nullptr && m_chartPane->SendMessage(WM_COMMAND, id, 0) != 0)
        return TRUE;
    switch (id)
    {
    case ID_CHART_SYMBOL_LOOKUP:
        OnSymbolLookup();
        return TRUE;
    case ID_CHART_LINE_TOOL_MENU:
        OnDrawingToolsButton();
        return TRUE;
    case ID_CHART_TOGGLE_TOOL_BARS:
        OnToggleToolBars();
        return TRUE;
    default:
        return CBufferedFrameWnd::OnCommand(wParam, lParam);
    }
}

// Routes menu and tool bar commands, and the queries for their state, in the same order as
// OnCommand. A non-null handlerInfo only asks who would handle the command, so nothing may be
// executed then.
BOOL CChartView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (m_chartPane->GetSafeHwnd() != nullptr)
    {
        if (m_chartPane->OnCmdMsg(id, code, extra, handlerInfo))
            return TRUE;
        // The chart's own commands are handled as WM_COMMAND.
        if (code == CN_COMMAND && handlerInfo == nullptr && m_chartPane->SendMessage(WM_COMMAND, id, 0) != 0)
            return TRUE;
    }
    if (code == CN_UPDATE_COMMAND_UI && id == ID_CHART_LINE_TOOL_MENU && extra != nullptr)
    {
        CMXGlyphToolBar& menuBar = m_toolBars[static_cast<size_t>(kToolBarLineToolMenu)];
        const int index = menuBar.GetSafeHwnd() != nullptr ? menuBar.CommandToIndex(id) : -1;
        if (index >= 0)
            if (CMFCToolBarButton* button = menuBar.GetButton(index))
            {
                const char glyph = GetLineToolGlyph(m_chartPane->GetCurrentLineTool());
                const std::string text(1, glyph != 0 ? glyph : kNoLineToolGlyph);
                // State updates come again and again, so the button is repainted only when its
                // glyph has really changed. If the current tool has no glyph, kNoLineToolGlyph is
                // shown.
                if (button->m_strText != text)
                {
                    button->m_strText = text;
                    menuBar.Invalidate(FALSE);
                }
            }
        // For this notification, extra points to a CCmdUI. The button is enabled even when the bar
        // itself was not found.
        static_cast<CCmdUI*>(extra)->Enable(TRUE);
        return TRUE;
    }
    if (code == CN_COMMAND &&
        (id == ID_CHART_SYMBOL_LOOKUP || id == ID_CHART_LINE_TOOL_MENU || id == ID_CHART_TOGGLE_TOOL_BARS))
    {
        // A query gets TRUE without running the command. A real command goes through OnCommand,
        // where the pane is offered it once more before the page's own switch.
        if (handlerInfo == nullptr)
            OnCommand(id, 0);
        return TRUE;
    }
    return CBufferedFrameWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

void CChartView::OnInitMenu()
{
    // Printed, the open menu's window shows its border in the scheme's colour.
    if (CWnd* menuWindow = GetOpenMenuWindow())
        CMXVisualManager::SubclassForPrint(menuWindow);
}

LRESULT CChartView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_EDIT_TOOL_DEFAULTS)
    {
        OnEditToolDefaults(static_cast<int>(wParam));
        return 0;
    }
    if (message == WM_MENURBUTTONUP)
    {
        OnMenuRButtonUp(static_cast<int>(wParam), reinterpret_cast<HMENU>(lParam));
        return 0;
    }
    if (message == WM_INITMENU || message == WM_INITMENUPOPUP)
    {
        // The base class goes first, so that the menu is prepared before its window is looked up
        // and subclassed.
        const LRESULT result = CBufferedFrameWnd::WindowProc(message, wParam, lParam);
        OnInitMenu();
        return result;
    }
    if (message == AFX_WM_TOOLBARMENU)
    {
        // The signed casts keep positions on a monitor to the left of or above the main one: a low
        // word of 0xFF38 is -200 and not 65336.
        OnToolBarMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),
                      CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
        // A nonzero result tells the framework that the menu request was handled here.
        return 1;
    }
    return CBufferedFrameWnd::WindowProc(message, wParam, lParam);
}
