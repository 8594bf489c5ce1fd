/*
 * Stores one record per option and day and reaches it through two indices: by option for drawing,
 * by time-sales entry for arriving data. AddRecord has to come first, since samples and loaded
 * flags only land on records that exist.
 */
#include "views/profiles/OptionProfileModel.h"

#include "core/util/DateTime.h"

#include <boost/tuple/tuple.hpp>

#include <cmath>

void OptionProfileModel::AddRecord(std::int32_t expiry, bool isCall, double strike,
                                   const CTimeSales* timeSales, std::int32_t day)
{
    if (std::isnan(strike))
        return;
    days.insert(day);
    strikes.insert(strike);
    OptionDayRecord record;
    record.expiry = expiry;
    record.isCall = isCall;
    record.strike = strike;
    record.timeSales = timeSales;
    record.day = day;
    records.insert(std::move(record));
}

void OptionProfileModel::SetEntryLoaded(const CTimeSales* timeSales, bool loaded)
{
    const auto& byEntry = records.get<ByEntry>();
    // A key of the entry alone matches the leading part of the composite key, so the range spans
    // all its days. The flag is mutable and in neither key, so writing it cannot disturb the
    // order.
    for (const OptionDayRecord& record :
         boost::make_iterator_range(byEntry.equal_range(boost::make_tuple(timeSales))))
        record.loaded = loaded;
}

void OptionProfileModel::AddSample(const CTimeSales* timeSales, std::int32_t time, double value)
{
    // Integer division truncates toward zero, as the view rounds its bar times.
    const std::int32_t day = time / SECONDS_PER_DAY * SECONDS_PER_DAY;
    const auto& byEntry = records.get<ByEntry>();
    const auto found = byEntry.find(boost::make_tuple(timeSales, day));
    if (found != byEntry.end())
        found->samples.push_back({time, value});
}

void OptionProfileModel::ResetSamples()
{
    for (const OptionDayRecord& record : records.get<ByEntry>())
    {
        record.samples.clear();
        record.loaded = false;
    }
}

void OptionProfileModel::Clear()
{
    records.clear();
    days.clear();
    strikes.clear();
}

OptionProfileModel::RecordRange OptionProfileModel::SideRecords(bool isCall) const
{
    const auto& byOption = records.get<ByOption>();
    return boost::make_iterator_range(byOption.equal_range(boost::make_tuple(isCall)));
}

OptionDayCell OptionProfileModel::FindRecord(std::int32_t expiry, bool isCall, double strike,
                                             std::int32_t day) const
{
    const auto& byOption = records.get<ByOption>();
    const auto found = byOption.find(boost::make_tuple(isCall, expiry, strike, day));
    if (found == byOption.end())
        return {};
    // The samples are copied out, so the cell stays valid if the model changes later.
    return {found->samples, found->loaded};
}
