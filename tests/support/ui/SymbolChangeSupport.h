#pragma once
// What users do all the time, as a test: move on to another symbol while the view's requests
// for the old one are out, then let the old replies come in late, in every order and mixed with
// the new symbol's data, and check that the view ends showing only the new symbol's data and
// becomes ready.

#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace uitest
{
// One delivery after the change: an old request's reply, or the new symbol's data.
struct SymbolChangeStep
{
    std::string name;
    std::function<void()> deliver;
};

struct SymbolChangeScenario
{
    // A fresh view showing the old symbol, its requests out (and, where the scenario wants,
    // some of their replies in but not yet handled).
    std::function<void()> start;
    // The user moves on to the new symbol.
    std::function<void()> change;
    // Delivered in every order.
    std::vector<SymbolChangeStep> steps;
    // The view's ready state on the new symbol; the loop runs until it holds.
    std::function<bool()> ready;
    // EXPECTs that what the view shows is the new symbol's.
    std::function<void()> check;
    int timeoutMs = 15000;
};

// Names of the steps in the order given, for the failure message.
inline std::string SymbolChangeOrderText(const std::vector<SymbolChangeStep>& steps,
                                         const std::vector<std::size_t>& order)
{
    std::string text;
    for (std::size_t index : order)
        text += (text.empty() ? "" : ", ") + steps[index].name;
    return text;
}

// Runs the scenario once per order of its steps.
inline void RunSymbolChangeInEveryOrder(const SymbolChangeScenario& scenario)
{
    std::vector<std::size_t> order(scenario.steps.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    do
    {
        SCOPED_TRACE("order: " + SymbolChangeOrderText(scenario.steps, order));
        scenario.start();
        scenario.change();
        for (std::size_t index : order)
            scenario.steps[index].deliver();
        EXPECT_TRUE(PumpUntil(scenario.ready, scenario.timeoutMs)) << "the view never became ready";
        scenario.check();
    } while (std::next_permutation(order.begin(), order.end()));
}
} // namespace uitest
