#pragma once
// What the order dialogs hand the feed and what they get back. The ticket itself belongs to
// the trading layer; the feed needs of it only its kind and its JSON body.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The kinds of an order ticket; the first two go to the single-order resources, the others
// to the multi-leg ones.
enum OrderKind : std::int32_t
{
    ORDER_KIND_STOCK = 0,
    ORDER_KIND_OPTION = 1,
    ORDER_KIND_MULTI_LEG = 2,
    ORDER_KIND_COMBINATION = 3,
    ORDER_KIND_UNSET = 4, // a new record that no panel has filled yet
};

// What the feed's order operations read of an order record (the trading layer's
// OrderTicketData): its kind and its body.
class OrderTicketBase
{
public:
    virtual ~OrderTicketBase() = default;
    std::int32_t kind = ORDER_KIND_STOCK;
    // The order's JSON body; the pre-check form also asks for the margin and cost groups.
    virtual void ToJson(std::string& out, bool precheck) const = 0;
};

inline bool IsMultiLegKind(std::int32_t kind)
{
    return kind != ORDER_KIND_STOCK && kind != ORDER_KIND_OPTION;
}

// The answer to a pre-check. Numbers the broker did not send stay DBL_MIN.
struct OrderPreviewResult
{
    double commission, exchangeFee, guaranteedStopFee, stampDuty;
    double accountCommission, accountExchangeFee, accountGuaranteedStopFee, accountStampDuty;
    double estimatedCashRequired, estimatedTotalCost, estimatedTotalCostInAccountCurrency,
        instrumentToAccountConversionRate;
    double initialMarginAvailableBuy, initialMarginAvailableCurrent, initialMarginAvailableSell,
        initialMarginBuy, initialMarginSell, maintenanceMarginBuy, maintenanceMarginSell, marginBuy,
        marginSell;
    std::string errorCode;
    std::string message;
    std::string estimatedCashCurrency;
    std::string marginCurrency;
    std::string preCheckResult;
    bool detailsPresent = false;

    OrderPreviewResult();
};

// The answer to a placement or a change. `success` only when the broker confirmed the order
// with its id; `unknownOutcome` when the order may have reached the broker without a
// confirmation (the user must look at the orders before sending it again).
struct OrderResult
{
    bool success = false;
    bool unknownOutcome = false;
    std::int32_t orderId = 0;
    std::string message;
};

// Lets the sender take back a placement or change that is still queued. The task claims the
// request just before it sends it; once withdrawn it is never sent, once claimed it can no
// longer be withdrawn. Shared by the sender and the task, any thread.
class OrderSendClaim
{
public:
    // The sender: true when the request had not left, and now never will.
    bool Withdraw()
    {
        int expected = QUEUED;
        return m_state.compare_exchange_strong(expected, WITHDRAWN);
    }
    // The task: true when it may send; from then on the request cannot be withdrawn.
    bool Claim()
    {
        int expected = QUEUED;
        return m_state.compare_exchange_strong(expected, SENDING);
    }

private:
    enum
    {
        QUEUED,
        SENDING,
        WITHDRAWN,
    };
    std::atomic<int> m_state{QUEUED};
};

// Called once per request, on a worker thread; the first argument is the request's success.
using OrderPreviewCallback = std::function<void(bool ok, const OrderPreviewResult& result)>;
using OrderResultCallback = std::function<void(bool ok, const OrderResult& result)>;
// ok, the cancelled order's id (-1 on failure), the order text given with the request, and
// the broker's message (or the reason) when the cancel failed.
using CancelOrderCallback = std::function<void(bool ok, std::int32_t orderId, const std::string& orderText,
                                               const std::string& message)>;

// Texts the order dialogs show.
inline constexpr const char* ORDER_DUPLICATE_TEXT =
    "Duplicate order detected. The order you attempted to place was sent to Tavro Group shortly before and "
    "has been rejected to prevent accidental duplicate order placement.";
inline constexpr const char* ORDER_CONNECT_ERROR_TEXT = "Error Connecting to Tavro Group Servers";
inline constexpr const char* ORDER_PLACED_TEXT = "Trade Successful";
inline constexpr const char* ORDER_CHANGED_TEXT = "Edit Successful";
inline constexpr const char* ORDER_WITHDRAWN_TEXT =
    "Tavro Group did not take the order in time. It was withdrawn and not sent.";
// A 401: the broker refused the request for its sign-in, so nothing of it was carried out.
inline constexpr const char* ORDER_NOT_AUTHORIZED_TEXT =
    "Tavro Group did not accept the session's sign-in at that moment, so the request was not carried out. "
    "Please send it again.";
inline constexpr const char* ORDER_CANCEL_UNCONFIRMED_TEXT =
    "Tavro Group did not confirm the cancel. Please check your orders.";
inline constexpr const char* ORDER_UNKNOWN_OUTCOME_TEXT =
    "Tavro Group did not confirm the order, but it may have reached the broker. Please check your orders "
    "before sending again.";
