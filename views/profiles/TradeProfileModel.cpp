/*
 * Groups trades by calendar day and does the arithmetic that turns them into axes, labels and bar
 * positions. AddTrades filters the prints of an entry and hands each trade to AddTrade, which
 * files it under its day and then calls a hook; the stock store uses the hooks to keep a second
 * set of lists with the trades not yet taken. Reset and ClearTrades raise a counter, so a reader
 * that sums incrementally can tell that its sums are stale. The free functions keep no state.
 */
#include "views/profiles/TradeProfileModel.h"

#include "core/util/NumberText.h"

#include <algorithm>
#include <cmath>

namespace tradeprofilemodeldetail
{
// The first type of each table takes every code the others do not.
constexpr int kAnyOtherCode = -1;

constexpr TradeProfileTradeType kOptionTypes[] = {
    {kAnyOtherCode, "Speculative", RGB(37, 153, 37), RGB(51, 204, 51), RGB(21, 85, 21), RGB(28, 117, 28), 90},
    {110, "Spread", RGB(153, 95, 38), RGB(204, 127, 51), RGB(95, 58, 22), RGB(128, 78, 29), 70},
    {56, "Buy Write", RGB(84, 21, 21), RGB(153, 38, 38), RGB(54, 13, 13), RGB(71, 18, 18), 80},
    {63, "Combo (Synthetic Long/Short)", RGB(153, 153, 38), RGB(204, 204, 51), RGB(113, 113, 28),
     RGB(136, 136, 34), 180},
};

// Six rows fill the kTradeProfileMaxTypes slots of DayTradeVolumes; another row needs a larger
// constant, or AddToTradeBucket would write past the arrays.
constexpr TradeProfileTradeType kStockTypes[] = {
    {kAnyOtherCode, "Speculative", RGB(37, 153, 37), RGB(51, 204, 51), RGB(21, 85, 21), RGB(28, 117, 28), 90},
    {38, "Intermarket Sweep", RGB(153, 95, 38), RGB(204, 127, 51), RGB(95, 58, 22), RGB(128, 78, 29), 135},
    {55, "Block Trade", RGB(153, 38, 153), RGB(204, 51, 204), RGB(95, 24, 95), RGB(123, 31, 123), 95},
    {36, "Stock Option", RGB(84, 21, 21), RGB(153, 38, 38), RGB(54, 13, 13), RGB(71, 18, 18), 100},
    {168, "Burst Basket", RGB(153, 153, 38), RGB(204, 204, 51), RGB(113, 113, 28), RGB(136, 136, 34), 100},
    {34, "Short Sale", RGB(38, 38, 153), RGB(51, 51, 204), RGB(25, 25, 101), RGB(31, 31, 125), 60},
};
} // namespace tradeprofilemodeldetail

std::span<const TradeProfileTradeType> OptionTradeTypes()
{
    return tradeprofilemodeldetail::kOptionTypes;
}

std::span<const TradeProfileTradeType> StockTradeTypes()
{
    return tradeprofilemodeldetail::kStockTypes;
}

int TradeTypeIndex(std::span<const TradeProfileTradeType> types, int code)
{
    // Starts at 1 because row 0 is the fallback, not a code to match. In the stock table code 55
    // gives 2, while an unlisted code such as 7 gives 0.
    for (std::size_t i = 1; i < types.size(); ++i)
        if (types[i].code == code)
            return static_cast<int>(i);
    return 0;
}

double DayTradeVolumes::LargeTotal() const
{
    double sum = 0.0;
    for (const double v : large)
        sum += v;
    return sum;
}

double DayTradeVolumes::Total() const
{
    double sum = LargeTotal();
    for (const double v : small)
        sum += v;
    return sum;
}

