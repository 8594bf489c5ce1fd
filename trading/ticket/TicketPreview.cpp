/*
 * Turns an order and the broker's answers into the texts of the order preview. The order's own
 * rows come first, the pre-check figures are appended to the same list, and a separate status text
 * reports how a placement or change ended. DBL_MIN marks a figure that was not set, and prices and
 * pre-check figures are tested for it before they are formatted. No state is kept between calls:
 * everything comes in through the arguments.
 */
#include "trading/ticket/TicketPreview.h"

#include "broker/TavroAccount.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"

#include <cfloat>
#include <cmath>

namespace ticketpreview_detail
{
// DBL_MIN is the smallest positive normal double, not the most negative one, so zero and negative
// amounts count as set.
bool IsSet(double value)
{
    return value != DBL_MIN;
}

std::string Price(double value)
{
    std::string out;
    // The sign is dropped here because Signed puts it in front of the dollar sign.
    FormatPrice(out, std::fabs(value), 2);
    return out;
}

PreviewTint ActionTint(LegAction action)
{
    // Whatever is not one of these three buying actions gets the selling tint.
    return action == LEG_BUY_TO_OPEN || action == LEG_BUY_TO_CLOSE || action == LEG_BUY ? PreviewTint::buy
                                                                                        : PreviewTint::sell;
}

// "$12.50", or "-$12.50" for a negative price.
std::string Signed(double value)
{
    return (value < 0 ? "-$" : "$") + Price(value);
}

// What a leg is: its own text, the symbol for a combo's stock leg, else its instrument id, so
// that no leg the body carries goes without a row.
std::string LegText(const OrderTicketData& order, std::size_t leg)
{
    // The texts may be fewer than the legs, so a missing one is treated like an empty one.
    if (leg < order.legTexts.size() && !order.legTexts[leg].empty())
        return order.legTexts[leg];
    if (order.kind == ORDER_KIND_COMBINATION && leg == 0 && !order.symbol.empty())
        return order.symbol;
    // A leg without an id reads "instrument -1", which keeps its row in the list.
    const std::int32_t id = leg < order.legInstrumentIds.size() ? order.legInstrumentIds[leg] : -1;
    return "instrument " + std::to_string(id);
}

// Amounts of money in cents, as the account view shows them.
std::string Money(double value)
{
    return NumberToText(value, 2);
}

// The instrument-currency figure when it differs, then the account-currency one.
void AppendCostPair(std::vector<PreviewRow>& rows, const char* key, double value, double accountValue,
                    const std::string& accountCurrency)
{
    // Figures of 10 and 10 give one row, in the account currency; 10 and 12.5 give two under the
    // same key. When only the first is set, it differs from DBL_MIN and is shown alone.
    if (IsSet(value) && value != accountValue)
        rows.push_back({key, Money(value), PreviewTint::figure});
    if (IsSet(accountValue))
        rows.push_back({key, Money(accountValue) + " " + accountCurrency, PreviewTint::figure});
}
} // namespace ticketpreview_detail

const TavroAccount* FindOrderAccount(const std::vector<TavroAccount>& accounts, const std::string& accountKey)
{
    // An empty key would otherwise match an account whose own key is empty.
    if (accountKey.empty())
        return nullptr;
    // The result points into the caller's vector, so it holds only while that vector lives and is
    // not changed.
    for (const TavroAccount& account : accounts)
        if (account.accountKey == accountKey)
            return &account;
    return nullptr;
}

std::string OrderPriceText(const OrderTicketData& order)
{
    using namespace ticketpreview_detail;
    // A net price of a debit, credit or even order and a limit are shown with the sign the body
    // carries: a negative limit (a spread priced as a credit) must not read as a debit.
    const auto priced = [&](double value, const char* type)
    { return IsSet(value) ? "@ " + Signed(value) + " " + type : std::string(); };
    switch (order.orderType)
    {
    case ORDER_TYPE_MARKET:
        return "@ Market";
    case ORDER_TYPE_LIMIT:
        return priced(order.price, "Limit");
    case ORDER_TYPE_STOP:
        return priced(order.stopPrice, "Stop");
    case ORDER_TYPE_STOP_LIMIT:
        // Both prices are needed: with one missing the text is empty, not half an order.
        return IsSet(order.stopPrice) && IsSet(order.price)
                   ? "@ " + Signed(order.stopPrice) + " Stop - " + Signed(order.price) + " Limit"
                   : std::string();
    case ORDER_TYPE_DEBIT:
        return priced(order.price, "Debit");
    case ORDER_TYPE_CREDIT:
        return priced(order.price, "Credit");
    case ORDER_TYPE_EVEN:
        return "@ Even";
    default:
        return {};
    }
}

