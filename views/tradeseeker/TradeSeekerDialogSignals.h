#pragma once
// What the trade seeker view and its filter panel say to each other. The view
// emits the three signals towards the panel; the panel asks the view, through
// the three operations, for the functions it calls back. The panel never
// knows the view's type.
//
// UI thread only.

#include "core/util/BoostSignal.h"
#include "views/tradeseeker/TradeSeekerCriteria.h"

#include <functional>

class TradeSeekerDialogSignals
{
public:
    using SaveResultsSlot = std::function<void(int kind)>;
    using ModifiedSlot = std::function<void(bool modified)>;
    using CriteriaChangedSlot =
        std::function<void(const TradeSeekerCriteria&, TradeSeekerCriteria::modifyflags_t)>;

    virtual ~TradeSeekerDialogSignals() = default;

    // Criteria the panel is to show; the view always passes true (the panel stores them too).
    boost::signals2::signal<void(const TradeSeekerCriteria&, bool)> CriteriaSignal;
    // An option scan (whose ETF flag is clear, when the panel changed the criteria);
    // a money-percent scan.
    boost::signals2::signal<void(bool, bool)> ScanKindSignal;
    // The first scan is a price-volume scan.
    boost::signals2::signal<void(bool)> PriceVolumeScanSignal;

    virtual void GetSaveResultsSlot(SaveResultsSlot& slot) = 0;
    virtual void GetModifiedSlot(ModifiedSlot& slot) = 0;
    virtual void GetCriteriaChangedSlot(CriteriaChangedSlot& slot) = 0;
};
