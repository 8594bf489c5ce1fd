/*
 * Builds and steers a chart of three linked panes: the spread's value, the underlying's bars and
 * the volatility. CreatePanes makes the studies and wires them to one another; until it has run,
 * spread signals are ignored. A symbol signal only marks a refit as pending, and the next suitable
 * spread signal turns the earliest leg expiration into a bar range and a spacing for the panes.
 * Mode choices from the combo, the menu or a stored layout meet in SetYAxisMode. Save and Load
 * nest their groups in the same order and must be changed together.
 */
#include "views/projection/ProjectionChartPane.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/data/SnapshotCache.h"
#include "core/store/FlexiStore.h"
#include "platform/menus/Menu.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/Bars.h"
#include "ui/controls/ControlFonts.h"
#include "views/projection/ProjectionBreakEven.h"
#include "views/projection/ProjectionCurve.h"
#include "views/projection/ProjectionLineStudy.h"
#include "views/projection/SpreadLegIV.h"
#include "views/projection/SpreadValue.h"
#include "views/projection/VolatilityProjection.h"
#include "views/spreadselect/spreadwidgets/LegQuotes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

// Each row ties a mode to its menu command, its combo text and the titles of the left and right
// axes. The combo is filled in this order and starts on the first row, so Profit/Loss has to stay
// on top to be the initial choice.
const ProjectionModeRow kProjectionModeRows[7] = {
    {kProjectionProfitLoss, 33839, "Profit/Loss", "Option / Spread Value", "Profit / Loss"},
    {kProjectionSpreadValue, 33845, "Spread Value", "Option / Spread Value", "Option / Spread Value"},
    {kProjectionDelta, 33840, "Delta", "Option / Spread Delta", "Delta"},
    {kProjectionGamma, 33841, "Gamma", "Option / Spread Gamma", "Gamma"},
    {kProjectionTheta, 33842, "Theta", "Option / Spread Theta", "Theta"},
    {kProjectionVega, 33843, "Vega", "Option / Spread Vega", "Vega"},
    {kProjectionRho, 33844, "Rho", "Option / Spread Rho", "Rho"},
};

// Returns null for a mode without a row, which a stored layout could contain. The pointer refers
// to the constant table, so callers may keep it.
const ProjectionModeRow* FindProjectionMode(int mode)
{
    for (const ProjectionModeRow& row : kProjectionModeRows)
        if (row.mode == mode)
            return &row;
    return nullptr;
}

ProjectionFit FitForExpiration(int d)
{
    // Adds a margin of a tenth of the distance, at least one slot, after the expiration. The
    // fitted width is that future part plus d bars of history: d = 45 gives a margin of 4, 49
    // future slots and 94 fitted bars, while d = 5 gives 6 and 11.
    const int e = d < 20 ? 1 : d / 10;
    return {d + e, 2 * d + e};
}

namespace projection_chart
{
// These indexes must match the order of the AppendPane calls in CreatePanes, because the typed
// pane getters look panes up by them.
constexpr int kSpreadPaneIndex = 0;
constexpr int kBarsPaneIndex = 1;
constexpr int kVolatilityPaneIndex = 2;
constexpr double kSideShare = 30.0;
constexpr int kDataChangedFutureSlots = 10;
constexpr int kEarlyExpirationSlots = 30;
// A lone stock leg has no expiration to measure from, so its spacing is fixed: 126 future slots
// within a width of 252 bars, half of it history.
constexpr int kStockOnlySlots = 126;
constexpr int kStockOnlyFit = 252;
constexpr int kChartPopup = 0;

// The leg identities differ somewhere (quantities and prices do not count).
bool LegIdentitiesDiffer(const OptionSpread& a, const OptionSpread& b)
{
    // The size test also guards the indexing below. Legs are compared by position, so the same
    // legs in another order count as different.
    if (a.legs.size() != b.legs.size() || a.strategyType != b.strategyType)
        return true;
    for (size_t i = 0; i < a.legs.size(); ++i)
        if (LegDescriptor(a.legs[i]) != LegDescriptor(b.legs[i]))
            return true;
    return false;
}

bool IsSingleStockLeg(const std::vector<OptionSpread::Leg>& legs)
{
    return legs.size() == 1 && legs.front().isStock;
}
} // namespace projection_chart

