#pragma once
// The chart of the options projection view: always the same three panes,
// the spread pane on top (historical and projected spread values), the
// underlying's bars with the projected underlying line and the break-evens,
// and the volatility pane at the bottom. Each new spread of the view becomes
// a projection range from the last real bar to the bar of the spread's
// earliest option expiration for all three panes; a combo and seven commands
// switch the spread pane between profit/loss, spread value and the greeks.
// UI thread only.

#include "core/util/BoostSignal.h"
#include "studies/framework/StudyChartPane.h"
#include "ui/controls/ComboBox.h"
#include "views/projection/ProjectedSpreadValue.h"
#include "views/projection/ProjectionSignals.h"
#include "views/projection/ProjectionStudyPane.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <string>
#include <vector>

class CProjectionBreakEven;
class CProjectionLineStudy;
class CVolatilityProjectionLineStudy;
class SpreadLegIV;
class SpreadValue;
class VolatilityProjectionStudyPane;

// The menu of the chart's spread pane and its "Chart" commands.
constexpr UINT IDR_PROJECTION_CHART_MENU = 408;
constexpr UINT ID_PROJECTION_MODE_FIRST = 33839; // "Profit/Loss"; 33840..33844 the greeks
constexpr UINT ID_PROJECTION_MODE_SPREAD_VALUE = 33845;
constexpr UINT ID_PROJECTION_MODE_COMBO = 1034;
constexpr UINT ID_PROJECTION_EQUALIZE_PANES = 34535;

// The y-axis modes of the spread pane (the projected and historical spread
// studies take the same numbers).
enum ProjectionYAxisMode : int
{
    kProjectionProfitLoss = 0,
    kProjectionDelta = 1,
    kProjectionGamma = 2,
    kProjectionTheta = 3,
    kProjectionVega = 4,
    kProjectionRho = 5,
    kProjectionSpreadValue = 6,
};

struct ProjectionModeRow
{
    int mode;
    UINT command;
    const char* name;       // combo item and menu text
    const char* leftTitle;  // the spread pane's left axis
    const char* rightTitle; // its right (secondary) axis
};
// In the combo's order.
extern const ProjectionModeRow kProjectionModeRows[7];
const ProjectionModeRow* FindProjectionMode(int mode);

// How many future bar slots the chart shows and how many bars a view reset
// fits, for a projection that ends `d` bars after the last bar.
struct ProjectionFit
{
    int futureSlots;
    int fitBars;
};
ProjectionFit FitForExpiration(int d);

// The top pane: the spread's historical and projected values over a
// secondary scale that reads profit/loss against today's value.
class CProjectionSpreadStudyPane : public CProjectionStudyPane
{
public:
    explicit CProjectionSpreadStudyPane(CChartInfo* chart) : CProjectionStudyPane(chart, true) {}

    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void ShowContextMenu(int x, int y) override;
    // Menu 408's "Chart" popup as it shows (the caller destroys it).
    HMENU BuildChartMenu();
};

class CProjectionChartPane : public CStudyChartPane
{
public:
    static constexpr std::int32_t kTagYAxisMode = 380;
    static constexpr int kModeComboWidth = 103;
    static constexpr int kModeComboHeight = 400;

    using SymbolSignal = boost::signals2::signal<void(std::string&)>;
    using LegSnapshotLookup = LegQuoteLookup;

    CProjectionChartPane(int linkGroup, SymbolSignal* symbolSignal, ProjectionSpreadSignal* spreadSignal,
                         ProjectionLegQuoteSignal* legQuoteSignal, LegValuesLookup getLegValues,
                         std::function<void()> resendSpread, LegSnapshotLookup getLegSnapshot,
                         std::function<void(bool)> showLegColours, std::vector<COLORREF> legColours);
    ~CProjectionChartPane() override;

    bool Load(CFlexiStore& store, bool finish, bool templateMode) override;
    void Save(CFlexiStore& store, bool templateMode) override;
    // Every scale automatic; with `resetSpacing` the fit count's bars fill the
    // width (or the default spacing comes back); the focus when asked.
    void ResetView(bool resetSpacing, bool takeFocus) override;
    using CStudyChartPane::ResetView;

    void SetYAxisMode(int mode, bool selectInCombo);
    int GetYAxisMode() const { return m_mode; }
    // A leg's value from its live quote (NaN without one); the spread's sum
    // of quantity x leg value (NaN as soon as one is not finite).
    double GetLegValueAt(const OptionSpread::Leg& leg) const;
    double GetSpreadValueAt(const std::vector<OptionSpread::Leg>& legs) const;

    void OnSpreadChanged(const OptionSpreadData& data, bool force);
    void OnSymbolSignal(std::string& symbol);
    void OnChartDataChanged();

    CProjectionSpreadStudyPane* GetSpreadPane() const;
    CProjectionBarsStudyPane* GetBarsPane() const;
    VolatilityProjectionStudyPane* GetVolatilityPane() const;
    CMXComboBox& GetModeCombo() { return m_modeCombo; }
    const OptionSpreadData& GetSpread() const { return m_spread; }
    int GetFitBarCount() const { return m_fitBars; }
    bool IsRefitPending() const { return m_refitPending; }
    bool AreLinesInvalid() const { return m_linesInvalid; }

protected:
    void CreatePanes() override;
    // The chart never recalculates its bars on request of the base.
    void RecalcBars() override {}
    void OnLayoutChanged() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnChar(UINT ch, UINT repeatCount, UINT flags) override;
    void OnDestroy() override;
    void FinishLoad(bool finish) override;
    void SavePanes(CFlexiStore& store) override;
    bool LoadPanes(CFlexiStore& store) override;

private:
    // The chart's command, or false when it is not one of this chart's own.
    bool OnProjectionChartCommand(UINT id, UINT code);
    void CreateScalePanes(CProjectionStudyPane& pane, int index, const char* title);
    std::unique_ptr<VolatilityProjectionStudyPane> CreateVolatilityPane();
    void PlaceModeCombo();
    void EqualizePanes();
    // The range for the spread's earliest expiration; false when the spread
    // asks for no refit (no option leg and not a single stock leg).
    bool ApplyProjectionRange(bool expirationChanged, bool legsChanged);

    SymbolSignal* m_symbolSignal;
    ProjectionSpreadSignal* m_spreadSignal;
    ProjectionLegQuoteSignal* m_legQuoteSignal;
    LegValuesLookup m_getLegValues;
    std::function<void()> m_resendSpread;
    LegSnapshotLookup m_getLegSnapshot;
    std::function<void(bool)> m_showLegColours;
    std::vector<COLORREF> m_legColours;

    boost::signals2::scoped_connection m_spreadConnection;
    boost::signals2::scoped_connection m_symbolConnection;
    boost::signals2::scoped_connection m_dataConnection;

    int m_fitBars = -1;
    OptionSpreadData m_spread;
    int m_mode = kProjectionProfitLoss;
    CMXComboBox m_modeCombo;
    bool m_refitPending = false;
    bool m_linesInvalid = false;
};
