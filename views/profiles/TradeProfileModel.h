#pragma once
// The trades the trade profile has seen, grouped by calendar day, and the pure arithmetic its
// panels draw with: trade types by condition code, per-day volume buckets, value axes, axis
// labels and bar geometry. UI thread only; the stores have no lock of their own.

#include "core/data/TimeSales.h"
#include "platform/base/Types.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

constexpr std::int32_t kTradeProfileSecondsPerDay = 86400;

// The first second of the day holding `time` (integer division, as the day columns use it).
inline std::int32_t TradeProfileDayOf(std::int32_t time)
{
    return time / kTradeProfileSecondsPerDay * kTradeProfileSecondsPerDay;
}

struct TradeProfileTrade
{
    std::int32_t time = 0; // local seconds
    double price = 0.0;
    double volume = 0.0;
    int typeCode = 0;

    bool operator==(const TradeProfileTrade&) const = default;
};

// One trade type: the condition code that selects it (the first type of a table takes every
// code the others do not), its name, its bar colours and the width of its key box.
struct TradeProfileTradeType
{
    int code;
    const char* name;
    COLORREF largeEdge, largeCentre;
    COLORREF smallEdge, smallCentre;
    int keyBoxWidth;
};

constexpr int kTradeProfileMaxTypes = 6;
std::span<const TradeProfileTradeType> OptionTradeTypes();
std::span<const TradeProfileTradeType> StockTradeTypes();
// Index of the type of `code` in `types`: 0 (the catch-all) when no other matches.
int TradeTypeIndex(std::span<const TradeProfileTradeType> types, int code);

// The large and small volumes of one day per type (only the first n types of a table used).
struct DayTradeVolumes
{
    std::array<double, kTradeProfileMaxTypes> large{};
    std::array<double, kTradeProfileMaxTypes> small{};

    double LargeTotal() const;
    double Total() const;
    bool operator==(const DayTradeVolumes&) const = default;
};

struct TradeProfileAxis
{
    bool valid = false;
    double minimum = 0.0;
    double maximum = 100.0;
};

// From 0 to the range's maximum rounded up to a step chosen by the maximum (20 up to
// 100,000); {true, 0, 100} when the range is invalid or not above 0.
TradeProfileAxis MakeTradeProfileNiceAxis(const TradeProfileAxis& range);
// An axis label: K, M or B by the maximum, decimals by the scaled maximum, "%" in section 1.
std::string FormatTradeProfileAxisLabel(double value, double axisMaximum, int section);
// The y of a value in a chart area: the axis maximum sits half a font height and two pixels
// below the area's top.
int TradeProfileValueToY(const CRect& area, const TradeProfileAxis& axis, double value, int fontHeight);

// The Overall and Large Trades bars of a day column `width` wide.
struct TradeProfileBarGeometry
{
    int barWidth = 1; // b
    int gap = 0;      // g
    int offset = 0;   // o
};
TradeProfileBarGeometry ComputeTradeProfileBars(int columnWidth);

// The single-trade bars of the breakdown across `width` pixels for `count` shown trades.
struct TradeProfileBreakdownGeometry
{
    int barWidth = 10;
    int firstOffset = 0; // from the area's left, before the scroll offset
};
TradeProfileBreakdownGeometry ComputeTradeProfileBreakdown(int width, int count);
// Whether `count` bars drawn across `pageWidth` would be narrower than 10 pixels.
bool TradeProfileBreakdownNeedsScroll(int pageWidth, int count);
// The width the bars take at their narrowest: 10-pixel bars with 5-pixel gaps.
inline int TradeProfileBreakdownContentWidth(int count)
{
    return 15 * count + 5;
}
// "12,345" from 10,000 up, "9999" below.
std::string FormatTradeProfileVolume(double volume);

// A store of trades by day. Days added by the view get a column even without trades; a
// trade of a day never added adds its day.
class TradeProfileModelBase
{
public:
    using TradeList = std::vector<TradeProfileTrade>;

    virtual ~TradeProfileModelBase() = default;

    void Reset();
    void AddDay(std::int32_t day);
    // Takes the trades (kind 0) from `first` to the end of the entry's list; the caller holds
    // the entry's lock.
    void AddTrades(const CTimeSales& entry, std::list<TimeSalesPrint>::const_iterator first);
    // One trade as AddTrades takes it.
    void AddTrade(const TradeProfileTrade& trade);
    // Empties every list, keeping the days.
    void ClearTrades();
    TradeList GetTradesOfDay(std::int32_t day) const;
    const TradeList* FindTradesOfDay(std::int32_t day) const;
    std::set<std::int32_t> GetDays() const { return m_days; }
    const std::set<std::int32_t>& Days() const { return m_days; }
    // Counts Reset and ClearTrades: a holder that aggregates incrementally must start again
    // when it changed.
    int GetResetCount() const { return m_resets; }

protected:
    virtual void OnReset() {}
    virtual void OnDayAdded(std::int32_t) {}
    virtual void OnTradeAdded(std::int32_t, const TradeProfileTrade&) {}
    virtual void OnClearTrades() {}

private:
    std::map<std::int32_t, TradeList> m_trades;
    std::set<std::int32_t> m_days;
    int m_resets = 0;
};

// The Option tab's store: re-aggregated whole by its panel on every update.
class TradeProfileOptionModel : public TradeProfileModelBase
{
};

// The Stock tab's store: also keeps the trades added since its panel last took it, so that a
// busy symbol costs only its new trades per update.
class TradeProfileStockModel : public TradeProfileModelBase
{
public:
    TradeList GetPendingTradesOfDay(std::int32_t day) const;
    const TradeList* FindPendingTradesOfDay(std::int32_t day) const;
    const std::set<std::int32_t>& PendingDays() const { return m_pendingDays; }
    void ClearPending();

protected:
    void OnReset() override;
    void OnDayAdded(std::int32_t day) override;
    void OnTradeAdded(std::int32_t day, const TradeProfileTrade& trade) override;
    void OnClearTrades() override;

private:
    std::map<std::int32_t, TradeList> m_pending;
    std::set<std::int32_t> m_pendingDays;
};

// Adds the trades of a list to a day's bucket by size and type.
void AddToTradeBucket(DayTradeVolumes& bucket, std::span<const TradeProfileTradeType> types,
                      const TradeProfileModelBase::TradeList& trades, double largeTradeVolume);
// How many trades of a list are shown: all with `showAll`, else the large ones.
int CountShownTrades(const TradeProfileModelBase::TradeList& trades, bool showAll, double largeTradeVolume);
