/*
 * Filters account-data codes into one word of bits that gathers until Take swaps it for 0. The
 * mutable state sits in a shared State that the connected slot co-owns, and a delivery, a change
 * of selection, Take and Disconnect meet only under its lock. Both callbacks are stored before a
 * slot can exist and run with that lock held.
 */
#include "trading/account/AccountViewPending.h"

#include "broker/TavroFeed.h"
#include "trading/AccountCaches.h"

namespace accountviewpending_detail
{
constexpr std::uint32_t ACCOUNT_BITS = PENDING_POSITIONS | PENDING_ORDERS | PENDING_BALANCES;
constexpr std::uint32_t FAILURE_BITS =
    PENDING_POSITIONS_FAILED | PENDING_ORDERS_FAILED | PENDING_BALANCES_FAILED;
} // namespace accountviewpending_detail

AccountViewPending::AccountViewPending(std::function<int(const std::string&)> findIndex,
                                       std::function<void()> post)
{
    m_state->findIndex = std::move(findIndex);
    m_state->post = std::move(post);
}

AccountViewPending::~AccountViewPending()
{
    Disconnect();
}

void AccountViewPending::Connect(CTavroFeed& feed)
{
    Connect([&feed](SlotFunction slot) { return feed.ConnectAccountSignal(slot); });
}

void AccountViewPending::Connect(const Connector& connect)
{
    Disconnect();
    {
        std::lock_guard guard(m_state->lock);
        // Set before connecting, because the Disconnect above cleared it and a delivery may come
        // as soon as the slot is in place.
        m_state->alive = true;
    }
    // The slot holds the state, not this object: a delivery that began before Disconnect
    // finds the state alive or dead, never a destroyed owner.
    if (connect)
        m_connection = connect([state = m_state](const std::string& accountId, int code)
                               { state->OnAccountData(accountId, code); });
}

void AccountViewPending::Disconnect()
{
    m_connection.disconnect();
    // A slot that was already running holds the lock until it is done.
    std::lock_guard guard(m_state->lock);
    m_state->alive = false;
}

void AccountViewPending::SetSelectedIndex(int index)
{
    std::lock_guard guard(m_state->lock);
    m_state->selected = index;
}

void AccountViewPending::OnAccountData(const std::string& accountId, int code)
{
    m_state->OnAccountData(accountId, code);
}

void AccountViewPending::State::OnAccountData(const std::string& accountId, int code)
{
    using namespace accountviewpending_detail;
    std::lock_guard guard(lock);
    if (!alive)
        return;
    // Sampled before the merge: from 0, code 1 for the selected account posts; code 2 before the
    // next Take makes the word 3 without a second post.
    const bool wasEmpty = pending == 0;
    const auto bits = static_cast<std::uint32_t>(code);
    pending |= bits & FAILURE_BITS;
    // For another account, code 9 (1 + 8) leaves just the failure bit 8.
    if ((bits & ACCOUNT_BITS) != 0 && !accountId.empty() && findIndex && findIndex(accountId) == selected)
        pending |= bits & ACCOUNT_BITS;
    if (wasEmpty && pending != 0 && post)
        post();
}

std::uint32_t AccountViewPending::Take()
{
    std::lock_guard guard(m_state->lock);
    return std::exchange(m_state->pending, 0u);
}
