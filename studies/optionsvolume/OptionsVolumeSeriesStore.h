#pragma once
// The per-strike intraday option volume of the options-volume studies: for
// every strike of one expiration near the money the call's and the put's
// quote and bars, per-bar series of traded volume split into buying and
// selling parts by the direction of the underlying's bar and of its
// Heikin-Ashi bar, running through the day, and the same summed over the
// strikes with the maxima the painters scale by.
//
// Threads: everything here runs on the UI thread inside the owning study's
// calculation, painting or mouse handling. The store keeps no lock; feed
// callbacks never reach it (the owner's callbacks only set flags and queue a
// recalculation). Quote values are read under each quote record's own lock.
//
// Missing values are DBL_MIN (NO_VALUE) throughout and never enter a sum.

#include "core/data/DataSetHeader.h"
#include "core/data/Field.h"
#include "core/data/OptionDescriptor.h"
#include "core/data/OptionList.h"
#include "core/data/SnapshotCache.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDataSet;
class CSnapshot;
class IDataFeed;

// The four weights of one underlying bar for the buy/sell split.
struct BuySellWeights
{
    double callBuy = 0.0;
    double callSell = 0.0;
    double putBuy = 0.0;
    double putSell = 0.0;
};

// Weights of a bar by its own direction (up when close > open) and its
// Heikin-Ashi direction (up when haClose > haOpen); a flat bar counts as
// down. Any missing input gives weight 0 everywhere. x is the basis factor.
BuySellWeights ComputeBuySellWeights(double open, double close, double haOpen, double haClose, double x);

// The excited-volume factors of the underlying's bars from bar `from` to
// n - 1: `ma` = 2-bar average of the midpoints shifted 2 bars forward; a
// call factor of 0.5 for a new high plus 0.5 for a midpoint above the
// average, a put factor likewise for new lows and midpoints below; a factor
// of 0 is stored as missing. The previous high and low come from the last
// present bar before `from` (from 0: the first bar where both exist).
void ComputeExcitedFactors(const COperator& high, const COperator& low, const COperator& mid, CField& ma,
                           CField& callFactor, CField& putFactor, int from, int n);

// The keys of the chart's bar sets, so option bars line up with the underlying's.
struct OptionsVolumeChartKeys
{
    int interval = 0;
    bool intradaySession = false;
    int priceSide = 0;
};

// The owner's feed callbacks and the user word they get back.
struct OptionsVolumeCallbacks
{
    FeedUserWord user = 0;
    OptionListCallback list = nullptr;
    SnapshotCallback quote = nullptr;
    DataSetCallback bars = nullptr;
};

// One side of a strike.
struct StrikeLeg
{
    CSnapshot* quote = nullptr;  // null when the owner did not ask for quotes
    CDataSet* bars = nullptr;    // the option's bars at the chart's interval
    OptionDescriptor descriptor; // empty symbol: the strike has no option on this side
    double value = NO_VALUE;     // a valuation the owner writes (gamma)

    bool Listed() const { return !descriptor.symbol.empty(); }
};

// Releases the quote handles and bar sets of both legs with the callbacks
// they were taken with, and forgets them.
void UnsubscribeLegs(IDataFeed* feed, StrikeLeg& call, StrikeLeg& put,
                     const OptionsVolumeCallbacks& callbacks);

// The underlying's bars the split reads: its set for the bar times, and the
// price study's Open, Close, HAOpen and HAClose.
struct SplitPriceInputs
{
    const CDataSet* set = nullptr;
    const COperator* open = nullptr;
    const COperator* close = nullptr;
    const COperator* haOpen = nullptr;
    const COperator* haClose = nullptr;
};

// The range and options of one split.
struct OptionsVolumeSplitRange
{
    int start = 0;
    int last = -1;
    const std::vector<int>* restartBars = nullptr; // sorted; may be null
    bool accumulate = true;
};

class StrikeVolumeSource
{
public:
    enum Series : int
    {
        kRawCallVol = 0,
        kRawPutVol,
        kRunCallVol,
        kRunPutVol,
        kCallVol, // shown
        kPutVol,  // shown
        kCallPutRatio,
        kPutCallRatio,
        kDiff,
        kRawCallBuy,
        kRawCallSell,
        kRawPutBuy,
        kRawPutSell,
        kAccumCallBuy,
        kAccumCallSell,
        kAccumPutBuy,
        kAccumPutSell,
        kCallBuy,
        kCallSell,
        kPutBuy,
        kPutSell,
        kSeriesCount
    };

    StrikeVolumeSource(double strike, bool keepSeries);
    ~StrikeVolumeSource();
    StrikeVolumeSource(const StrikeVolumeSource&) = delete;
    StrikeVolumeSource& operator=(const StrikeVolumeSource&) = delete;

