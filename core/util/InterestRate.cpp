/*
 * Keeps the rate in one function-local atomic; relaxed order makes each access whole but orders no
 * other memory around it.
 */
#include "core/util/InterestRate.h"

#include <atomic>

namespace InterestRateDetail
{
std::atomic<double>& Rate()
{
    static std::atomic<double> rate{0.0};
    return rate;
}
} // namespace InterestRateDetail

double GetInterestRatePercent()
{
    return InterestRateDetail::Rate().load(std::memory_order_relaxed);
}

void SetInterestRatePercent(double percent)
{
    InterestRateDetail::Rate().store(percent, std::memory_order_relaxed);
}
