/*
 * Tests which symbols the history counts as recent and which one it offers as current. A symbol
 * gets in through AddRecent, AddInitialSymbol, or Add followed by OnSymbolLoaded, and only once
 * SetEnabled(true) has been called. The fixture gives the history a predicate that takes a symbol
 * with a slash for a broker symbol.
 */
#include "core/data/SymbolHistory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace symbolhistorytest
{
class SymbolHistoryTest : public ::testing::Test
{
protected:
    SymbolHistory history{[](const std::string& symbol) { return symbol.find('/') != std::string::npos; }};

    // The order matters: a load report for a symbol that was not added before is ignored.
    void Load(const std::string& symbol)
    {
        history.Add(symbol);
        history.OnSymbolLoaded(symbol);
    }
};

TEST_F(SymbolHistoryTest, NothingBecomesRecentBeforeSignIn)
{
    history.AddRecent("IBM");
    Load("MSFT");
    EXPECT_TRUE(history.GetRecentSet().empty());
    EXPECT_EQ(history.GetCurrentOrNewest(), "");
}

TEST_F(SymbolHistoryTest, ALoadedSymbolBecomesRecentOnce)
{
    history.SetEnabled(true);
    history.Add("IBM");
    history.Add("IBM");
    history.OnSymbolLoaded("IBM");
    history.OnSymbolLoaded("IBM");
    history.OnSymbolLoaded("NEVERADDED");
    EXPECT_EQ(history.GetRecentSet(), std::set<std::string>({"IBM"}));
}

TEST_F(SymbolHistoryTest, BrokerAndCompoundSymbolsNeverBecomeRecent)
{
    history.SetEnabled(true);
    Load("EUR/USD");
    // Has no slash, so the predicate lets it pass; the history itself turns it away.
    Load("=IBM+MSFT");
    history.AddRecent(nullptr);
    EXPECT_TRUE(history.GetRecentSet().empty());
}

TEST_F(SymbolHistoryTest, KeepsTheHundredNewestWithoutMovingRepeats)
{
    history.SetEnabled(true);
    // S0 to S99 fill the history to its limit of 100, so NEW has to push one out: S0, with S1
    // surviving.
    for (int i = 0; i < 100; ++i)
        history.AddRecent(("S" + std::to_string(i)).c_str());
    history.AddRecent("S0"); // already there: stays the oldest
    history.AddRecent("NEW");
    const std::set<std::string> recent = history.GetRecentSet();
    EXPECT_EQ(recent.size(), 100u);
    EXPECT_EQ(recent.count("S0"), 0u);
    EXPECT_EQ(recent.count("S1"), 1u);
    EXPECT_EQ(recent.count("NEW"), 1u);
}

TEST_F(SymbolHistoryTest, CurrentOrNewestPrefersALoadedCurrentSymbol)
{
    history.SetEnabled(true);
    Load("IBM");
    Load("MSFT");
    // Makes IBM current again without making it the newest. AAPL then becomes current but is not
    // loaded, so the answer falls back to MSFT, the newest recent symbol.
    history.Add("IBM");
    EXPECT_EQ(history.GetCurrentOrNewest(), "IBM");
    history.Add("AAPL"); // never loaded
    EXPECT_EQ(history.GetCurrentOrNewest(), "MSFT");
}

TEST_F(SymbolHistoryTest, InstanceIsTheLiveOneAndInitialSymbolIsAddedOnce)
{
    EXPECT_EQ(SymbolHistory::Instance(), &history);
    history.SetEnabled(true);
    history.AddInitialSymbol("SPY");
    // Ignored although it differs from SPY: the first initial symbol closes the door for later
    // ones.
    history.AddInitialSymbol("QQQ");
    EXPECT_EQ(history.GetRecentSet(), std::set<std::string>({"SPY"}));
}
} // namespace symbolhistorytest