// ---------------------------------------------------------------------------
// The spread pane

bool CProjectionSpreadStudyPane::Load(CFlexiStore& store)
{
    // Mirrors Save: the studies in list order, then an inner group of tagged records for the pane
    // itself. Records with other tags are passed over, and errors are reported once at the end.
    store.BeginGroup();
    for (CStudy* study : GetStudies())
        study->Load(store);
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == kTagHeight)
            LoadProjectionPaneHeight(*record, *this);
        else if (record->tag == kTagShareScale)
            SetScaleShared(record->GetInt() != 0);
    }
    store.EndGroup();
    store.EndGroup();
    return !store.HasError();
}

void CProjectionSpreadStudyPane::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    for (CStudy* study : GetStudies())
        study->Save(store);
    store.BeginGroup();
    SaveProjectionPaneHeight(store, *this);
    store.WriteInt(kTagShareScale, m_primary->GetAxis().shared ? 1 : 0);
    store.EndGroup();
    store.EndGroup();
}

// Loads a fresh menu and marks the current settings in it. The caller owns the handle and must
// destroy it; null means that the menu could not be loaded.
HMENU CProjectionSpreadStudyPane::BuildChartMenu()
{
    HMENU menu = LoadProjectionPopup(IDR_PROJECTION_CHART_MENU);
    if (menu == nullptr)
        return nullptr;
    // Sets marks but never clears them, which is enough for a menu that has just been loaded.
    auto check = [menu](UINT id, bool on)
    {
        if (on)
            ::CheckMenuItem(menu, id, MF_BYCOMMAND | MF_CHECKED);
    };
    if (m_chart != nullptr)
    {
        check(ID_CROSS_HAIRS, m_chart->crossHairs != 0);
        check(ID_DATA_WINDOW, m_chart->dataWindow != 0);
        check(ID_GRID, m_chart->grid != 0);
    }
    const CStudy* first = GetStudy(0);
    check(ID_AUTO_SCALE, first != nullptr && first->valueScale.autoScale);
    // The submenu is recognised by the command of its first item, so it may move within the menu
    // but must keep that item first.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
        if (::GetSubMenu(menu, i) != nullptr && ::GetMenuItemID(::GetSubMenu(menu, i), 0) == ID_REMOVE_LINES_CURRENT)
            GreyRemoveLines(menu, i, *this);
    // The mode comes from the projected study, with Profit/Loss assumed if the pane has none. A
    // mode without a row marks the first mode command instead.
    const auto* projected = dynamic_cast<const CProjectedSpreadValue*>(FindStudyByCommand(kProjectedSpreadValueCommand));
    const ProjectionModeRow* row = FindProjectionMode(projected != nullptr ? projected->mode : kProjectionProfitLoss);
    check(row != nullptr ? row->command : ID_PROJECTION_MODE_FIRST, true);
    return menu;
}

void CProjectionSpreadStudyPane::ShowContextMenu(int x, int y)
{
    HMENU menu = BuildChartMenu();
    if (menu == nullptr)
        return;
    // A dismissed menu gives 0 and nothing is sent. The command is only sent once the menu has
    // been destroyed.
    const UINT command = TrackMenu(menu, x, y);
    ::DestroyMenu(menu);
    // The chart runs the menu's commands.
    if (command != 0 && GetParent() != nullptr)
        GetParent()->SendMessage(WM_COMMAND, command, 0);
}

// ---------------------------------------------------------------------------
// The chart

