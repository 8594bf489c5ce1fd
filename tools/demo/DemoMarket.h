#pragma once
// The launcher's market: every stock a seeded random walk, so that two runs with
// the same seed show the same history. Daily returns follow a slowly changing
// trend with clustered volatility and occasional gaps at the open; each session
// is a path of minutes from the open to the close, which intraday bars and the
// live ticks are read from, and which the daily bar's high and low come from.
// Options are valued with the program's own closed form on a volatility that
// has a smile across strikes and a term structure across expiries, quoted with
// a spread, and given volume and open interest that fall away from the money.

#include "core/data/LockOrder.h"
#include "tests/peers/FakeMarket.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace Json
{
class Value;
}

class DemoMarket : public FakeMarketModel
{
public:
    // One trading day of a stock (UTC day number; prices in dollars).
    struct Day
    {
        long long day = 0;
        double open = 0, high = 0, low = 0, close = 0;
        double volume = 0;
        double sigma = 0; // the day's volatility of returns (not annualised)
    };

    explicit DemoMarket(std::uint64_t seed);

    FakeStockQuote Stock(int uic, long long utc) const override;
    FakeOptionQuote Option(int underlyingUic, double strike, bool call, long long expiry,
                           long long utc) const override;
    Json::Value Bar(int uic, int horizon, long long utc, bool bidAsk) const override;
    double StrikeStep(double price) const override;

    // The trading days of a stock up to and including the one at `utc` (today's
    // day so far), oldest first; at most `count`.
    std::vector<Day> Days(int uic, long long utc, int count) const;
    // The annualised volatility the options of a stock are priced on at the money
    // for `years` to expiry.
    double AtTheMoneyVolatility(int uic, long long utc, double years) const;
    // The annualised volatility of an option of this strike and time.
    double Volatility(int uic, long long utc, double strike, double years) const;
    // Historical volatility (annualised) of the last `days` daily closes.
    double HistoricalVolatility(int uic, long long utc, int days) const;

    static constexpr double kRate = 0.045;

private:
    struct Series
    {
        long long firstDay = 0;
        long long through = -1; // the last calendar day generated (weekends have no trading day)
        std::vector<Day> days;  // trading days from firstDay on, through the last generated one
    };
    const Series& SeriesOf(int uic) const;
    // Minute prices of a session (391 values: the open, then the close of each minute).
    std::vector<double> SessionPath(int uic, const Day& day) const;
    // The price at a moment: before the session the previous close, after it the close.
    double PriceAt(int uic, long long utc) const;
    const Day* DayAt(const Series& series, long long dayNumber) const;
    static double YearsToExpiry(long long expiry, long long utc);
    // The option's model value at a moment, before any spread.
    double OptionValue(int underlyingUic, double strike, bool call, long long expiry, long long utc) const;

    std::uint64_t seed_;
    mutable lockorder::OrderedLock lock_{lockorder::RANK_LEAF, 0, "the demo market's series"};
    mutable std::map<int, Series> series_;
};
