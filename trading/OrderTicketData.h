#pragma once
// The one record through which an order travels from a trade ticket to the broker: a ticket
// panel fills it, IsValid decides whether it may be previewed, and ToJson writes the body the
// feed's order operations send for a pre-check, a placement or a change.

#include "broker/OrderOperations.h"
#include "trading/OrderEnums.h"

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

// What an order may carry: whole quantities from 1 and prices above 0, both far below what
// any account could place, so that a slip of the keyboard never reaches the broker.
inline constexpr double kMaxOrderQuantity = 1000000;
inline constexpr double kMinOrderPrice = 0.01;
inline constexpr double kMaxOrderPrice = 1000000;

class OrderTicketData : public OrderTicketBase
{
public:
    OrderTicketData() { kind = ORDER_KIND_UNSET; }

    std::string accountKey;
    std::int32_t orderId = 0;      // 0 for a new order; the broker's id when it is being changed
    std::string symbol;            // the stock or the underlying
    std::string description;       // what the preview shows after the quantity
    std::int32_t instrumentId = 0; // "Uic" of a single-leg order
    std::int32_t expiry = -1;
    double strike = DBL_MIN;
    bool isCall = false;
    OrderTypeCode orderType = ORDER_TYPE_UNSET;
    double amount = DBL_MIN;
    DurationCode duration = DURATION_UNSET;
    double price = DBL_MIN;     // the limit price, or the net price of a debit, credit or even order
    double stopPrice = DBL_MIN; // the trigger of a stop or stop-limit order
    bool isIndexOption = false;
    // One entry per leg, in leg order. A single-leg order has exactly one action; a combo has
    // the stock leg first and the option leg second.
    std::vector<LegAction> legActions;
    std::vector<double> legAmounts;
    std::vector<std::string> legTexts;
    std::vector<std::int32_t> legInstrumentIds; // -1 marks a missing one

    // False makes the ticket show "Invalid Ticket" and stay open.
    bool IsValid() const;
    // Compact JSON; `precheck` adds the field groups of the pre-check. Call only on a valid
    // record.
    void ToJson(std::string& out, bool precheck) const override;
    void ToJsonSingleLeg(std::string& out, bool precheck) const;
    void ToJsonMultiLeg(std::string& out, bool precheck) const;
};

// "05-Mar-2027": the expiry as the single-option body's "ExpiryDate".
std::string FormatOrderExpiryDate(std::int32_t expiry);
