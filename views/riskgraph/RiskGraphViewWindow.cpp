// The risk graph view's window: its children, their layout, the divider
// between the plot and the greek pane, and the order in which it stops its
// background work when it goes.
#include "views/riskgraph/RiskGraphView.h"

#include "chart/ChartDataWindowSource.h"
#include "chart/ChartPane.h"
#include "chart/ViewShell.h"
#include "core/util/PrivateFonts.h"
#include "options/pricing/IVTracker.h"
#include "platform/window/DragDrop.h"
#include "platform/window/NonClient.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/RiskGraphChildren.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <initializer_list>

namespace riskgraph_window
{

// Lacks WS_VISIBLE, unlike kPaneStyle: windows made with it stay hidden until one of the Show
// functions, or an added WS_VISIBLE, reveals them.
constexpr DWORD kPanelStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kPaneStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr int kBadgeCount2 = 2;
constexpr int kBadgeCount3 = 3;
// With kDividerBelow this makes the grab band around the top edge of the greek area, both ends
// included: for an edge at y 400 it runs from 394 to 402.
constexpr int kDividerAbove = 6;
constexpr int kDividerBelow = 2;
constexpr int kSmallestGreekHeight = 20;

// Null while the shared font has no handle yet; SetFontIf takes null as "leave the window's font
// alone".
CFont* Font9()
{
    CFont& font = GetPrivateFonts().font9;
    return font.GetSafeHandle() != nullptr ? &font : nullptr;
}

CFont* Font10()
{
    CFont& font = GetPrivateFonts().font10;
    return font.GetSafeHandle() != nullptr ? &font : nullptr;
}

void SetFontIf(CWnd& wnd, CFont* font)
{
    if (font != nullptr && wnd.GetSafeHwnd() != nullptr)
        wnd.SetFont(font);
}

// Tolerates a window that was not created, so Layout can place the optional children without
// testing each one itself.
void MoveIf(CWnd& wnd, const CRect& rect)
{
    if (wnd.GetSafeHwnd() != nullptr)
        wnd.MoveWindow(rect);
}

void ShowIf(CWnd& wnd, bool show)
{
    if (wnd.GetSafeHwnd() != nullptr)
        wnd.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Reads the window's own style bit, not IsWindowVisible, so a shown child counts as visible even
// while its parent is still hidden. Layout depends on that when it runs before the view appears.
bool Visible(CWnd& wnd)
{
    return wnd.GetSafeHwnd() != nullptr && (wnd.GetStyle() & WS_VISIBLE) != 0;
}

// A window that does not exist measures 0 by 0 and so claims no room in the layout.
CSize ClientSize(CWnd& wnd)
{
    if (wnd.GetSafeHwnd() == nullptr)
        return CSize(0, 0);
    CRect client;
    wnd.GetClientRect(&client);
    return CSize(client.Width(), client.Height());
}

CSize WindowSize(CWnd& wnd)
{
    if (wnd.GetSafeHwnd() == nullptr)
        return CSize(0, 0);
    CRect rect;
    wnd.GetWindowRect(&rect);
    return CSize(rect.Width(), rect.Height());
}

CSize SmallGlyphSize(CMXGlyphButton& button)
{
    CSize size;
    button.GetButtonSize(size, true);
    return size;
}

// `count` badges on a value scale, each showing 0 in the scale's format, but for the first: it
// is the cursor's, empty until the cursor is over the plot.
void AddBadges(ValueScale& scale, int count, COLORREF text, COLORREF fill)
{
    for (int i = 0; i < count; ++i)
        scale.AddBadge(0.0, scale.formatCode, text, fill);
    // Slot 0 was just added with 0.0 like the others and is now overwritten. DBL_MIN marks it as
    // empty, which leaves 0.0 free as a value that can be shown. With a count of 3, slots 1 and 2
    // keep their zeros.
    scale.SetBadge(0, DBL_MIN, scale.formatCode, text, fill);
}
} // namespace riskgraph_window

namespace rgw = riskgraph_window;

// Symbols dropped on the view: a copy of text only.
class RiskGraphDropTarget : public CDropTarget
{
public:
    explicit RiskGraphDropTarget(RiskGraphView* view) : m_view(view) {}
    BOOL OnDrop(CWnd*, const CDropData& data, DROPEFFECT effect, CPoint) override
    {
        // A move or link is refused along with data that has no text, so the drag source is never
        // told its data was taken away.
        if (effect != DROPEFFECT_COPY || !data.HasText())
            return FALSE;
        return m_view->OnDropSymbol(data.text) ? TRUE : FALSE;
    }

private:
    RiskGraphView* m_view;
};

bool RiskGraphView::OnDropSymbol(const std::string& text)
{
    // Keeps the first tab-separated field; without a tab, find returns npos and substr keeps the
    // whole text. "abc\t12" becomes "ABC". The lambda takes unsigned char because toupper is
    // undefined for negative char values.
    std::string symbol = text.substr(0, text.find('\t'));
    std::transform(symbol.begin(), symbol.end(), symbol.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Text that is empty or starts with a tab leaves no symbol, and the drop is reported as not
    // taken.
    if (symbol.empty())
        return false;
    ChangeSymbol(symbol);
    return true;
}

// Dereferences without a test: callers check HasChildren first, as the study host does.
RiskGraphChildren& RiskGraphView::GetChildren()
{
    return *m_children;
}

// ---------------------------------------------------------------------------
// Creation

int RiskGraphView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    // The children object comes first because every step below dereferences it. CreateChartButtons
    // makes the holder window that CreatePanes uses as parent, and CreateSections connects its
    // listeners before AnnounceInitialState fires the signals; a listener connected later would
    // miss the first state.
    m_children = std::make_unique<RiskGraphChildren>(m_chart);
    m_dropTarget = std::make_unique<RiskGraphDropTarget>(this);
    m_dropTarget->Register(this);
    ConnectChartSignals();
    CreateHeader();
    CreateToolbarRow();
    CreateChartButtons();
    CreateSections();
    CreateSectionButtons();
    ShowInitialSections();
    CreatePanes();
    AnnounceInitialState();
    ApplyButtonColors();
    UpdateTitle();
    return 0;
}

// The smaller way to build the view: chart buttons, spread table, panes and plot-lines panel, but
// no header, toolbar, summaries or side panels. As the compare panel stays null, Layout returns at
// once for a view built this way.
void RiskGraphView::CreateChartArea()
{
    m_children = std::make_unique<RiskGraphChildren>(m_chart);
    m_dropTarget = std::make_unique<RiskGraphDropTarget>(this);
    m_dropTarget->Register(this);
    ConnectChartSignals();
    CreateChartButtons();
    CreateSpreadTable(CRect());
    CreatePanes();
    ShowChartParts();
    m_chart.m_plotLinesExpanded = true;
    CreatePlotLinesPanel("DlgPlotLines", rgw::kPanelStyle | WS_VISIBLE);
    ApplyButtonColors();
}

// Slots that capture the view go into m_connections, which OnDestroy disconnects. A new connection
// has to be kept there too, or the signal could call a view that is gone.
void RiskGraphView::ConnectChartSignals()
{
    // Cross hairs and data window switched with Ctrl in any chart, and the time under any chart's cross
    // hairs.
    m_connections.emplace_back(
        ChartDisplayToggleSignal().connect([this](int kind, bool on) { OnCrossHairsBroadcast(kind, on); }));
    m_connections.emplace_back(
        ChartCursorTimeSignal().connect([this](std::int32_t time) { OnCursorTime(time); }));
    m_connections.emplace_back(m_chart.changed.connect([] { GetMainFrameReady(); }));
    m_connections.emplace_back(GetMXVisualManager()->SchemeChanged.connect(
        [this]
        {
            // The scales take up the new scheme first, then the view, its frame and all its
            // children are erased and repainted in one go.
            RefreshScales();
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }));
    m_connections.emplace_back(m_chart.scaleChanged.connect(
        [this](CVerticalPriceScale*)
        {
            Recalculate(true, false);
            InvalidatePanes(true);
        }));
    // Profits in dollars ("-1500.00") are wider than the sample price the axes start from:
    // an axis that drew a wider label widens the column, or its labels are cut.
    m_chart.scaleWidthCallback = [this]
    {
        CRect client;
        GetClientRect(&client);
        Layout(client.Width(), client.Height());
        Invalidate(FALSE);
    };
}

void RiskGraphView::CreateHeader()
{
    RiskGraphChildren& c = *m_children;
    // The symbol header hears the view's symbol and the underlying's quotes; a symbol typed into it loads.
    m_connections.emplace_back(symbolSignal.connect([this](std::string& symbol) { m_headerSymbol(symbol); }));
    m_connections.emplace_back(
        underlyingQuoteSignal.connect([this](CSnapshot* quote, bool force) { m_headerQuote(quote, force); }));
    // The header listens to m_headerSymbol and m_headerQuote, which the two connections above feed
    // from the view's own signals. The callbacks lead back: a typed symbol goes to ChangeSymbol.
    c.header = std::make_unique<DlgSymbolHeader>(
        m_headerSymbol, m_headerQuote,
        [this](const char* symbol, VolatilitySlot slot)
        {
            // Without a feed source the header gets a default connection, which is simply not
            // connected and can be disconnected without effect.
            return m_feedSource != nullptr ? m_feedSource->ConnectSymbolSignal(symbol, std::move(slot))
                                           : boost::signals2::connection{};
        },
        [this](std::string& symbol) { ChangeSymbol(symbol); }, [](bool) { return true; }, this);
    // If the dialog cannot be created the object is dropped again. The view carries on without a
    // header, which is why later code tests c.header before using it.
    if (c.header->Create(DlgSymbolHeader::kTemplateId, this))
        rgw::SetFontIf(*c.header, rgw::Font9());
    else
        c.header.reset();
}

void RiskGraphView::CreateToolbarRow()
{
    RiskGraphChildren& c = *m_children;
    // The toolbar row.
    const CRect modeRect = DlgRect(0, 0, 80, 12);
    const DWORD modeStyle =
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_PUSHLIKE | BS_AUTORADIOBUTTON;
    struct Mode
    {
        CMXButton& button;
        const char* caption;
        const char* tooltip;
        UINT id;
        DWORD extra;
    } modes[] = {
        {c.singleButton, "Single Spread", "View Profit/Loss of a Single Spread", riskgraph_ids::kSingleMode,
         WS_GROUP},
        {c.compareButton, "Compare Spreads", "Compare Profit/Loss of Multiple Spreads",
         riskgraph_ids::kCompareMode, 0},
        {c.repairButton, "Repair Spread", "Repair a Spread", riskgraph_ids::kRepairMode, 0},
    };
    // The row's position is compared with the numeric value of the mode, so the table has to stay
    // in the order of the RiskGraphMode values. WS_GROUP on the first row starts the radio group,
    // within which Windows unchecks the other buttons when one is clicked.
    for (int i = 0; i < 3; ++i)
    {
        Mode& mode = modes[i];
        mode.button.Create(mode.caption, modeStyle | mode.extra, modeRect, this, mode.id);
        rgw::SetFontIf(mode.button, rgw::Font9());
        mode.button.SetTooltip(mode.tooltip);
        mode.button.SetCheck(static_cast<int>(m_chart.m_mode) == i ? BST_CHECKED : BST_UNCHECKED);
    }
    // Repair mode has no button of its own yet.
    c.repairButton.ShowWindow(SW_HIDE);
    // The settings button is square, its side taken from the height of the mode buttons so that
    // the row lines up.
    const int side = modeRect.Height();
    c.settingsButton.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, side, side), this,
                            riskgraph_ids::kSettings);
    c.settingsButton.m_nFlatStyle = CMFCButton::BUTTONSTYLE_FLAT;
    c.settingsButton.SetTooltip("Settings");
    const CRect zoneRect = DlgRect(0, 0, 88, 12);
    c.callsZoneCheck.Create("Calls Ideal Strike Zone", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, zoneRect,
                            this, riskgraph_ids::kCallsZone);
    c.putsZoneCheck.Create("Puts Ideal Strike Zone", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, zoneRect, this,
                           riskgraph_ids::kPutsZone);
    for (CMXCheckBox* box : {&c.callsZoneCheck, &c.putsZoneCheck})
        rgw::SetFontIf(*box, rgw::Font10());
    // The checks start from the probability settings already in the chart state, so these have to
    // be in place before the toolbar is made.
    c.callsZoneCheck.SetCheck(m_chart.m_probability.callsIdealStrikeZone ? BST_CHECKED : BST_UNCHECKED);
    c.putsZoneCheck.SetCheck(m_chart.m_probability.putsIdealStrikeZone ? BST_CHECKED : BST_UNCHECKED);
}

