#pragma once
// The fake data service's answers for the launcher's market: its symbols and their
// groups, historical and implied volatility, options volume and open interest, group
// strength, the options-volume heat map and scans, all read from the market's prices.

#include "tests/peers/FakeDataService.h"

#include <map>
#include <memory>
#include <string>

class DemoMarket;

// The answers by path.
std::map<std::string, FakeDataService::Builder> MarketAnswers(std::shared_ptr<const DemoMarket> market);
// Installs them in the service.
void AnswerFromMarket(FakeDataService& service, std::shared_ptr<const DemoMarket> market);
