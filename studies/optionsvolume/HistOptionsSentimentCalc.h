#pragma once
// The daily call and put amounts of the options-sentiment study spread over
// the bars of a daily chart, and everything derived from them: difference,
// ratios with signals, range and deviation bands, the amounts against their
// average and the put/call reversal. Computed in full, never incrementally.

#include "core/data/Field.h"

#include <cstdint>
#include <span>

class OptionsVolumeMapStudyResponse;

namespace hist_sentiment
{
enum Output : int
{
    kCallsPV,
    kPutsPV,
    kCallsCV,
    kPutsCV,
    kCallsOI,
    kPutsOI,
    kDiff,
    kPutCallRatio,
    kPutCallSignal,
    kCallPutRatio,
    kCallPutSignal,
    kSmoothPC,
    kSmoothCP,
    kRawDiff,
    kPCPctUpper,
    kPCPctLower,
    kPCRngHigh,
    kPCRngLow,
    kCPPctUpper,
    kCPPctLower,
    kCPRngHigh,
    kCPRngLow,
    kPCSDUpper,
    kPCSDLower,
    kCPSDUpper,
    kCPSDLower,
    kPCMA,
    kCPMA,
    kCallRatioAvg,
    kPutRatioAvg,
    kCallAvgRatio,
    kPutAvgRatio,
    kPutCallReversal,
    kCallPutReversal,
    kOutputCount
};

// Premium volume, contract volume, open interest.
enum Model : int
{
    kPremiumVolume,
    kContractVolume,
    kOpenInterest
};

// The range and deviation bands of one ratio.
struct RatioBands
{
    int lookBack = 250;
    int upperPercent = 80;
    int lowerPercent = 20;
    int deviationLength = 21;
    double deviationMultiplier = 2.0;
};

struct Parameters
{
    int model = kContractVolume;
    bool smoothing = true;
    int smoothingLength = 3;
    int putCallSignalLength = 3;
    int callPutSignalLength = 3;
    int accumulation = 1;
    int averageRatioLength = 5;
    double putCallUpperThreshold = 200.0;
    double putCallLowerThreshold = 100.0;
    RatioBands putCall;
    RatioBands callPut;
    int minReversalLength = 4;
};

// The Heikin-Ashi open, high and close of the chart's bar study.
struct HeikinAshi
{
    const COperator& open;
    const COperator& high;
    const COperator& close;
};

// The outputs in order, with their names and flags.
void AddOutputs(FieldVector& outputs);

// barTimes: the chart's bars (ascending). Every output is recomputed.
void Calculate(std::span<const std::int32_t> barTimes, const OptionsVolumeMapStudyResponse& reply,
               const HeikinAshi& bars, const Parameters& parameters, FieldVector& outputs);

// The reversal rule alone: 1 or 2 at each confirmation bar of output.
void CalcPutCallReversal(const HeikinAshi& bars, const COperator& ratio, const Parameters& parameters,
                         CField& output);
} // namespace hist_sentiment
