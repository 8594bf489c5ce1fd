/*
 * Shows one option spread as a table with a row per leg and a totals line. A spread enters through
 * SetSpread, be it from the host, the spread signal or a chosen strategy type, which empties the
 * cached cells in legValues. A quote then reaches OnSnapshot, which refills the cells of the legs
 * it matches through FillLegValues and lets UpdateTotals add up their numbers; DrawTable only
 * paints these cached texts. Changes made in the window are stored in `spread` first and then
 * reported through the host's callbacks, which may be unset and are tested before use.
 */
#include "views/spreadselect/spreadwidgets/SpreadWnd.h"

#include "core/data/DataFeed.h"
#include "core/data/SnapshotCache.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "options/spread/StrategyCatalog.h"
#include "options/spread/StrategyTypeMenu.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/Menu.h"
#include "platform/window/WndDc.h"
#include "studies/framework/ChartShell.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{
// Field ids for CSnapshot::GetValue, followed by the codes handed to FormatPrice.
constexpr int kQuoteBid = 10;
constexpr int kQuoteAsk = 12;
constexpr int kQuoteVolume = 7;
constexpr int kQuoteOpenInterest = 16;
constexpr int kVolumeFormat = 4000;
constexpr int kProbabilityFormat = 101;

std::string Fixed(double value, int decimals)
{
    return NumberToText(value, decimals);
}

std::string GreekText(double value)
{
    // Greeks that could not be computed arrive as NaN or infinity and show as a dash.
    return std::isfinite(value) ? Fixed(value, 4) : "-";
}

std::string Formatted(double value, int code)
{
    std::string text;
    FormatPrice(text, value, code);
    return text;
}

std::string BasisLabel(const LegPrice& price)
{
    if (std::holds_alternative<double>(price))
        return "Fill:";
    switch (std::get<LegPriceBasis>(price))
    {
    case LegPriceBasis::Last:
        return "Last:";
    case LegPriceBasis::Bid:
        return "Bid:";
    case LegPriceBasis::Ask:
        return "Ask:";
    case LegPriceBasis::AutoBidAsk:
        return "Auto:";
    default:
        return "Mid:";
    }
}

// Orders prices for LegLess. The kind of price decides first, so that std::get below is only
// reached when both sides hold the same alternative and cannot throw. A fixed price must not be
// NaN, since that would break the strict ordering a sorted container relies on.
bool PriceLess(const LegPrice& a, const LegPrice& b)
{
    if (a.index() != b.index())
        return a.index() < b.index();
    if (const auto* basis = std::get_if<LegPriceBasis>(&a))
        return *basis < std::get<LegPriceBasis>(b);
    return std::get<double>(a) < std::get<double>(b);
}

// One table column. Widths are dialog units, and a gap of 2 follows each column. Headers, cells,
// totals and separator lines are placed by separate walks over the same list, so a changed width
// moves them all together.
struct ColumnSpec
{
    int width;
    const char* header;
    // Both flags ask for a vertical line after the column: the first kind stops at the totals
    // line, the second runs on through the totals row. The first wins if both are set.
    bool lineToTotals;
    bool lineThroughTotals;
    std::string SpreadWnd::LegValues::*field;
    UINT align;
    int total; // index into the totals, -1 none, -2 the "Totals:" label
};

