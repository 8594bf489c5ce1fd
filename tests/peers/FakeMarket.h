#pragma once
// A synthetic market for the fake broker, large enough to use the program with:
// a few dozen stocks on three exchanges with details, trading sessions and option
// roots, option chains of three weekly expiries around each stock's price, quotes
// that agree with the synthetic bars, and an account holding stock and option
// positions with working orders. FakeMarketTicker moves it: on every beat each
// quoted instrument gets a new last price and each live bar subscription its
// current bar.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeBroker;

namespace Json
{
class Value;
}

// A stock's quote at a moment.
struct FakeStockQuote
{
    double last = 0, bid = 0, ask = 0;
    double open = 0, high = 0, low = 0, previousClose = 0;
    double volume = 0;
    long long bidSize = 0, askSize = 0;
};

// An option's quote at a moment.
struct FakeOptionQuote
{
    double bid = 0, ask = 0, last = 0;
    double volume = 0, openInterest = 0;
    double previousClose = 0; // 0: none known
    double lastSize = 1;      // contracts in the print of the moment
    // The model's greeks of one option (per share): theta per calendar day, vega per point of
    // volatility; volatility annualised (0.25 is 25 %). Absent when `greeks` is false.
    bool greeks = false;
    double delta = 0, gamma = 0, theta = 0, vega = 0, volatility = 0;
};

// Where a market with moving prices takes them from. Without one the market is the fixed
// one the tests know: prices of the synthetic bars, options on a plain normal model.
class FakeMarketModel
{
public:
    virtual ~FakeMarketModel() = default;
    virtual FakeStockQuote Stock(int uic, long long utc) const = 0;
    // `expiry`: the UTC midnight of the expiry day.
    virtual FakeOptionQuote Option(int underlyingUic, double strike, bool call, long long expiry,
                                   long long utc) const = 0;
    // A bar as the chart resource gives it, starting at `utc`, of `horizon` minutes.
    virtual Json::Value Bar(int uic, int horizon, long long utc, bool bidAsk) const = 0;
    // The distance between listed strikes around a price.
    virtual double StrikeStep(double price) const = 0;
};

struct FakeMarketStock
{
    std::string symbol; // without the exchange suffix
    std::string description;
    int uic = 0;
    int optionRoot = 0; // 0: no options
};

// The stocks AddSyntheticMarket adds, in order.
const std::vector<FakeMarketStock>& SyntheticMarketStocks();

// The price the synthetic bars of an instrument close at, at a moment (UTC seconds).
double SyntheticPrice(int uic, long long utc);

// Adds the market to the broker's reference data, quotes and account; `now` (UTC
// seconds) places the option expiries on the next three Fridays. With a model, its
// prices are the market's: the broker's bars, quote snapshots and fills follow it.
void AddSyntheticMarket(FakeBroker& broker, long long now, std::shared_ptr<const FakeMarketModel> model = {});

class FakeMarketTicker
{
public:
    explicit FakeMarketTicker(FakeBroker& broker, std::shared_ptr<const FakeMarketModel> model = {})
        : broker_(broker), model_(std::move(model))
    {
    }
    ~FakeMarketTicker() { Stop(); }
    FakeMarketTicker(const FakeMarketTicker&) = delete;
    FakeMarketTicker& operator=(const FakeMarketTicker&) = delete;

    void Start(int periodMs);
    void Stop();
    // One beat at once, on the caller's thread; the number of records sent.
    int Beat();
    int Beats() const { return beats_.load(); }

private:
    FakeBroker& broker_;
    std::shared_ptr<const FakeMarketModel> model_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<int> beats_{0};
};
