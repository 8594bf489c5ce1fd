/*
 * Builds an option's display text from its underlying's description, expiry, strike and side, or
 * leaves the record unchanged when the underlying or the date is unusable.
 */
#include "broker/InstrumentRecord.h"

#include "broker/BrokerNumbers.h"
#include "core/util/DateTime.h"

#include <cstdio>

void FormatOptionSymbolText(InstrumentRecord& record)
{
    if (record.underlying == nullptr)
        return;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(record.expiry, year, month, day, hour, minute, second);
    // The month check also keeps the table index within 1 to 12.
    if (record.expiry < 0 || month < 1 || month > 12)
        return;
    char yearText[16];
    std::snprintf(yearText, sizeof yearText, "%04d", year);
    record.description = record.underlying->description + " " + MonthAbbreviations[month] + yearText + " " +
                         FormatGeneral(record.strike) + " " + (record.isCall ? 'C' : 'P');
}