CProjectionChartPane::CProjectionChartPane(int linkGroup, SymbolSignal* symbolSignal,
                                           ProjectionSpreadSignal* spreadSignal,
                                           ProjectionLegQuoteSignal* legQuoteSignal, LegValuesLookup getLegValues,
                                           std::function<void()> resendSpread, LegSnapshotLookup getLegSnapshot,
                                           std::function<void(bool)> showLegColours,
                                           std::vector<COLORREF> legColours)
    : CStudyChartPane(linkGroup, 6), m_symbolSignal(symbolSignal), m_spreadSignal(spreadSignal),
      m_legQuoteSignal(legQuoteSignal), m_getLegValues(std::move(getLegValues)),
      m_resendSpread(std::move(resendSpread)), m_getLegSnapshot(std::move(getLegSnapshot)),
      m_showLegColours(std::move(showLegColours)), m_legColours(std::move(legColours))
{
    // CreatePanes puts the bars, the spread values and the volatility on left axes, so the left
    // axis is switched on from the start.
    GetChartInfo().leftPriceAxis = 1;
    if (m_symbolSignal != nullptr)
        m_symbolConnection = m_symbolSignal->connect([this](std::string& symbol) { OnSymbolSignal(symbol); });
    if (m_spreadSignal != nullptr)
        m_spreadConnection = m_spreadSignal->connect(
            [this](const OptionSpreadData& data, bool force) { OnSpreadChanged(data, force); });
    // This is the chart's own notice of a changed symbol, separate from the symbol signal above,
    // which only sets the refit flag.
    m_dataConnection = GetChartInfo().symbolChanged.connect([this] { OnChartDataChanged(); });
}

CProjectionChartPane::~CProjectionChartPane() = default;

// The three getters return null while the pane is missing or of another type, so callers reached
// before CreatePanes has run must test for it.
CProjectionSpreadStudyPane* CProjectionChartPane::GetSpreadPane() const
{
    return dynamic_cast<CProjectionSpreadStudyPane*>(GetPane(projection_chart::kSpreadPaneIndex));
}

CProjectionBarsStudyPane* CProjectionChartPane::GetBarsPane() const
{
    return dynamic_cast<CProjectionBarsStudyPane*>(GetPane(projection_chart::kBarsPaneIndex));
}

VolatilityProjectionStudyPane* CProjectionChartPane::GetVolatilityPane() const
{
    return dynamic_cast<VolatilityProjectionStudyPane*>(GetPane(projection_chart::kVolatilityPaneIndex));
}

// The pane's windows come first, since the axis panes are titled right after. Both sides start
// with the same title; the spread pane gets separate ones when the mode changes.
void CProjectionChartPane::CreateScalePanes(CProjectionStudyPane& pane, int index, const char* title)
{
    CreatePaneWindows(pane, index, "ProjStudyPane", "PriceScale");
    pane.SetScaleShared(true);
    pane.RightAxisPane().SetTitle(title);
    pane.LeftAxisPane().SetTitle(title);
    pane.UpdateTabs();
}

std::unique_ptr<VolatilityProjectionStudyPane> CProjectionChartPane::CreateVolatilityPane()
{
    auto pane = std::make_unique<VolatilityProjectionStudyPane>(&GetChartInfo(), m_spreadSignal, m_legQuoteSignal,
                                                                m_getLegValues, m_resendSpread, m_showLegColours,
                                                                m_legColours);
    CreateScalePanes(*pane, projection_chart::kVolatilityPaneIndex, "Volatility");
    pane->SetSecondaryScale(6002, "Adjusted Volatility");
    return pane;
}

