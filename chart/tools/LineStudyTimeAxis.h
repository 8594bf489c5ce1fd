#pragma once
// What a drawing tool needs of the chart's time axis: bar index to pixel
// column and back, bar time to index and back, the visible bars and the bar
// spacing. The chart's time-scale pane provides it; tools only read it.

#include <cstdint>

class COperator;

class ITimeScaleMapping
{
public:
    virtual ~ITimeScaleMapping() = default;

    // Pixel x of the centre of bar `index` (any index, also off screen).
    virtual int IndexToX(int index) const = 0;
    // Bar index under pixel x, unbounded.
    virtual int XToIndex(int x) const = 0;
    // Index of the bar at or before `time`; -1 without data.
    virtual int TimeToIndex(std::int32_t time) const = 0;
    // Time of bar `index`, projected beyond the last bar; -1 without data.
    virtual std::int32_t IndexToTime(int index) const = 0;
    virtual int GetFirstVisibleIndex() const = 0;
    virtual int GetLastVisibleIndex() const = 0;
    // Pixels from one bar centre to the next.
    virtual int GetBarSpacing() const = 0;
};

class ValueScale;

// The study a tool is drawn on, as far as its tools use it: the time axis of
// its chart (null while the chart has none), the value scale its tools map
// through (null when the caller's axis is to be asked) and, for the tools
// computed from prices, the study's kind and outputs.
class ILineStudyOwner
{
public:
    // Command ids of the studies whose outputs 0..3 are Open, High, Low, Close.
    static constexpr int kPriceStudy = 33799;
    static constexpr int kCompareStudy = 32832;

    virtual ~ILineStudyOwner() = default;
    virtual const ITimeScaleMapping* GetTimeScale() const = 0;
    // The study's command id; 0 when unknown.
    virtual int GetStudyCommandId() const { return 0; }
    // Output `index` of the study, or null when it has none.
    virtual const COperator* GetStudyOutput(int /*index*/) const { return nullptr; }
    // The study's primary output, or null.
    virtual const COperator* GetStudyPrimaryOutput() const { return nullptr; }
    // Bars of the chart's data, less those hidden in bar replay; 0 without data.
    virtual int GetChartBarCount() const { return 0; }

    bool IsPriceStudy() const
    {
        const int id = GetStudyCommandId();
        return id == kPriceStudy || id == kCompareStudy;
    }
    virtual const ValueScale* GetValueScale() const { return nullptr; }
};
