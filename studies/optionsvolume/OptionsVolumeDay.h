#pragma once
// The option data of the options volume maps: one OptionsVolumeDay per date
// the user looks at (the live day, or a past as-of date), with one
// OptionsVolumeExpiry row per chosen expiration and one OptionsVolumeStrike
// entry per strike around the money; each day also keeps up to five history
// days built the same way from the bars before it. OptionsVolumeDayList is
// the map's list of days with the option lists that arrived and wait to be
// processed.
//
// Threads: the option-list and quote callbacks run on feed and data-service
// threads. They only queue the list (with what keeps it alive) under the
// list's lock and ask for a refresh; every record is built, computed and
// freed on the UI thread. Nothing here draws.

#include "core/data/FeedSubscriptionSet.h"
#include "core/data/Field.h"
#include "core/data/LockOrder.h"
#include "platform/system/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDataSet;
class IDataFeed;

// Calculation models of the maps (3 and 4 only in the profile map).
enum OptionsVolumeModel : int
{
    kOvmPriceVolume = 0,
    kOvmContractVolume = 1,
    kOvmOpenInterest = 2,
    kOvmVolumeProfile5 = 3,
    kOvmVolumeProfile3 = 4,
};

struct OptionsVolumeStrike
{
    double strike = 0;
    CSnapshot* call = nullptr; // held by the day's subscription set
    CSnapshot* put = nullptr;
    // NO_VALUE until computed; a later computation with a field missing keeps the last value.
    double callValue = NO_VALUE;
    double putValue = NO_VALUE;
};

// A selected strike's values over the history days (oldest first) and the
// day itself, and their extremes.
struct OptionsVolumeStrikeSeries
{
    std::vector<double> puts, calls, differences;
    double largestPut = 0, largestCall = 0, largestDifference = 0, smallestDifference = 0, largestRatio = 0;

    void Clear();
    bool Empty() const { return calls.empty(); }
};

// The larger side over the smaller (calls over puts when calls are larger),
// 0 when the smaller side is not above 0 or both are equal.
double OptionsVolumeImbalance(double call, double put);

class OptionsVolumeExpiry
{
public:
    std::int32_t expiration = 0;
    int barIndex = -1; // CDataSet::FindIndex, projected slots included
    double strikeInterval = 5.0;
    double putTotal = 0, callTotal = 0;
    double largestPutTotal = 0, largestCallTotal = 0;
    double largestDifference = 0, smallestDifference = 0, largestRatio = 0;
    // NO_VALUE while the day has no history days to average.
    double averagePutTotal = NO_VALUE, averageCallTotal = NO_VALUE;
    // One element per history day, oldest first, then the day itself.
    std::vector<double> putsPerDay, callsPerDay, differencesPerDay;
    std::vector<std::unique_ptr<OptionsVolumeStrike>> strikes; // ascending

    double FirstStrike() const { return strikes.empty() ? NO_VALUE : strikes.front()->strike; }
    double LastStrike() const { return strikes.empty() ? NO_VALUE : strikes.back()->strike; }
    const OptionsVolumeStrike* FindStrike(double strike) const;
    // The strike's value under the model into the series (0 for a missing entry or field).
    void AppendStrikeValues(double strike, int model, OptionsVolumeStrikeSeries& series) const;
};

class OptionsVolumeDay
{
public:
    // Null feed: the process's feed.
    OptionsVolumeDay(std::int32_t date, double referencePrice, IDataFeed* feed);
    ~OptionsVolumeDay();
    OptionsVolumeDay(const OptionsVolumeDay&) = delete;
    OptionsVolumeDay& operator=(const OptionsVolumeDay&) = delete;

    bool IsLive() const { return date == -1; }
    // Releases every subscription, then frees rows and history days.
    void Clear();

    void ComputePremium();
    void ComputeQuoteField(int field);
    void Aggregate();
    // Fills the selected-strike series from the history days and the day's row.
    void SelectStrike(int rowIndex, double strike, int model);