void RiskGraphView::CreateChartButtons()
{
    RiskGraphChildren& c = *m_children;
    // The holder and its chart buttons.
    RiskGraphButtonHolders& holder = *c.buttonHolder;
    // The holder must exist before the buttons, which are its child windows. Their commands
    // therefore go to the holder, whose OnCommand passes them to the view. WS_EX_COMPOSITED makes
    // Windows paint the holder and its children through one buffer, which cuts flicker while the
    // divider is dragged.
    holder.CreateEx(WS_EX_COMPOSITED, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                    CRect(0, 0, 100, 100), this, riskgraph_ids::kButtonHolder);
    struct ChartButton
    {
        CMXGlyphButton& button;
        UINT id;
        const char* tooltip;
        bool repeat;
    } chartButtons[] = {
        {c.showChartButton, riskgraph_ids::kShowChart, "Show Chart", false},
        {c.resetButton, riskgraph_ids::kReset, "Reset", false},
        {c.zoomInButton, riskgraph_ids::kZoomIn, "Zoom In", true},
        {c.zoomOutButton, riskgraph_ids::kZoomOut, "Zoom Out", true},
    };
    for (ChartButton& button : chartButtons)
    {
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS |
                            (button.id == riskgraph_ids::kShowChart ? BS_CHECKBOX : 0);
        button.button.Create("", style, CRect(0, 0, 16, 16), &holder, button.id);
        button.button.m_nFlatStyle = button.id == riskgraph_ids::kShowChart
                                         ? CMFCButton::BUTTONSTYLE_FLAT
                                         : CMFCButton::BUTTONSTYLE_NOBORDERS;
        button.button.SetTooltip(button.tooltip);
        // The two zoom buttons repeat while held down, every 250 milliseconds; Show Chart and
        // Reset act once per click.
        if (button.repeat)
            button.button.SetAutorepeatMode(250);
        CSize size;
        button.button.GetButtonSize(size, false);
    }
}

void RiskGraphView::CreateSpreadTable(const CRect& rect)
{
    RiskGraphChildren& c = *m_children;
    // The table calls back into the view for the symbol, valuations and edits. The symbol callback
    // returns a pointer into m_chart.m_symbol, which is good only until that string changes, so it
    // has to be used at once.
    c.spreadWnd = std::make_unique<SpreadWnd>(
        false, true,
        SpreadWnd::Callbacks{
            [this] { return m_chart.m_symbol.c_str(); },
            [this](SpreadWnd* table, OptionSpreadData spread) { EditSpread(table, std::move(spread)); },
            [this](CSnapshot* quote, OptionSpreadCalculatedNonsense& out)
            { return GetValuation(quote, out); },
            [this](int type) { return MakeSpreadOfType(type); },
            [this](CSnapshot* quote, const OptionSpread::Leg& leg, double& itm, double& breakEven)
            { return GetLegProbabilities(quote, leg, itm, breakEven); },
            [this]
            {
                // Layout moves the table, and the table may answer by asking for a layout. Without
                // this test the two would call each other again and again.
                if (!m_inLayout)
                    RelayoutAndRepaint();
            },
            [this](const OptionSpreadData& spread) { ApplyPrimarySpread(spread); },
        },
        snapshotSignal, spreadDataSignal);
    if (c.spreadWnd->Create(this, rect, riskgraph_ids::kSpreadTable))
        rgw::SetFontIf(*c.spreadWnd, rgw::Font10());
}