TradeProfileAxis MakeTradeProfileNiceAxis(const TradeProfileAxis& range)
{
    const double m = range.maximum;
    if (!range.valid || !(m > 0.0))
        return {true, 0.0, 100.0};
    // The thresholds run from high to low and the first match wins. A maximum of 2,500 takes step
    // 200: 12.5 steps round up to 13, so the axis ends at 2,600.
    double step = 20.0;
    if (m >= 1000000.0)
        step = 100000.0;
    else if (m >= 200000.0)
        step = 20000.0;
    else if (m >= 100000.0)
        step = 10000.0;
    else if (m >= 20000.0)
        step = 2000.0;
    else if (m >= 10000.0)
        step = 1000.0;
    else if (m >= 2000.0)
        step = 200.0;
    else if (m >= 1000.0)
        step = 100.0;
    else if (m >= 200.0)
        step = 40.0;
    return {true, 0.0, std::ceil(m / step) * step};
}

std::string FormatTradeProfileAxisLabel(double value, double axisMaximum, int section)
{
    // The unit comes from the axis maximum, not the value, so that the labels of one axis share
    // it. With a maximum of 2,600 the value 650 is scaled to 0.65 and shown as 0.65K.
    double divisor = 1.0;
    const char* unit = "";
    if (axisMaximum >= 1e9)
        divisor = 1e9, unit = "B";
    else if (axisMaximum >= 1e6)
        divisor = 1e6, unit = "M";
    else if (axisMaximum >= 1000.0)
        divisor = 1000.0, unit = "K";
    const double scaled = axisMaximum / divisor;
    const int decimals = scaled >= 100.0 ? 0 : scaled >= 10.0 ? 1 : 2;
    return NumberToText(value / divisor, decimals) + unit + (section == 1 ? "%" : "");
}

int TradeProfileValueToY(const CRect& area, const TradeProfileAxis& axis, double value, int fontHeight)
{
    const double span = axis.maximum - axis.minimum;
    if (span == 0.0)
        return area.bottom;
    // With top 0, bottom 100 and font height 12, 92 pixels are usable: the maximum lands at y 8
    // and half of it at 54. Values above the maximum are not clamped.
    const double usable = area.bottom - fontHeight / 2 - area.top - 2;
    return area.bottom - static_cast<int>(std::floor((value - axis.minimum) / span * usable + 0.5));
}

TradeProfileBarGeometry ComputeTradeProfileBars(int columnWidth)
{
    TradeProfileBarGeometry g;
    // Two bars and three gaps of 20 fill the column: 200 pixels give bars of 70 and offset 0.
    // Below 62 pixels the gaps vanish and two 1-pixel bars are centred instead.
    const int half = (columnWidth - 60) / 2;
    g.barWidth = std::max(1, half);
    g.gap = half >= 1 ? 20 : 0;
    g.offset = std::max(0, (columnWidth - 2 * (g.barWidth + g.gap) - g.gap) / 2);
    return g;
}

TradeProfileBreakdownGeometry ComputeTradeProfileBreakdown(int width, int count)
{
    TradeProfileBreakdownGeometry g;
    if (count <= 0)
        return g;
    // For 500 pixels, 10 trades get 44-pixel bars starting at 7, and 3 trades are capped at 100
    // pixels starting at 95. With 100 trades the bars stay at 10 and run past the right edge.
    g.barWidth = std::clamp((width - 5 * count - 5) / count, 10, 100);
    g.firstOffset = std::max(0, (width - (g.barWidth + 5) * count - 5) / 2) + 5;
    return g;
}

bool TradeProfileBreakdownNeedsScroll(int pageWidth, int count)
{
    // Tests the width before ComputeTradeProfileBreakdown clamps it. In 500 pixels 33 bars still
    // get 10 each, but 34 would get 9.
    return count > 0 && (pageWidth - 5 * count - 5) / count < 10;
}

std::string FormatTradeProfileVolume(double volume)
{
    std::string digits = NumberToText(volume, 0);
    if (volume < 10000.0)
        return digits;
    const std::size_t start = digits.front() == '-' ? 1 : 0;
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(digits.size()) - 3;
         i > static_cast<std::ptrdiff_t>(start); i -= 3)
        digits.insert(static_cast<std::size_t>(i), 1, ',');
    return digits;
}

// ---- Stores ----------------------------------------------------------------------------

void TradeProfileModelBase::Reset()
{
    m_trades.clear();
    m_days.clear();
    ++m_resets;
    OnReset();
}