    // Takes the quote handles (wantQuotes) and bar sets (wantBars) of the
    // sides that are listed. An empty put symbol leaves the strike without a put side.
    void Subscribe(IDataFeed* feed, std::int32_t expiration, bool weekly, const std::string& callSymbol,
                   const std::string& putSymbol, const OptionsVolumeChartKeys& keys, bool wantQuotes,
                   bool wantBars, const OptionsVolumeCallbacks& callbacks);
    void Unsubscribe(IDataFeed* feed, const OptionsVolumeCallbacks& callbacks);
    void Reserve(int n);
    void ClearValues();

    // The split kernels: false without writing when the series do not exist,
    // the last bar is not below the capacity, or a listed side's bars are
    // missing or not yet loaded. A failed side counts no volume.
    bool SplitVolume(const SplitPriceInputs& prices, const OptionsVolumeSplitRange& range, double x);
    // Amount of a bar = (High + Low + Close) / 3 x Volume x 100.
    bool SplitPremium(const SplitPriceInputs& prices, const OptionsVolumeSplitRange& range, double x);
    // Volume times the underlying bar's call or put factor; no buy/sell parts.
    bool SplitWeighted(const SplitPriceInputs& prices, const COperator& callFactor,
                       const COperator& putFactor, const OptionsVolumeSplitRange& range);

    bool HasSeries() const { return !m_series.empty(); }
    CField& Get(Series s) { return *m_series[static_cast<size_t>(s)]; }
    const CField& Get(Series s) const { return *m_series[static_cast<size_t>(s)]; }
    double Value(Series s, int i) const { return HasSeries() ? Get(s).value(i) : NO_VALUE; }

    double strike;
    StrikeLeg call;
    StrikeLeg put;
    int capacity = 0;
    // Quote figures, kept when a quote lacks a field.
    double callPremium = 0.0;
    double callVolume = 0.0;
    double callOpenInterest = 0.0;
    double putPremium = 0.0;
    double putVolume = 0.0;
    double putOpenInterest = 0.0;
    // Largest shown volume and largest absolute ratios and difference.
    double maxVolume = 0.0;
    double maxCallPutRatio = 0.0;
    double maxPutCallRatio = 0.0;
    double maxDiff = 0.0;

private:
    enum class Amount
    {
        kVolume,
        kPremium
    };
    bool SidesReady() const;
    bool Split(const SplitPriceInputs& prices, const OptionsVolumeSplitRange& range, double x, Amount amount);
    void ShowSeries(const OptionsVolumeSplitRange& range, bool withParts);

    FieldVector m_series;
};

class OptionsVolumeSeriesStore
{
public:
    enum Series : int
    {
        kCallVol = 0,
        kPutVol,
        kCallPutRatio,
        kPutCallRatio,
        kDiff,
        kCallBuyVol,
        kCallSellVol,
        kCallBuySellDiff,
        kPutBuyVol,
        kPutSellVol,
        kPutBuySellDiff,
        kSeriesCount
    };

    // What the window build and the re-centring need from the owner.
    struct WindowRequest
    {
        double price = NO_VALUE;
        std::int32_t selectedExpiration = -1;
        int strikeCount = 3; // above and below the money; 0x7FFFFFFF for all
        OptionsVolumeChartKeys keys;
        bool wantQuotes = true;
        OptionsVolumeCallbacks callbacks;
    };

    // Null feed: the process's feed.
    explicit OptionsVolumeSeriesStore(IDataFeed* feed = nullptr);
    ~OptionsVolumeSeriesStore();
    OptionsVolumeSeriesStore(const OptionsVolumeSeriesStore&) = delete;
    OptionsVolumeSeriesStore& operator=(const OptionsVolumeSeriesStore&) = delete;

    // Called with every source just before it is deleted, so the owner can
    // drop what points into its legs (under its own lock).
    void SetRemovalHook(std::function<void(StrikeVolumeSource&)> hook) { m_removalHook = std::move(hook); }

    void SubscribeOptionList(const std::string& symbol, const OptionsVolumeCallbacks& callbacks);
    // For owners and tests that hold the list themselves; not subscribed here.
    void SetOptionList(COptionList* list) { m_optionList = list; }
    COptionList* GetOptionList() const { return m_optionList; }
    // Unsubscribes and deletes everything; keeps the day totals and the expiration.
    void Reset(const OptionsVolumeCallbacks& callbacks);

