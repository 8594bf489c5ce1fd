#pragma once
// The records that carry a queued option valuation and a subscriber waiting for results,
// and the hand-over of a historical valuation to its subscriber.

#include "core/data/FeedCallback.h"
#include "core/data/IVCurrentState.h"
#include "core/data/OptionSpreadCalculatedNonsense.h"
#include "core/util/BoostSignal.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSnapshot;

// The option's and the underlying's quote handles of one entry; the owner installs the
// deleters that release them at the feed.
struct OptionValueQuotes
{
    std::shared_ptr<CSnapshot> option;
    std::shared_ptr<CSnapshot> underlying;
};

// Results of one option: (option symbol, results); slots are grouped by the subscriber's
// user word (often its own pointer) and called in group order.
using OptionValueSignal =
    boost::signals2::signal<void(const std::string&, const OptionSpreadCalculatedNonsense&),
                            boost::signals2::optional_last_value<void>, FeedUserWord>;

// One option queued for valuation.
struct OptionValueEntry
{
    OptionValueEntry(std::string optionSymbol, std::string underlyingSymbol);

    std::shared_ptr<IVCurrentState> request;
    std::shared_ptr<OptionValueQuotes> quotes;
    std::shared_ptr<OptionValueSignal> signal;
    std::string optionSymbol;
    std::string underlyingSymbol;
    // The request's update numbers when the entry was made; the queue orders by them.
    int committedVersion = 0;
    int latestVersion = 0;
};

// A subscriber waiting for the results of one option.
struct OptionValueSlot
{
    using Callback =
        std::function<void(const OptionValueEntry& entry, const OptionSpreadCalculatedNonsense& results)>;

    OptionValueSlot(Callback callback, std::string optionSymbol);

    Callback callback;
    std::string optionSymbol;
};

// Hands valued results to a waiting subscriber (a historical valuation's completion, or a
// late subscriber of an option the live tracker valued before): the slot's callback gets
// the first entry whose option quote is the slot's symbol, with a copy of its results. An
// option the entries do not hold gets no call: zeros would pass for a valuation.
void DeliverOptionValue(const OptionValueSlot& slot,
                        const std::vector<std::shared_ptr<OptionValueEntry>>& entries);