    OptionsVolumeExpiry* FindRow(std::int32_t expiration) const;

    struct StrikeDay
    {
        const OptionsVolumeStrike* entry = nullptr; // null: the day lacks the strike
        std::int32_t date = -1;
    };
    // The day's own entry first, then up to n history days from the most
    // recent back; empty when the day lacks the row or the strike.
    std::vector<StrikeDay> GatherStrikeDays(std::int32_t expiration, double strike, int n) const;

    std::int32_t date;
    double referencePrice;
    // Shared so that a queued option list keeps its subscription after the day is gone.
    std::shared_ptr<FeedSubscriptionSet> subscriptions;
    COptionList* optionList = nullptr;
    bool rowsBuilt = false;
    std::vector<std::unique_ptr<OptionsVolumeExpiry>> rows; // ascending expiration
    double largestValue = NO_VALUE;
    double strikeInterval = 5.0;
    std::vector<std::unique_ptr<OptionsVolumeDay>> historyDays; // oldest first
    OptionsVolumeStrikeSeries selected;

private:
    void Compute(int field);
};

// What chooses a day's expirations and strikes (the maps' data settings).
struct OptionsVolumeWindow
{
    int strikeCount = 3; // above and below the money; 0x7FFFFFFF for all
    int monthsOut = 3;
    int skipMonthly = 0;
    int monthlySkipDays = 6;
    int useWeeklies = 0;
    int weeksOut = 3;
    int skipWeekly = 0;
    int weeklySkipDays = 6;

    bool operator==(const OptionsVolumeWindow&) const = default;
};

class OptionsVolumeDayList
{
public:
    // `refresh` asks the chart for a UI-thread recalculation; it is called on
    // feed threads. Null feed: the process's feed.
    explicit OptionsVolumeDayList(std::function<void()> refresh, IDataFeed* feed = nullptr);
    ~OptionsVolumeDayList();
    OptionsVolumeDayList(const OptionsVolumeDayList&) = delete;
    OptionsVolumeDayList& operator=(const OptionsVolumeDayList&) = delete;

    // The day of a date (-1 live) on a daily set, with its history days, its
    // option list requested; null when the set has no bar or Close for it.
    OptionsVolumeDay* CreateDay(const CDataSet* set, std::int32_t date);
    OptionsVolumeDay* FindDay(std::int32_t date) const;
    // Drops the queued lists and every day.
    void ClearDays();
    bool IsPending() const;
    // Builds the rows of the days whose lists arrived, and asks for the
    // history days' lists once their day's list is in.
    void ProcessPendingLists(const CDataSet* set, const OptionsVolumeWindow& window);
    void BuildExpirations(OptionsVolumeDay& day, const CDataSet* set, const OptionsVolumeWindow& window);
    void AddExpiration(OptionsVolumeDay& day, std::int32_t expiration, const CDataSet* set, int strikeCount);

    const std::vector<std::unique_ptr<OptionsVolumeDay>>& Days() const { return m_days; }
    size_t PendingCount() const;

    // Feed callbacks; the list is the user word.
    static void OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user);
    static void OnQuoteEvent(CSN_type code, CSnapshot* handle, FeedUserWord user);

private:
    struct Pending
    {
        COptionList* list = nullptr;
        // The subscriptions that hold the list: it stays valid until processed.
        std::vector<std::shared_ptr<FeedSubscriptionSet>> keepAlive;
    };
    struct Requested
    {
        const COptionList* list = nullptr;
        std::weak_ptr<FeedSubscriptionSet> holder;
    };
    void Subscribe(OptionsVolumeDay& day, const std::string& symbol);
    FeedUserWord User() const { return reinterpret_cast<FeedUserWord>(this); }

    std::function<void()> m_refresh;
    IDataFeed* m_feed;
    std::vector<std::unique_ptr<OptionsVolumeDay>> m_days;
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
                                          "an options-volume day"}; // guards the two vectors below
    std::vector<Pending> m_pending;
    std::vector<Requested> m_requested;
};
