#pragma once
// What the strategy builder's tests share: a symbol-header service answered by the test, and
// quotes for the legs of the builder's candidates.

#include "core/data/SymbolHeaderCache.h"
#include "core/util/NumberText.h"
#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "options/spread/OptionSpread.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/UiTestSupport.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace strategyselect_test
{
class HeaderService : public ISymbolHeaderService
{
public:
    std::shared_ptr<void> StartSymbolHeaderRequest(const std::string& symbol, int,
                                                   Completion completion) override
    {
        started.emplace_back(symbol, std::move(completion));
        return std::make_shared<int>(0);
    }
    void Answer(const std::string& symbol, double civCall = 30.0)
    {
        for (auto& [requested, completion] : started)
            if (requested == symbol)
            {
                auto response = std::make_shared<SymbolHeaderResponse>();
                response->symbol = symbol;
                response->hv5 = 21.0;
                response->hv20 = 22.0;
                response->hv45 = 25.0;
                response->hv60 = 26.0;
                response->hv90 = 27.0;
                response->civCall = civCall;
                response->civPut = 34.0;
                completion(response);
            }
    }
    std::vector<std::pair<std::string, Completion>> started;
};

// Quotes every leg of the candidates but the `unquoted` ones once the feed streams it: the
// intrinsic value at 100 plus 2.2, with a spread of 0.4. Legs are named by a three-letter root,
// "C" or "P" and the strike. False when a leg never streams.
inline bool QuoteCandidateLegs(CFakeFeed& feed, const std::vector<OptionSpread>& candidates,
                               const std::set<std::string>& unquoted = {})
{
    std::set<std::string> legs;
    for (const OptionSpread& candidate : candidates)
        for (const OptionSpread::Leg& leg : candidate.legs)
            legs.insert(leg.symbol);
    for (const std::string& symbol : legs)
    {
        if (unquoted.count(symbol) != 0)
            continue;
        if (!uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(symbol) != 0; }, 15000))
            return false;
        const double strike = TextToNumber(symbol.substr(4));
        const bool call = symbol[3] == 'C';
        const double intrinsic = std::max(call ? 100.0 - strike : strike - 100.0, 0.0);
        CFakeFeed::Quote quote;
        quote.bid = intrinsic + 2.0;
        quote.ask = intrinsic + 2.4;
        quote.last = intrinsic + 2.2;
        feed.PushQuote(symbol, quote);
        if (!feed.WaitIdle())
            return false;
    }
    return true;
}
} // namespace strategyselect_test
