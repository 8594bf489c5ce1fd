#pragma once
// Where the trading windows' locks sit among the locks of views (rank 6, core/data/LockOrder.h).
// They come after the other views' own locks, as a view may open a ticket, and before the
// broker's account and cache locks, which the account view reads under its pending lock.
// None of them is held while the feed is called or a quote record, set or list is taken; the
// feed calls them with a record or a list locked. The inboxes that only take answers (the
// order dialogs', the instrument-id and symbol look-ups') are leaves.

#include "core/data/LockOrder.h"

#include <cstdint>

namespace tradinglocks
{
// The account view's pending bits: the selected account's index is looked up under it.
inline constexpr std::uint64_t ORDER_ACCOUNT_VIEW_PENDING = 60;
// The ticket's controller: the pending bits and its quote and option-list handles.
inline constexpr std::uint64_t ORDER_TICKET_CONTROLLER = 61;
// A ticket panel's quote line.
inline constexpr std::uint64_t ORDER_TICKET_QUOTE = 62;
// The spread panel, then its leg rows (one at a time, but for a move of a leg from one row to
// the next on the UI thread, which the rows' equal order allows).
inline constexpr std::uint64_t ORDER_MULTILEG_PANEL = 63;
inline constexpr std::uint64_t ORDER_MULTILEG_ROW = 64;
} // namespace tradinglocks