void TradeProfileModelBase::AddDay(std::int32_t day)
{
    m_days.insert(day);
    m_trades.try_emplace(day);
    OnDayAdded(day);
}

void TradeProfileModelBase::AddTrades(const CTimeSales& entry,
                                      std::list<TimeSalesPrint>::const_iterator first)
{
    for (auto it = first; it != entry.GetUpdates().end(); ++it)
    {
        if (it->kind != PRINT_TRADE)
            continue;
        AddTrade({it->time, it->price, static_cast<double>(it->size), it->spare});
    }
}

void TradeProfileModelBase::AddTrade(const TradeProfileTrade& trade)
{
    const std::int32_t day = TradeProfileDayOf(trade.time);
    // A new day enters the map and the set together, because the two must hold the same days. The
    // hook runs once the trade is stored.
    auto [list, added] = m_trades.try_emplace(day);
    if (added)
        m_days.insert(day);
    list->second.push_back(trade);
    OnTradeAdded(day, trade);
}

void TradeProfileModelBase::ClearTrades()
{
    for (auto& [day, list] : m_trades)
        list.clear();
    ++m_resets;
    OnClearTrades();
}

TradeProfileModelBase::TradeList TradeProfileModelBase::GetTradesOfDay(std::int32_t day) const
{
    const TradeList* list = FindTradesOfDay(day);
    return list ? *list : TradeList();
}

// Returns null for an unknown day and an empty list for a day without trades. The pointer goes
// stale on Reset, which destroys the lists; GetTradesOfDay hands out a copy instead.
const TradeProfileModelBase::TradeList* TradeProfileModelBase::FindTradesOfDay(std::int32_t day) const
{
    const auto found = m_trades.find(day);
    return found == m_trades.end() ? nullptr : &found->second;
}

TradeProfileModelBase::TradeList TradeProfileStockModel::GetPendingTradesOfDay(std::int32_t day) const
{
    const TradeList* list = FindPendingTradesOfDay(day);
    return list ? *list : TradeList();
}

const TradeProfileModelBase::TradeList* TradeProfileStockModel::FindPendingTradesOfDay(std::int32_t day) const
{
    const auto found = m_pending.find(day);
    return found == m_pending.end() ? nullptr : &found->second;
}

void TradeProfileStockModel::ClearPending()
{
    m_pending.clear();
    m_pendingDays.clear();
}

void TradeProfileStockModel::OnReset()
{
    ClearPending();
}

void TradeProfileStockModel::OnDayAdded(std::int32_t day)
{
    m_pending.try_emplace(day);
}

void TradeProfileStockModel::OnTradeAdded(std::int32_t day, const TradeProfileTrade& trade)
{
    // Every trade marks its day, also when its pending list was made empty by AddDay: the
    // panel walks only the marked days.
    m_pending[day].push_back(trade);
    m_pendingDays.insert(day);
}

void TradeProfileStockModel::OnClearTrades()
{
    for (auto& [day, list] : m_pending)
        list.clear();
    m_pendingDays.clear();
}

// Adds to what the bucket already holds, so passing the same trades twice counts them twice. A
// trade of exactly the limit is large.
void AddToTradeBucket(DayTradeVolumes& bucket, std::span<const TradeProfileTradeType> types,
                      const TradeProfileModelBase::TradeList& trades, double largeTradeVolume)
{
    for (const TradeProfileTrade& trade : trades)
    {
        const auto type = static_cast<std::size_t>(TradeTypeIndex(types, trade.typeCode));
        if (trade.volume >= largeTradeVolume)
            bucket.large[type] += trade.volume;
        else
            bucket.small[type] += trade.volume;
    }
}

int CountShownTrades(const TradeProfileModelBase::TradeList& trades, bool showAll, double largeTradeVolume)
{
    if (showAll)
        return static_cast<int>(trades.size());
    // Uses the same inclusive limit as the panel's ShownTrades; if the two differed, the count and
    // the drawn bars would disagree.
    return static_cast<int>(std::count_if(trades.begin(), trades.end(),
                                          [&](const TradeProfileTrade& trade)
                                          { return trade.volume >= largeTradeVolume; }));
}
