#include "options/pricing/BinomialTree.h"

#include "options/pricing/NormalDistribution.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <stdexcept>

namespace BinomialTreeDetail
{
// Trees up to this many steps reuse one buffer per thread; larger ones, which
// no caller makes today, get a buffer of their own so a thread never keeps a
// huge allocation.
constexpr int ReusedSteps = 4096;

struct DividendStep
{
    int step = 0;
    double restore = 1.0; // 1 / (1 - proportion): the price before the dividend
};

// Working storage of one valuation: the option values of one time step,
// updated in place from the last step back, and the powers u^j, j = -n..n,
// from which every node's price is read.
class TreeStorage
{
public:
    TreeStorage(int steps, std::size_t dividendCount)
    {
        try
        {
            const std::size_t nodes = static_cast<std::size_t>(steps) + 1;
            const std::size_t needed = nodes + 2 * nodes - 1;
            std::vector<double>& buffer = steps <= ReusedSteps ? ReusedNodes() : m_ownNodes;
            if (buffer.size() < needed)
                buffer.resize(needed);
            values = std::span<double>(buffer.data(), nodes);
            powers = buffer.data() + nodes + steps;
            std::vector<DividendStep>& dividendSteps = ReusedDividends();
            dividendSteps.clear();
            dividendSteps.reserve(dividendCount);
            dividends = &dividendSteps;
        }
        catch (const std::bad_alloc&)
        {
            throw OptionModelError("error");
        }
        catch (const std::length_error&)
        {
            throw OptionModelError("error");
        }
    }

    std::span<double> values;
    double* powers = nullptr; // powers[j] = u^j for j = -n..n
    std::vector<DividendStep>* dividends = nullptr;

    // Each power from its own exponent, so far nodes neither drift nor
    // underflow and the root's price is the underlying price exactly.
    void FillPowers(double logStep, int steps)
    {
        for (int j = -steps; j <= steps; ++j)
            powers[j] = std::exp(logStep * j);
    }

private:
    static std::vector<double>& ReusedNodes()
    {
        thread_local std::vector<double> nodes;
        return nodes;
    }
    static std::vector<DividendStep>& ReusedDividends()
    {
        thread_local std::vector<DividendStep> dividends;
        return dividends;
    }
    std::vector<double> m_ownNodes;
};

struct TreeShape
{
    double dt = 0.0;
    double up = 0.0;
    double down = 0.0;
    double upWeight = 0.0;   // p × discount
    double downWeight = 0.0; // (1 - p) × discount
    double sign = 1.0;       // +1 call, -1 put
};

TreeShape MakeShape(const OptionModelInputs& inputs, double volatility, int steps)
{
    TreeShape shape;
    shape.dt = inputs.years / steps;
    shape.up = std::exp(volatility * std::sqrt(shape.dt));
    shape.down = 1.0 / shape.up;
    if (!(shape.up > shape.down))
        throw OptionModelError("option model: the volatility is too small for the tree");
    const double growth = std::exp(inputs.rate * shape.dt);
    const double p = (growth - shape.down) / (shape.up - shape.down);
    const double discount = std::exp(-inputs.rate * shape.dt);
    shape.upWeight = p * discount;
    shape.downWeight = (1.0 - p) * discount;
    shape.sign = inputs.call ? 1.0 : -1.0;
    return shape;
}

// Dividends inside the tree, each at the step floor(time / T × n); returns
// the product of (1 - proportion) that lowers the terminal prices.
double CollectDividends(const OptionModelInputs& inputs, int steps, std::vector<DividendStep>& out)
{
    double factor = 1.0;
    for (const DividendEntry& dividend : inputs.dividends)
    {
        if (!DividendBeforeExpiry(dividend, inputs.years))
            continue;
        const double position = std::floor(dividend.years / inputs.years * steps);
        const int step = std::clamp(static_cast<int>(position), 0, steps - 1);
        out.push_back({step, 1.0 / (1.0 - dividend.proportion)});
        factor *= 1.0 - dividend.proportion;
    }
    return factor;
}

// Prices of step i are S × J(i) × u^(2k - i), J(i) the product of (1 - proportion)
// over the dividends paid before step i: a dividend at step i is added back.
double PriceFactorAfterDividends(const TreeStorage& tree, double factor, int step)
{
    for (const DividendStep& dividend : *tree.dividends)
    {
        if (dividend.step == step)
            factor *= dividend.restore;
    }
    return factor;
}

void FillTerminalNodes(TreeStorage& tree, const TreeShape& shape, double start, double strike, int steps)
{
    for (int k = 0; k <= steps; ++k)
        tree.values[k] = std::max(0.0, shape.sign * (start * tree.powers[2 * k - steps] - strike));
}

// One step back with early exercise: the larger of holding and exercising.
void RollBackAmerican(TreeStorage& tree, const TreeShape& shape, double start, double strike, int step)
{
    double* values = tree.values.data();
    const double* powers = tree.powers - step;
    for (int k = 0; k <= step; ++k)
    {
        const double held = shape.upWeight * values[k + 1] + shape.downWeight * values[k];
        values[k] = std::max(held, shape.sign * (start * powers[2 * k] - strike));
    }
}

void RollBackEuropean(TreeStorage& tree, const TreeShape& shape, int step)
{
    double* values = tree.values.data();
    for (int k = 0; k <= step; ++k)
        values[k] = shape.upWeight * values[k + 1] + shape.downWeight * values[k];
}

// vega and rho of the closed form, per point, with the first dividend as yield.
void ClosedFormVegaRho(const OptionModelInputs& inputs, double volatility, OptionModelResult& figures)
{
    const double S = inputs.underlying;
    const double K = inputs.strike;
    const double T = inputs.years;
    const double q = FirstDividendProportion(inputs);
    const double d1 = (std::log(S / K) + (volatility * volatility / 2.0 + inputs.rate - q) * T) /
                      (volatility * std::sqrt(T));
    const double d2 = d1 - volatility * std::sqrt(T);
    const double discountedStrike = K * T * std::exp(-inputs.rate * T);
    figures.vega = std::sqrt(T) * S * 0.01 * NormalPdf(d1);
    figures.rho = inputs.call ? discountedStrike * NormalCdf(d2) * 0.01
                              : -discountedStrike * (1.0 - NormalCdf(d2)) * 0.01;
}
} // namespace BinomialTreeDetail

