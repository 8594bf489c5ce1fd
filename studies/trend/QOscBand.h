#pragma once
// One standard-deviation band of the QOsc family (also the band line the
// projection studies reuse): whether it is drawn, its multiplier of the
// StdDev series (or its level) and its pen. Saved as one group holding a
// value group {128 enabled, 398 multiplier} and the pen's own group.

#include "ui/theme/PenStyle.h"

#include <cstdint>

class CFlexiStore;

struct QOscBand
{
    static constexpr std::int32_t kTagEnabled = 128;
    static constexpr std::int32_t kTagMultiplier = 398;

    std::int32_t enabled = 0;
    double multiplier = 1.0;
    CPenStyle pen;

    void Save(CFlexiStore& store) const;
    // Values without a record keep what they held, so an older file keeps
    // the owner's defaults for them; other tags are skipped.
    void Load(CFlexiStore& store);
};

// The same record under the name its band-line users know it by.
using QOscBandLine = QOscBand;