// Studies are created in the order of their dependencies: bars, leg volatilities, the volatility
// line, then the break-even and projected value studies that read it. Each is moved into its pane
// only after raw pointers for the later ones have been taken, because the move empties the local
// owner.
void CProjectionChartPane::CreatePanes()
{
    CChartInfo& chart = GetChartInfo();
    chart.chartType = ID_CHART_CANDLES;

    // The combo needs a parent window. Without one the chart is still built, and the code that
    // uses the combo tests its handle first.
    if (GetSafeHwnd() != nullptr)
    {
        m_modeCombo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, CRect(0, 0, 0, 0),
                           this, ID_PROJECTION_MODE_COMBO);
        if (CFont* font = SharedUiFont())
            m_modeCombo.SetFont(font);
        for (const ProjectionModeRow& row : kProjectionModeRows)
        {
            // The mode travels as item data, so reading a selection does not depend on the item's
            // position.
            const int item = m_modeCombo.AddString(row.name);
            m_modeCombo.SetItemData(item, static_cast<DWORD_PTR>(row.mode));
        }
        m_modeCombo.SetCurSel(0);
    }

    auto barsPane = std::make_unique<CProjectionBarsStudyPane>(&chart);
    CreateScalePanes(*barsPane, projection_chart::kBarsPaneIndex, "Underlying");
    auto bars = std::make_unique<CBars>(&chart, chart.nextStudyId++);
    bars->axisSides = kAxisLeft;
    auto underlying = std::make_unique<CProjectionLineStudy>(&chart, chart.nextStudyId++, "Projected Underlying",
                                                             bars.get());
    underlying->axisSides = kAxisRight;
    // The upper limit comes first: the projected price has no practical ceiling but may not go
    // below zero.
    underlying->SetLimits(DBL_MAX, 0.0);

    std::unique_ptr<VolatilityProjectionStudyPane> volatilityPane = CreateVolatilityPane();
    // The callback below may hold this pointer, because moving the owner into the chart later does
    // not move the pane itself.
    VolatilityProjectionStudyPane* volatilityRaw = volatilityPane.get();
    auto legIVs = std::make_unique<SpreadLegIV>(
        bars.get(), &chart, chart.nextStudyId++, m_spreadSignal,
        [volatilityRaw] { volatilityRaw->ReapplyProjection(); }, m_legQuoteSignal, m_getLegValues, m_legColours);
    legIVs->axisSides = kAxisLeft;
    m_showLegColours(true); // an empty callback throws: the view always supplies one
    auto volatility = std::make_unique<CVolatilityProjectionLineStudy>(&chart, chart.nextStudyId++,
                                                                       "Projected Volatility", legIVs.get());
    auto breakEven = std::make_unique<CProjectionBreakEven>(volatility.get(), m_spreadSignal, m_getLegSnapshot,
                                                            &chart, chart.nextStudyId++);
    breakEven->axisSides = kAxisLeft | kAxisSecondaryBadges;
    breakEven->badgeFlag = 0;

    barsPane->share = projection_chart::kSideShare;
    barsPane->fixedHeight = 0;
    // Both pointers are needed by the spread pane's studies, which are made after the owners have
    // been moved away.
    CProjectionLineStudy* underlyingRaw = underlying.get();
    CStudy* barsRaw = bars.get();
    barsPane->InsertStudy(std::move(underlying));
    barsPane->InsertStudy(std::move(bars));
    barsPane->InsertStudy(std::move(breakEven));
    barsPane->AddProbabilityEnvelope();
    barsPane->UpdatePriceScaleWidth();

    auto spreadPane = std::make_unique<CProjectionSpreadStudyPane>(&chart);
    CreateScalePanes(*spreadPane, projection_chart::kSpreadPaneIndex, "Option / Spread Value");
    spreadPane->SetSecondaryScale(2, "Profit / Loss");
    auto history = std::make_unique<SpreadValue>(barsRaw, &chart, chart.nextStudyId++, m_spreadSignal,
                                                 m_legQuoteSignal, m_getLegValues);
    history->axisSides = kAxisLeft;
    auto projected = std::make_unique<CProjectedSpreadValue>(underlyingRaw, volatility.get(), m_spreadSignal,
                                                             m_getLegSnapshot, &chart, chart.nextStudyId++);
    projected->axisSides = kAxisLeft | kAxisSecondaryBadges;
    projected->badgeFlag = 0;
    spreadPane->share = 100.0;
    spreadPane->fixedHeight = 0;
    spreadPane->InsertStudy(std::move(projected));
    spreadPane->InsertStudy(std::move(history));
    spreadPane->UpdatePriceScaleWidth();
    // The margin is four fifths of the text height, rounded down: a height of 16 gives 12. Both
    // axes get the same one so that their scales stay level.
    const int margin = static_cast<int>(0.8 * chart.textHeight);
    spreadPane->RightAxisPane().SetTopMargin(margin);
    spreadPane->LeftAxisPane().SetTopMargin(margin);

    volatility->axisSides = kAxisLeft | kAxisSecondaryBadges;
    // Keeps the projected volatility between 0.01 and 4.0.
    volatility->SetLimits(4.0, 0.01);
    // The volatility line enters its pane only now, because the break-even and projected value
    // studies needed it first. This pointer serves the settings made after the move.
    CVolatilityProjectionLineStudy* volatilityLine = volatility.get();
    volatilityPane->share = projection_chart::kSideShare;
    volatilityPane->fixedHeight = 0;
    volatilityPane->InsertStudy(std::move(volatility));
    volatilityPane->InsertStudy(std::move(legIVs));
    volatilityPane->UpdatePriceScaleWidth();
    volatilityLine->valueScale.formatCode = 6002;
    volatilityLine->badgeFlag = 0;

    // The order of these calls fixes the pane indexes, and with them the order in which SavePanes
    // and LoadPanes walk the panes.
    AppendPane(std::move(spreadPane));
    AppendPane(std::move(barsPane));
    AppendPane(std::move(volatilityPane));
}

