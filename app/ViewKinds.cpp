#include "app/ViewKinds.h"

#include "chart/MultiChartView.h"
#include "studies/framework/StudyChartPane.h"

#include <algorithm>
#include <array>

namespace
{
// A chart window whose pages hold the pane stack with its studies.
CBaseChartWnd* ConstructChartView(int linkArgument)
{
    return new CMultiChartView(linkArgument, MakeStudyChartPane);
}

// kind, title, command, kind menu, icon, constructor
constexpr std::array<ViewKindInfo, 20> kViewKinds = {{
    {2, "Quote Sheet", 33830, 157, 168, nullptr},
    {3, "Spread Select", 33834, 158, 166, nullptr},
    {4, "Risk Graph", 33835, 159, 167, nullptr},
    {5, "Matrix", 34431, 273, 165, nullptr},
    {6, "Option Chain", 34433, 274, 169, nullptr},
    {12, "Group Rotation", 34497, 295, 197, nullptr},
    {13, "Option Skew", 33836, 160, 188, nullptr},
    {17, nullptr, 34435, 156, 172, ConstructChartView},
    {18, "Decay", 34501, 361, 198, nullptr},
    {20, "KV Options Projection", 34502, 362, 199, nullptr},
    {21, "Option Profile", 34503, 201, 200, nullptr},
    {22, "Option Cross", 34569, 540, 544, nullptr},
    {23, "Trade Profile", 34504, 204, 203, nullptr},
    {24, "Strategy Builder", 34505, 159, 570, nullptr},
    {25, "Account", 34526, 547, 545, nullptr},
    {26, "Trade Ticket", 34527, 581, 579, nullptr},
    {27, "QSL Profile", 34506, 204, 200, nullptr},
    {29, "Oscillator Profile", 34571, 542, 558, nullptr},
    {30, "Options Volume Heat Map", 34627, 643, 641, nullptr},
    {31, "My Positions", 34507, 157, 676, nullptr},
}};
} // namespace

std::span<const ViewKindInfo> GetViewKinds()
{
    return kViewKinds;
}

const ViewKindInfo* FindViewKind(int kind)
{
    const auto found = std::find_if(kViewKinds.begin(), kViewKinds.end(),
                                    [kind](const ViewKindInfo& info) { return info.kind == kind; });
    return found == kViewKinds.end() ? nullptr : &*found;
}

const ViewKindInfo* FindViewKindByCommand(UINT command)
{
    const auto found = std::find_if(kViewKinds.begin(), kViewKinds.end(),
                                    [command](const ViewKindInfo& info) { return info.command == command; });
    return found == kViewKinds.end() ? nullptr : &*found;
}

bool ViewKindTakesDefaults(int kind)
{
    return kind == kViewKindChart || kind == kViewKindQuoteSheet || kind == kViewKindRiskGraph ||
           kind == kViewKindStrategyBuilder || kind == kViewKindAccount || kind == kViewKindMyPositions;
}
