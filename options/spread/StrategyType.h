#pragma once

#include <cstdint>

// The code of an option strategy. Besides the catalogue's strategies it holds three
// bookkeeping values (0, 1, 2) and the two put butterflies, which have no catalogue row.
using StrategyType = std::int32_t;

namespace strategy_type
{
constexpr StrategyType NotRecognised = 0; // legs present, no known strategy
constexpr StrategyType NotClassified = 1;
constexpr StrategyType NoLegs = 2;
constexpr StrategyType BullCallSpread = 3;
constexpr StrategyType BullPutSpread = 4;
constexpr StrategyType BearCallSpread = 5;
constexpr StrategyType LongStraddle = 6;
constexpr StrategyType LongButterfly = 7;
constexpr StrategyType CallCalendarSpread = 8;
constexpr StrategyType PutCalendarSpread = 9;
constexpr StrategyType CoveredCall = 10;
constexpr StrategyType BearPutSpread = 11;
constexpr StrategyType LongStrangle = 12;
constexpr StrategyType Collar = 16;
constexpr StrategyType BearCallDiagonal = 18;
constexpr StrategyType BullPutDiagonal = 19;
constexpr StrategyType CallRatioBackspread = 20;
constexpr StrategyType PutRatioBackspread = 21;
constexpr StrategyType LongIronCondor = 22;
constexpr StrategyType LongStock = 23;
constexpr StrategyType ShortStock = 24;
constexpr StrategyType LongCall = 25;
constexpr StrategyType ShortPut = 26;
constexpr StrategyType ShortCall = 27;
constexpr StrategyType LongPut = 28;
constexpr StrategyType ShortStraddle = 29;
constexpr StrategyType ShortStrangle = 30;
constexpr StrategyType LongCallCondor = 31;
constexpr StrategyType ShortCallCondor = 32;
constexpr StrategyType ShortIronCondor = 33;
constexpr StrategyType LongPutCondor = 34;
constexpr StrategyType ShortPutCondor = 35;
constexpr StrategyType ShortButterfly = 36;
constexpr StrategyType LongPutButterfly = 37;
constexpr StrategyType ShortPutButterfly = 38;
constexpr StrategyType LongIronButterfly = 39;
constexpr StrategyType ShortIronButterfly = 40;
constexpr StrategyType CallRatioSpread = 41;
constexpr StrategyType PutRatioSpread = 42;
constexpr StrategyType MarriedPut = 43;
constexpr StrategyType SyntheticShortStock = 44;
constexpr StrategyType SyntheticLongStock = 45;
constexpr StrategyType BullCallDiagonal = 46;
constexpr StrategyType BearPutDiagonal = 47;
constexpr StrategyType LongStrip = 48;
constexpr StrategyType LongStrap = 49;
constexpr StrategyType ShortStrip = 50;
constexpr StrategyType ShortStrap = 51;

// Bits in a set of strategy types: bit n stands for code n.
constexpr int SetBitCount = 52;
} // namespace strategy_type