void CProjectionChartPane::OnLayoutChanged()
{
    PlaceModeCombo();
}

// Keeps the combo in the top right corner of the spread pane's data area. With a right edge at 800
// and a combo width of 120 it would start at 680.
void CProjectionChartPane::PlaceModeCombo()
{
    CProjectionSpreadStudyPane* spread = GetSpreadPane();
    if (spread == nullptr || m_modeCombo.GetSafeHwnd() == nullptr)
        return;
    const CRect axis = GetPaneRect(projection_chart::kSpreadPaneIndex);
    const int axisLeft = axis.right; // the right axis pane starts where the data pane ends
    // Moves without repainting and leaves the drawing to the invalidation that follows.
    m_modeCombo.MoveWindow(axisLeft - kModeComboWidth, axis.top, kModeComboWidth, kModeComboHeight, FALSE);
    m_modeCombo.Invalidate(FALSE);
}

// Gives each pane the same share, replacing the split of 100, 30 and 30 from CreatePanes.
void CProjectionChartPane::EqualizePanes()
{
    for (int i = 0; i < GetPaneCount(); ++i)
    {
        GetPane(i)->share = projection_chart::kSideShare;
        GetPane(i)->fixedHeight = 0;
    }
    LayoutPanes();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// Returns to automatic scaling and a standard spacing. A positive fit width is used only when the
// spacing is to be reset; with -1, as after a change of data, the axis falls back to its own
// default.
void CProjectionChartPane::ResetView(bool resetSpacing, bool takeFocus)
{
    SetAutoScale(true);
    CChartInfo& chart = GetChartInfo();
    if (CTimeScalePane* axis = GetTimeScale())
    {
        // The data stays locked while the axis works out its spacing.
        chart.LockData();
        if (resetSpacing && m_fitBars > 0)
            axis->FitBarsToWidth(m_fitBars);
        else
            axis->ResetSpacing(resetSpacing);
        chart.UnlockData();
    }
    UpdateAllPanes(false);
    if (GetSafeHwnd() != nullptr)
    {
        Invalidate(FALSE);
        if (takeFocus)
            SetFocus();
    }
}

// Brings the combo, the axis titles, the scale offset and the studies to one mode. Menu commands
// and Load ask for the combo to be updated; a choice made in the combo does not, since it already
// shows the mode.
void CProjectionChartPane::SetYAxisMode(int mode, bool selectInCombo)
{
    m_mode = mode;
    // Setting the selection from code sends no CBN_SELCHANGE, so this does not lead back here
    // through OnCommand.
    if (selectInCombo && m_modeCombo.GetSafeHwnd() != nullptr)
        for (int i = 0; i < m_modeCombo.GetCount(); ++i)
            if (static_cast<int>(m_modeCombo.GetItemData(i)) == mode)
                m_modeCombo.SetCurSel(i);
    const ProjectionModeRow* row = FindProjectionMode(mode);
    CProjectionSpreadStudyPane* spread = GetSpreadPane();
    if (spread != nullptr && row != nullptr)
    {
        spread->LeftAxisPane().SetTitle(row->leftTitle);
        spread->RightAxisPane().SetTitle(row->rightTitle);
    }
    bool taken = false;
    if (spread != nullptr)
    {
        // In Profit/Loss mode the offset is what the spread is worth at its legs' prices, and in
        // the other modes it is 0. It is NaN while a leg has no quote.
        spread->SetScaleOffset(mode == kProjectionProfitLoss ? GetSpreadValueAt(m_spread.spread.legs) : 0.0);
        for (CStudy* study : spread->GetStudies())
        {
            if (auto* projected = dynamic_cast<CProjectedSpreadValue*>(study))
            {
                projected->mode = mode;
                taken = true;
            }
            else if (auto* history = dynamic_cast<SpreadValue*>(study))
            {
                history->SetMode(mode);
                taken = true;
            }
        }
    }
    // Without a study that took the mode there is nothing new to draw.
    if (!taken)
        return;
    UpdateAllPanes(false);
    if (GetSafeHwnd() != nullptr)
        Invalidate(TRUE);
}

// Unlike the break-even study's GetLegValue, this leaves the leg unchanged and returns the price
// with the multiplier already applied, so a price of 2.5 with multiplier 100 gives 250. A quote
// without an owner counts with a multiplier of 1.
double CProjectionChartPane::GetLegValueAt(const OptionSpread::Leg& leg) const
{
    CSnapshot* quote = m_getLegSnapshot(SpreadSignals::MakeSnapshotCriteria(leg));
    if (quote == nullptr)
        return std::numeric_limits<double>::quiet_NaN();
    const double multiplier = quote->GetOwner() != nullptr ? quote->GetOwner()->multiplier : 1.0;
    if (const auto* basis = std::get_if<LegPriceBasis>(&leg.price))
        return GetLegMarketPrice(*quote, *basis, leg.quantity > 0) * multiplier;
    return std::get<double>(leg.price) * multiplier;
}

double CProjectionChartPane::GetSpreadValueAt(const std::vector<OptionSpread::Leg>& legs) const
{
    double sum = 0.0;
    // Quantities are signed: one leg worth 400 and two short ones worth 250 each give 400 - 500 =
    // -100. A single leg without a value makes the total NaN.
    for (const OptionSpread::Leg& leg : legs)
    {
        const double value = GetLegValueAt(leg);
        if (!std::isfinite(value))
            return std::numeric_limits<double>::quiet_NaN();
        sum += leg.quantity * value;
    }
    return sum;
}

void CProjectionChartPane::OnSymbolSignal(std::string&)
{
    // The flag makes the next spread signal count as a change of legs, even if they are the same,
    // and asks for new spacing.
    m_refitPending = true;
}

void CProjectionChartPane::OnChartDataChanged()
{
    for (int i = 0; i < GetPaneCount(); ++i)
        if (auto* pane = dynamic_cast<CProjectionStudyPane*>(GetPane(i)))
            pane->ResetProjection();
    // Until a spread sets a new range the chart keeps a short future part, and clearing the fit
    // width makes ResetView use the default spacing.
    GetChartInfo().rightOffset = projection_chart::kDataChangedFutureSlots;
    m_fitBars = -1;
    ResetView(true, false);
}

void CProjectionChartPane::OnSpreadChanged(const OptionSpreadData& data, bool force)
{
    CProjectionSpreadStudyPane* spreadPane = GetSpreadPane();
    CProjectionBarsStudyPane* barsPane = GetBarsPane();
    VolatilityProjectionStudyPane* volatilityPane = GetVolatilityPane();
    if (spreadPane == nullptr || barsPane == nullptr || volatilityPane == nullptr)
        return;
    // The offset is renewed on every signal, ahead of the shortcut below, because prices can move
    // while the legs stay the same.
    spreadPane->SetScaleOffset(m_mode == kProjectionProfitLoss ? GetSpreadValueAt(data.spread.legs) : 0.0);
    if (data.active == m_spread.active && data.color == m_spread.color &&
        LegsEqual(data.spread.legs, m_spread.spread.legs) && !m_linesInvalid)
    {
        m_spread = data;
        return;
    }
    barsPane->SetLineColour(data.color);
    volatilityPane->SetLineColour(data.color);
    const int source = volatilityPane->GetSourceCommand();
    // While some study of the bars pane lacks data the flag stays set, which turns the shortcut
    // above off and lets an identical spread through again.
    m_linesInvalid = !barsPane->AllStudiesHaveData();

    const CDataSet* set = GetChartInfo().GetDataSet();
    // Without bars the spread is not stored, so the next signal is still compared with the old
    // one.
    if (set == nullptr || LockedBarCount(set) == 0)
        return;

    // Both expirations must be read before the new spread replaces the old.
    const int oldExpiration = GetEarliestLegExpiration(m_spread.spread.legs);
    const int newExpiration = GetEarliestLegExpiration(data.spread.legs);
    bool legsChanged = m_refitPending;
    // What counts as a change depends on the volatility source. With leg volatilities, a different
    // strategy type alone is enough; with another source only a new earliest expiration matters.
    if (!legsChanged)
        legsChanged = source == static_cast<int>(ID_VOLATILITY_LEG_IVS)
                          ? projection_chart::LegIdentitiesDiffer(m_spread.spread, data.spread)
                          : oldExpiration != newExpiration;
    m_spread = data;
    // A forced signal goes on with unchanged legs, but the volatility pane then keeps its range.
    if (!force && !legsChanged)
        return;
    if (!ApplyProjectionRange(oldExpiration != newExpiration, legsChanged))
        return;
}

// Turns the earliest expiration into a range of bars and hands it to the panes. The three panes
// must exist, which OnSpreadChanged has checked. Returns false if there is no expiration and the
// spread is not a single stock leg, leaving a pending refit for a later spread.
bool CProjectionChartPane::ApplyProjectionRange(bool expirationChanged, bool legsChanged)
{
    CChartInfo& chart = GetChartInfo();
    const CDataSet* set = chart.GetDataSet();
    const int start = chart.GetBarCount() - 1;
    const int expiration = GetEarliestLegExpiration(m_spread.spread.legs);
    const bool refit = m_refitPending || expirationChanged;
    int end = 0;
    int found = -1;
    {
        // One lock covers both reads, so the axis size and the index belong to the same state of
        // the data.
        DataSetLock lock(set);
        end = set->GetTimeAxisSize();
        found = expiration != 0 ? set->FindIndex(expiration) : -1;
    }
    if (expiration != 0)
    {
        // With the last bar at 250 and the expiration at 295 the distance is 45, which gives 49
        // future slots and a fit of 94 bars.
        if (found >= 0)
        {
            end = found;
            if (refit)
            {
                const ProjectionFit fit = FitForExpiration(end - start);
                chart.rightOffset = fit.futureSlots;
                m_fitBars = fit.fitBars;
            }
        }
        else if (refit)
        {
            // The expiration has no index on the time axis, so the distance is unknown: the range
            // keeps the end of the axis and the spacing is a fixed one.
            chart.rightOffset = projection_chart::kEarlyExpirationSlots;
            m_fitBars = -1;
        }
    }
    else
    {
        if (!projection_chart::IsSingleStockLeg(m_spread.spread.legs))
            return false;
        // Only a pending refit changes the spacing here; merely going from options to shares keeps
        // the user's view.
        if (m_refitPending)
        {
            chart.rightOffset = projection_chart::kStockOnlySlots;
            m_fitBars = projection_chart::kStockOnlyFit;
        }
    }

    // The bars pane is given a range only for a refit. The pending flag is cleared only once the
    // pane accepts the range, so otherwise the next spread signal tries again.
    if (refit && GetBarsPane()->SetProjectionRange(start, end))
    {
        SetAutoScale(true);
        ResetView(true, true);
        m_refitPending = false;
    }
    if (legsChanged)
        GetVolatilityPane()->SetProjectionRange(start, end);
    // The spread pane follows each time this point is reached. Its studies are reset before they
    // get the new range, and the scales are updated last so that they see the result.
    CProjectionSpreadStudyPane* spreadPane = GetSpreadPane();
    spreadPane->ResetStudies();
    spreadPane->SetProjectionRange(start, end);
    spreadPane->UpdatePaneScales(true);
    if (spreadPane->GetSafeHwnd() != nullptr)
    {
        spreadPane->Invalidate(FALSE);
        // Paints at once instead of waiting for the next paint message.
        spreadPane->UpdateWindow();
    }
    return true;
}

BOOL CProjectionChartPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The chart's own commands are tried first, and whatever they do not handle goes to the base
    // class.
    if (OnProjectionChartCommand(LOWORD(wParam), HIWORD(wParam)))
        return TRUE;
    return CStudyChartPane::OnCommand(wParam, lParam);
}

