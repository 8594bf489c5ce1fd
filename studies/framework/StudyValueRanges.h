#pragma once
// The ranges of study settings that mean the same in many studies, and the
// exchange that holds a typed setting to one: a value outside it keeps the
// dialog open with the data-exchange message that names the field.

class CDataExchange;

struct StudyValueRange
{
    double minimum;
    double maximum;
};

// Standard deviations that set a band's width: positive and a few.
inline constexpr StudyValueRange kStdDevRange{0.1, 10.0};
// A level or threshold in standard deviations, which may also be 0.
inline constexpr StudyValueRange kStdDevLevelRange{0.0, 10.0};
// The same on either side of the mean.
inline constexpr StudyValueRange kSignedStdDevLevelRange{-10.0, 10.0};
// A band of an oscillator whose values lie between 0 and 100.
inline constexpr StudyValueRange kPercentBandRange{0.0, 100.0};
// A band of an oscillator without fixed bounds (a rate of change in percent,
// the commodity channel index).
inline constexpr StudyValueRange kOpenBandRange{-1000.0, 1000.0};
// A share in percent.
inline constexpr StudyValueRange kPercentRange{0.0, 100.0};
// A weight between none and all.
inline constexpr StudyValueRange kFractionRange{0.0, 1.0};

// DDX_Text of a double, then the range.
void DDX_Text(CDataExchange* dx, int id, double& value, StudyValueRange range);
// The same for an int band (the range's bounds rounded toward zero).
void DDX_Text(CDataExchange* dx, int id, int& value, StudyValueRange range);
