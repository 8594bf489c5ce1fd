#pragma once
// The option spread filters of spread select: tests every long or short leg
// must pass (or at least one of them), tests on the spread's net greeks and
// on its risk and reward. One set lives in the spread-select settings record
// and can be kept as a preset file (".osf": one store group, byte-exact with
// the page group). Booleans are int32 0/1; put deltas are absolute values.
// Bounds of 0 are stored as they are: what they mean is up to the evaluation.
// UI thread only.

#include <cstdint>
#include <string>
#include <vector>

class CFlexiStore;
class CWnd;

struct SpreadFilterSettings
{
    static constexpr const char* kFactoryName = "Factory Settings";
    static constexpr const char* kDefaultName = "Default Settings";
    static constexpr const char* kCustomName = "Custom Settings";
    static constexpr const char* kDefaultFileName = "Default.osf";
    static constexpr int kTagName = 172;

    SpreadFilterSettings() = default;

    std::int32_t m_onlySimpleStrategies = 1;
    std::int32_t m_netGreeksEnabled = 0;
    std::int32_t m_netDeltaEnabled = 0;
    double m_netDeltaMin = 0.25;
    double m_netDeltaMax = 0.45;
    std::int32_t m_netGammaEnabled = 0;
    double m_netGammaMin = 0.1;
    double m_netGammaMax = 0.0;
    std::int32_t m_targetGammaEnabled = 0;
    double m_targetGammaMin = 0.1;
    double m_targetGammaMax = 0.0;
    std::int32_t m_netVegaEnabled = 0;
    double m_netVegaMin = -0.25;
    double m_netVegaMax = 0.75;
    std::int32_t m_riskRewardEnabled = 0;
    std::int32_t m_maxRiskEnabled = 0;
    double m_maxRiskMin = 50.0;
    double m_maxRiskMax = 500.0;
    std::int32_t m_roiEnabled = 0;
    std::int32_t m_roiBasis = 0; // 0 "Max", 1 "Exp", 2 "Trgt Date"
    double m_roiMin = 15.0;
    std::int32_t m_riskFactorEnabled = 0;
    double m_riskFactorMax = 5.25;
    std::int32_t m_maxProfitEnabled = 0;
    double m_maxProfitMin = 10.0;

    std::int32_t m_longEnabled = 1;
    std::int32_t m_longMultiLeg = 1; // 0 every leg must pass, 1 at least one
    std::int32_t m_longZoneEnabled = 1;
    std::int32_t m_longZone = 1; // 0 "Full", 1 "Shaded", 2 "Outside"
    std::int32_t m_longDteEnabled = 0;
    std::int32_t m_longDteMin = 10;
    std::int32_t m_longDteMax = 90;
    std::int32_t m_longPriceEnabled = 0;
    std::int32_t m_longPriceBasis = 1; // 0 "Mid", 1 "Last", 2 "Bid", 3 "Ask"
    double m_longPriceMin = 0.0;
    double m_longPriceMax = 0.0;
    std::int32_t m_longCallDeltaEnabled = 0;
    double m_longCallDeltaMin = 0.4;
    double m_longCallDeltaMax = 0.0;
    std::int32_t m_longPutDeltaEnabled = 0;
    double m_longPutDeltaMin = 0.5;
    double m_longPutDeltaMax = 0.0;
    std::int32_t m_longItmEnabled = 0;
    double m_longItmMin = 40.0;
    double m_longItmMax = 0.0;
    std::int32_t m_longBreakevenEnabled = 0;
    double m_longBreakevenMin = 25.0;
    double m_longBreakevenMax = 0.0;
    std::int32_t m_longVolumeEnabled = 0;
    double m_longVolumeMin = 300.0;
    std::int32_t m_longOiEnabled = 0;
    double m_longOiMin = 300.0;

    std::int32_t m_shortEnabled = 0;
    std::int32_t m_shortMultiLeg = 0;
    std::int32_t m_shortZoneEnabled = 1;
    std::int32_t m_shortZone = 1;
    std::int32_t m_shortDteEnabled = 0;
    std::int32_t m_shortDteMin = 1;
    std::int32_t m_shortDteMax = 45;
    std::int32_t m_shortPriceEnabled = 0;
    std::int32_t m_shortPriceBasis = 2;
    double m_shortPriceMin = 0.35;
    double m_shortPriceMax = 0.0;
    std::int32_t m_shortCallDeltaEnabled = 0;
    double m_shortCallDeltaMin = 0.0;
    double m_shortCallDeltaMax = 0.2;
    std::int32_t m_shortPutDeltaEnabled = 0;
    double m_shortPutDeltaMin = 0.0;
    double m_shortPutDeltaMax = 0.2;
    std::int32_t m_shortItmEnabled = 0;
    double m_shortItmMin = 0.0;
    double m_shortItmMax = 15.0;
    std::int32_t m_shortBreakevenEnabled = 0;
    double m_shortBreakevenMin = 0.0;
    double m_shortBreakevenMax = 10.0;
    std::int32_t m_shortVolumeEnabled = 0;
    double m_shortVolumeMin = 300.0;
    std::int32_t m_shortOiEnabled = 0;
    double m_shortOiMin = 300.0;

    // The preset the values came from (the spread-select header shows it).
    std::string m_name = kFactoryName;

    void ResetToFactory() { *this = SpreadFilterSettings(); }
    // True when any value but the name differs.
    bool IsDifferent(const SpreadFilterSettings& other) const;

    // One group of records in the preset file's order. Load enters the next
    // group, takes the tags it knows (others are skipped, missing ones keep
    // their value) and then normalises the put deltas.
    void Save(CFlexiStore& store) const;
    void Load(CFlexiStore& store);

    // A preset file holding exactly the group of Save. Write returns false
    // when the file cannot be written (the old file stays); Read returns
    // false when it cannot be opened or is far larger than any preset, and
    // then leaves the set untouched.
    bool WriteFile(const std::string& path) const;
    bool ReadFile(const std::string& path);

    // Through the file dialog on the user folder; a successful save or load
    // names the set after the file (name and extension). Load returns false
    // when cancelled or when the file does not open.
    bool SaveTemplate(CWnd* owner);
    bool LoadTemplate(CWnd* owner);

    // "Default.osf" in the user folder. Saving renames the set "Default
    // Settings" once the file opens; a file that cannot be written changes
    // nothing. Reading keeps the factory values and name when it is missing.
    static std::string DefaultFilePath();
    void SaveDefault();
    bool ReadDefault();
};

// Put-delta bounds become absolute values; a side whose bounds are both set
// and reversed gets them swapped.
void NormalizePutDeltas(SpreadFilterSettings& settings);

// How a field is stored and edited; the table holds every field but the name
// in declaration order, which is also the order of the preset file.
struct SpreadFilterField
{
    enum Control
    {
        check,  // a check box, 0/1
        radio,  // the first of three radio buttons: the selected one's index
        combo,  // a drop list: the selected index
        days,   // an integer edit
        number, // a double edit with `decimals`, 0 shown as an empty edit
    };
    std::int32_t tag;
    int controlId;
    Control control;
    int decimals;
    std::int32_t SpreadFilterSettings::*intField; // null for a double field
    double SpreadFilterSettings::*doubleField;    // null for an int field
};
const std::vector<SpreadFilterField>& SpreadFilterFields();