bool CProjectionChartPane::OnProjectionChartCommand(UINT id, UINT code)
{
    if (id == ID_PROJECTION_MODE_COMBO)
    {
        // Each notification from the combo counts as handled, but only a changed selection acts.
        // An index of -1 means that nothing is selected.
        const int item = m_modeCombo.GetSafeHwnd() != nullptr ? m_modeCombo.GetCurSel() : -1;
        if (code == CBN_SELCHANGE && item >= 0)
            SetYAxisMode(static_cast<int>(m_modeCombo.GetItemData(item)), false);
        return true;
    }
    for (const ProjectionModeRow& row : kProjectionModeRows)
        if (row.command == id)
        {
            SetYAxisMode(row.mode, true);
            return true;
        }
    switch (id)
    {
    case ID_PROJECTION_EQUALIZE_PANES:
        EqualizePanes();
        return true;
    case ID_LOG_SCALE:
        return true; // this chart has no log scale
    default:
        return false;
    }
}

void CProjectionChartPane::OnChar(UINT ch, UINT repeatCount, UINT flags)
{
    // Tab steps through the volatility lines and stops here; other characters go to the chart.
    if (ch == '\t')
    {
        if (VolatilityProjectionStudyPane* volatility = GetVolatilityPane())
            volatility->SelectNextLine();
        return;
    }
    GetChartInfo().OnChar(static_cast<int>(ch));
    (void)repeatCount;
    (void)flags;
}

