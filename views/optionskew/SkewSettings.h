#pragma once
// The option skew view's settings: one record per skew type with up to eight
// plot lines, the plot-line requests derived from the active record, and the
// tagged page format of all three records.
//
// A plain value type; the view and its header use it on the UI thread only.

#include "platform/base/Types.h"

#include <cstdint>
#include <variant>
#include <vector>

class CFlexiStore;

namespace common_definitions
{
// 0: one curve per expiration across strikes; 1: one curve per strike across expirations;
// 2: an expiration window that only stored settings select.
enum e_skewtype_t : int
{
    skewStrike = 0,
    skewTime = 1,
    skewWindow = 2,
};
// 0 real time; any other value locks the plotted values.
enum e_pausestatus_t : int
{
    pauseRealTime = 0,
    pauseLocked = 1,
};
// The volatility reference line codes of the header's buttons (1 none .. 9 45-day HV).
using defaulthvchangehint_t = int;
} // namespace common_definitions

// An expiration (local seconds) or a strike.
using SkewLineValue = std::variant<std::int32_t, double>;

inline bool IsExpiryValue(const SkewLineValue& value)
{
    return std::holds_alternative<std::int32_t>(value);
}

// One curve the plot draws.
struct SkewLineRequest
{
    COLORREF colour = 0;
    double weight = 2.0; // pen width
    SkewLineValue value{std::int32_t{0}};
    bool call = true;
    int put = 0; // 0 the call request, 1 the put request; also the pen's dash style
};

struct SkewLineRequestSet
{
    std::vector<SkewLineRequest> requests;
    int count = 5;
    int display = 0;
};

struct DlgStrikeSkewData
{
    // Page tags.
    static constexpr std::int32_t kTagEnabled = 539;
    static constexpr std::int32_t kTagColour = 540;
    static constexpr std::int32_t kTagStrike = 542;
    static constexpr std::int32_t kTagExpiry = 543;
    static constexpr std::int32_t kTagDisplay = 544;
    static constexpr std::int32_t kTagSide = 545;
    static constexpr std::int32_t kTagCount = 546;
    static constexpr std::int32_t kTagValueGroup = 549;

    struct Line
    {
        Line() = default;
        Line(bool enabled, COLORREF colour, SkewLineValue value)
            : enabled(enabled), colour(colour), value(value)
        {
        }

        void Save(CFlexiStore& store) const;
        // Reads the next line group; false when the group held no line (the end of the lines).
        bool Load(CFlexiStore& store);

        bool operator==(const Line& other) const = default;

        bool enabled = false;
        COLORREF colour = 0;
        SkewLineValue value{std::int32_t{0}};
    };

    // The requests of the enabled lines: a call request for side 0 or 2, then a put request
    // for side 1 or 2, line by line; count and display copied.
    SkewLineRequestSet ExpandLines() const;

    // Back, front and skipWeeklies are not stored; the type is the record's position.
    void Save(CFlexiStore& store) const;
    void Load(CFlexiStore& store);

    bool operator==(const DlgStrikeSkewData& other) const = default;

    common_definitions::e_skewtype_t type = common_definitions::skewStrike;
    int display = 0; // 0 volatility, 1 delta, 2 theta
    int side = 0;    // 0 calls, 1 puts, 2 both
    int count = 5;
    int back = 0;
    int front = 0;
    bool skipWeeklies = false;
    std::vector<Line> lines;
};
