#pragma once
// The trade flow's columns: the recorded trades summed per price bin into
// six periods, the current and the previous 1-, 2-, 3-, 5- and 10-minute
// period and the accumulated total ("Acc", every recorded trade). A trade
// at or above the ask counts as bought (ask volume), one at or below the bid
// as sold (bid volume); one strictly between them opens its bin but adds
// nothing.
//
// The work is incremental, so that a session of trades costs only its new
// trades per pass: every minute record keeps its own bins, the accumulated
// column takes each trade once, and the minute columns are merged from the
// bins of the few minutes they span. UI thread only; Update runs under the
// store's lock.

#include "studies/trend/TradeFlowStore.h"

#include <array>
#include <cfloat>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct TradeFlowBin
{
    double level = 0;
    double askVolume = 0;
    double bidVolume = 0;
    double difference = 0; // ask - bid volume
    double previousAskVolume = 0;
    double previousBidVolume = 0;
    double previousDifference = 0;
};

struct TradeFlowPeriod
{
    int minutes = 0;                // 0: every recorded trade
    std::vector<TradeFlowBin> bins; // in order of first appearance
    double largestVolume = 0;       // of the four volumes of any bin
    double largestDifference = 0;   // of |current| and |previous| difference of any bin
};

class TradeFlowAggregator
{
public:
    static constexpr int kPeriodCount = 6;
    static constexpr std::array<int, kPeriodCount> kPeriodMinutes = {1, 2, 3, 5, 10, 0};

    TradeFlowAggregator();
    TradeFlowAggregator(const TradeFlowAggregator&) = delete;
    TradeFlowAggregator& operator=(const TradeFlowAggregator&) = delete;

    // Forgets every bin; the next Update starts from the store's first trade.
    void Reset();
    // A new size (above 0) resets.
    void SetBinSize(double binSize);
    double GetBinSize() const { return m_binSize; }

    // Brings the periods up to the store, which the caller holds locked.
    // Nothing without a bin size above 0.
    void Update(const TradeFlowStore& store);

    const std::array<TradeFlowPeriod, kPeriodCount>& GetPeriods() const { return m_periods; }
    // DBL_MIN while no bin exists.
    double GetLowestLevel() const { return m_lowest; }
    double GetHighestLevel() const { return m_highest; }
    double GetLargestVolume() const { return m_largestVolume; }
    double GetLargestDifference() const { return m_largestDifference; }

    // The bin level of a price: floor(price / bin size) x bin size.
    static double LevelOf(double price, double binSize);

private:
    // A list of bins with a lookup by level, filled on one side (current or previous).
    struct BinList
    {
        std::vector<TradeFlowBin>* bins = nullptr;
        std::unordered_map<double, size_t> index;
        TradeFlowBin& At(double level);
    };
    struct MinuteBins
    {
        int minute = 0;
        size_t ticksTaken = 0;
        std::vector<TradeFlowBin> bins;
        std::unordered_map<double, size_t> index;
    };

    void AddTrade(BinList& list, const TradeFlowTick& tick) const;
    void TakeNewTrades(const TradeFlowStore& store);
    void RebuildWindow(TradeFlowPeriod& period, int currentMinute);
    void MergeMinutes(int firstMinute, int lastMinute, bool previous);
    static void FindLargest(TradeFlowPeriod& period);
    void UpdateExtremes();

    double m_binSize = 0;
    std::uint64_t m_generation = 0;
    bool m_started = false;
    std::array<TradeFlowPeriod, kPeriodCount> m_periods;
    std::vector<MinuteBins> m_minutes; // one per store record, in the same order
    BinList m_accumulated;
    BinList m_window; // reused by every minute column
    double m_lowest = DBL_MIN;
    double m_highest = DBL_MIN;
    double m_largestVolume = 0;
    double m_largestDifference = 0;
};
