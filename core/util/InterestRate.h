#pragma once
// The process-wide interest rate in percent: the three-month rate of the data
// service's login reply, 0 until a reply has set it. Option valuation divides
// it by 100. Safe to read and write from any thread.

double GetInterestRatePercent();
void SetInterestRatePercent(double percent);
