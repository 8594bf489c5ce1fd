/*
 * Builds the set of functions through which the ticket asks the broker feed for ids, permissions
 * and accounts. The two lookUp functions run as feed tasks and answer through a callback, while
 * the others run on the caller's thread and return the answer directly. Each function holds a
 * reference to the feed, so the feed must outlive the returned TicketBroker.
 */
#include "trading/ticket/TicketBrokerFeed.h"

#include "broker/TavroFeed.h"
#include "trading/AccountCaches.h"

#include <memory>

TicketBroker MakeTicketBroker(CTavroFeed& feed)
{
    TicketBroker broker;
    // The ids may take requests to the broker: they are asked on the feed's tasks, never on
    // the UI thread. A look-up that fails answers with no ids, which the ticket refuses.
    broker.lookUpSymbol = [&feed](const std::string& symbol, std::function<void(const TicketSymbolIds&)> done)
    {
        // The task and the failure handler both need the one callback, so they share it.
        auto shared = std::make_shared<std::function<void(const TicketSymbolIds&)>>(std::move(done));
        feed.RunTask(
            [&feed, symbol, shared]
            {
                // Filled completely before it is handed over: if a call throws, the callback does
                // not get a half-filled record from here.
                TicketSymbolIds ids;
                ids.instrumentId = feed.FindInstrumentId(symbol);
                ids.optionRootId = feed.GetOptionRootId(symbol);
                ids.canTradeMultileg = feed.CanTradeMultileg(symbol);
                ids.indexOption = feed.IsIndexSymbol(symbol);
                (*shared)(ids);
            },
            [shared] { (*shared)(TicketSymbolIds{}); });
    };
    broker.findInstrumentId = [&feed](const std::string& symbol) { return feed.FindInstrumentId(symbol); };
    broker.lookUpInstrumentId = [&feed](const std::string& symbol, std::function<void(std::int32_t)> done)
    {
        auto shared = std::make_shared<std::function<void(std::int32_t)>>(std::move(done));
        feed.RunTask(
            [&feed, symbol, shared]
            {
                std::int32_t id = 0;
                // An exception becomes id 0 here, so the callback below still runs.
                try
                {
                    id = feed.FindInstrumentId(symbol);
                }
                catch (const std::exception&)
                {
                    id = 0; // answered as unknown: the ticket refuses the order
                }
                (*shared)(id);
            },
            [shared] { (*shared)(0); });
    };
    broker.getOptionRootId = [&feed](const std::string& symbol) { return feed.GetOptionRootId(symbol); };
    broker.canTradeMultileg = [&feed](const std::string& symbol) { return feed.CanTradeMultileg(symbol); };
    broker.isIndexOption = [&feed](const std::string& symbol) { return feed.IsIndexSymbol(symbol); };
    // The account functions hold the lock only for their own read, so the list may change between
    // two calls.
    broker.accountCount = [&feed]
    {
        std::lock_guard guard(feed.GetAccountLock());
        return static_cast<int>(feed.GetAccounts().size());
    };
    broker.accountIndex = [&feed](const std::string& accountId)
    {
        std::lock_guard guard(feed.GetAccountLock());
        return FindAccountIndex(feed.GetAccounts(), accountId);
    };
    broker.accountKey = [&feed](int index)
    {
        std::lock_guard guard(feed.GetAccountLock());
        const auto& accounts = feed.GetAccounts();
        // An index taken earlier may therefore be out of date. With three accounts, 2 gives the
        // last key, while 3 or -1 gives an empty string.
        return index >= 0 && index < static_cast<int>(accounts.size())
                   ? accounts[static_cast<std::size_t>(index)].accountKey
                   : std::string();
    };
    return broker;
}