// Shared by both ways of building the view. OnCreate passes a hidden style and leaves showing to
// ShowSections; CreateChartArea passes WS_VISIBLE because it never calls ShowSections.
void RiskGraphView::CreatePlotLinesPanel(const char* text, DWORD style)
{
    RiskGraphChildren& c = *m_children;
    c.plotLinesPanel = std::make_unique<RiskGraphPlotLinesPanel>(*this);
    c.plotLinesPanel->CreateEx(0, nullptr, text, style, CRect(0, 0, 100, 100), this, 3);
    rgw::SetFontIf(*c.plotLinesPanel, rgw::Font9());
}

void RiskGraphView::CreateSections()
{
    RiskGraphChildren& c = *m_children;
    // The sections and panels.
    CreateSpreadTable(CRect(0, 0, 100, 100));
    CreatePlotLinesPanel("", rgw::kPanelStyle);
    c.plotLinesSummary.CreateEx(0, nullptr, "", rgw::kPanelStyle, CRect(0, 0, 100, 100), this, 4);
    {
        // These two connections are handed to the summary instead of m_connections. Their slots
        // capture the summary alone, not the view.
        std::vector<boost::signals2::connection> summaryConnections;
        summaryConnections.push_back(
            plotLinesSignal.connect([summary = &c.plotLinesSummary](RiskGraphPlotLinesData& lines)
                                    { summary->OnPlotLinesChanged(lines); }));
        summaryConnections.push_back(spreadsSignal.connect(
            [summary = &c.plotLinesSummary](const std::vector<OptionSpreadData>& spreads,
                                            RiskGraphCommon::RiskGraphMode mode)
            { summary->OnSpreadsChanged(spreads, mode); }));
        c.plotLinesSummary.ConnectToView(std::move(summaryConnections));
    }
    c.spreadSummary = std::make_unique<DlgOptionSpreadCollapsed>(snapshotSignal, spreadDataSignal);
    c.spreadSummary->CreateEx(0, nullptr, "", rgw::kPanelStyle, CRect(0, 0, 100, 100), this, 5);
    c.profitPanel = std::make_unique<ProfitDataPanel>(symbolSignal, snapshotSignal, spreadsSignal,
                                                      [this](const SpreadSignals::SpreadSnapshotCriteria& key)
                                                      { return GetLegQuote(key); });
    c.profitPanel->Create(nullptr, "", rgw::kPanelStyle, CRect(0, 0, 100, 100), this, 11);
    rgw::SetFontIf(*c.profitPanel, rgw::Font9());
    // Layout takes the existence of this object as the sign that the panels are there. It
    // dereferences the spread summary, the plot-lines panel and the profit panel without a test,
    // so these have to be made before this one.
    c.comparePanel = std::make_unique<ComparePanel>(
        [this] { return m_chart.m_symbol.c_str(); }, snapshotSignal,
        [this](const RiskGraphCommon::CompareCriteria& criteria) { OnCompareCriteria(criteria); },
        [this](int type) { return MakeSpreadOfType(type); },
        [this](SpreadWnd* table, OptionSpreadData spread) { EditSpread(table, std::move(spread)); },
        [this](CSnapshot* quote, OptionSpreadCalculatedNonsense& out) { return GetValuation(quote, out); },
        [this](CSnapshot* quote, const OptionSpread::Leg& leg, double& itm, double& breakEven)
        { return GetLegProbabilities(quote, leg, itm, breakEven); },
        [this](bool newColour) { return CopyPrimarySpread(newColour); });
    c.comparePanel->Create(nullptr, "", rgw::kPanelStyle, CRect(0, 0, 100, 100), this, 12);
    rgw::SetFontIf(*c.comparePanel, rgw::Font9());
    c.repairPanel.Create(nullptr, "", rgw::kPanelStyle, CRect(0, 0, 100, 100), this, 13);
    rgw::SetFontIf(c.repairPanel, rgw::Font9());
}

void RiskGraphView::CreateSectionButtons()
{
    RiskGraphChildren& c = *m_children;
    // The less and more buttons are created without WS_VISIBLE, as they belong to the side panel
    // of the compare and repair modes; ShowModePanels decides when they appear.
    struct Toggle
    {
        CMXGlyphButton& button;
        UINT id;
        DWORD style;
    } toggles[] = {
        {c.spreadToggle, riskgraph_ids::kSpreadToggle, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP},
        {c.plotLinesToggle, riskgraph_ids::kPlotLinesToggle,
         WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP},
        {c.profitToggle, riskgraph_ids::kProfitToggle, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP},
        {c.panelLessButton, riskgraph_ids::kPanelLess, WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP},
        {c.panelMoreButton, riskgraph_ids::kPanelMore, WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP},
    };
    for (Toggle& toggle : toggles)
    {
        toggle.button.Create("", toggle.style, CRect(0, 0, 12, 12), this, toggle.id);
        toggle.button.m_nFlatStyle = CMFCButton::BUTTONSTYLE_FLAT;
    }
    UpdateSectionButtons();
}

void RiskGraphView::ShowInitialSections()
{
    RiskGraphChildren& c = *m_children;
    // The sizes are measured once and kept. Layout uses them as the natural heights of the header
    // and the summaries instead of reading back windows it has already resized.
    if (c.header)
        c.headerSize = rgw::ClientSize(*c.header);
    c.spreadSummarySize = rgw::ClientSize(*c.spreadSummary);
    c.plotLinesSummarySize = rgw::ClientSize(c.plotLinesSummary);

    if (c.header)
        c.header->ShowWindow(SW_SHOW);
    ShowSections();
    ShowModePanels();
}

// For each pane the same order holds: set the scale's range, give the scale to the pane, add its
// badges, create the window, then store the pane's address in m_chart. Those addresses are raw
// pointers into the children, and OnDestroy clears them again.
void RiskGraphView::CreatePanes()
{
    RiskGraphChildren& c = *m_children;
    const CMXColorScheme& scheme = GetColorScheme();
    const ChartColorTable& colours = m_chart.GetColors();
    RiskGraphButtonHolders& holder = *c.buttonHolder;
    // The panes inside the holder.
    const COLORREF badgeText = colours.chartBackground;
    const COLORREF badgeFill = scheme.plotLine;
    ValueScale& priceScale = m_chart.m_scales[0];
    // Ranges are given with the larger value first, here and for the other scales below. The two
    // scales that lie along the bottom, this one and m_scales[4], are also marked inverted; the
    // upright ones are not.
    priceScale.SetRange(20.0, 10.0);
    priceScale.inverted = 1;
    c.underlyingPricePane.AddScale(&priceScale);
    rgw::AddBadges(priceScale, rgw::kBadgeCount2, badgeText, badgeFill);
    c.underlyingPricePane.Create(nullptr, "UnderlyingPriceScale", rgw::kPaneStyle, CRect(0, 0, 100, 100),
                                 &holder, 3);
    m_chart.m_underlyingPricePane = &c.underlyingPricePane;

    ValueScale& profitScale = m_chart.m_scales[2];
    profitScale.SetRange(1.0, -1.0);
    c.priceScalePane.GetAxis().AddScale(&profitScale);
    rgw::AddBadges(profitScale, rgw::kBadgeCount3, badgeText, badgeFill);
    c.priceScalePane.Create(nullptr, "PriceScale", rgw::kPaneStyle, CRect(0, 0, 100, 100), &holder, 4);
    rgw::SetFontIf(c.priceScalePane, rgw::Font9());
    m_chart.m_priceScalePane = &c.priceScalePane;

    ValueScale& horzScale = m_chart.m_scales[4];
    horzScale.SetRange(1.0, -1.0);
    horzScale.inverted = 1;
    c.horzPricePane.AddScale(&horzScale);
    rgw::AddBadges(horzScale, rgw::kBadgeCount3, badgeText, badgeFill);
    c.horzPricePane.Create(nullptr, "HorizontalPriceScale", rgw::kPanelStyle, CRect(0, 0, 100, 100), &holder,
                           5);
    m_chart.m_horzPricePane = &c.horzPricePane;
    CreateChartPanes();

    c.plotPane.m_addStudy = [this](int greek) { ShowGreek(greek); };
    // The plot offers to add a greek only while the greek pane is hidden. Removing goes through a
    // toggle, so it is meant for a pane that is shown; called on a hidden one it would open it.
    c.plotPane.m_canAddStudy = [this] { return !m_chart.m_greekPaneShown; };
    c.plotPane.m_removeStudy = [this] { ToggleGreekPane(); };
    c.plotPane.m_reset = [this] { OnReset(); };
    c.plotPane.m_zoom = [this](bool zoomIn) { OnPaneZoom(zoomIn); };
    c.plotPane.Create(nullptr, "RiskGraphPane", rgw::kPaneStyle, CRect(0, 0, 100, 100), &holder, 6);
    m_chart.m_plotPane = &c.plotPane;
    // The data window is a child of the plot pane, so the plot pane's Create has to come first.
    c.dataWnd.Create(nullptr, "Data Window", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 100, 100), &c.plotPane,
                     1001);
    m_chart.m_dataWnd = &c.dataWnd;

    ValueScale& greekScale = m_chart.m_scales[3];
    greekScale.formatCode = 4;
    greekScale.SetRange(1.0, -1.0);
    c.studyScalePane.GetAxis().AddScale(&greekScale);
    rgw::AddBadges(greekScale, rgw::kBadgeCount2, badgeText, badgeFill);
    // The greek pane and its scale start visible only if the chart state says so, which keeps the
    // windows and m_greekPaneShown in step from the start.
    c.studyScalePane.Create(nullptr, "PriceScale",
                            rgw::kPanelStyle | (m_chart.m_greekPaneShown ? WS_VISIBLE : 0),
                            CRect(0, 0, 100, 100), &holder, 9);
    rgw::SetFontIf(c.studyScalePane, rgw::Font9());
    m_chart.m_studyScalePane = &c.studyScalePane;
    c.greekPane.quantityChanged = [this](int quantity) { SelectGreek(quantity); };
    c.greekPane.removeStudy = [this] { ToggleGreekPane(); };
    c.greekPane.reset = [this] { OnReset(); };
    c.greekPane.zoom = [this](bool zoomIn) { OnPaneZoom(zoomIn); };
    c.greekPane.Create(nullptr, "StudyPane", rgw::kPanelStyle | (m_chart.m_greekPaneShown ? WS_VISIBLE : 0),
                       CRect(0, 0, 100, 100), &holder, 10);
    m_chart.m_greekPane = &c.greekPane;

    m_chart.crossHairs = 1;
    if (m_chart.dataWindow != 0)
        ShowDataWindows();
}

