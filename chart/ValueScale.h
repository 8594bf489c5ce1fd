#pragma once
// The value range of one study or pane on a vertical axis: its maximum and
// minimum with the derived span and base-10 logarithms, the tick step and top
// tick of the axis labels, the display-format code of its values, and the
// value badges that studies put on the axis (badge 0 is the crosshair value).
//
// A plain record owned by its study or pane; the axis renderer that shows it
// (CVerticalPriceScale) only points to it. UI thread only: ranges are written
// during the chart's rescale pass while the caller holds the chart's data lock.

#include "platform/base/Types.h"

#include <cfloat>
#include <cstdint>
#include <vector>

class CFlexiStore;

// One coloured value label on an axis. DBL_MIN marks an empty badge.
struct ValueScaleBadge
{
    double value = DBL_MIN;
    std::int32_t formatCode = 0;
    COLORREF textColor = 0;
    COLORREF fillColor = 0;
};

// Badges of this format code sit in a fixed slot (index i at (i - 1) label
// heights from the top of the axis) instead of at their value's height.
constexpr std::int32_t kFixedSlotBadgeFormat = 2000;

class ValueScale
{
public:
    // Record tags.
    static constexpr std::int32_t kTagInverted = 114;
    static constexpr std::int32_t kTagAutoScale = 225;
    static constexpr std::int32_t kTagMax = 160;
    static constexpr std::int32_t kTagMin = 159;

    // Range 0..1, tick step 1, format code 2, dirty, auto-scale and badges
    // shown; one empty badge record, none in use.
    ValueScale();

    // Nothing when both equal the current ones (so an unchanged range keeps
    // its ticks); otherwise stores them, recomputes span and logarithms
    // (a bound of 0 or less takes the logarithm of DBL_MIN) and marks dirty.
    void SetRange(double newMax, double newMin);
    bool HasRange(double testMax, double testMin) const { return max == testMax && min == testMin; }

    // Fills the badge at the used count (adding a record when there are not
    // that many) and answers its index; -1, and nothing added, for DBL_MIN.
    int AddBadge(double value, std::int32_t format, COLORREF text, COLORREF fill);
    // Overwrites badge `index`; nothing when there is no such record.
    void SetBadge(int index, double value, std::int32_t format, COLORREF text, COLORREF fill);
    // Keeps badge 0 (the crosshair value) in use and frees the others for
    // this pass; the records stay for reuse.
    void KeepFirstBadge() { usedBadges = 1; }
    // Deletes every badge record.
    void ClearBadges();
    int GetBadgeCount() const { return static_cast<int>(badges.size()); }
    // Badge `index`, or null when there is no such record.
    ValueScaleBadge* GetBadge(int index);
    const ValueScaleBadge* GetBadge(int index) const;

    // One group: 114 inverted, 225 auto-scale, 160 max, 159 min. Loading
    // accepts any order and skips other tags; the range is taken only when
    // both bounds are present and finite (then as SetRange does).
    void Save(CFlexiStore& store) const;
    void Load(CFlexiStore& store);

    std::int32_t inverted = 0; // non-zero: minimum at the top
    double max = 1;
    double min = 0;
    double span = 1;
    double logMax = 1;
    double logMin = 0;
    double logSpan = 1;
    double tickStep = 1;
    double topTick = 1;
    std::int32_t formatCode = 2;
    bool dirty = true;                   // the range changed since the ticks were computed
    bool autoScale = true;               // the owner applies the computed visible range
    bool showBadges = true;              // false: the axis draws none of this scale's badges
    std::vector<ValueScaleBadge> badges; // records reused from pass to pass
    int usedBadges = 0;
};

// log10 of the value, of DBL_MIN for values of 0 or less.
double SafeLog10(double value);