const std::vector<ColumnSpec>& Columns()
{
    using V = SpreadWnd::LegValues;
    // The last number of a row must agree with the order of `sums` in UpdateTotals: 0 to 2 are
    // price, bid and ask, 3 to 7 delta, gamma, theta, vega and rho. Columns with an empty header
    // lend their width to the next title.
    static const std::vector<ColumnSpec> columns = {
        {14, "", false, false, &V::side, DT_LEFT, -1},
        {16, "Position", true, false, &V::quantity, DT_RIGHT, -1},
        {64, "Expiration", false, false, &V::expiration, DT_CENTER, -1},
        {25, "Strike", false, false, &V::strike, DT_CENTER, -1},
        {13, "C/P", true, false, &V::callPut, DT_CENTER, -1},
        {22, "", false, false, &V::priceBasis, DT_RIGHT, -2},
        {28, "Price", false, true, &V::price, DT_RIGHT, 0},
        {28, "Bid", false, true, &V::bid, DT_RIGHT, 1},
        {28, "Ask", false, true, &V::ask, DT_RIGHT, 2},
        {30, "Vol", false, true, &V::volume, DT_RIGHT, -1},
        {30, "OI", false, true, &V::openInterest, DT_RIGHT, -1},
        {21, "IV", false, true, &V::iv, DT_RIGHT, -1},
        {28, "Delta", false, true, &V::delta, DT_RIGHT, 3},
        {30, "Gamma", false, true, &V::gamma, DT_RIGHT, 4},
        {28, "Theta", false, true, &V::theta, DT_RIGHT, 5},
        {26, "Vega", false, true, &V::vega, DT_RIGHT, 6},
        {26, "Rho", false, true, &V::rho, DT_RIGHT, 7},
        {28, "ITM", false, true, &V::probItm, DT_RIGHT, -1},
        {30, "Brkeven", false, false, &V::probBreakeven, DT_RIGHT, -1},
    };
    return columns;
}
} // namespace

// The ordering of the legValues keys. Symbol, quantity and price together identify a leg, so two
// legs equal in all three share one set of cells, and changing any of them makes the old entry
// unreachable until ResetLegValues builds new ones.
bool LegLess(const OptionSpread::Leg& a, const OptionSpread::Leg& b)
{
    if (a.symbol != b.symbol)
        return a.symbol < b.symbol;
    if (a.quantity != b.quantity)
        return a.quantity < b.quantity;
    return PriceLess(a.price, b.price);
}

SpreadWnd::SpreadWnd(bool riskGraph, bool projection, Callbacks hostCallbacks)
    : legValues(&LegLess), offerRiskGraph(riskGraph), offerProjection(projection),
      callbacks(std::move(hostCallbacks))
{
    spread.spread.strategyType = strategy_type::NotClassified;
}

SpreadWnd::SpreadWnd(bool riskGraph, bool projection, Callbacks hostCallbacks, SpreadQuoteSignal& quoteSignal,
                     SpreadDataSignal& spreadSignal)
    : SpreadWnd(riskGraph, projection, std::move(hostCallbacks))
{
    // The lambdas capture `this`, so both connections must be cut before the object goes away;
    // OnDestroy and the destructor each do so.
    quoteConnections.push_back(
        quoteSignal.connect([this](CSnapshot* quote, bool, const SpreadSignals::SpreadSnapshotCriteria& key)
                            { OnSnapshot(quote, key); }));
    spreadConnection = spreadSignal.connect([this](const OptionSpreadData& data) { SetSpread(data); });
}

