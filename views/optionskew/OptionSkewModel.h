#pragma once
// What the option skew view keeps and its panes draw: the three settings
// records with the active one and the requests derived from it, the symbol
// and link channel of the page record, the two value scales, the skew index,
// and the underlying's price and the volatility reference value.
//
// UI thread only, except the skew index (see SkewIndex.h).

#include "chart/ValueScale.h"
#include "views/optionskew/SkewIndex.h"
#include "views/optionskew/SkewSettings.h"

#include <array>
#include <cstdint>
#include <string>

class OptionSkewModel
{
public:
    static constexpr std::int32_t kTagSymbol = 102;
    static constexpr std::int32_t kTagOldLinkChannel = 105;
    static constexpr std::int32_t kTagLinkChannel = 357;
    static constexpr std::int32_t kTagMarker = 548;
    // The marker of files holding all three records and the active type in a group of its own.
    static constexpr std::int32_t kFormatMarker = 5;

    explicit OptionSkewModel(int linkChannel = -1);

    DlgStrikeSkewData& Record(int type) { return records[static_cast<std::size_t>(ClampType(type))]; }
    const DlgStrikeSkewData& Record(int type) const
    {
        return records[static_cast<std::size_t>(ClampType(type))];
    }
    DlgStrikeSkewData& Active() { return records[static_cast<std::size_t>(activeType)]; }
    const DlgStrikeSkewData& Active() const { return records[static_cast<std::size_t>(activeType)]; }
    void SetActive(int type) { activeType = ClampType(type); }
    int GetActiveType() const { return activeType; }

    void Save(CFlexiStore& store) const;
    // Tolerant: missing records keep their values; files without the marker hold two records
    // and the active type in the first group; an old link-channel tag wins over the new one.
    void Load(CFlexiStore& store);

    SkewLineRequestSet requests;
    std::array<DlgStrikeSkewData, 3> records;
    std::string symbol;
    int linkChannel = -1;

    ValueScale xScale; // strikes or days to expiration
    ValueScale yScale; // volatility, delta or theta
    SkewIndex index;
    double lastPrice = 0.0;      // the underlying's; 0 until known
    double referenceValue = 0.0; // the volatility reference line; 0 for none
    bool hover = true;

private:
    static int ClampType(int type) { return type == 1 || type == 2 ? type : 0; }

    int activeType = 0;
};