void RiskGraphView::CreateChartPanes()
{
    RiskGraphChildren& c = *m_children;
    RiskGraphButtonHolders& holder = *c.buttonHolder;
    const CRect start(0, 0, 100, 100);
    // The chart state receives a raw pointer to the time scale and the bar pane, while c owns
    // both. All the windows made here start hidden.
    c.timeScale = std::make_unique<CTimeScalePane>(&m_chart);
    c.timeScale->Create(nullptr, "TimeScale", rgw::kPanelStyle, start, &holder, 7);
    m_chart.timeScalePane = c.timeScale.get();
    c.barPane = std::make_unique<RiskGraphBarPane>(&m_chart);
    c.barPane->Create(nullptr, "BarPane", rgw::kPanelStyle, start, &holder, 7);
    c.barPane->GetPrimaryScale().Create(nullptr, "ChartPriceScale", rgw::kPanelStyle, start, &holder, 8);
    // The chart has exactly one pane, whatever the list held before.
    m_chart.panes.assign(1, c.barPane.get());
    // The chart's data window: the bar's values under the cursor.
    c.crosshairSource = std::make_unique<CChartDataWindowSource>(m_chart);
    // The window is given a raw pointer to the source, so the source is made first and has to live
    // as long as the window uses it.
    c.crosshairWnd = std::make_unique<CCrosshairWnd>(c.crosshairSource.get());
    c.crosshairWnd->Create(nullptr, "Data Window", WS_CHILD | WS_CLIPSIBLINGS, start, c.barPane.get(),
                           riskgraph_ids::kDataWindowWnd);
    // The study dialogs' "Apply" finds the view through the chart.
    m_chart.secondaryFocus = this;
}

// Two sets of windows take turns: the profit plot's axes, or the bar chart with its own axes. The
// plot pane itself is not touched, as it is visible in both modes. The greek pane needs both its
// own flag and the chart to be off.
void RiskGraphView::ShowChartParts()
{
    RiskGraphChildren& c = *m_children;
    const bool chart = m_chart.m_chartShown;
    rgw::ShowIf(c.underlyingPricePane, !chart);
    rgw::ShowIf(c.priceScalePane, !chart);
    rgw::ShowIf(c.horzPricePane, chart);
    rgw::ShowIf(c.greekPane, !chart && m_chart.m_greekPaneShown);
    rgw::ShowIf(c.studyScalePane, !chart && m_chart.m_greekPaneShown);
    rgw::ShowIf(*c.timeScale, chart);
    rgw::ShowIf(*c.barPane, chart);
    rgw::ShowIf(c.barPane->GetPrimaryScale(), chart);
    if (c.showChartButton.GetSafeHwnd() != nullptr)
    {
        c.showChartButton.SetCheck(chart ? BST_CHECKED : BST_UNCHECKED);
        c.showChartButton.SetTooltip(chart ? "Hide Chart" : "Show Chart");
    }
}

void RiskGraphView::OnShowChart()
{
    if (!m_children)
        return;
    // The flag is flipped first because everything below reads it. Windows are shown or hidden and
    // laid out before Recalculate, so the curves and ranges are worked out for the new plot area.
    m_chart.m_chartShown = !m_chart.m_chartShown;
    ShowChartParts();
    ShowDataWindows();
    RelayoutAndRepaint();
    m_chart.m_plotLineExtras.clear();
    InvalidatePanes(false);
    m_rangeResetPending = true;
    Recalculate(true, false);
    UpdateTitle();
    // Takes the keyboard focus back from the button that was clicked.
    SetFocus();
    Invalidate(FALSE);
}

void RiskGraphView::AnnounceInitialState()
{
    // The initial state for every listener.
    symbolSignal(m_chart.m_symbol);
    RiskGraphPlotLinesData lines{m_chart.m_plotLines, m_chart.m_plotLineExtras};
    plotLinesSignal(lines);
    // With no spreads the listeners still get a list of one active entry in the next free colour,
    // so they have something to show. The entry is not stored: m_chart.m_spreads stays empty.
    if (m_chart.m_spreads.empty())
    {
        OptionSpreadData entry;
        entry.color = NextSpreadColor();
        entry.active = true;
        spreadsSignal(std::vector<OptionSpreadData>{entry}, m_chart.m_mode);
    }
    else
        spreadsSignal(m_chart.m_spreads, m_chart.m_mode);

    // The levels are worked out at the start only if one of the two settings that use them is on.
    if (m_chart.m_probability.displayProbability || m_chart.m_probability.shadeStandardDeviation)
        ComputeProbabilityLevels();
}

void RiskGraphView::UpdateSectionButtons()
{
    RiskGraphChildren& c = *m_children;
    c.spreadToggle.SetGlyph(static_cast<char>(m_chart.m_spreadExpanded ? 0x5E : 0x76));
    c.spreadToggle.SetTooltip(m_chart.m_spreadExpanded ? "Collapse" : "Expand");
    // The same two glyphs as for the spread section but the other way round: the plot-lines
    // section sits on the bottom edge and opens upwards, while the spread table hangs from the top
    // and opens downwards.
    c.plotLinesToggle.SetGlyph(static_cast<char>(m_chart.m_plotLinesExpanded ? 0x76 : 0x5E));
    c.plotLinesToggle.SetTooltip(m_chart.m_plotLinesExpanded ? "Collapse" : "Expand");
    c.profitToggle.SetGlyph(static_cast<char>(m_chart.m_profitPanelShown ? 0x3E : 0x3C));
    c.profitToggle.SetTooltip(m_chart.m_profitPanelShown ? "Collapse" : "Expand");
}

