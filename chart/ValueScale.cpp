/*
 * Holds the value range of an axis together with its span and logarithms, and the list of badges
 * shown on it. Range changes pass through SetRange, which keeps the derived values in step and
 * marks the scale dirty. Save stores just the inversion, the auto-scale flag and the two ends;
 * Load rebuilds the rest through SetRange.
 */
#include "chart/ValueScale.h"

#include "core/store/FlexiStore.h"

#include <cmath>

double SafeLog10(double value)
{
    // Zero, negative and NaN inputs all become DBL_MIN, giving about -307.65 instead of an
    // infinity or NaN.
    return std::log10(value > 0 ? value : DBL_MIN);
}

ValueScale::ValueScale()
{
    badges.emplace_back();
}

void ValueScale::SetRange(double newMax, double newMin)
{
    // A range from values that overflowed (a study's parameters far out of the usual)
    // cannot be mapped, and a save would keep it: the scale stays as it was.
    if (HasRange(newMax, newMin) || !std::isfinite(newMax - newMin))
        return;
    max = newMax;
    min = newMin;
    // For a range of 1000 to 10 the span is 990, the logarithms are 3 and 1, and logSpan is 2.
    span = max - min;
    logMax = SafeLog10(max);
    logMin = SafeLog10(min);
    logSpan = logMax - logMin;
    dirty = true;
}

int ValueScale::AddBadge(double value, std::int32_t format, COLORREF text, COLORREF fill)
{
    if (value == DBL_MIN)
        return -1;
    if (usedBadges < 0)
        usedBadges = 0;
    // Growing the list can move it in memory, so pointers obtained from GetBadge must not be kept
    // across this call.
    if (static_cast<size_t>(usedBadges) >= badges.size())
        badges.resize(static_cast<size_t>(usedBadges) + 1);
    badges[static_cast<size_t>(usedBadges)] = {value, format, text, fill};
    return usedBadges++;
}

void ValueScale::SetBadge(int index, double value, std::int32_t format, COLORREF text, COLORREF fill)
{
    if (ValueScaleBadge* badge = GetBadge(index))
        *badge = {value, format, text, fill};
}

void ValueScale::ClearBadges()
{
    badges.clear();
    usedBadges = 0;
}

ValueScaleBadge* ValueScale::GetBadge(int index)
{
    return index >= 0 && static_cast<size_t>(index) < badges.size() ? &badges[static_cast<size_t>(index)]
                                                                    : nullptr;
}

const ValueScaleBadge* ValueScale::GetBadge(int index) const
{
    return const_cast<ValueScale*>(this)->GetBadge(index);
}

void ValueScale::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.WriteInt(kTagInverted, inverted);
    store.WriteInt(kTagAutoScale, autoScale ? 1 : 0);
    store.WriteDouble(kTagMax, max);
    store.WriteDouble(kTagMin, min);
    store.EndGroup();
}

void ValueScale::Load(CFlexiStore& store)
{
    store.BeginGroup();
    // DBL_MIN marks an end that was not in the file; a range with only one end is ignored.
    double loadedMax = DBL_MIN;
    double loadedMin = DBL_MIN;
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kTagInverted:
            inverted = record->GetInt();
            break;
        case kTagAutoScale:
            autoScale = record->GetInt() != 0;
            break;
        case kTagMax:
            loadedMax = record->GetDouble();
            break;
        case kTagMin:
            loadedMin = record->GetDouble();
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    // A damaged file must not leave the axis with a range it cannot map.
    if (loadedMax != DBL_MIN && loadedMin != DBL_MIN && std::isfinite(loadedMax) && std::isfinite(loadedMin))
        SetRange(loadedMax, loadedMin);
}
