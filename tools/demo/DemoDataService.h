#pragma once
// The fake data service's answers for the launcher's market: its symbols and their
// groups, historical and implied volatility, options volume and open interest, group
// strength, the options-volume heat map and scans, all read from the market's prices.

#include <memory>

class DemoMarket;
class FakeDataService;

void AnswerFromMarket(FakeDataService& service, std::shared_ptr<const DemoMarket> market);
