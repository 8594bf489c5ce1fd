#pragma once
// What the option skew view tells its two header dialogs, and the handlers it
// puts into their function members.

#include "core/util/BoostSignal.h"
#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "views/optionskew/SkewSettings.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

class CSnapshot;

class OptionSkewDialogSignals
{
public:
    // Why a handler was bound; the load-button handler is bound with 0.
    enum editsreason_t : int
    {
        editsNone = 0,
    };

    virtual ~OptionSkewDialogSignals() = default;

    boost::signals2::signal<void(DlgStrikeSkewData&)> settingsSignal;
    boost::signals2::signal<void(const std::set<std::pair<std::int32_t, bool>>&)> expirationsSignal;
    boost::signals2::signal<void(const std::set<double>&)> strikesSignal;
    boost::signals2::signal<void(const std::string&)> symbolSignal;
    // The underlying's quote; true for the first quote after a symbol change.
    boost::signals2::signal<void(CSnapshot*, bool)> snapshotSignal;
    boost::signals2::signal<void(common_definitions::defaulthvchangehint_t, double)> defaultHvSignal;
    boost::signals2::signal<void(common_definitions::e_pausestatus_t)> marketLockSignal;
    boost::signals2::signal<void(const SymbolHeaderResponse&)> volatilitySignal;

    virtual void BindMarketLockHandler(std::function<void(common_definitions::e_pausestatus_t)>& member) = 0;
    virtual void BindSkewTypeHandler(std::function<void(common_definitions::e_skewtype_t)>& member) = 0;
    virtual void BindDefaultHvHandler(std::function<void(common_definitions::defaulthvchangehint_t, double,
                                                         const bool&, const CPoint&)>& member) = 0;
    virtual void BindLoadButtonHandler(std::function<bool(bool)>& member, editsreason_t reason) = 0;
    virtual void BindSymbolHandler(std::function<void(std::string&)>& member) = 0;
    virtual void BindSettingsHandler(std::function<void(DlgStrikeSkewData&)>& member) = 0;
};
