#pragma once
// Where the broker's own locks sit in the program's lock order (core/data/LockOrder.h).
//
// Leaf locks (rank 7, order 0; nothing else is taken under one): the token, the instruments,
// the balances, the stream handlers, the stream queue, the quote queue, the thread lock, a
// price segment, a bar stream and the bar streams' list, a websocket connection's pointer.
// The debugger-output sink comes after every other leaf: any of them may write a line.
//
// Of rank 6, after every window's, chart's and study's lock: a window may read the accounts
// under its own lock, and the broker calls no window while it holds one of these. The
// streaming lock closes the connection under it; the account lock is held while a cache
// writes, and a cache's lock inside it; the price-segment set looks at its segments under its
// own. None of them is held while the feed's registry, a set, a list or a quote record is
// taken, nor across a request to the broker.

#include "core/data/LockOrder.h"

#include <cstdint>

namespace brokerlocks
{
inline constexpr std::uint64_t ORDER_BROKER = std::uint64_t{1} << 40;
inline constexpr std::uint64_t ORDER_STREAMING = ORDER_BROKER + 1;
inline constexpr std::uint64_t ORDER_CONNECTION = ORDER_BROKER + 2;
inline constexpr std::uint64_t ORDER_ACCOUNTS = ORDER_BROKER + 3;
inline constexpr std::uint64_t ORDER_NET_POSITIONS = ORDER_BROKER + 4;
inline constexpr std::uint64_t ORDER_POSITIONS = ORDER_BROKER + 5;
inline constexpr std::uint64_t ORDER_ORDERS = ORDER_BROKER + 6;
inline constexpr std::uint64_t ORDER_PRICE_SEGMENTS = ORDER_BROKER + 7;
// The list load's link to its wait dialog, which takes the dialog's lock under it.
inline constexpr std::uint64_t ORDER_DIALOG_LINK = ORDER_BROKER + 8;

// Of the leaf rank: the debugger-output sink, which any leaf's holder may write to.
inline constexpr std::uint64_t ORDER_DEBUG_SINK = lockorder::ORDER_DEBUG_SINK;
} // namespace brokerlocks
