/*
 * Turns a spread's leg into an option descriptor and reduces a quote to one price.
 */
#include "views/spreadselect/spreadwidgets/LegQuotes.h"

#include "core/data/SnapshotCache.h"

#include <cfloat>
#include <cmath>

OptionDescriptor LegDescriptor(const OptionSpread::Leg& leg)
{
    OptionDescriptor option(leg.symbol, leg.key, leg.isCall, leg.strike, leg.expiration, leg.weeklyExpiration,
                            leg.longTermExpiration);
    option.isStock = leg.isStock;
    return option;
}

double LegQuotePrice(CSnapshot& quote)
{
    // DBL_MIN marks a field the quote did not fill, so a bid of 0 still counts: 0 and 0.10 give
    // 0.05.
    double bid = DBL_MIN;
    double ask = DBL_MIN;
    double last = DBL_MIN;
    quote.Lock();
    quote.GetValue(SSX_BID, bid);
    quote.GetValue(SSX_ASK, ask);
    quote.GetValue(SSX_LAST, last);
    quote.Unlock();
    if (bid != DBL_MIN && ask != DBL_MIN)
        return (bid + ask) / 2.0;
    if (bid == DBL_MIN)
        return ask != DBL_MIN ? ask : (last != DBL_MIN ? last : std::nan(""));
    return bid;
}
