#pragma once
// The decay view's settings block and its record in a page's tagged-record
// store: one settings group holding a view group (symbol, link channel,
// user-models flag, sweet-spot rule, panes), a selection group (current
// option, selected options, models) and an empty group.

#include "views/decay/DecayCommon.h"

#include <cstddef>
#include <string>
#include <vector>

class CFlexiStore;

// The most plot panes a page may give the view.
constexpr std::size_t kMaxDecayPanes = 12;

struct DecayPaneSetting
{
    int dataType = DecayCommon::Theta;
    double share = 0.5;

    bool operator==(const DecayPaneSetting&) const = default;
};

struct DecayViewSettings
{
    explicit DecayViewSettings(int channel = -1) : linkChannel(channel) {}

    std::string symbol;
    int linkChannel = -1; // -1 not linked
    bool userModels = false;
    DecayCommon::SweetSpot sweetSpot = DecayCommon::Normal;
    std::vector<DecayPaneSetting> panes{{DecayCommon::Theta, 0.5}, {DecayCommon::OptionValue, 0.5}};
    unsigned currentOption = 0;
    std::vector<DecayCommon::SelectedOption> selectedOptions;
    std::vector<DecayCommon::OptionModel> models;
};

// Writes the settings group.
void WriteDecaySettings(const DecayViewSettings& settings, CFlexiStore& store);
// Reads the settings group that comes next. A tag that is absent keeps the
// current value; a list whose marker is absent keeps its content. Stored
// expirations come back as the day start of their trading day. A pane list is
// held to 1..kMaxDecayPanes panes of known types whose shares are positive and
// sum to 1 (shares that cannot be are made equal).
void ReadDecaySettings(DecayViewSettings& settings, CFlexiStore& store);
