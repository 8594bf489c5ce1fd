#pragma once
// When a view's data has arrived, as a person waits for it before looking: the
// end-to-end tests take their pictures only then, so that a picture shows what
// the view shows once loaded rather than how far it got.

class COptionCrossView;
class OptionChainView;
class OptionProfileView;
class TradeProfileView;
class TradeSeekerView;

namespace e2e_views
{
// Every row chart of an option cross view has its option's bars: its grid, scales and
// strike column vary the picture well before they come.
bool CrossChartsHaveBars(COptionCrossView& cross);
// Every strike row of the chain's first expiration has its calls' and puts' volatility,
// the at-the-money put's solved.
bool ChainValued(OptionChainView& chain);
// The option profile has its contracts' days, every one of them loaded.
bool OptionProfileLoaded(OptionProfileView& profile);
// The trade profile's watched contract has trades on some day.
bool TradeProfileHasTrades(TradeProfileView& profile);
// The trade seeker lists results, and each column of its table shows a value in one of
// the rows in view.
bool ResultColumnsFilled(TradeSeekerView& seeker);
} // namespace e2e_views