// Detail runs from 0 to 2. At 0 the panel is hidden and only "more" shows; at 1 both buttons show,
// with the tips "Hide Spreads" and "Show Greeks"; at 2 only "less" shows, with "Hide Greeks". In
// single mode neither the panels nor the buttons appear.
void RiskGraphView::ShowModePanels()
{
    RiskGraphChildren& c = *m_children;
    const RiskGraphCommon::RiskGraphMode mode = m_chart.m_mode;
    const bool detail = m_chart.m_panelDetail != 0;
    rgw::ShowIf(*c.comparePanel, mode == RiskGraphCommon::CompareSpreads && detail);
    rgw::ShowIf(c.repairPanel, mode == RiskGraphCommon::RepairSpread && detail);
    const bool sidePanel = mode != RiskGraphCommon::SingleSpread;
    rgw::ShowIf(c.panelLessButton, sidePanel && m_chart.m_panelDetail > 0);
    rgw::ShowIf(c.panelMoreButton, sidePanel && m_chart.m_panelDetail < 2);
    static constexpr const char* kLessTips[3] = {"", "Hide Spreads", "Hide Greeks"};
    static constexpr const char* kMoreTips[3] = {"Show Spreads", "Show Greeks", ""};
    // The stored detail is clamped before it indexes the tip tables, so a value outside 0 to 2
    // cannot read past them.
    const int level = std::clamp(static_cast<int>(m_chart.m_panelDetail), 0, 2);
    if (c.panelLessButton.GetSafeHwnd() != nullptr)
        c.panelLessButton.SetTooltip(kLessTips[level]);
    if (c.panelMoreButton.GetSafeHwnd() != nullptr)
        c.panelMoreButton.SetTooltip(kMoreTips[level]);
}

// A section and its summary are shown in turn, never together. The profit panel has no summary;
// when it is closed, only its toggle button remains.
void RiskGraphView::ShowSections()
{
    RiskGraphChildren& c = *m_children;
    if (c.spreadWnd)
        rgw::ShowIf(*c.spreadWnd, m_chart.m_spreadExpanded);
    rgw::ShowIf(*c.spreadSummary, !m_chart.m_spreadExpanded);
    rgw::ShowIf(c.plotLinesSummary, !m_chart.m_plotLinesExpanded);
    rgw::ShowIf(*c.plotLinesPanel, m_chart.m_plotLinesExpanded);
    rgw::ShowIf(*c.profitPanel, m_chart.m_profitPanelShown);
}

void RiskGraphView::ApplySectionToggle()
{
    if (!m_children)
        return;
    UpdateSectionButtons();
    ShowSections();
    // The plot-lines toggle takes its colours from whether that section is open, so the colours
    // are applied again after each toggle.
    ApplyButtonColors();
    RelayoutAndRepaint();
}

void RiskGraphView::ApplyPanelDetail()
{
    if (!m_children)
        return;
    // Showing comes before the layout because Layout places the less and more buttons only if they
    // are visible.
    ShowModePanels();
    RelayoutAndRepaint();
}

// UpdateWindow paints at once instead of waiting for the message queue, so the old arrangement
// does not linger after a click.
void RiskGraphView::RelayoutAndRepaint()
{
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    Invalidate(TRUE);
    UpdateWindow();
}

void RiskGraphView::ApplyButtonColors()
{
    if (!m_children)
        return;
    RiskGraphChildren& c = *m_children;
    const ChartColorTable& colours = m_chart.GetColors();
    const CMXColorScheme& scheme = GetColorScheme();
    // The same choice as in the holder's OnEraseBkgnd, so the buttons blend into the corner they
    // stand on.
    const COLORREF face = colours.scaleGradientOn != 0 ? colours.scaleGradient : colours.scaleBackground;
    for (CMXGlyphButton* button : {&c.showChartButton, &c.resetButton, &c.zoomInButton, &c.zoomOutButton})
    {
        if (button->GetSafeHwnd() == nullptr)
            continue;
        button->SetFaceColor(face, TRUE);
        button->SetTextColor(colours.text);
        button->SetTextHotColor(LightenColor(colours.text));
    }
    // Skips a button that has no window, which is the case for the section buttons when the view
    // was built by CreateChartArea.
    const auto paint = [](CMXGlyphButton& button, COLORREF faceColour, COLORREF text)
    {
        if (button.GetSafeHwnd() == nullptr)
            return;
        button.SetFaceColor(faceColour, TRUE);
        button.SetTextColor(text);
    };
    paint(c.spreadToggle, scheme.band2, scheme.band2Text);
    // The button lies on the open panel's band or on the plain background, and takes the colours
    // of whichever is under it.
    if (m_chart.m_plotLinesExpanded)
        paint(c.plotLinesToggle, scheme.band2, scheme.band2Text);
    else
        paint(c.plotLinesToggle, scheme.band0, scheme.text);
    paint(c.panelLessButton, scheme.band0, scheme.text);
    paint(c.panelMoreButton, scheme.band0, scheme.text);
}

// ---------------------------------------------------------------------------
// Layout

void RiskGraphView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    Layout(cx, cy);
}

