#pragma once
// The trade ticket's questions about symbols and accounts, answered by the broker feed.

#include "trading/ticket/TradeTicketController.h"

class CTavroFeed;

// The feed must outlive the ticket.
TicketBroker MakeTicketBroker(CTavroFeed& feed);
