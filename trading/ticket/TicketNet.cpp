/*
 * Works out a spread's net prices by adding what sold legs bring and taking off what bought legs
 * cost, each scaled by its quantity over a common divisor. The multi-leg and the combo rule differ
 * in how they choose the divisor and share the routine that sums. The label depends on the sign of
 * the mid and on the label shown before.
 */
#include "trading/ticket/TicketNet.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace ticketnet_detail
{
bool Quoted(const NetLeg& leg)
{
    return leg.bid != DBL_MIN && leg.ask != DBL_MIN && leg.mid != DBL_MIN;
}

long long Whole(double quantity)
{
    // Cuts towards zero: 2.5 counts as 2 for the divisor, while the sum still uses 2.5.
    return static_cast<long long>(quantity);
}

std::optional<NetValues> Sum(const std::vector<NetLeg>& legs, long long divisor)
{
    NetValues net{0, 0, 0};
    const double d = static_cast<double>(divisor);
    for (const NetLeg& leg : legs)
    {
        if (!Quoted(leg) || leg.quantity == 0)
            return std::nullopt;
        const double q = leg.quantity;
        if (leg.sell)
        {
            net.bidSide += q * leg.ask / d;
            net.askSide += q * leg.bid / d;
            net.mid += q * leg.mid / d;
        }
        else
        {
            net.bidSide -= q * leg.bid / d;
            net.askSide -= q * leg.ask / d;
            net.mid -= q * leg.mid / d;
        }
    }
    // Sell one at 2.00/2.20 and buy one at 1.00/1.10: the sums are 2.20 - 1.00 = 1.20 and 2.00 -
    // 1.10 = 0.90, so they are swapped and the bid side becomes 0.90.
    if (std::fabs(net.bidSide) > std::fabs(net.askSide))
        std::swap(net.bidSide, net.askSide);
    return net;
}
} // namespace ticketnet_detail

long long GreatestCommonDivisor(long long a, long long b)
{
    a = std::llabs(a);
    b = std::llabs(b);
    while (b != 0)
    {
        const long long r = a % b;
        a = b;
        b = r;
    }
    return a;
}

std::optional<NetValues> ComputeNet(const std::vector<NetLeg>& legs, bool anyLegWithoutSide)
{
    using namespace ticketnet_detail;
    if (anyLegWithoutSide)
        return std::nullopt;
    long long divisor = 1;
    if (legs.size() >= 2 && Whole(legs[0].quantity) != 0 && Whole(legs[1].quantity) != 0)
    {
        // Quantities 2, 4 and 6 give 2, so the net is for a 1:2:3 spread.
        divisor = GreatestCommonDivisor(Whole(legs[0].quantity), Whole(legs[1].quantity));
        for (std::size_t i = 2; i < legs.size() && divisor > 1; ++i)
            if (Whole(legs[i].quantity) != 0)
                divisor = GreatestCommonDivisor(divisor, Whole(legs[i].quantity));
    }
    if (divisor < 1)
        divisor = 1;
    return Sum(legs, divisor);
}

std::optional<NetValues> ComputeComboNet(NetLeg stock, const NetLeg& option)
{
    using namespace ticketnet_detail;
    // 200 shares against 2 contracts become 2 and 2, so the net is for 100 shares with one
    // contract.
    stock.quantity /= 100;
    if (stock.quantity == 0 || option.quantity == 0)
        return std::nullopt;
    long long divisor = GreatestCommonDivisor(Whole(stock.quantity), Whole(option.quantity));
    // Fewer than 100 shares give no whole divisor: the net is then per the lines as they stand.
    if (divisor < 1)
        divisor = 1;
    return Sum({stock, option}, divisor);
}

std::string NetLabel(double mid, double previousMid, const std::string& shown)
{
    const char* credit = "Net Credit";
    const char* debit = "Net Debit";
    if (previousMid == DBL_MIN || shown.empty())
        return mid >= 0 ? credit : debit;
    // Zero counts as a credit, so a mid going from 0.10 to 0 keeps its label.
    if ((previousMid >= 0) != (mid >= 0))
        return mid >= 0 ? credit : debit;
    return shown;
}
