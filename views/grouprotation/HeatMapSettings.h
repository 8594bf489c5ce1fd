#pragma once
// What the options-volume heat map asks of the data service and how it shows
// the answer: the request options, the stock filter, the metric that sizes the
// cells, the bars drawn in them and the summary window that pops up over them.
// The controller owns one record; every cell reads it live, so a change shows
// in every cell at the next paint. UI thread only.

#include "platform/base/Types.h"

#include <string>

class CFlexiStore;

// Pixel sizes of the summary window, from dialog units of the UI font.
struct HeatMapSummaryMetrics
{
    int height = 0;     // H: 120 vertical units
    int chartWidth = 0; // C: 100 horizontal units
    int valueWidth = 0; // V: 32 horizontal units + 8 pixels
    int labelWidth = 0; // L: 64 horizontal units
    int markerSize = 0; // K: 8 pixels times the screen's DPI factor, truncated

    static HeatMapSummaryMetrics FromDialogUnits();
};

// Sort methods (the metric of each cell), 1 to 10.
inline constexpr int kHeatMapSortMethods = 10;
// Displays (the bars in each cell), 0 to 4.
inline constexpr int kHeatMapDisplays = 5;

// Indexed by sort method; entry 0 (no method) is empty.
extern const char* const HeatMapSortMethodNames[kHeatMapSortMethods + 1];
// Indexed by display; "&&" shows one ampersand on buttons and in menus.
extern const char* const HeatMapDisplayNames[kHeatMapDisplays];

struct HeatMapSettings
{
    // Page-record tags.
    static constexpr int kTagOptionType = 142;
    static constexpr int kTagExpiration = 140;
    static constexpr int kTagStrikes = 261;
    static constexpr int kTagSortMethod = 376;
    static constexpr int kTagDisplay = 128;
    static constexpr int kTagPopupSummary = 485;
    static constexpr int kTagSummaryDisplay = 486;
    static constexpr int kTagHistoryMode = 487;
    static constexpr int kTagStockFilterOn = 432;
    static constexpr int kTagMinimumOptionsVolume = 159;
    static constexpr int kTagMinimumPrice = 488;
    static constexpr int kTagMaximumPrice = 489;

    int optionType = 1; // 1 Monthly, 2 Weekly
    int expiration = 1; // 1 Current, 2 Next
    int strikes = 5;    // above and below the money: 3, 5 or 8
    int stockFilterOn = 1;
    double minimumOptionsVolume = 100.0;
    double minimumPrice = 5.0;
    double maximumPrice = 0.0; // 0: no maximum
    // 0 All, 1 Gainers Since Open, 2 Gainers Since Previous Day, 3 Losers
    // Since Open, 4 Losers Since Previous Day.
    int netFilter = 0;
    int sortMethod = 1;
    int display = 1;
    HeatMapSummaryMetrics metrics;
    int popupSummary = 1;
    int summaryDisplay = 0; // 0 both panels, 1 history only, 2 summary only
    int historyMode = 0;    // 0 calls and puts, 1 difference, 2 imbalance

    // The request's type text: "M" for monthly options, else "W".
    std::string TypeText() const { return optionType == 1 ? "M" : "W"; }
    // The request's offset: 0 for the current expiration, else 1.
    int Offset() const { return expiration == 1 ? 0 : 1; }
    // Days the summary window charts: 10 for the 10-day displays, else 5.
    int HistoryDays() const { return display == 2 || display == 4 ? 10 : 5; }
    // (width, H): C + V history only, L + V summary only, else C + 2V + L.
    CSize SummarySize() const;

    // The settings group of the page record. Reading takes the tags in any
    // order and skips others; a sort method or display outside its table
    // keeps the default; the net filter always restarts at All.
    void Save(CFlexiStore& store) const;
    void Load(CFlexiStore& store);
};

// Names for the form's buttons; a value outside the table gives the default's name.
const char* GetSortMethodName(int sortMethod);
const char* GetDisplayName(int display);
