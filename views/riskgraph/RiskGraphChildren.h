#pragma once
// The child windows of the risk graph view: the toolbar row's buttons and
// check boxes, the panels of its sections, the side panels of compare and
// repair mode, the section buttons and, inside the button holder, the price
// axes, the plot, the greek pane and their value axes.

#include "chart/ChartDataWindowSource.h"
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "options/headers/DlgSymbolHeader.h"
#include "ui/controls/Button.h"
#include "views/riskgraph/CollapsedSummaries.h"
#include "views/riskgraph/ComparePanel.h"
#include "views/riskgraph/ProfitDataPanel.h"
#include "views/riskgraph/RiskGraphButtonHolders.h"
#include "views/riskgraph/RiskGraphPlotLinesPanel.h"
#include "views/riskgraph/panes/HorzPricePane.h"
#include "views/riskgraph/panes/RiskGraphBarPane.h"
#include "views/riskgraph/panes/RiskGraphDataWnd.h"
#include "views/riskgraph/panes/RiskGraphPane.h"
#include "views/riskgraph/panes/RiskGraphStudyPane.h"
#include "views/riskgraph/panes/UnderlyingPricePane.h"
#include "views/spreadselect/spreadwidgets/DlgEditSpread.h"
#include "views/spreadselect/spreadwidgets/SpreadWnd.h"

#include <memory>

namespace riskgraph_ids
{
constexpr UINT kSingleMode = 4265;
constexpr UINT kCompareMode = 4266;
constexpr UINT kRepairMode = 4267;
constexpr UINT kSettings = 1810;
constexpr UINT kCallsZone = 1618;
constexpr UINT kPutsZone = 1617;
constexpr UINT kButtonHolder = 2354;
constexpr UINT kShowChart = 4241;
constexpr UINT kReset = 32781;
constexpr UINT kZoomIn = 33809;
constexpr UINT kZoomOut = 33820;
constexpr UINT kBarStyleFirst = 32771; // 32771 to 32776
constexpr UINT kBarStyleLast = 32776;
constexpr UINT kHome = 33806;
constexpr UINT kThickerBars = 33807;
constexpr UINT kThinnerBars = 33808;
constexpr UINT kAddStudyFirst = 32800; // 32800 to 33799
constexpr UINT kAddStudyLast = 33799;
constexpr UINT kRemoveAllStudies = 33805;
constexpr UINT kRemoveLinesForSymbol = 33825;
constexpr UINT kRemoveLinesAllSymbols = 33826;
constexpr UINT kEditStudyFirst = 50000;   // 50000 to 50499
constexpr UINT kRemoveStudyFirst = 50500; // 50500 to 50599
constexpr UINT kAutoScale = 34447;
constexpr UINT kGrid = 34532;
constexpr UINT kIntervalFirst = 10001; // daily; 10001 to 10009
constexpr UINT kIntervalLast = 10009;
// The chart interval of each interval command: daily, weekly, monthly, then minutes.
inline constexpr int kIntervalCodes[9] = {0, -1, -2, 1, 5, 10, 15, 30, 60};
constexpr UINT kCrossHairs = 32788;
constexpr UINT kDataWindow = 33821;
constexpr UINT kCrossHairsAndDataWindow = 34500;
constexpr UINT kSpreadToggle = 1677;
constexpr UINT kPlotLinesToggle = 1678;
constexpr UINT kProfitToggle = 1672;
constexpr UINT kPanelLess = 1977;
constexpr UINT kPanelMore = 1978;
constexpr UINT kHeader = 501;
constexpr UINT kSpreadTable = 2;
constexpr UINT kSpreadEditor = 2;
constexpr UINT kDataWindowWnd = 1001;
constexpr UINT kFormat = 33803;
constexpr UINT kDrawingToolFirst = 14000; // 14000 (the pointer) to 14999
constexpr UINT kDrawingToolLast = 14999;
} // namespace riskgraph_ids

struct RiskGraphChildren
{
    explicit RiskGraphChildren(RiskGraphInfo& chart)
        : buttonHolder(std::make_shared<RiskGraphButtonHolders>(&chart)), underlyingPricePane(&chart),
          priceScalePane(&chart, 0), horzPricePane(&chart), plotPane(chart), dataWnd(chart),
          studyScalePane(&chart, 0), greekPane(chart)
    {
    }

    std::unique_ptr<DlgSymbolHeader> header;
    CMXButton singleButton;
    CMXButton compareButton;
    CMXButton repairButton;
    CMXGlyphButton settingsButton{0x73};
    CMXCheckBox callsZoneCheck;
    CMXCheckBox putsZoneCheck;
    std::shared_ptr<RiskGraphButtonHolders> buttonHolder;
    CMXGlyphButton showChartButton{0x4A};
    CMXGlyphButton resetButton{0x4E};
    CMXGlyphButton zoomInButton{0x4B};
    CMXGlyphButton zoomOutButton{0x4C};
    std::unique_ptr<SpreadWnd> spreadWnd;
    std::unique_ptr<RiskGraphPlotLinesPanel> plotLinesPanel;
    DlgRiskGraphPlotLinesCollapsed plotLinesSummary;
    std::unique_ptr<DlgOptionSpreadCollapsed> spreadSummary;
    std::unique_ptr<ProfitDataPanel> profitPanel;
    std::unique_ptr<ComparePanel> comparePanel;
    RepairPanel repairPanel;
    CMXGlyphButton spreadToggle;
    CMXGlyphButton plotLinesToggle;
    CMXGlyphButton profitToggle;
    CMXGlyphButton panelLessButton{0x3C};
    CMXGlyphButton panelMoreButton{0x3E};
    CUnderlyingPricePane underlyingPricePane;
    CPriceScalePane priceScalePane;
    CHorzPricePane horzPricePane;
    RiskGraphPane plotPane;
    CRiskGraphDataWnd dataWnd;
    CPriceScalePane studyScalePane;
    RiskGraphStudyPane greekPane;
    // The underlying's chart shown in chart mode: its time axis and its bar pane with the price axis.
    std::unique_ptr<CTimeScalePane> timeScale;
    std::unique_ptr<RiskGraphBarPane> barPane;
    // The chart's data window over the bar pane, and what it reads.
    std::unique_ptr<CChartDataWindowSource> crosshairSource;
    std::unique_ptr<CCrosshairWnd> crosshairWnd;

    // The spread editor while one is open, and the table it edits.
    std::shared_ptr<DlgEditSpread> spreadEditor;
    SpreadWnd* editedSpreadWnd = nullptr;

    // The natural sizes of the header and the summaries, taken once after creation.
    CSize headerSize;
    CSize spreadSummarySize;
    CSize plotLinesSummarySize;
    // The rectangle of the greek area; its top is the divider.
    CRect greekArea;
    // The divider drag: under way, the y where it began and the greek pane's height then.
    bool dragging = false;
    int dragY = 0;
    int dragHeight = 0;
};
