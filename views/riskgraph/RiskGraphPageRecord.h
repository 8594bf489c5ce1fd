#pragma once
// The risk graph's plot lines and spread entries in a page's tagged-record
// store. A reader reads the plain records of a group first, then enters its
// nested groups in order. The options projection view keeps its spread with
// the same spread-entry operations.

#include "options/spread/OptionSpread.h"
#include "views/riskgraph/RiskGraphPlotLineData.h"

#include <vector>

class CFlexiStore;

// One group per line, in order. Only the volatilities the line's type owns
// are written (Custom: one; CustomLegs: all; OffsetAllLegs: the offset).
void SavePlotLines(const std::vector<RiskGraphPlotLineData>& lines, CFlexiStore& store);
// Replaces `lines` with the group that comes next: always exactly four lines,
// the standard lines filling a short group and lines past the fourth dropped.
void LoadPlotLines(std::vector<RiskGraphPlotLineData>& lines, CFlexiStore& store);
// Reads one line group into `line`; false when the group held none of the
// line's tags (which is also what the end of the plot lines group gives).
bool LoadPlotLine(RiskGraphPlotLineData& line, CFlexiStore& store);

// One spread-entry group: active flag, colour, then the legs group. The
// strategy type is not stored.
void SaveOptionSpreadData(const OptionSpreadData& data, CFlexiStore& store);
// The colour and active flag change only when stored; the legs are replaced;
// the strategy type stays what the caller set.
void LoadOptionSpreadData(OptionSpreadData& data, CFlexiStore& store);
// The same inside a spread-entry group the caller has entered already.
void ReadOptionSpreadDataRecords(OptionSpreadData& data, CFlexiStore& store);

void SaveSpreadLegs(const std::vector<OptionSpread::Leg>& legs, CFlexiStore& store);
// Empties `legs`, then reads the legs group that comes next.
void LoadSpreadLegs(std::vector<OptionSpread::Leg>& legs, CFlexiStore& store);
// Reads one leg group; true when its option group held a strike, expiration
// or call flag. Symbol texts, multiplier and market price stay empty until
// the view binds the spread to the option chain.
bool LoadSpreadLeg(OptionSpread::Leg& leg, CFlexiStore& store);