// Works from the edges inwards. The header, toolbar row and spread section stack down from the
// top, the side panel takes the left, the plot lines rise from the bottom and the profit column
// takes the right. What remains goes to LayoutPlotArea. Heights of collapsed sections come from
// the sizes kept by ShowInitialSections.
void RiskGraphView::Layout(int cx, int cy)
{
    // Children ask for a layout while they are created: it waits until the panels exist.
    if (!m_children || !m_children->comparePanel)
        return;
    RiskGraphChildren& c = *m_children;
    // Moving the spread table makes it ask for a layout: that request is this one.
    const bool wasInLayout = m_inLayout;
    m_inLayout = true;
    m_chart.m_plotLineExtras.clear();
    const CRect all(0, 0, cx, cy);
    const int gx = DlgUnits::XToPixels(4);
    const int gy = DlgUnits::YToPixels(2);
    const CSize small = rgw::SmallGlyphSize(c.spreadToggle);
    const int sbw = small.cx;
    const int sbh = small.cy;
    const int hh = c.headerSize.cy;

    // The toolbar row.
    const int y0 = hh + gy;
    int x = gx;
    for (CMXButton* button : {&c.singleButton, &c.compareButton, &c.repairButton})
    {
        // A hidden button takes no room, so those after it close up.
        if (!rgw::Visible(*button))
            continue;
        const CSize size = rgw::WindowSize(*button);
        button->MoveWindow(CRect(CPoint(x, y0), size));
        x += size.cx + gx;
    }
    const CSize settings = rgw::WindowSize(c.settingsButton);
    rgw::MoveIf(c.settingsButton, CRect(CPoint(x, y0), settings));
    int rowBottom = y0 + settings.cy;
    x += settings.cx + gx;
    const CSize calls = rgw::WindowSize(c.callsZoneCheck);
    rgw::MoveIf(c.callsZoneCheck, CRect(CPoint(x, y0), calls));
    x += calls.cx + gx;
    const CSize puts = rgw::WindowSize(c.putsZoneCheck);
    rgw::MoveIf(c.putsZoneCheck, CRect(CPoint(x, y0), puts));
    rowBottom = y0 + puts.cy;

    if (c.header)
        rgw::MoveIf(*c.header, CRect(0, 0, std::min(c.headerSize.cx, cx), hh));

    // The spread section: the table, or its summary while collapsed.
    const int ySpread = rowBottom + 2 * gy;
    // Starts with no height. If there is no table window, the open section takes up nothing and
    // the content moves up.
    CRect table(0, ySpread, cx, ySpread);
    if (c.spreadWnd && c.spreadWnd->GetSafeHwnd() != nullptr)
    {
        table.bottom = ySpread + c.spreadWnd->GetPreferredHeight(0);
        c.spreadWnd->MoveWindow(table);
    }
    CRect summary(0, rowBottom + gy, cx, rowBottom + gy + 8 + c.spreadSummarySize.cy);
    summary.IntersectRect(summary, all);
    rgw::MoveIf(*c.spreadSummary, summary);
    const int spreadBottom = m_chart.m_spreadExpanded ? table.bottom : summary.bottom;
    const int yContent = spreadBottom + 12;
    // In a view too short for the sections above, the content starts at the bottom edge instead of
    // below it. With the spread section ending at 200 the content wants 212; in a view 150 high,
    // top becomes 150 and the side column's height 0.
    const int top = std::min(cy, yContent);

    // The side column of compare and repair mode.
    int sideRight = cx;
    if (m_chart.m_mode != RiskGraphCommon::SingleSpread)
    {
        const int columnHeight = cy - top;
        // With the panel hidden the column is just as wide as one small button, which leaves room
        // for "more" to bring the panel back.
        int width = sbw;
        if (m_chart.m_panelDetail != 0)
        {
            const bool narrow = m_chart.m_panelDetail == 1;
            width = m_chart.m_mode == RiskGraphCommon::CompareSpreads
                        ? c.comparePanel->GetRequiredWidth(narrow, columnHeight)
                        : c.repairPanel.GetRequiredWidth(narrow, columnHeight);
            CRect panel(0, top, width, cy);
            panel.IntersectRect(panel, all);
            rgw::MoveIf(m_chart.m_mode == RiskGraphCommon::CompareSpreads
                            ? static_cast<CWnd&>(*c.comparePanel)
                            : static_cast<CWnd&>(c.repairPanel),
                        panel);
        }
        sideRight = std::min(width, cx);
        // Placed from right to left. With the column ending at 300 and buttons 16 wide, "more"
        // goes to 284 and "less" to 268; when "more" is hidden, "less" moves up to 284. wndTop
        // lifts them above the panel they overlap.
        int bx = sideRight - sbw;
        if (rgw::Visible(c.panelMoreButton))
        {
            c.panelMoreButton.SetWindowPos(&CWnd::wndTop, bx, top, sbw, sbh, SWP_NOACTIVATE);
            bx -= sbw;
        }
        if (rgw::Visible(c.panelLessButton))
            c.panelLessButton.SetWindowPos(&CWnd::wndTop, bx, top, sbw, sbh, SWP_NOACTIVATE);
    }

    // The plot-lines section: the panel, or its summary while collapsed.
    const int xPlot = m_chart.m_mode == RiskGraphCommon::SingleSpread ? 0 : sideRight + 8;
    const int xLines = xPlot + sbw;
    const int yFloor = top + 8;
    const int panelHeight = c.plotLinesPanel->GetPreferredHeight();
    // The panel stands on the bottom edge but never rises above yFloor. With a panel 120 high and
    // top at 40, a view 600 high puts it at 480; one 150 high would give 30, so it starts at 48
    // and is clipped below.
    CRect linesPanel(xLines, std::max(cy - panelHeight, yFloor), 0, 0);
    linesPanel.right = linesPanel.left + RiskGraphPlotLinesPanel::GetPreferredWidth();
    linesPanel.bottom = linesPanel.top + panelHeight;
    linesPanel.IntersectRect(linesPanel, all);
    if (c.plotLinesPanel->GetSafeHwnd() != nullptr)
        c.plotLinesPanel->SetWindowPos(nullptr, linesPanel.left, linesPanel.top, linesPanel.Width(),
                                       linesPanel.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    CRect linesSummary(xLines, std::max(cy - c.plotLinesSummarySize.cy, yFloor), cx, cy);
    linesSummary.IntersectRect(linesSummary, all);
    rgw::MoveIf(c.plotLinesSummary, linesSummary);
    // This edge limits both the plot area and the profit column, so it is needed before either is
    // placed.
    const int linesTop = m_chart.m_plotLinesExpanded ? linesPanel.top + 3 : linesSummary.top;

    rgw::MoveIf(c.spreadToggle, CRect(CPoint(0, ySpread), CSize(sbw, sbh)));
    rgw::MoveIf(c.plotLinesToggle, CRect(CPoint(xPlot, std::min(linesTop, cy - sbh) + 2), CSize(sbw, sbh)));

    // The data panel's column on the right.
    const int yBottom = std::min(cy, linesTop - 8);
    const int dataTop = top + 8 + sbh;
    // The panel's width depends on the height it is offered, hence yBottom and dataTop come first.
    // While the panel is closed, the column keeps the width of its toggle button.
    const int dataLeft =
        m_chart.m_profitPanelShown ? cx - c.profitPanel->GetPreferredWidth(yBottom - dataTop) : cx - sbw;
    const int xArea = m_chart.m_mode == RiskGraphCommon::SingleSpread ? 0 : std::min(cx, sideRight + 8);
    LayoutPlotArea(CRect(xArea, top, dataLeft - 8, yBottom));
    rgw::MoveIf(c.profitToggle, CRect(CPoint(dataLeft, dataTop + 8), CSize(sbw, sbh)));
    KeepEditorInside(cx, cy);
    // Passing the compare panel as the insert-after window puts the profit panel directly beneath
    // it in the Z order, so the compare panel stays on top if the two overlap.
    if (c.profitPanel->GetSafeHwnd() != nullptr && c.comparePanel->GetSafeHwnd() != nullptr)
        c.profitPanel->SetWindowPos(c.comparePanel.get(), dataLeft, dataTop, cx - dataLeft, yBottom - dataTop,
                                    SWP_NOACTIVATE);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    // Puts back the value found on entry rather than false, so a nested layout does not lift the
    // guard of the one that surrounds it.
    m_inLayout = wasInLayout;
}

// The right and bottom edges are corrected first, the left and top last, so an editor larger than
// the view keeps its top left corner in sight. One 400 wide at x 50 in a view 300 wide moves to
// -100 and then to 0.
void RiskGraphView::KeepEditorInside(int cx, int cy)
{
    DlgEditSpread* editor = m_children->spreadEditor.get();
    if (editor == nullptr || editor->GetSafeHwnd() == nullptr)
        return;
    CRect rect;
    editor->GetWindowRect(&rect);
    ScreenToClient(&rect);
    const CPoint before = rect.TopLeft();
    if (rect.right > cx)
        rect.OffsetRect(cx - rect.right, 0);
    if (rect.left < 0)
        rect.OffsetRect(-rect.left, 0);
    if (rect.bottom > cy)
        rect.OffsetRect(0, cy - rect.bottom);
    if (rect.top < 0)
        rect.OffsetRect(0, -rect.top);
    // The editor is moved only if a correction was needed, which leaves its window alone on
    // ordinary layouts.
    if (rect.TopLeft() != before)
        editor->SetWindowPos(nullptr, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The area is in the view's client coordinates, but the panes are children of the holder, whose
// origin is the area's corner. The place lambda makes that shift for each pane. The holder itself
// is positioned near the end, in the view's coordinates.
void RiskGraphView::LayoutPlotArea(CRect area)
{
    if (!m_children)
        return;
    RiskGraphChildren& c = *m_children;
    // The label column is as wide as the larger of the two widths, so it does not shrink below the
    // widest label recorded.
    const int sw = std::max(m_chart.scaleLabelWidth, m_chart.maxScaleLabelWidth);
    const int th = m_chart.timeAxisHeight;
    const int L = area.left;
    const int T = area.top;
    const int R = area.right;
    const int B = area.bottom;
    const CPoint origin(L, T);
    const auto place = [&origin](CWnd& wnd, CRect rect)
    {
        rect.OffsetRect(-origin.x, -origin.y);
        rgw::MoveIf(wnd, rect);
    };

    int plotBottom = 0;
    int yUnder = 0;
    const bool greek = m_chart.m_greekPaneShown && !m_chart.m_chartShown;
    if (greek)
    {
        // The greek pane gets its share of the height above the time axis, rounded to the nearest
        // pixel. With T 100, B 520, an axis of 20 and a share of 0.25, it gets 100 pixels and
        // starts at 400; the plot ends at 392, leaving 8 pixels for the divider.
        int yStudy = B - static_cast<int>((B - T - th) * m_chart.m_greekPaneShare + 0.5) - th;
        yStudy = std::max(yStudy, T);
        // Kept in the view's coordinates, without the shift to the holder, because HitDivider
        // compares it with points in the view.
        c.greekArea = CRect(L, yStudy, R, B);
        place(c.greekPane, CRect(L, yStudy, R - sw, B - th));
        place(c.studyScalePane, CRect(R - sw, yStudy, R, B - th));
        rgw::ShowIf(c.greekPane, true);
        rgw::ShowIf(c.studyScalePane, true);
        plotBottom = yStudy - 8;
        yUnder = std::max(B - th, yStudy);
    }
    else
    {
        // An empty area goes with the hidden pane. The plot then reaches down to the axis.
        c.greekArea = CRect();
        yUnder = std::max(B - th, T);
        plotBottom = yUnder;
        rgw::ShowIf(c.studyScalePane, false);
        rgw::ShowIf(c.greekPane, false);
    }
    place(c.underlyingPricePane, CRect(L, yUnder, R - sw, yUnder + th));
    const int scaleLeft = std::max(R - sw, L);
    place(c.priceScalePane,
          CRect(scaleLeft, T, scaleLeft + std::min(sw, R - L), T + std::max(plotBottom - T, 0)));
    c.priceScalePane.UpdateWidth();

    // The chart's own parts, shown only in chart mode.
    const int yAxis = std::max(B - th, T);
    // The bar chart takes 60 percent of the width that is left after one label column. With L 0, R
    // 600 and a column of 50, the split is at 330 and the scale fills 330 to 380.
    const int xSplit = L + static_cast<int>((R - sw - L) * 0.6);
    // Null until CreateChartPanes has run. A layout can come before that, as Layout waits only for
    // the compare panel.
    if (c.timeScale)
    {
        place(*c.timeScale, CRect(L, yAxis, xSplit, yAxis + th));
        place(c.horzPricePane, CRect(xSplit + sw, yAxis, R, yAxis + th));
        place(c.barPane->GetPrimaryScale(), CRect(xSplit, T, xSplit + sw, yAxis));
        place(*c.barPane, CRect(L, T, xSplit, yAxis));
        if (c.timeScale->GetSafeHwnd() != nullptr)
            c.timeScale->UpdateVisibleRange(true);
    }

    CRect plot(L, T, std::max(R - sw, L), plotBottom);
    CRect corner(scaleLeft, yUnder, R, std::min(B, yUnder + th));
    if (m_chart.m_chartShown)
    {
        // In chart mode the plot takes the remaining part. Continuing the figures above, x0 is the
        // larger of 330 and 600 - 220, so 380, and the right edge is 380 + 600 - 50 - 330 = 600.
        // The button corner fills the column from 330 to 380 between the two axes.
        const int x0 = std::max(xSplit, R - static_cast<int>((R - sw - L) * 0.4));
        plot = CRect(x0, T, x0 + R - sw - xSplit, yAxis);
        corner = CRect(x0 - sw, yAxis, x0, std::min(B, yAxis + th));
    }
    corner.OffsetRect(-origin.x, -origin.y);
    // Stored in the holder's coordinates, since the holder paints this rectangle behind the
    // buttons.
    c.buttonHolder->m_buttonArea = corner;
    CSize glyph;
    c.resetButton.GetButtonSize(glyph, true);
    // Two buttons and three equal gaps share the column. With a column of 50 and glyphs 16 wide
    // the gap is 6, which puts the buttons at 6 and 28. The upper row sits flush with the corner's
    // top, and gapY separates the rows.
    const int gapX = (sw - 2 * glyph.cx) / 3;
    const int gapY = (th - 2 * glyph.cy) / 3;
    const int cx0 = corner.left;
    const int cy0 = corner.top;
    rgw::MoveIf(c.showChartButton, CRect(CPoint(cx0 + gapX, cy0), glyph));
    rgw::MoveIf(c.resetButton, CRect(CPoint(cx0 + 2 * gapX + glyph.cx, cy0), glyph));
    rgw::MoveIf(c.zoomInButton, CRect(CPoint(cx0 + gapX, cy0 + gapY + glyph.cy), glyph));
    if (c.zoomOutButton.GetSafeHwnd() != nullptr)
        c.zoomOutButton.SetWindowPos(&CWnd::wndTop, cx0 + 2 * gapX + glyph.cx, cy0 + gapY + glyph.cy,
                                     glyph.cx, glyph.cy, SWP_NOACTIVATE);
    // The holder goes to the top of the Z order and covers the whole area, so the view gets mouse
    // messages from there only because the holder forwards them.
    if (c.buttonHolder->GetSafeHwnd() != nullptr)
        c.buttonHolder->SetWindowPos(&CWnd::wndTop, L, T, R - L, B - T, SWP_NOACTIVATE);
    place(c.plotPane, plot);
    // Cleared here as well as in Layout, because dragging the divider calls this function
    // directly.
    m_chart.m_plotLineExtras.clear();
}

// ---------------------------------------------------------------------------
// The divider

bool RiskGraphView::HitDivider(CPoint point) const
{
    // There is a divider only while the greek pane is really on screen. The test for null also
    // lets OnLButtonDown use m_children after a hit.
    if (!m_children || !m_chart.m_greekPaneShown || m_chart.m_chartShown)
        return false;
    const CRect& area = m_children->greekArea;
    // Both side edges count as on the divider.
    return point.x >= area.left && point.x <= area.right && point.y >= area.top - rgw::kDividerAbove &&
           point.y <= area.top + rgw::kDividerBelow;
}

void RiskGraphView::OnLButtonDown(UINT flags, CPoint point)
{
    if (!HitDivider(point))
    {
        CBaseChartWnd::OnLButtonDown(flags, point);
        return;
    }
    RiskGraphChildren& c = *m_children;
    // With the capture the view gets later mouse moves directly, even when the pointer is over a
    // pane or outside the window. The starting point and height are kept so each move is measured
    // from the start of the drag and rounding does not add up.
    SetCapture();
    c.dragY = point.y;
    c.dragHeight = rgw::WindowSize(c.studyScalePane).cy;
    c.dragging = true;
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
}

void RiskGraphView::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_children)
        return;
    RiskGraphChildren& c = *m_children;
    if (GetCapture() == this)
    {
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
        // The pointer can be captured without a divider drag; the move is then swallowed with no
        // change to the layout.
        if (!c.dragging || c.buttonHolder->GetSafeHwnd() == nullptr)
            return;
        CRect holder;
        c.buttonHolder->GetWindowRect(&holder);
        ScreenToClient(&holder);
        // Moving up makes the greek pane taller. Started at y 400 with a height of 100, a pointer
        // at 380 gives 120.
        const int h = c.dragHeight + c.dragY - point.y;
        if (h < rgw::kSmallestGreekHeight)
            return;
        // The share is taken of the holder's height without the time axis and the 8 pixel gap. A
        // holder from 100 to 520 with an axis of 20 leaves 392, so a height of 120 gives about
        // 0.31.
        const double share =
            static_cast<double>(h) / (holder.bottom - m_chart.timeAxisHeight - holder.top - 8);
        // Accepts shares above 0 and up to about 0.9, so the plot keeps at least a tenth. It also
        // catches a holder that is too low: a negative divisor gives a negative share and a zero
        // divisor gives infinity, and both are turned away.
        if (1.0 - share < 0.1 || 1.0 - share >= 1.0)
            return;
        m_chart.m_greekPaneShare = share;
        // The holder covers exactly the area of the last layout, so its rectangle can be passed
        // straight back. Only the plot area is arranged again, not the whole view, which keeps the
        // drag light.
        LayoutPlotArea(holder);
        Invalidate(FALSE);
        UpdateWindow();
        m_chart.EmitChanged();
        return;
    }
    if (HitDivider(point))
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
    CBaseChartWnd::OnMouseMove(flags, point);
}

void RiskGraphView::OnLButtonUp(UINT flags, CPoint point)
{
    // The drag ends even if the capture has already gone elsewhere; the capture is released only
    // if the view still has it.
    if (m_children)
        m_children->dragging = false;
    if (GetCapture() == this)
        ReleaseCapture();
    CBaseChartWnd::OnLButtonUp(flags, point);
}

// ---------------------------------------------------------------------------
// The greek pane

void RiskGraphView::ShowGreek(int greek)
{
    // The selection is passed on to the pane as well, so that its own choice agrees with the chart
    // state. The toggle runs only if the pane is hidden, as it would otherwise close it.
    SelectGreek(greek);
    if (m_children)
        m_children->greekPane.SetSelection(greek);
    if (!m_chart.m_greekPaneShown)
        ToggleGreekPane();
}

// Also called by the greek pane when the user picks a quantity there, so it does not set the
// pane's selection in return.
void RiskGraphView::SelectGreek(int greek)
{
    m_chart.m_greekSelection = greek;
    m_chart.m_plotLineExtras.clear();
    UpdateCurveRanges();
}

void RiskGraphView::ToggleGreekPane()
{
    m_chart.m_greekPaneShown = !m_chart.m_greekPaneShown;
    CRect client;
    GetClientRect(&client);
    // No windows are shown or hidden here: LayoutPlotArea does that from the flag just changed.
    // The curve ranges follow once the panes have their new sizes.
    Layout(client.Width(), client.Height());
    UpdateCurveRanges();
}

// ---------------------------------------------------------------------------
// Commands and messages

void RiskGraphView::SetMode(int mode)
{
    const auto next = static_cast<RiskGraphCommon::RiskGraphMode>(mode);
    // Choosing the current mode again does nothing, so running curve calculations are not stopped
    // for it.
    if (next == m_chart.m_mode)
        return;
    m_chart.m_mode = next;
    // The running curves belong to the old mode. They are stopped and the spread prices dropped
    // before listeners hear of the new one.
    m_curves->StopAll();
    m_chart.m_spreadPrices.clear();
    // Opens the side panel at its first level on entering a mode that needs it, as a detail of 0
    // would show only a narrow strip. A detail already chosen is kept.
    if (next != RiskGraphCommon::SingleSpread && m_chart.m_panelDetail == 0)
        m_chart.m_panelDetail = 1;
    if (m_children)
    {
        ShowModePanels();
        CRect client;
        GetClientRect(&client);
        Layout(client.Width(), client.Height());
    }
    spreadsSignal(m_chart.m_spreads, m_chart.m_mode);
    // Single mode applies just the first spread and compare mode applies the list; repair mode
    // starts neither. The listeners have been told of the mode by then.
    if (next == RiskGraphCommon::SingleSpread && !m_chart.m_spreads.empty())
        ApplyPrimarySpread(m_chart.m_spreads.front());
    else if (next == RiskGraphCommon::CompareSpreads)
        ApplySpreads();
    if (GetSafeHwnd() != nullptr)
        UpdateWindow();
}

LRESULT RiskGraphView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // The view's own messages are answered here and not passed on to the base class.
    case kQuoteRefreshMessage:
        OnQuoteRefresh();
        return 0;
    case kVolatilityHeaderMessage:
        OnVolatilityHeader();
        return 0;
    default:
        return CBaseChartWnd::WindowProc(message, wParam, lParam);
    }
}