    // Builds the sources around the money of the selected expiration (the
    // first one when it is not listed); returns the expiration used, -1 when none.
    std::int32_t BuildStrikeWindow(const WindowRequest& request, const CDataSet* chartSet);
    // Re-centres the window when the price left the band; true when the sources changed.
    bool ShiftStrikeWindow(const WindowRequest& request, int lastBar, bool autoReadjust);
    void RemoveOutside(double low, double high, const OptionsVolumeCallbacks& callbacks);
    // Takes a source built elsewhere, keeping the ascending order (sources
    // whose legs were set up by hand, as in the benchmarks).
    void AddSource(std::unique_ptr<StrikeVolumeSource> source);
    double LowestStrike() const;
    double HighestStrike() const;

    void UpdateFromQuotes();
    void Reserve(int n);
    void ClearValues();
    void Aggregate(int from, int last);

    bool SplitAllVolume(const SplitPriceInputs& prices, const OptionsVolumeSplitRange& range, double x);
    bool SplitAllPremium(const SplitPriceInputs& prices, const OptionsVolumeSplitRange& range, double x);
    bool SplitAllWeighted(const SplitPriceInputs& prices, const COperator& callFactor,
                          const COperator& putFactor, const OptionsVolumeSplitRange& range);

    double SumRawCallBuy(int i) const { return SumOf(StrikeVolumeSource::kRawCallBuy, i); }
    double SumRawCallSell(int i) const { return SumOf(StrikeVolumeSource::kRawCallSell, i); }
    double SumRawPutBuy(int i) const { return SumOf(StrikeVolumeSource::kRawPutBuy, i); }
    double SumRawPutSell(int i) const { return SumOf(StrikeVolumeSource::kRawPutSell, i); }

    CField& Get(Series s) { return *m_series[static_cast<size_t>(s)]; }
    const CField& Get(Series s) const { return *m_series[static_cast<size_t>(s)]; }
    const std::vector<std::unique_ptr<StrikeVolumeSource>>& Sources() const { return m_sources; }
    int FindSource(double strike) const;

    bool ready = false;
    std::int32_t expiration = -1;
    int expirationBar = -1;
    double strikeGap = 5.0;
    double strikeStep = 5.0;
    double callAtm = NO_VALUE;
    double putAtm = NO_VALUE;
    // The re-centre band; NO_VALUE is no bound on that side.
    double bandLow = NO_VALUE;
    double bandHigh = NO_VALUE;
    // Quote maxima.
    double maxPremium = NO_VALUE;
    double maxQuoteVolume = NO_VALUE;
    double maxOpenInterest = NO_VALUE;
    int capacity = 0;
    // Store maxima.
    double maxVolume = 0.0;
    double maxCallPutRatio = 0.0;
    double maxPutCallRatio = 0.0;
    double maxDiff = 0.0;
    double maxBuy = 0.0;
    double maxSell = 0.0;
    double maxBuySellDiff = 0.0;
    // Day totals over the sources at the last bar.
    double totalCallVol = 0.0;
    double totalPutVol = 0.0;
    double totalCallBuy = 0.0;
    double totalCallSell = 0.0;
    double totalPutBuy = 0.0;
    double totalPutSell = 0.0;

private:
    struct Window
    {
        std::vector<const COption*> calls; // of the expiration, ascending by strike
        std::vector<const COption*> puts;
        int first = 0;
        int last = -1;
        bool found = false;
    };
    // Calls and puts of the expiration, the ATM strikes, the band and the
    // window's index range over the calls.
    bool LocateWindow(double price, std::int32_t expiry, int strikeCount, Window& window);
    std::unique_ptr<StrikeVolumeSource> MakeSource(const Window& window, int index,
                                                   const WindowRequest& request);
    void DeleteSource(std::unique_ptr<StrikeVolumeSource>& source, const OptionsVolumeCallbacks& callbacks);
    double SumOf(StrikeVolumeSource::Series s, int i) const;
    template <class Kernel> bool SplitAll(int start, int last, Kernel&& kernel);

    IDataFeed* m_feed;
    COptionList* m_optionList = nullptr;
    OptionsVolumeCallbacks m_listCallbacks;
    bool m_weekly = false;
    std::vector<std::unique_ptr<StrikeVolumeSource>> m_sources;
    FieldVector m_series;
    std::function<void(StrikeVolumeSource&)> m_removalHook;
};

// The window request of an owner on the chart's set: its price, the owner's
// expiration and strike count, the chart's interval keys and the callbacks.
OptionsVolumeSeriesStore::WindowRequest MakeWindowRequest(const CDataSet* chartSet, double price,
                                                          std::int32_t expiration, int strikeCount,
                                                          bool wantQuotes,
                                                          const OptionsVolumeCallbacks& callbacks);