SpreadWnd::~SpreadWnd()
{
    // A window that was never created gets no OnDestroy, so the connections are cut here as well;
    // a second disconnect has no effect. DestroyWindow has to run in this destructor, because by
    // the time the base destructor runs, this class's OnDestroy override is no longer reached.
    for (auto& connection : quoteConnections)
        connection.disconnect();
    spreadConnection.disconnect();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL SpreadWnd::Create(CWnd* parent, const CRect& rect, UINT id)
{
    return CWnd::Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

int SpreadWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // Returning -1 from OnCreate makes Windows abandon the window, so Create fails if a child
    // control cannot be made.
    return CreateControls() ? 0 : -1;
}

bool SpreadWnd::CreateControls()
{
    if (!colorStrip.Create("", WS_CHILD | WS_VISIBLE, CRect(), this, kColorStripId))
        return false;
    colorStrip.SetColor(spread.color);
    colorStrip.SetTooltip("Change color");
    const CRect typeRect = DlgRect(11, 2, 100, 12);
    if (!typeButton.Create(StrategyCatalog::GetDisplayName(spread.spread.strategyType).c_str(),
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP, typeRect, this, kTypeButtonId))
        return false;
    typeButton.SetTooltip("Select a Spread");
    // Repeats the margin above the buttons below them: top 2 plus bottom 14 puts the table at
    // about 16 dialog units. Layout and painting both start from this value, so it has to be set
    // before the first size message.
    tableY = typeRect.top + typeRect.bottom;
    if (!editButton.Create("Edit Spread", WS_CHILD | WS_VISIBLE | WS_TABSTOP, DlgRect(113, 2, 46, 12), this,
                           kEditButtonId))
        return false;
    editButton.SetTooltip("Edit Spread");
    if (CFont* font = SharedUiFont())
    {
        typeButton.SetFont(font);
        editButton.SetFont(font);
    }
    ResetLegValues();
    return true;
}

void SpreadWnd::OnSize(UINT type, int cx, int cy)
{
    // A minimized or not yet sized window reports zero here; neither the strip nor the host's
    // layout is touched then.
    if (cx == 0 || cy == 0)
        return;
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void SpreadWnd::RecalcLayout()
{
    if (colorStrip.GetSafeHwnd() != nullptr)
    {
        CRect client;
        GetClientRect(&client);
        // The strip is 5 units wide and the first column starts at 7, which leaves a gap of 2. It
        // begins below the button band and follows the window's height.
        colorStrip.MoveWindow(CRect(0, tableY, DlgUnits::XToPixels(5), client.bottom));
    }
    if (callbacks.onLayoutChanged)
        callbacks.onLayoutChanged();
}

void SpreadWnd::OnDestroy()
{
    for (auto& connection : quoteConnections)
        connection.disconnect();
    quoteConnections.clear();
    spreadConnection.disconnect();
    CWnd::OnDestroy();
}

// Gives each leg an entry with default cells, dropping those of legs that are gone. Until a
// matching quote arrives, the rows show these defaults.
void SpreadWnd::ResetLegValues()
{
    legValues.clear();
    for (const OptionSpread::Leg& leg : spread.spread.legs)
        legValues.emplace(leg, LegValues{});
}

void SpreadWnd::SetSpread(const OptionSpreadData& data)
{
    // Receiving the same spread again must not blank the cells, as the reset below would do until
    // the next quotes come in.
    if (data.active == spread.active && data.color == spread.color &&
        LegsEqual(data.spread.legs, spread.spread.legs))
        return;
    // OnColorChanged passes the member itself, which needs no copy.
    if (&data != &spread)
        spread = data;
    if (colorStrip.GetSafeHwnd() != nullptr)
        colorStrip.SetColor(spread.color);
    if (typeButton.GetSafeHwnd() != nullptr)
        typeButton.SetWindowText(StrategyCatalog::GetDisplayName(spread.spread.strategyType).c_str());
    // The totals are summed from the leg entries, so the reset comes first. The layout follows
    // because the number of legs, and with it the preferred height, may have changed.
    ResetLegValues();
    UpdateTotals();
    RecalcLayout();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

// Fills one leg's cells from the leg itself, its quote and the host's callbacks. Each cell has a
// text to paint, and those that are totalled also have a number for UpdateTotals. `quote` may be
// null: the price is then NaN unless it is fixed, and the four quote fields are 0.
void SpreadWnd::FillLegValues(const OptionSpread::Leg& leg, CSnapshot* quote, LegValues& values) const
{
    values.side = leg.quantity > 0 ? "Buy" : "Sell";
    values.quantity = std::to_string(std::abs(leg.quantity));
    // The entry is reused from quote to quote, and a stock leg leaves these three empty.
    values.expiration.clear();
    values.strike.clear();
    values.callPut.clear();
    if (!leg.isStock)
    {
        FormatExpiryDate(values.expiration, leg.expiration, leg.weeklyExpiration);
        values.strike = Fixed(leg.strike, 2);
        values.callPut = leg.isCall ? "Call" : "Put";
    }
    values.priceBasis = BasisLabel(leg.price);

    // A fixed fill price needs no quote; any other basis is read from the quote for the leg's
    // side. NaN marks a price that is not known and gives an empty cell.
    if (const auto* fixed = std::get_if<double>(&leg.price))
        values.priceValue = *fixed;
    else
        values.priceValue =
            quote != nullptr ? GetLegMarketPrice(*quote, std::get<LegPriceBasis>(leg.price), leg.quantity > 0)
                             : std::nan("");
    values.price = std::isfinite(values.priceValue) ? Fixed(values.priceValue, 2) : "";

    double fields[4] = {0, 0, 0, 0};
    if (quote != nullptr)
    {
        const int ids[4] = {kQuoteBid, kQuoteAsk, kQuoteVolume, kQuoteOpenInterest};
        // The four fields are read under one lock so that they belong to the same state of the
        // quote. If it is not loaded they stay 0 and show as such.
        quote->Lock();
        if (quote->GetState() == SNAPSHOT_LOADED)
            for (int i = 0; i < 4; ++i)
                quote->GetValue(ids[i], fields[i]);
        quote->Unlock();
    }
    values.bidValue = fields[0];
    values.askValue = fields[1];
    values.volumeValue = fields[2];
    values.openInterestValue = fields[3];
    values.bid = Fixed(values.bidValue, 2);
    values.ask = Fixed(values.askValue, 2);
    values.volume = Formatted(values.volumeValue, kVolumeFormat);
    values.openInterest = Formatted(values.openInterestValue, kVolumeFormat);

    // A stock leg's delta in contracts: 150 shares are 1.5, as the totals count them.
    values.deltaValue = leg.isStock ? leg.quantity / 100.0 : 0.0;
    values.delta = Fixed(values.deltaValue, 4);
    // Stock has no probabilities or option greeks, so the remaining cells are left as they are.
    if (leg.isStock)
        return;

    // DBL_MIN stands for "no value", which lets the delta fallback below tell a missing
    // probability from a real one of 0.
    double itm = DBL_MIN;
    double breakeven = DBL_MIN;
    if (callbacks.getProbabilities && callbacks.getProbabilities(quote, leg, itm, breakeven))
    {
        values.probItm = Formatted(itm, kProbabilityFormat);
        values.probBreakeven = Formatted(breakeven, kProbabilityFormat);
    }
    OptionSpreadCalculatedNonsense greeks;
    if (callbacks.getGreeks && callbacks.getGreeks(quote, greeks))
    {
        // The volatility is a fraction: 0.2534 shows as 25.34.
        values.iv =
            std::isfinite(greeks.impliedVolatility) ? Fixed(greeks.impliedVolatility * 100.0, 2) : "-";
        double delta = greeks.delta;
        // Without a usable delta, the in-the-money probability takes its place: 45 percent gives
        // 0.45 for a call and -0.45 for a put. Values beyond 0.999 or below 0.001 snap to 1 or 0,
        // so 99.95 percent becomes 1.
        if (!std::isfinite(delta) && itm != DBL_MIN)
        {
            double p = itm / 100.0;
            p = p > 0.999 ? 1.0 : (p < 0.001 ? 0.0 : p);
            delta = leg.isCall || p == 0.0 ? p : -p; // no "-0.0000"
        }
        values.deltaValue = delta;
        values.gammaValue = greeks.gamma;
        values.thetaValue = greeks.theta;
        values.vegaValue = greeks.vega;
        values.rhoValue = greeks.rho;
        values.delta = GreekText(delta);
        values.gamma = GreekText(greeks.gamma);
        values.theta = GreekText(greeks.theta);
        values.vega = GreekText(greeks.vega);
        values.rho = GreekText(greeks.rho);
    }
}

// Applies a quote to the legs with its key. The loop does not stop at the first match, because
// several legs may hold the same contract with different quantities or prices. Quotes for other
// instruments leave the window untouched.
void SpreadWnd::OnSnapshot(CSnapshot* quote, const SpreadSignals::SpreadSnapshotCriteria& key)
{
    bool matched = false;
    for (const OptionSpread::Leg& leg : spread.spread.legs)
    {
        if (!SpreadSignals::LegKeyEquals(SpreadSignals::MakeSnapshotCriteria(leg), key))
            continue;
        FillLegValues(leg, quote, legValues[leg]);
        matched = true;
    }
    if (!matched)
        return;
    UpdateTotals();
    // No background erase is needed: DrawTable fills the whole client area itself, and skipping
    // the erase avoids flicker on frequent quotes.
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// Adds up the legs weighted by signed quantity, with 100 shares counting as one contract. Buying
// one option at 5.00 and selling one at 2.00 gives a price total of 3.00; 200 shares at 50.00 add
// 100.00.
void SpreadWnd::UpdateTotals()
{
    double sums[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (const OptionSpread::Leg& leg : spread.spread.legs)
    {
        const LegValues& v = legValues[leg];
        const double q = leg.isStock ? leg.quantity / 100.0 : leg.quantity;
        sums[0] += q * v.priceValue;
        sums[1] += q * v.bidValue;
        sums[2] += q * v.askValue;
        // A stock leg's deltaValue already includes its quantity, so it is added once: 150 shares
        // count 1.5, whereas multiplying again would give 2.25.
        sums[3] += leg.isStock ? q : q * v.deltaValue;
        if (!leg.isStock)
        {
            sums[4] += q * v.gammaValue;
            sums[5] += q * v.thetaValue;
            sums[6] += q * v.vegaValue;
            sums[7] += q * v.rhoValue;
        }
    }
    for (int i = 0; i < 8; ++i)
        if (std::isfinite(sums[i]))
            totals[i] = Fixed(sums[i], i < 3 ? 2 : 4);
}

// Returns a copy; an index past the last leg or a leg without an entry gives default cells.
SpreadWnd::LegValues SpreadWnd::GetLegValues(std::size_t i) const
{
    if (i >= spread.spread.legs.size())
        return {};
    auto found = legValues.find(spread.spread.legs[i]);
    return found == legValues.end() ? LegValues{} : found->second;
}

// Colors belong to legs by position. A leg beyond the end of the list gets no swatch.
void SpreadWnd::SetLegColors(bool show, std::vector<COLORREF> colors)
{
    showLegColors = show;
    legColors = std::move(colors);
    if (GetSafeHwnd() != nullptr)
        Invalidate(TRUE);
}

int SpreadWnd::GetPreferredHeight(int minimumRows)
{
    const int rows = std::max(static_cast<int>(spread.spread.legs.size()), minimumRows);
    // The 36 units are the button band (16), the header with its spacing (11) and the totals row
    // (9). With four rows the height is 76, and both the last row and the totals line end up at
    // 67.
    return DlgUnits::YToPixels(rows * 10 + 36);
}

int SpreadWnd::GetContentWidth(bool narrow)
{
    return DlgUnits::XToPixels(narrow ? 259 : 490) - 2;
}

BOOL SpreadWnd::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().chromeFrame);
    return TRUE;
}

void SpreadWnd::OnPaint()
{
    CPaintDC dc(this);
    // Restores whatever DrawTable changed in the device context, such as text color and background
    // mode.
    const int saved = dc.SaveDC();
    DrawTable(&dc);
    dc.RestoreDC(saved);
}

void SpreadWnd::DrawTable(CDC* dc)
{
    const CMXColorScheme& scheme = GetColorScheme();
    CRect client;
    GetClientRect(&client);
    const CRect band(0, 0, client.right, tableY);
    dc->FillRect(&band, scheme.BandBrush(0));
    const CRect table(0, tableY, client.right, client.bottom);
    dc->FillSolidRect(&table, scheme.gridBackground);
    CFont* oldFont = SelectFontIfAny(dc, SharedUiFont());
    dc->SetTextColor(spread.active ? scheme.text : scheme.disabledText);
    CPen pen(PS_SOLID, 1, scheme.gridLines);
    CPen* oldPen = dc->SelectObject(&pen);
    dc->SetBkMode(TRANSPARENT);

    const auto x = [](int units) { return DlgUnits::XToPixels(units); };
    const auto y = [](int units) { return DlgUnits::YToPixels(units); };
    const CRect headerBand(0, tableY, client.right, tableY + y(10));
    dc->FillSolidRect(&headerBand, scheme.headerBackground);

    const UINT single = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    const std::vector<ColumnSpec>& columns = Columns();
    // Headers span from the end of the previous titled column's gap.
    int left = 7;
    int spanStart = left;
    const int headerTop = tableY + y(1);
    for (const ColumnSpec& column : columns)
    {
        if (column.header[0] != '\0')
        {
            // An untitled column is covered by the next title: "Position" starts at 7, where the
            // side column begins, and ends at 39, after the quantity column.
            CRect rect(x(spanStart), headerTop, x(left + column.width), headerTop + y(8));
            dc->DrawText(column.header, &rect, single | DT_CENTER);
            spanStart = left + column.width + 2;
        }
        left += column.width + 2;
    }
    const int tableRight = left;

    int rowTop = headerTop + y(8) + y(2);
    for (std::size_t i = 0; i < spread.spread.legs.size(); ++i)
    {
        const LegValues values = GetLegValues(i);
        int cellLeft = 7;
        for (const ColumnSpec& column : columns)
        {
            CRect rect(x(cellLeft), rowTop, x(cellLeft + column.width), rowTop + y(8));
            dc->DrawText(values.*column.field, &rect, single | column.align);
            cellLeft += column.width + 2;
        }
        // The swatch goes to the right of the last column.
        if (showLegColors && i < legColors.size())
            dc->FillSolidRect(x(cellLeft), rowTop, x(5), y(8), legColors[i]);
        rowTop += y(10);
    }

    // The totals are placed from the bottom edge, not after the last row, so they stay at the
    // bottom when the window is taller than its rows need.
    const int totalsTop = client.bottom - y(10) + y(2);
    int cellLeft = 7;
    for (const ColumnSpec& column : columns)
    {
        CRect rect(x(cellLeft), totalsTop, x(cellLeft + column.width), totalsTop + y(8));
        if (column.total == -2)
            dc->DrawText("Totals:", &rect, single | DT_RIGHT);
        else if (column.total >= 0)
            dc->DrawText(totals[column.total], &rect, single | DT_RIGHT);
        cellLeft += column.width + 2;
    }

    const int totalsLine = client.bottom - y(9);
    cellLeft = 7;
    for (const ColumnSpec& column : columns)
    {
        cellLeft += column.width + 2;
        if (!column.lineToTotals && !column.lineThroughTotals)
            continue;
        // cellLeft has already moved past the gap, so the line stands where the next column
        // starts.
        dc->MoveTo(x(cellLeft), tableY);
        dc->LineTo(x(cellLeft), column.lineToTotals ? totalsLine : client.bottom - y(1));
    }
    dc->MoveTo(0, totalsLine);
    dc->LineTo(x(tableRight), totalsLine);

    // The pen is a local object and must be out of the device context before it is destroyed.
    dc->SelectObject(oldPen);
    if (oldFont != nullptr)
        dc->SelectObject(oldFont);
}

std::vector<UINT> SpreadWnd::BuildContextMenuItems() const
{
    // A 0 in the list stands for a separator, so no command may have that id.
    std::vector<UINT> items{kPopulateTicketCommand, 0};
    if (offerRiskGraph)
        items.push_back(kRiskGraphCommand);
    if (offerProjection)
        items.push_back(kProjectionCommand);
    return items;
}

void SpreadWnd::OnRButtonUp(UINT, CPoint point)
{
    if (spread.spread.legs.empty())
        return;
    HMENU menu = CreatePopupMenu();
    for (UINT item : BuildContextMenuItems())
    {
        if (item == 0)
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenu(menu, MF_STRING, item,
                       item == kPopulateTicketCommand ? "Populate Trade Ticket"
                       : item == kRiskGraphCommand    ? "Risk Graph"
                                                      : "KV Options Projection");
    }
    // Menus are placed in screen coordinates, while the mouse message gives client ones.
    ClientToScreen(&point);
    const UINT command = TrackContextMenu(menu, point.x, point.y, this, false);
    DestroyMenu(menu);
    // 0 means that nothing was chosen. The menu is already destroyed when the command runs, as a
    // command may open other windows.
    if (command != 0)
        OnContextCommand(command);
}

void SpreadWnd::OnContextCommand(UINT command)
{
    const std::string symbol = callbacks.getSymbol ? callbacks.getSymbol() : "";
    switch (command)
    {
    case kPopulateTicketCommand:
        // Checked before the shell is asked, so a spread with too many legs never gets to the
        // ticket.
        if (spread.spread.legs.size() > static_cast<std::size_t>(kMaxTicketLegs))
        {
            AfxMessageBox("Cannot create trade ticket.\r\nMaximum 4 Option Legs Allowed.", MB_OK);
            return;
        }
        // The main frame opens the ticket; the feed's own entry does nothing.
        if (IChartShell* shell = GetChartShell())
            shell->SendSpreadToTicket(spread.spread, symbol);
        return;
    case kRiskGraphCommand:
        if (IChartShell* shell = GetChartShell())
            shell->OpenRiskGraph(symbol, spread.spread, -1);
        return;
    case kProjectionCommand:
        if (IChartShell* shell = GetChartShell())
            shell->OpenProjection(symbol, spread.spread, -1);
        return;
    default:
        return;
    }
}

// Replaces the spread with one the host builds for the type. Returns false and changes nothing
// when the catalog does not know the type, when it is NotClassified or when the host cannot build
// spreads; OnSelectSpread relies on this and passes the menu's result on unchecked.
bool SpreadWnd::ApplyStrategyType(int type)
{
    const StrategyInfo* row = StrategyCatalog::Find(static_cast<StrategyType>(type));
    if (row == nullptr || row->type == strategy_type::NotClassified || !callbacks.makeSpreadForType)
        return false;
    OptionSpreadData data = callbacks.makeSpreadForType(row->type);
    // The host's new spread comes with its own color; the one chosen for this window is kept.
    data.color = spread.color;
    SetSpread(data);
    if (callbacks.onSpreadChanged)
        callbacks.onSpreadChanged(spread);
    return true;
}

void SpreadWnd::OnSelectSpread()
{
    std::unique_ptr<CMenu> menu = StrategyTypeMenu::Instance().Build(true);
    CRect button;
    typeButton.GetWindowRect(&button);
    const UINT command = TrackContextMenu(menu->GetSafeHmenu(), button.left, button.bottom, this, false);
    menu->DestroyMenu();
    ApplyStrategyType(static_cast<int>(command));
}

void SpreadWnd::OnEditSpread()
{
    if (callbacks.onEditSpread)
        callbacks.onEditSpread(this, spread);
}

void SpreadWnd::OnColorChanged()
{
    spread.color = colorStrip.GetColor();
    SetSpread(spread);
    if (callbacks.onSpreadChanged)
        callbacks.onSpreadChanged(spread);
}

BOOL SpreadWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only the control id is looked at, so any notification code from these three controls
    // triggers the action.
    switch (LOWORD(wParam))
    {
    case kTypeButtonId:
        OnSelectSpread();
        return TRUE;
    case kEditButtonId:
        OnEditSpread();
        return TRUE;
    case kColorStripId:
        OnColorChanged();
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

CBrush* SpreadWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}
