/*
 * Holds the button texts of the heat map's form, works out the summary window's size and moves the
 * settings to and from the page record. Saving and loading share one set of tags, so a field is
 * found again whatever its place in the group. Numbers that index the two name tables are
 * range-checked both on loading and on lookup. The pixel sizes are zero until FromDialogUnits has
 * filled them, and SummarySize depends on them.
 */
#include "views/grouprotation/HeatMapSettings.h"

#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"

#include <cmath>

const char* const HeatMapSortMethodNames[kHeatMapSortMethods + 1] = {
    "",
    "Total Options Volume",
    "Call Volume",
    "Put Volume",
    "Total Open Interest",
    "Call Open Interest",
    "Put Open Interest",
    "Call Volume Imbalance",
    "Put Volume Imbalance",
    "Call Volume Above 5D Avg",
    "Put Volume Above 5D Avg",
};

const char* const HeatMapDisplayNames[kHeatMapDisplays] = {
    "None", "Volume && 5-Day Avg", "Volume && 10-Day Avg", "Open Int && 5-Day Avg", "Open Int && 10-Day Avg",
};

namespace
{
// Starts at 1 because entry 0 of the name table stands for no method: 10 passes, 0 and 11 do not.
bool ValidSortMethod(int sortMethod)
{
    return sortMethod >= 1 && sortMethod <= kHeatMapSortMethods;
}

// Here 0 is a real choice, "None", so 0 to 4 pass.
bool ValidDisplay(int display)
{
    return display >= 0 && display < kHeatMapDisplays;
}
} // namespace

HeatMapSummaryMetrics HeatMapSummaryMetrics::FromDialogUnits()
{
    HeatMapSummaryMetrics metrics;
    metrics.height = DlgUnits::YToPixels(120);
    metrics.chartWidth = DlgUnits::XToPixels(100);
    // The 8 pixels are added after the conversion, so they do not grow with the font: 32 units
    // that come to 56 pixels give 64.
    metrics.valueWidth = DlgUnits::XToPixels(32) + 8;
    metrics.labelWidth = DlgUnits::XToPixels(64);
    metrics.markerSize = static_cast<int>(8 * GetPrivateFonts().scale);
    return metrics;
}

CSize HeatMapSettings::SummarySize() const
{
    // Starts from both panels. With C 175, V 64 and L 112 this is 415; history only gives 239 and
    // summary only 176. The painter's Draw splits the body by the same sums, so the two must
    // change together.
    int width = metrics.chartWidth + 2 * metrics.valueWidth + metrics.labelWidth;
    if (summaryDisplay == 1)
        width = metrics.chartWidth + metrics.valueWidth;
    else if (summaryDisplay == 2)
        width = metrics.labelWidth + metrics.valueWidth;
    return CSize(width, metrics.height);
}

void HeatMapSettings::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.WriteInt(kTagOptionType, optionType);
    store.WriteInt(kTagExpiration, expiration);
    store.WriteInt(kTagStrikes, strikes);
    store.WriteInt(kTagSortMethod, sortMethod);
    store.WriteInt(kTagDisplay, display);
    store.WriteInt(kTagPopupSummary, popupSummary);
    store.WriteInt(kTagSummaryDisplay, summaryDisplay);
    store.WriteInt(kTagHistoryMode, historyMode);
    store.WriteInt(kTagStockFilterOn, stockFilterOn);
    store.WriteDouble(kTagMinimumOptionsVolume, minimumOptionsVolume);
    store.WriteDouble(kTagMinimumPrice, minimumPrice);
    store.WriteDouble(kTagMaximumPrice, maximumPrice);
    store.EndGroup();
}

void HeatMapSettings::Load(CFlexiStore& store)
{
    store.BeginGroup();
    // A null record ends the loop. A tag missing from the group leaves its field as it was before
    // the call.
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kTagOptionType:
            optionType = record->GetInt();
            break;
        case kTagExpiration:
            expiration = record->GetInt();
            break;
        case kTagStrikes:
            strikes = record->GetInt();
            break;
        case kTagSortMethod:
            // The form names the value through its table: an unknown one keeps the default.
            if (ValidSortMethod(record->GetInt()))
                sortMethod = record->GetInt();
            break;
        case kTagDisplay:
            if (ValidDisplay(record->GetInt()))
                display = record->GetInt();
            break;
        case kTagPopupSummary:
            popupSummary = record->GetInt();
            break;
        case kTagSummaryDisplay:
            summaryDisplay = record->GetInt();
            break;
        case kTagHistoryMode:
            historyMode = record->GetInt();
            break;
        case kTagStockFilterOn:
            stockFilterOn = record->GetInt();
            break;
        // A filter bound that is infinite or no number keeps what was there.
        case kTagMinimumOptionsVolume:
            if (std::isfinite(record->GetDouble()))
                minimumOptionsVolume = record->GetDouble();
            break;
        case kTagMinimumPrice:
            if (std::isfinite(record->GetDouble()))
                minimumPrice = record->GetDouble();
            break;
        case kTagMaximumPrice:
            if (std::isfinite(record->GetDouble()))
                maximumPrice = record->GetDouble();
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    // Save writes no net filter, so without this reset a value from before the load would survive
    // it.
    netFilter = 0;
}

const char* GetSortMethodName(int sortMethod)
{
    // Falls back to entry 1 and not 0, whose text is empty and would leave a button blank.
    return HeatMapSortMethodNames[ValidSortMethod(sortMethod) ? sortMethod : 1];
}

const char* GetDisplayName(int display)
{
    return HeatMapDisplayNames[ValidDisplay(display) ? display : 1];
}