std::vector<PreviewRow> MakeOrderPreviewRows(const OrderTicketData& order, const std::string& accountName)
{
    using namespace ticketpreview_detail;
    std::vector<PreviewRow> rows;
    rows.push_back({"Account:", accountName, PreviewTint::none});
    if (order.orderId != 0)
        rows.push_back({"Order ID:", std::to_string(order.orderId), PreviewTint::none});
    if (order.kind == ORDER_KIND_MULTI_LEG || order.kind == ORDER_KIND_COMBINATION)
    {
        // Every leg the body carries gets its row: the user confirms all of them.
        for (std::size_t i = 0; i < order.legActions.size(); ++i)
        {
            // A leg without an amount shows 0 and is not left out.
            const double amount = i < order.legAmounts.size() ? order.legAmounts[i] : 0;
            rows.push_back({LegActionDisplayText(order.legActions[i]) + ":",
                            NumberToGeneralText(amount) + "  " + LegText(order, i),
                            ActionTint(order.legActions[i])});
        }
    }
    else if (!order.legActions.empty())
    {
        const LegAction action = order.legActions.front();
        // The order's own amount comes before that of the first leg; with neither, the row shows
        // 0.
        const double amount = IsSet(order.amount)        ? order.amount
                              : order.legAmounts.empty() ? 0
                                                         : order.legAmounts.front();
        rows.push_back({LegActionDisplayText(action) + ":",
                        NumberToGeneralText(amount) + " " + order.description, ActionTint(action)});
    }
    rows.push_back({"Order Type:", OrderPriceText(order), PreviewTint::none});
    rows.push_back({"Duration:", DurationDisplayText(order.duration), PreviewTint::none});
    return rows;
}

void AppendPrecheckRows(std::vector<PreviewRow>& rows, const OrderPreviewResult& result,
                        const std::string& accountCurrency)
{
    using namespace ticketpreview_detail;
    // This figure brings its own currency, unlike the pairs below, which end in the account's.
    if (IsSet(result.estimatedCashRequired))
        rows.push_back(
            {"Est. Cash Required:", Money(result.estimatedCashRequired) + " " + result.estimatedCashCurrency,
             PreviewTint::figure});
    AppendCostPair(rows, "Est. Total Cost:", result.estimatedTotalCost,
                   result.estimatedTotalCostInAccountCurrency, accountCurrency);
    // At a rate of 1 both currencies give the same figures, so the row would add nothing.
    if (IsSet(result.instrumentToAccountConversionRate) && result.instrumentToAccountConversionRate != 1)
        rows.push_back({"Conversion Rate:", NumberToGeneralText(result.instrumentToAccountConversionRate),
                        PreviewTint::figure});
    AppendCostPair(rows, "Commission:", result.commission, result.accountCommission, accountCurrency);
    AppendCostPair(rows, "Exchange Fee:", result.exchangeFee, result.accountExchangeFee, accountCurrency);
    AppendCostPair(rows, "Guaranteed Stop Fee:", result.guaranteedStopFee, result.accountGuaranteedStopFee,
                   accountCurrency);
    // Without a margin currency the whole section is left out, its heading included. With one, the
    // heading appears even if none of the four figures is set.
    if (result.marginCurrency.empty())
        return;
    rows.push_back({"Margin Impact", "", PreviewTint::figure});
    const std::string currency = " " + result.marginCurrency;
    // Buy and sell share a label, so up to two rows can carry the same key, the buy figure first.
    for (const auto& [key, value] : {std::pair{"Initial Margin Impact:", result.initialMarginBuy},
                                     std::pair{"Initial Margin Impact:", result.initialMarginSell},
                                     std::pair{"Maintenance Margin Impact:", result.maintenanceMarginBuy},
                                     std::pair{"Maintenance Margin Impact:", result.maintenanceMarginSell}})
        if (IsSet(value))
            rows.push_back({key, Money(value) + currency, PreviewTint::figure});
}

std::string OrderResultStatus(bool change, bool ok, const OrderResult& result, std::int32_t orderNumber)
{
    const char* done =
        change ? "ORDER CHANGED\nYour Order Number is #" : "ORDER SUBMITTED\nYour Order Number is #";
    // Both the call and the broker's own result must report success before an order number is
    // shown.
    if (ok && result.success)
    {
        // An answer with id 0 for a change of order 512 reads "#512".
        const std::int32_t number = result.orderId > 0 ? result.orderId : orderNumber;
        return done + std::to_string(number);
    }
    // The order may have been carried out: the user must look before sending it again.
    if (result.unknownOutcome)
        return PREVIEW_UNKNOWN_OUTCOME_TEXT;
    // Reached only when the outcome is known to be a failure, so the broker's message can be shown
    // as it is.
    return "ERROR\n" + result.message;
}
