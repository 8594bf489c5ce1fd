#pragma once

#include "views/riskgraph/curves/ConstrainedSpline5.h"
#include "views/riskgraph/curves/OptionSpreadValueCalc.h"
#include "views/riskgraph/curves/ValueGreeksPL.h"

#include <array>
#include <map>
#include <memory>
#include <set>

// Sampled points of one curve by underlying price, one record per price; only ever grows.
using CurveMap = std::map<double, ValueGreeksPL>;
using CurveMapPtr = std::shared_ptr<CurveMap>;
using CurveSpline = ConstrainedSpline5<double, ValueGreeksPL>;

// What a quantity of one spread on one plot line is worth at an underlying price, as the panes
// read it. A spread without model-priced legs (mode 0) is piecewise linear between its grid keys
// and is read exactly there; otherwise (modes 1 and 2) the sampled model part comes from the
// splines and the rest is evaluated exactly at every x. UI thread only.
class NowAndLaterOptionSpreadValueCalc
{
public:
    NowAndLaterOptionSpreadValueCalc(int mode, std::set<double> gridKeys, OptionSpreadValueCalcPtr calc);

    // Linear between the evaluations at the grid keys around x (the first or last two keys
    // outside them); 0 without keys or for a type outside 0-6.
    double InterpolateExact(double x, double cost, int type) const;
    // Field `type` at x; readers pass the cost basis only for ProfitLoss.
    double ValueAt(double x, int type, double cost) const;

    int GetMode() const { return m_mode; }
    const std::set<double>& GetGridKeys() const { return m_gridKeys; }
    const OptionSpreadValueCalcPtr& GetCalc() const { return m_calc; }
    bool HasSplines() const { return m_splines[0] != nullptr; }

    // One spline per quantity in the order pl, delta, gamma, theta, vega, rho, value.
    const std::array<std::shared_ptr<const CurveSpline>, ValueGreeksPL::FieldCount>& GetSplines() const
    {
        return m_splines;
    }
    void SetSpline(int slot, std::shared_ptr<const CurveSpline> spline);

private:
    int m_mode = 0;
    std::set<double> m_gridKeys;
    OptionSpreadValueCalcPtr m_calc;
    std::array<std::shared_ptr<const CurveSpline>, ValueGreeksPL::FieldCount> m_splines;
};

using NowAndLaterPtr = std::shared_ptr<NowAndLaterOptionSpreadValueCalc>;

// Makes the seven splines over the shared points (replacing earlier ones); they read the map in
// place, so later points are seen by all seven.
void BuildCurveSplines(NowAndLaterOptionSpreadValueCalc& target, std::shared_ptr<const CurveMap> points,
                       double spacing);
