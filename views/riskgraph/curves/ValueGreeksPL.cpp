/*
 * Maps the DataType codes to the fields of a record and to the spline slots of a curve. Codes and
 * slots are two different numberings, and CurveSlotOf converts the first into the second.
 * TypeOfSlot and Selectors both follow the slot order and have to be changed together, or a spline
 * would interpolate one quantity and be read as another.
 */
#include "views/riskgraph/curves/ValueGreeksPL.h"

#include <array>
#include <cstddef>

namespace valuegreekspl
{
// Codes 1 to 5 keep their number as slot; ProfitLoss (code 6) takes slot 0 and Value (code 0)
// takes slot 6.
constexpr std::array<int, ValueGreeksPL::FieldCount> TypeOfSlot = {
    ValueGreeksPL::ProfitLoss, ValueGreeksPL::Delta, ValueGreeksPL::Gamma, ValueGreeksPL::Theta,
    ValueGreeksPL::Vega,       ValueGreeksPL::Rho,   ValueGreeksPL::Value,
};

const std::array<ValueGreeksSelector, ValueGreeksPL::FieldCount>& Selectors()
{
    // Built on the first call and kept for the life of the program, so the references
    // CurveSelector hands out stay valid.
    static const std::array<ValueGreeksSelector, ValueGreeksPL::FieldCount> selectors = {
        [](const ValueGreeksPL& point) { return point.pl; },
        [](const ValueGreeksPL& point) { return point.delta; },
        [](const ValueGreeksPL& point) { return point.gamma; },
        [](const ValueGreeksPL& point) { return point.theta; },
        [](const ValueGreeksPL& point) { return point.vega; },
        [](const ValueGreeksPL& point) { return point.rho; },
        [](const ValueGreeksPL& point) { return point.value; },
    };
    return selectors;
}
} // namespace valuegreekspl

double ValueGreeksPL::Get(int type) const
{
    switch (type)
    {
    case Value:
        return value;
    case Delta:
        return delta;
    case Gamma:
        return gamma;
    case Theta:
        return theta;
    case Vega:
        return vega;
    case Rho:
        return rho;
    case ProfitLoss:
        return pl;
    default:
        return 0.0;
    }
}

// The pointer leads into this record and is valid only as long as the record is.
double* ValueGreeksPL::Field(int type)
{
    switch (type)
    {
    case Value:
        return &value;
    case Delta:
        return &delta;
    case Gamma:
        return &gamma;
    case Theta:
        return &theta;
    case Vega:
        return &vega;
    case Rho:
        return &rho;
    case ProfitLoss:
        return &pl;
    default:
        return nullptr;
    }
}

const char* ValueGreeksPL::DisplayText(int type)
{
    switch (type)
    {
    case Value:
        return "Value";
    case Delta:
        return "Delta";
    case Gamma:
        return "Gamma";
    case Theta:
        return "Theta";
    case Vega:
        return "Vega";
    case Rho:
        return "Rho";
    default:
        return "";
    }
}

int CurveSlotOf(int type)
{
    for (int slot = 0; slot < ValueGreeksPL::FieldCount; ++slot)
    {
        if (valuegreekspl::TypeOfSlot[slot] == type)
            return slot;
    }
    return -1;
}

const ValueGreeksSelector& CurveSelector(int slot)
{
    // A slot outside 0-6 throws std::out_of_range; -1, which CurveSlotOf gives for an unknown
    // code, becomes a huge index and throws too.
    return valuegreekspl::Selectors().at(static_cast<std::size_t>(slot));
}
