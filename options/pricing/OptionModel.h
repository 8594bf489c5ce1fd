#pragma once
// The records the pricing models read and fill, shared by the binomial tree,
// the closed form and the implied-volatility solvers.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Steps of every tree valuation made through the entry points.
constexpr int OptionTreeSteps = 1200;

// One discrete dividend: when it is paid, in years from now, and its size as
// a proportion of the price (0.02 is 2 %).
struct DividendEntry
{
    double years = 0.0;
    double proportion = 0.0;
};

using DividendList = std::vector<DividendEntry>;

struct OptionModelInputs
{
    bool american = true;
    bool call = true;
    double underlying = 0.0;
    double strike = 0.0;
    double years = 0.0;
    double rate = 0.0;
    DividendList dividends;
    double targetPrice = 0.0; // market price an implied-volatility solve aims at; 0 for plain valuation
};

// Units depend on the model: the tree reports theta per calendar day and vega
// and rho per point; the closed form theta per year and vega and rho per 1.0.
struct OptionModelResult
{
    double volatility = 0.0;
    double value = 0.0;
    double delta = 0.0;
    double gamma = 0.0;
    double theta = 0.0;
    double vega = 0.0;
    double rho = 0.0;
};
static_assert(sizeof(OptionModelResult) == 7 * sizeof(double), "callers read the result as seven doubles");

// Raised by the models for inputs they cannot value (a price, strike, time or
// volatility that is not positive, a value that is not finite), for a result
// that is not finite, and when the tree's working storage cannot be obtained.
class OptionModelError : public std::runtime_error
{
public:
    explicit OptionModelError(const std::string& what) : std::runtime_error(what) {}
};

// The inputs as every entry point prepares them: American when the style
// starts with 'a', a call when the type starts with 'c', T = days / 365, one
// dividend (dividendDays / 365, dividend) unless the dividend is exactly 0.
OptionModelInputs MakeOptionModelInputs(std::string_view style, std::string_view type, double underlying,
                                        double strike, double days, double rate, double dividendDays,
                                        double dividend);

// Throws OptionModelError when the inputs with this volatility cannot be valued.
void CheckOptionModelInputs(const OptionModelInputs& inputs, double volatility);

// A dividend paid before today or at or after expiration does not change the
// option's value, so the models leave it out.
bool DividendBeforeExpiry(const DividendEntry& dividend, double years);

// The proportion of the first dividend paid before expiration, 0 when none;
// the closed form treats it as the dividend yield.
double FirstDividendProportion(const OptionModelInputs& inputs);

// Throws OptionModelError unless every figure of the result is finite.
void CheckOptionModelResult(const OptionModelResult& result);
