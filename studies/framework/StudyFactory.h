#pragma once
// The one factory of studies. A command id names a study type everywhere:
// the "Add Study" menu item, the factory case and the stored study type of
// a page, so one table here maps each id to its menu text and its class.
// A study type that is not built into the program yet has no creator; the
// factory answers null for it as for an id it does not know.

#include <memory>
#include <string>
#include <vector>

class CChartInfo;
class CStudy;

// The command ids of the study types.
namespace study_ids
{
constexpr int kMovingAverage = 32800;
constexpr int kRSI = 32801;
constexpr int kMACD = 32802;
constexpr int kROC = 32803;
constexpr int kOBV = 32804;
constexpr int kVolume = 32805;
constexpr int kBollingerBands = 32806;
constexpr int kStochastic = 32807;
constexpr int kDirectionalMovement = 32808;
constexpr int kParabolic = 32809;
constexpr int kChoppiness = 32810;
constexpr int kATR = 32811;
constexpr int kHistoricVolatility = 32812;
constexpr int kPriceOscillator = 32813;
constexpr int kPivots = 32814;
constexpr int kChaikinMoneyFlow = 32815;
constexpr int kRelativeStrength = 32816;
constexpr int kMoneyFlowIndex = 32817;
constexpr int kModStochastic = 32818;
constexpr int kModRSI = 32819;
constexpr int kModMFI = 32820;
constexpr int kCCI = 32821;
constexpr int kGroupTrend = 32822;
constexpr int kUsed = 32824;
constexpr int kDonchian = 32825;
constexpr int kVolaCompare = 32826;
constexpr int kRoadblock = 32827;
constexpr int kVolaSD = 32828;
constexpr int kVolaRange = 32829;
constexpr int kKeltner = 32830;
constexpr int kCandlePatterns = 32831;
constexpr int kCompareChart = 32832;
constexpr int kVolaDiff = 32833;
constexpr int kDravikBVS = 32834;
constexpr int kWilliamsPercentR = 32835;
constexpr int kMAEnvelope = 32836;
constexpr int kAccumDistribution = 32837;
constexpr int kOscTrend = 32838;
constexpr int kProbabilityEnvelope = 32839;
constexpr int kVolumeAnalysis = 32840;
constexpr int kProbabilityCone = 32845;
constexpr int kOpenInterest = 32846;
constexpr int kElliottWaveTurningPoints = 32848;
constexpr int kQuensOsc = 32849;
constexpr int kIchimoku = 32850;
constexpr int kEarnings = 32851;
constexpr int kEarningsOptionsReplay = 32852;
constexpr int kOptionsReplay = 32853;
constexpr int kNormalizedPct = 32854;
constexpr int kVTrend = 32855;
constexpr int kAdaptiveMA = 32856;
constexpr int kQuensStrengthLevels = 32857;
constexpr int kVolumeSentiment = 32858; // a menu item with no study behind it
constexpr int kQuensOscCross = 32859;
constexpr int kQPOptionsVolumeMap = 32860;
constexpr int kKVGammaSqueeze = 32861;
constexpr int kKVOptionsVolumeSentiment = 32862;
constexpr int kIntraUnderlyingVolumeSentiment = 33780;
constexpr int kIntraOptionsVolumeSentiment = 33781;
constexpr int kGammaSqueeze = 33782;
constexpr int kBuySellOptionsVolumeMap = 33783;
constexpr int kZoneRings = 33784;
constexpr int kMoodGauge = 33785;
constexpr int kTradeFlow = 33786;
constexpr int kQOscCrossPeriod = 33787;
constexpr int kThreeBarReversal = 33788;
constexpr int kPatternReversal = 33789;
constexpr int kMultiTimeFrameTrend = 33790;
constexpr int kIntraOptionsVolumeMap = 33791;
constexpr int kCrossReferenceZone = 33792;
constexpr int kHistOptionsVolumeMap = 33794;
constexpr int kOptionsVolumeMap = 33796;
constexpr int kVolOI = 33797;
constexpr int kExt = 33798;
constexpr int kBars = 33799;

// The chart pane's "Add Study" command range.
constexpr int kFirst = 32800;
constexpr int kLast = 33799;
} // namespace study_ids

// One study type of the table.
struct StudyTypeInfo
{
    int commandId = 0;
    // The "Add Study" item text; null for a type that has no menu item.
    const char* menuText = nullptr;
    // Builds the study; null while the type is not built into the program.
    std::unique_ptr<CStudy> (*create)(CStudy* source, CChartInfo* chart, int instanceId) = nullptr;
};

// Every command id the factory knows, in ascending order.
const std::vector<StudyTypeInfo>& GetStudyTypes();
// The entry of a command id, or null when the id names no study type.
const StudyTypeInfo* FindStudyType(int commandId);

// The "Add Study" sub-menu from top to bottom: command ids, 0 for the
// separator between the two groups.
const std::vector<int>& GetAddStudyMenuOrder();

// A new study of the command id: `source` becomes its input (null for a
// study restored from a page, which is linked later), `instanceId` -1 for a
// restored study. It is only constructed, neither calculated nor placed.
// Null for an unknown id, for a type not built yet, for "Volume Sentiment"
// and for a Roadblock on a chart that already holds one.
std::unique_ptr<CStudy> CreateStudy(int commandId, CStudy* source, CChartInfo* chart, int instanceId);
// The same for a type entry already looked up (or one of a view's own table).
std::unique_ptr<CStudy> CreateStudyOfType(const StudyTypeInfo& type, CStudy* source, CChartInfo* chart,
                                          int instanceId);
