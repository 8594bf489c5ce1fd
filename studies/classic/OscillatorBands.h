#pragma once
// What the banded oscillators (RSI, stochastic, rate of change, Williams %R
// and their cycle variants) share: the four display types, the level lines
// and level shading they select, and the value badges. UI thread only.

#include "platform/base/Types.h"

#include <cstdint>
#include <initializer_list>

class CDC;
class CFlexiStore;
struct FlexiRecord;
class COperator;
class CStudy;
class CTimeScalePane;
class CVerticalPriceScale;
class CWnd;

namespace oscillator_display
{
constexpr int kLine = 0;
constexpr int kLineWithBands = 1;
constexpr int kLineWithBandsAndShading = 2;
constexpr int kLineWithShading = 3;
} // namespace oscillator_display

struct OscillatorBands
{
    int displayType = oscillator_display::kLineWithBands;
    double upperLevel = 0;
    double lowerLevel = 0;
    COLORREF upperColor = 0;
    COLORREF lowerColor = 0;
    int lineWidth = 1;
};

// The level lines (with bands), then the level shading of each series (with
// shading), in that order; the caller draws its lines afterwards.
void DrawOscillatorBands(const CStudy& study, CDC* dc, const CRect& plot,
                         const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                         std::initializer_list<const COperator*> shaded, const OscillatorBands& bands);

// A badge on the study's value scale for the last present value of the
// series at or before `bar`: fill in `fill`, text black or white to suit.
// Nothing when there is none.
void AddLastValueBadge(CStudy& study, const COperator& series, int bar, int format, COLORREF fill);

// "Line", "Line with Bands", "Line with Bands and Shading", "Line with Shading".
void FillDisplayTypeCombo(CWnd* dialog, int comboId);

// The display type, the two levels and their colours are stored under the same
// tags by every banded oscillator; the levels are doubles, or ints where the
// study's record has them so.
namespace band_tags
{
constexpr std::int32_t kDisplayType = 142;
constexpr std::int32_t kUpperLevel = 143;
constexpr std::int32_t kLowerLevel = 144;
constexpr std::int32_t kUpperColor = 145;
constexpr std::int32_t kLowerColor = 146;
} // namespace band_tags

// Writes the upper and lower level, then their colours.
void SaveBandLevels(CFlexiStore& store, double upper, double lower, COLORREF upperColor, COLORREF lowerColor);
void SaveBandLevels(CFlexiStore& store, int upper, int lower, COLORREF upperColor, COLORREF lowerColor);

// Takes a record under one of the five tags (one of another kind changes
// nothing); false when the record is under none of them.
bool LoadBandField(const FlexiRecord& record, int& displayType, double& upper, double& lower,
                   COLORREF& upperColor, COLORREF& lowerColor);
bool LoadBandField(const FlexiRecord& record, int& displayType, int& upper, int& lower, COLORREF& upperColor,
                   COLORREF& lowerColor);