void RiskGraphView::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CBaseChartWnd::OnGetMinMaxInfo(info);
    info->ptMinTrackSize = CPoint(280, 500);
}

CBrush* RiskGraphView::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    CBrush* brush = CBaseChartWnd::OnCtlColor(dc, wnd, ctlColor);
    // Runs after the base class has set up the device context, or the base's colours would replace
    // this one. Only the text colour of the two zone check boxes changes; the brush stays the
    // base's.
    if (m_children && (wnd == &m_children->callsZoneCheck || wnd == &m_children->putsZoneCheck))
        dc->SetTextColor(GetColorScheme().accentText);
    return brush;
}

// ---------------------------------------------------------------------------
// Destruction

void RiskGraphView::OnDestroy()
{
    // WM_DESTROY reaches a parent before its children, so the child windows still exist here. The
    // editor goes first, while the view it works on is intact, and the pointer to the edited table
    // is cleared with it.
    if (m_children && m_children->spreadEditor)
    {
        if (m_children->spreadEditor->GetSafeHwnd() != nullptr)
            m_children->spreadEditor->DestroyWindow();
        m_children->spreadEditor.reset();
        m_children->editedSpreadWnd = nullptr;
    }
    // Nothing that runs on another thread may reach the view once this returns.
    {
        // The swap leaves m_volRequest empty and the former request in the local, which is
        // destroyed at the closing brace. The request thus ends here and not at some later point
        // with the view.
        cancel_spinlock none;
        m_volRequest.swap(none);
    }
    // Disconnected before the rest is taken apart, so a signal fired during the steps below no
    // longer calls into the view through these slots.
    for (auto& connection : m_connections)
        connection.disconnect();
    m_connections.clear();
    if (m_dropTarget)
        m_dropTarget->Revoke();
    // The view's own address serves as the subscriber's key, so it has to be the same value that
    // was used to subscribe.
    if (m_valuationWorker != nullptr)
        m_valuationWorker->RemoveSubscriber(reinterpret_cast<FeedUserWord>(this));
    m_curves->StopAll();
    m_chart.SetDataSetInUse(nullptr);
    // The subscriptions are given up after the curve calculations have stopped and the data set
    // has been released.
    m_quoteSubs.Clear();
    m_dataSetSubs.Clear();
    m_legSubs.Clear();
    m_dailySubs.Clear();
    KillTimer(kRecomputeTimerId);
    m_feed.TimerStopped();
    // The chart state no longer points at windows that go with this one.
    m_chart.m_underlyingPricePane = nullptr;
    m_chart.m_horzPricePane = nullptr;
    m_chart.panes.clear();
    m_chart.timeScalePane = nullptr;
    m_chart.secondaryFocus = nullptr;
    m_chart.m_priceScalePane = nullptr;
    m_chart.m_studyScalePane = nullptr;
    m_chart.scaleWidthCallback = nullptr;
    m_chart.m_plotPane = nullptr;
    m_chart.m_greekPane = nullptr;
    m_chart.m_dataWnd = nullptr;
    // Last, because the steps above still use the view's window, for example to kill the timer.
    CBaseChartWnd::OnDestroy();
}

