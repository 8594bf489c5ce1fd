#pragma once
// A spread select engine's host and dialog hub that do nothing: for tests and
// benchmarks that drive the engine without a view.

#include "views/spreadselect/SpreadSelectInfo.h"

#include <functional>
#include <string>

namespace spreadselect_test
{
class SilentHost : public SpreadSelectHost
{
public:
    void PostToView(UINT) override {}
    void RepaintGrid() override {}
    void StartRepaintTimer() override {}
    void SetThrobber(bool) override {}
    void SetTitle(const std::string&) override {}
    void ShowTargetPrice() override {}
};

class SilentHub : public SpreadSelect2DialogSignals
{
public:
    void BindStrategyTypesHandler(std::function<void(const CBitArray&)>&) override {}
    void BindCriteriaHandler(std::function<void(CStrikeExpirationsChangedInfo&)>&) override {}
    void BindSymbolHandler(std::function<void(std::string&)>&) override {}
    void BindEnabledPredicate(std::function<bool()>&) override {}
};
} // namespace spreadselect_test
