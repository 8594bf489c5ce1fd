/*
 * Builds one chart symbol from a spread's legs and converts legs to and from their link texts. A
 * linked spread is parsed into legs first and then takes the same path as a local one, so both
 * read alike. The functions share no state, and the parser drops a bad text and goes on with the
 * next.
 */
#include "trading/account/SpreadDescription.h"

#include <charconv>
#include <cstdlib>

namespace spreaddescription_detail
{
void AppendMultiplier(std::string& text, std::int32_t quantity)
{
    // Widened before llabs because the magnitude of the lowest 32-bit value does not fit 32 bits.
    // The sign is dropped: -3 gives "3*", while 1, 0 and -1 give nothing.
    const long long magnitude = std::llabs(static_cast<long long>(quantity));
    if (magnitude > 1)
        text += std::to_string(magnitude) + "*";
}
} // namespace spreaddescription_detail

std::string DescribeSpreadLegs(const std::vector<OptionSpread::Leg>& legs)
{
    using spreaddescription_detail::AppendMultiplier;
    if (legs.size() == 1)
        return legs.front().symbol;
    std::string text = "=";
    bool anyLong = false;
    for (const OptionSpread::Leg& leg : legs)
        anyLong = anyLong || leg.quantity > 0;
    // Two passes put a long leg right after "=": -2 B, 1 A, 0 C gives "=A-2*B".
    if (anyLong)
    {
        bool first = true;
        for (const OptionSpread::Leg& leg : legs)
        {
            if (leg.quantity <= 0)
                continue;
            if (!first)
                text += "+";
            first = false;
            AppendMultiplier(text, leg.quantity);
            text += leg.symbol;
        }
        for (const OptionSpread::Leg& leg : legs)
        {
            if (leg.quantity >= 0)
                continue;
            text += "-";
            AppendMultiplier(text, leg.quantity);
            text += leg.symbol;
        }
        return text;
    }
    // Without a long leg the signs are dropped: -1 A, -2 B gives "=A+2*B". An empty list gives
    // just "=".
    bool first = true;
    for (const OptionSpread::Leg& leg : legs)
    {
        if (!first)
            text += "+";
        first = false;
        AppendMultiplier(text, leg.quantity);
        text += leg.symbol;
    }
    return text;
}

std::vector<std::string> SpreadLinkList(const OptionSpread& spread)
{
    std::vector<std::string> list;
    list.reserve(spread.legs.size());
    for (const OptionSpread::Leg& leg : spread.legs)
        list.push_back(std::to_string(leg.quantity) + "|" + leg.symbol);
    return list;
}

std::vector<OptionSpread::Leg> LegsFromLinkList(const std::vector<std::string>& list)
{
    std::vector<OptionSpread::Leg> legs;
    for (const std::string& text : list)
    {
        const auto bar = text.find('|');
        if (bar == std::string::npos || bar == 0 || bar + 1 >= text.size())
            continue;
        std::int32_t quantity = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + bar, quantity);
        // The number must reach exactly to the bar, so "2x|A" and a quantity beyond 32 bits are
        // skipped.
        if (error != std::errc() || end != text.data() + bar)
            continue;
        OptionSpread::Leg leg;
        leg.quantity = quantity;
        leg.symbol = text.substr(bar + 1);
        legs.push_back(std::move(leg));
    }
    return legs;
}

std::string DescribeLinkedSpreadLegs(const std::vector<std::string>& list)
{
    return DescribeSpreadLegs(LegsFromLinkList(list));
}
