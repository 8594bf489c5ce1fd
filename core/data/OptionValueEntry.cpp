/*
 * Builds queued valuation entries and waiting subscribers, and gives a subscriber the results of
 * the first entry quoted under its symbol.
 */
#include "core/data/OptionValueEntry.h"

#include "core/data/SnapshotCache.h"

#include <utility>

// The version numbers are copied from the request made in the same initializer list, which works
// because request is declared before them. The quote handles start null, and DeliverOptionValue
// skips the entry until an option handle is set.
OptionValueEntry::OptionValueEntry(std::string option, std::string underlying)
    : request(std::make_shared<IVCurrentState>()), quotes(std::make_shared<OptionValueQuotes>()),
      signal(std::make_shared<OptionValueSignal>()), optionSymbol(std::move(option)),
      underlyingSymbol(std::move(underlying)), committedVersion(request->committedVersion),
      latestVersion(request->latestVersion)
{
}

OptionValueSlot::OptionValueSlot(Callback resultCallback, std::string symbol)
    : callback(std::move(resultCallback)), optionSymbol(std::move(symbol))
{
}

void DeliverOptionValue(const OptionValueSlot& slot,
                        const std::vector<std::shared_ptr<OptionValueEntry>>& entries)
{
    if (!slot.callback)
        return;
    for (const std::shared_ptr<OptionValueEntry>& entry : entries)
    {
        if (!entry || !entry->quotes || !entry->quotes->option || !entry->request)
            continue;
        // Matched on the quote handle's symbol, not on entry->optionSymbol.
        if (entry->quotes->option->GetSymbol() != slot.optionSymbol)
            continue;
        const OptionSpreadCalculatedNonsense results = entry->request->results;
        slot.callback(*entry, results);
        return;
    }
}
