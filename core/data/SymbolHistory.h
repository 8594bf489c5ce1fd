#pragma once

#include "core/data/LockOrder.h"

#include <deque>
#include <functional>
#include <set>
#include <string>

// The symbols the user worked with. Views report every symbol they take; once the feed
// has delivered a quote for one it joins the list of the 100 most recent symbols, which
// symbol entry boxes offer for completion. The feed makes the one instance and deletes it.
// Reached from the UI thread and the feed's worker threads; every operation runs alone.
class SymbolHistory
{
public:
    using BrokerSymbolTest = std::function<bool(const std::string& symbol)>;

    static constexpr int LIMIT = 100;

    // Symbols the test calls broker symbols never become recent.
    explicit SymbolHistory(BrokerSymbolTest isBrokerSymbol = {});
    ~SymbolHistory();
    SymbolHistory(const SymbolHistory&) = delete;
    SymbolHistory& operator=(const SymbolHistory&) = delete;

    // The feed's instance; null before the feed exists and after it is gone.
    static SymbolHistory* Instance();

    // Set by the broker feed's sign-in; while clear no symbol becomes recent.
    void SetEnabled(bool enabled);
    bool IsEnabled() const;

    // A view's symbol changed: it becomes the current one and waits for its first quote.
    void Add(const char* symbol);
    void Add(const std::string& symbol) { Add(symbol.c_str()); }
    // The symbol's quote record loaded: a waiting symbol becomes recent.
    void OnSymbolLoaded(const std::string& symbol);
    // Appends at the newest end unless present, compound or disabled; drops the oldest past 100.
    void AddRecent(const char* symbol);
    // Once per process: the default symbol of the main frame.
    void AddInitialSymbol(const char* symbol);

    std::set<std::string> GetRecentSet() const;
    // The current symbol when it is recent, else the newest recent one; empty when none.
    std::string GetCurrentOrNewest() const;
    std::string GetCurrent() const;

private:
    void AddRecentLocked(const std::string& symbol);

    // Any lock's holder may report a symbol; nothing is taken under it (the broker-symbol
    // test runs before it is taken).
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, lockorder::ORDER_ANY_HOLDER,
                                          "the symbol history"};
    BrokerSymbolTest m_isBrokerSymbol;
    bool m_enabled = false;
    std::string m_current;
    std::deque<std::string> m_recent; // oldest first
    std::set<std::string> m_pending;
};