// ---------------------------------------------------------------------------
// The holder

BOOL RiskGraphButtonHolders::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
    // The corner behind the chart buttons is painted over the general background in the colour of
    // the scales. Returning TRUE tells Windows that the background is done, so it is not erased a
    // second time.
    if (m_chart != nullptr)
    {
        const ChartColorTable& colours = m_chart->GetColors();
        dc->FillSolidRect(&m_buttonArea,
                          colours.scaleGradientOn != 0 ? colours.scaleGradient : colours.scaleBackground);
    }
    return TRUE;
}

namespace riskgraph_window
{
// The point in the parent view's client coordinates, or null without a risk graph parent.
RiskGraphView* ViewAt(CWnd& holder, CPoint& point)
{
    // A missing parent or one of another class both give null. The point is converted in place,
    // and only when a view was found.
    auto* view = dynamic_cast<RiskGraphView*>(holder.GetParent());
    if (view != nullptr)
    {
        holder.ClientToScreen(&point);
        view->ScreenToClient(&point);
    }
    return view;
}
} // namespace riskgraph_window

// The gap with the divider belongs to the holder, not to the view. The three mouse handlers pass
// their messages on in the view's coordinates so that HitDivider and the drag see them.
void RiskGraphButtonHolders::OnMouseMove(UINT flags, CPoint point)
{
    if (RiskGraphView* view = rgw::ViewAt(*this, point))
        view->SendMessage(WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y));
}

void RiskGraphButtonHolders::OnLButtonDown(UINT flags, CPoint point)
{
    if (RiskGraphView* view = rgw::ViewAt(*this, point))
        view->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void RiskGraphButtonHolders::OnLButtonUp(UINT flags, CPoint point)
{
    if (RiskGraphView* view = rgw::ViewAt(*this, point))
        view->SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(point.x, point.y));
    // The view releases the capture only if it has it itself, so the holder gives up its own here.
    if (GetCapture() == this)
        ReleaseCapture();
}

BOOL RiskGraphButtonHolders::OnCommand(WPARAM wParam, LPARAM)
{
    // The chart buttons report to the holder, their parent, and the message is sent on with the
    // same id and notification code. The control's handle is replaced by 0, so the view sees it
    // like a menu command.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, wParam, 0);
    return TRUE;
}
