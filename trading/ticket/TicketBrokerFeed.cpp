#include "trading/ticket/TicketBrokerFeed.h"

#include "broker/TavroFeed.h"
#include "trading/AccountCaches.h"

TicketBroker MakeTicketBroker(CTavroFeed& feed)
{
    TicketBroker broker;
    broker.findInstrumentId = [&feed](const std::string& symbol) { return feed.FindInstrumentId(symbol); };
    broker.getOptionRootId = [&feed](const std::string& symbol) { return feed.GetOptionRootId(symbol); };
    broker.canTradeMultileg = [&feed](const std::string& symbol) { return feed.CanTradeMultileg(symbol); };
    broker.isIndexOption = [&feed](const std::string& symbol) { return feed.IsIndexSymbol(symbol); };
    broker.accountCount = [&feed]
    {
        CSingleLock guard(&feed.GetAccountLock(), TRUE);
        return static_cast<int>(feed.GetAccounts().size());
    };
    broker.accountIndex = [&feed](const std::string& accountId)
    {
        CSingleLock guard(&feed.GetAccountLock(), TRUE);
        return FindAccountIndex(feed.GetAccounts(), accountId);
    };
    broker.accountKey = [&feed](int index)
    {
        CSingleLock guard(&feed.GetAccountLock(), TRUE);
        const auto& accounts = feed.GetAccounts();
        return index >= 0 && index < static_cast<int>(accounts.size())
                   ? accounts[static_cast<std::size_t>(index)].accountKey
                   : std::string();
    };
    return broker;
}
