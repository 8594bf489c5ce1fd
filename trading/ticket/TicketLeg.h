#pragma once
// One pending leg of a fill sent to the trade ticket.

#include <cstdint>

struct TicketLeg
{
    bool isOption = false;       // false: the stock leg
    double strike = 0.0;         // ignored for a stock leg
    std::int32_t expiration = 0; // local seconds; ignored for a stock leg
    bool isCall = false;
    int action = 0;    // LegAction code
    double amount = 0; // shares or contracts, positive

    bool operator==(const TicketLeg&) const = default;
};
