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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeBroker;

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
// seconds) places the option expiries on the next three Fridays.
void AddSyntheticMarket(FakeBroker& broker, long long now);

class FakeMarketTicker
{
public:
    explicit FakeMarketTicker(FakeBroker& broker) : broker_(broker) {}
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
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<int> beats_{0};
};