void CProjectionChartPane::OnDestroy()
{
    // The spread and data handlers work on the panes, so both are disconnected before the base
    // class tears the window down.
    m_spreadConnection.disconnect();
    m_dataConnection.disconnect();
    CStudyChartPane::OnDestroy();
}

void CProjectionChartPane::Save(CFlexiStore& store, bool templateMode)
{
    store.BeginGroup();
    GetChartInfo().Save(store, templateMode ? 1 : 0, store.defaultTemplate);
    // The mode has a group of its own ahead of the panes, so Load can set it before the panes read
    // their records.
    store.BeginGroup();
    store.WriteInt(kTagYAxisMode, m_mode);
    store.EndGroup();
    store.BeginGroup();
    SavePanes(store);
    store.EndGroup();
    store.EndGroup();
}

bool CProjectionChartPane::Load(CFlexiStore& store, bool finish, bool templateMode)
{
    (void)templateMode;
    store.BeginGroup();
    // This must be read directly after the outer group is opened, as it tells whether that group
    // was there at all; the groups opened later would change the answer.
    const bool chartFound = store.GetMissingLevels() == 0;
    GetChartInfo().Load(store);
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
        if (record->tag == kTagYAxisMode)
            SetYAxisMode(record->GetInt(), true);
    store.EndGroup();
    store.BeginGroup();
    const bool panesRead = LoadPanes(store);
    store.EndGroup();
    store.EndGroup();
    // Runs even after a failed read, so the chart is laid out with whatever was loaded. Success
    // needs the chart's group, every pane's consent and a store without errors.
    FinishLoad(finish);
    return chartFound && panesRead && !store.HasError();
}

void CProjectionChartPane::SavePanes(CFlexiStore& store)
{
    for (int i = 0; i < GetPaneCount(); ++i)
        GetPane(i)->Save(store);
}

bool CProjectionChartPane::LoadPanes(CFlexiStore& store)
{
    bool ok = true;
    // Load stands to the left of the && on purpose: after one pane fails, the following panes
    // still read their own records and the store stays in step.
    for (int i = 0; i < GetPaneCount(); ++i)
        ok = GetPane(i)->Load(store) && ok;
    return ok;
}

void CProjectionChartPane::FinishLoad(bool finish)
{
    // The panes and their studies were made by CreatePanes: nothing to relink.
    LayoutPanes();
    // A chart loaded before its window exists has nothing to redraw.
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    CChartPane::FinishLoad(finish);
}
