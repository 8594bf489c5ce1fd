#pragma once
// What the account view hears of the feed's account data: the signal's slot runs on feed
// threads and only sets pending bits under its own lock, posting one message when the word
// goes from empty to non-empty; the UI thread takes the bits and refreshes the tables.
// Disconnecting waits for a slot that is running, so the view can go once it returns.

#include "trading/TradingLockOrder.h"
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CTavroFeed;

// Pending bits; the signal's codes use the same values.
enum AccountPendingBit : std::uint32_t
{
    PENDING_POSITIONS = 1,
    PENDING_ORDERS = 2,
    PENDING_BALANCES = 4,
    PENDING_POSITIONS_FAILED = 8,
    PENDING_ORDERS_FAILED = 16,
    PENDING_BALANCES_FAILED = 32,
};

class AccountViewPending
{
public:
    // `findIndex` gives an account id's index (-1 when none) and is called on feed threads;
    // `post` asks the UI thread to take the bits.
    AccountViewPending(std::function<int(const std::string& accountId)> findIndex,
                       std::function<void()> post);
    ~AccountViewPending();
    AccountViewPending(const AccountViewPending&) = delete;
    AccountViewPending& operator=(const AccountViewPending&) = delete;

    // Connects the slot through `connect` (the feed's account-data signal in the program).
    using SlotFunction = std::function<void(const std::string& accountId, int code)>;
    using Connector = std::function<boost::signals2::connection(SlotFunction slot)>;
    void Connect(const Connector& connect);
    void Connect(CTavroFeed& feed);
    // After it returns no slot runs and none will.
    void Disconnect();

    void SetSelectedIndex(int index);
    // The slot: the account bits count only for the selected account, failures for any.
    void OnAccountData(const std::string& accountId, int code);
    // Takes the pending bits and clears them.
    std::uint32_t Take();

private:
    struct State
    {
        void OnAccountData(const std::string& accountId, int code);

        lockorder::OrderedLock lock{lockorder::RANK_VIEW, tradinglocks::ORDER_ACCOUNT_VIEW_PENDING,
                                    "the account view's pending bits"};
        bool alive = true;
        std::uint32_t pending = 0;
        int selected = 0;
        std::function<int(const std::string&)> findIndex;
        std::function<void()> post;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
    boost::signals2::connection m_connection;
};
