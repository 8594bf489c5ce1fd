#pragma once
// One chart page of a chart window: the chart pane with its state, the
// symbol bar at the upper left, a small quote box beside it and five glyph
// tool bars down the left side. The view joins the chart's symbol-link
// channel (it publishes the chart's symbol and follows what others publish)
// and announces the chart's symbol and interval, and the chart itself, to
// listeners such as the symbol bar. Commands go to the chart pane first.
//
// The chart pane comes from a factory: the chart layer knows only the plain
// chart window, the pane stack with its studies lives above it and is handed
// in by whoever opens chart windows. UI thread only.

#include "chart/dialogs/DlgExpression.h"
#include "core/util/BoostSignal.h"
#include "ui/controls/SnapshotWnd.h"
#include "ui/toolbars/GlyphToolBar.h"
#include "ui/window/BufferedFrameWnd.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CChartInfo;
class CChartPane;
class CFlexiStore;
class CMultiChartView;
class DlgSymbolLookup;
class LinkPayload;

// Makes the chart pane of a new page on the given link channel.
using ChartPaneFactory = std::function<std::unique_ptr<CChartPane>(int linkChannel)>;

// The text a link message with a list of spread legs shows as a symbol;
// installed by the trading layer. Without one the message's own text counts.
using SpreadLegsDescriber = std::function<std::string(const std::vector<std::string>& legs)>;
void SetSpreadLegsDescriber(SpreadLegsDescriber describer);

// What a chart page announces, and how its symbol bar reaches it.
class ChartViewSignals
{
public:
    virtual ~ChartViewSignals() = default;

    virtual void BindLookupResult(std::function<void(const std::string& symbol)>& target) = 0;
    virtual void BindSymbolEntered(std::function<void(const std::string& symbol, int period)>& target) = 0;

    boost::signals2::signal<void(CChartInfo&)> chartInfoAnnounced;
    boost::signals2::signal<void(const ChartCriteria&)> criteriaAnnounced;
};

// Commands and messages of the chart view.
constexpr UINT ID_CHART_SYMBOL_LOOKUP = 1581;
constexpr UINT ID_CHART_LINE_TOOL_MENU = 15000;
constexpr UINT ID_CHART_TOGGLE_TOOL_BARS = 34607;
// Posted with a drawing tool's id in wParam: open that tool's defaults dialog.
constexpr UINT WM_EDIT_TOOL_DEFAULTS = WM_APP + 4;

class CChartView : public CBufferedFrameWnd, public ChartViewSignals
{
public:
    static constexpr UINT kChartPaneId = 500;
    static constexpr UINT kQuoteBoxId = 1000;
    static constexpr int kToolBarCount = 5;
    // The initial drawing tool of the "Line Tool Menu" button.
    static constexpr int kFirstLineTool = 14000;
    static constexpr UINT kLineToolFirst = 14000;
    static constexpr UINT kLineToolLast = 14999;
    static constexpr char kNoLineToolGlyph = 'Q';

    // `factory` null: a plain chart pane.
    CChartView(CMultiChartView* owner, int linkChannel, const ChartPaneFactory& factory = {});
    ~CChartView() override;

    CChartPane& GetChartPane() { return *m_chartPane; }
    CChartInfo& GetChartInfo();
    const CChartInfo& GetChartInfo() const;
    CDlgExpression& GetSymbolBar() { return m_symbolBar; }
    CSnapshotWnd& GetQuoteBox() { return m_quoteBox; }
    CMXGlyphToolBar& GetToolBar(int index) { return m_toolBars[static_cast<size_t>(index)]; }
    bool IsLookupOpen() const { return m_lookup != nullptr; }

    // The page's operations for its owner.
    void LoadFromStore(CFlexiStore& store, int flag);
    void LoadDefaultTemplate();
    void SaveToStore(CFlexiStore& store);
    // True when the chart took the symbol; the criteria are then announced.
    bool SetSymbol(const std::string& symbol, int channel, int interval, int extra, int force);
    bool SetDefaultSymbol(bool force);
    void SetLinkChannel(int channel);
    int GetLinkChannel() const;
    void ApplyFormat();
    // The data set's titles (read under its lock), else the chart's symbol.
    std::string GetTitle() const;
    std::string GetShortTitle() const;
    int CountStudies(int commandId) const;
    void ShowComparison(const std::string& first, const std::string& second, bool volume, bool line);
    void ShowOptionsVolumeMap(const std::string& symbol);

    // The symbol bar's and the lookup's symbols, a link message, a key typed
    // in the chart.
    void OnSymbolEntered(const std::string& symbol, int period);
    void OnLookupResult(const std::string& symbol);
    void OnLinkMessage(const LinkPayload& payload);
    void OnTypedChar(int character);
    void EmitCriteria();
    // Publishes the chart's symbol on its link channel without hearing it back.
    void PublishSymbol();

    // Tool bars: the mask and the shown flag of the chart decide.
    void ShowToolBars();
    void OnToggleToolBars();
    // The chooser's item (1, 2, 4, 8, 16) applied to the mask; false when
    // the result would show no bar.
    bool ApplyToolBarChoice(int item);
    void ChooseToolBars(CPoint screen);
    void OnDrawingToolsButton();
    void OnEditToolDefaults(int toolId);
    void LayoutChildren();

    void BindLookupResult(std::function<void(const std::string& symbol)>& target) override;
    void BindSymbolEntered(std::function<void(const std::string& symbol, int period)>& target) override;

    void DrawFrame(CDC* dc) override;
    void FillBackground(CDC* dc);
    void RecalcLayout(BOOL notify = TRUE) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // WM_INITMENU and WM_INITMENUPOPUP: the open menu's window takes the scheme when printed.
    void OnInitMenu();

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSetFocus(CWnd* oldWnd) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;

    // Pop-ups, a seam for tests: the chosen id, 0 for none.
    virtual UINT TrackToolBarChooser(HMENU menu, CPoint screen);
    virtual UINT TrackLineToolMenu(int checkedTool, CPoint screen);
    // Opens the drawing tool's defaults dialog; false when none was shown.
    virtual bool EditLineToolDefaults(int toolId);

private:
    void OnSymbolChanged();
    void OnChartChanged();
    void OnSettingsLoaded();
    void OnFormatChanged();
    void OnTitleChanged();
    void OnPaneClicked();
    void ConnectSymbolBar();
    void OnSymbolLookup();
    void ConnectLink();
    void LoadAndPublish(const std::string& symbol, int interval);
    void OnToolBarMenu(CWnd* bar, CPoint screen);
    void OnMenuRButtonUp(int position, HMENU menu);
    void MarkModified();

    CMultiChartView* m_owner;
    std::unique_ptr<CChartPane> m_chartPane;
    CSnapshotWnd m_quoteBox;
    CDlgExpression m_symbolBar;
    std::array<CMXGlyphToolBar, kToolBarCount> m_toolBars;
    std::shared_ptr<DlgSymbolLookup> m_lookup;
    boost::signals2::scoped_connection m_linkConnection;
    std::vector<boost::signals2::scoped_connection> m_chartConnections;
    std::vector<boost::signals2::scoped_connection> m_barConnections;
};