double BinomialTree(OptionModelResult* result, const OptionModelInputs& inputs, double volatility, int steps)
{
    using namespace BinomialTreeDetail;
    CheckOptionModelInputs(inputs, volatility);
    if (steps < 2)
        throw OptionModelError("option model: the tree needs at least two steps");

    const TreeShape shape = MakeShape(inputs, volatility, steps);
    TreeStorage tree(steps, inputs.dividends.size());
    tree.FillPowers(volatility * std::sqrt(shape.dt), steps);
    const double S = inputs.underlying;
    const double K = inputs.strike;
    double start = S * CollectDividends(inputs, steps, *tree.dividends);
    FillTerminalNodes(tree, shape, start, K, steps);

    double step2[3] = {};
    double step1[2] = {};
    if (steps == 2)
        std::copy_n(tree.values.begin(), 3, step2);
    for (int i = steps - 1; i >= 0; --i)
    {
        if (inputs.american)
        {
            start = PriceFactorAfterDividends(tree, start, i);
            RollBackAmerican(tree, shape, start, K, i);
        }
        else
        {
            RollBackEuropean(tree, shape, i);
        }
        if (i == 2)
            std::copy_n(tree.values.begin(), 3, step2);
        else if (i == 1)
            std::copy_n(tree.values.begin(), 2, step1);
    }

    const double u = shape.up;
    const double d = shape.down;
    OptionModelResult figures;
    figures.volatility = volatility;
    figures.value = tree.values[0];
    figures.delta = (step1[1] - step1[0]) / ((u - d) * S);
    figures.gamma = ((step2[2] - step2[1]) / (S * u * u - S) - (step2[1] - step2[0]) / (S - S * d * d)) /
                    ((u * u - d * d) * S * 0.5);
    figures.theta = (step2[1] - figures.value) / (2.0 * shape.dt) / 365.0;
    if (inputs.american)
        ClosedFormVegaRho(inputs, volatility, figures);
    CheckOptionModelResult(figures);
    if (result)
        *result = figures;
    return figures.value;
}
