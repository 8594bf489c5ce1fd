#pragma once

#include <boost/multi_index/composite_key.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>
#include <boost/range/iterator_range.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

class CTimeSales;

// One value collected for an option on a day, with its own (unrounded) time.
struct OptionDaySample
{
    std::int32_t time = 0;
    double value = 0.0;

    bool operator==(const OptionDaySample&) const = default;
};

// The values of one option on one day. The five key fields never change once the record is
// in a model; the samples and the loaded flag change in place.
struct OptionDayRecord
{
    std::int32_t expiry = 0; // local seconds
    bool isCall = false;
    double strike = 0.0;
    const CTimeSales* timeSales = nullptr; // the option's entry, an identity only: never read
    std::int32_t day = 0;                  // the first second of the day the record covers
    mutable std::vector<OptionDaySample> samples;
    mutable bool loaded = false;
};

// A copy of one cell: the record's samples and loaded flag.
struct OptionDayCell
{
    std::vector<OptionDaySample> samples;
    bool loaded = false;
};

// The figures behind the option profile summary: one record per chosen option and day, the
// sorted sets of every day and strike given, and the at-the-money call and put strikes of
// each expiration. Built and read on the UI thread only; no lock. Holders share it by shared
// pointer, and a rebuild makes a new model instead of emptying this one.
class OptionProfileModel
{
public:
    struct ByOption
    {
    };
    struct ByEntry
    {
    };

    // First order: puts before calls, then expiry, strike and day ascending (strikes compared
    // exactly). Entry order: the entry's address, then day. Both are unique.
    using RecordSet = boost::multi_index_container<
        OptionDayRecord,
        boost::multi_index::indexed_by<
            boost::multi_index::ordered_unique<
                boost::multi_index::tag<ByOption>,
                boost::multi_index::composite_key<
                    OptionDayRecord,
                    boost::multi_index::member<OptionDayRecord, bool, &OptionDayRecord::isCall>,
                    boost::multi_index::member<OptionDayRecord, std::int32_t, &OptionDayRecord::expiry>,
                    boost::multi_index::member<OptionDayRecord, double, &OptionDayRecord::strike>,
                    boost::multi_index::member<OptionDayRecord, std::int32_t, &OptionDayRecord::day>>>,
            boost::multi_index::ordered_unique<
                boost::multi_index::tag<ByEntry>,
                boost::multi_index::composite_key<
                    OptionDayRecord,
                    boost::multi_index::member<OptionDayRecord, const CTimeSales*,
                                               &OptionDayRecord::timeSales>,
                    boost::multi_index::member<OptionDayRecord, std::int32_t, &OptionDayRecord::day>>,
                boost::multi_index::composite_key_compare<std::less<const CTimeSales*>,
                                                          std::less<std::int32_t>>>>>;
    using RecordRange = boost::iterator_range<RecordSet::index<ByOption>::type::const_iterator>;
    // Expiry -> (call strike, put strike).
    using AtTheMoneyMap = std::map<std::int32_t, std::pair<double, double>>;

    // Adds the day and the strike to their sets, then a record with no samples, not loaded.
    // A record whose option key or whose (entry, day) is already present is dropped; the
    // day and strike stay either way. A NaN strike has no place in an ordered set and is
    // dropped whole.
    void AddRecord(std::int32_t expiry, bool isCall, double strike, const CTimeSales* timeSales,
                   std::int32_t day);
    // Sets the loaded flag of every day's record of the entry.
    void SetEntryLoaded(const CTimeSales* timeSales, bool loaded);
    // Appends the sample to the entry's record of the day holding `time` (the time truncated
    // to a multiple of 86400); without such a record the sample is dropped.
    void AddSample(const CTimeSales* timeSales, std::int32_t time, double value);
    // Empties every record's samples (keeping their storage) and clears its loaded flag.
    void ResetSamples();
    // Removes every record, day and strike; the at-the-money map stays.
    void Clear();

    // Records in the first order, all of them or one side's contiguous run.
    const RecordSet::index<ByOption>::type& Records() const { return records.get<ByOption>(); }
    RecordRange SideRecords(bool isCall) const;
    // The cell's samples and loaded flag; an empty list and false when there is no record.
    OptionDayCell FindRecord(std::int32_t expiry, bool isCall, double strike, std::int32_t day) const;

    const std::set<std::int32_t>& Days() const { return days; }
    const std::set<double>& Strikes() const { return strikes; }

    AtTheMoneyMap atTheMoneyStrikes;

private:
    RecordSet records;
    std::set<std::int32_t> days;
    std::set<double> strikes;
};
