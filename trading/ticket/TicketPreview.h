#pragma once
// What the order preview shows: the order's own rows, the broker's pre-check figures appended
// once they arrive, and the status line for each answer. Kept apart from the dialog so the
// texts can be checked without a window.

#include "broker/OrderOperations.h"
#include "trading/OrderTicketData.h"

#include <string>
#include <vector>

struct TavroAccount;

// How a preview row is coloured.
enum class PreviewTint
{
    none,
    buy,    // the action of a buying leg
    sell,   // the action of a selling leg
    figure, // a pre-check figure or section
};

struct PreviewRow
{
    std::string key;
    std::string value;
    PreviewTint tint = PreviewTint::none;

    bool operator==(const PreviewRow&) const = default;
};

// The order's rows: account, order id (a change), one row per leg (a multi-leg order or a
// combo, every leg the body carries) or the single action row, order type with its prices,
// duration. `accountName` is the display name
// of the order's account.
std::vector<PreviewRow> MakeOrderPreviewRows(const OrderTicketData& order, const std::string& accountName);

// The pre-check's figures, each only when the broker sent it; `accountCurrency` is the order
// account's currency.
void AppendPrecheckRows(std::vector<PreviewRow>& rows, const OrderPreviewResult& result,
                        const std::string& accountCurrency);

// The account whose order key the order names; null for an unknown key, which is never
// replaced by another account: an order must not go out on an account the user did not pick.
const TavroAccount* FindOrderAccount(const std::vector<TavroAccount>& accounts,
                                     const std::string& accountKey);

// "@ $12.50 Limit" and its kin ("@ -$1.25 Limit", "@ $1.25 Debit", "@ Even"), each price
// with the sign the body carries; empty for an unset price or an unset type.
std::string OrderPriceText(const OrderTicketData& order);

// Status texts.
inline constexpr const char* PREVIEW_WAITING_TEXT = "Waiting for Preview Response";
inline constexpr const char* PREVIEW_WAITING_TRADE_TEXT = "Waiting for Trade Response";
inline constexpr const char* PREVIEW_WAITING_EDIT_TEXT = "Waiting for Edit Response";
inline constexpr const char* PREVIEW_READY_PLACE_TEXT = "Ready To Place Order";
inline constexpr const char* PREVIEW_READY_CHANGE_TEXT = "Ready To Change Order";
inline constexpr const char* PREVIEW_UNKNOWN_OUTCOME_TEXT =
    "Outcome unknown: check your orders before sending again";
inline constexpr const char* PREVIEW_NO_ACCOUNT_TEXT = "ERROR\nThe order's account is not known";
inline constexpr const char* PREVIEW_NO_PRECHECK_ANSWER_TEXT =
    "ERROR\nTavro Group did not answer the preview request";

// The status after a placement or change answer. `orderNumber` is the number of the order
// being changed (0 for a placement): a change the broker confirmed without repeating the id
// is reported with it.
std::string OrderResultStatus(bool change, bool ok, const OrderResult& result, std::int32_t orderNumber);
