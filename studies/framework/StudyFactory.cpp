/*
 * Maps each numeric command id to the class and menu text of one study and builds studies from
 * that map. One static table, sorted by id, holds a creator function per row; small templates wrap
 * the different constructors so that they fit a single function pointer type. Creation by id
 * searches the table and hands the row to a second step, which may refuse, calls the creator and
 * stamps the id on the new study. The menu order is a separate static list of the same ids, so a
 * new study with a menu item touches both. The caller owns what is created.
 */
#include "studies/framework/StudyFactory.h"

#include "chart/ChartInfo.h"
#include "studies/classic/ATR.h"
#include "studies/classic/AccumDstrb.h"
#include "studies/classic/BollingerBand.h"
#include "studies/classic/CCI.h"
#include "studies/classic/CMF.h"
#include "studies/classic/CdlPtrn.h"
#include "studies/classic/Choppiness.h"
#include "studies/classic/CompareChart.h"
#include "studies/classic/DirectionalMovement.h"
#include "studies/classic/Donchian.h"
#include "studies/classic/DravikBVS.h"
#include "studies/classic/Ext.h"
#include "studies/classic/HistVola.h"
#include "studies/classic/Ichimoku.h"
#include "studies/classic/Keltner.h"
#include "studies/classic/MACD.h"
#include "studies/classic/MAEnvelope.h"
#include "studies/classic/MFI.h"
#include "studies/classic/ModMFI.h"
#include "studies/classic/ModRSI.h"
#include "studies/classic/ModStochastic.h"
#include "studies/classic/MovingAverage.h"
#include "studies/classic/OBV.h"
#include "studies/classic/OscTrend.h"
#include "studies/classic/Parabolic.h"
#include "studies/classic/Pivots.h"
#include "studies/classic/PriceOscillator.h"
#include "studies/classic/ProbabilityEnvelope.h"
#include "studies/classic/ROC.h"
#include "studies/classic/RSI.h"
#include "studies/classic/RelativeStrength.h"
#include "studies/classic/Roadblock.h"
#include "studies/classic/Stochastic.h"
#include "studies/classic/Used.h"
#include "studies/classic/VolOI.h"
#include "studies/classic/VolaCompare.h"
#include "studies/classic/VolaDiff.h"
#include "studies/classic/VolaRange.h"
#include "studies/classic/VolaSD.h"
#include "studies/optionsvolume/EarningsInfo.h"
#include "studies/optionsvolume/EarningsOptionsReplay.h"
#include "studies/optionsvolume/HistOptionsVolumeMap.h"
#include "studies/optionsvolume/OptionsReplay.h"
#include "studies/classic/Volume.h"
#include "studies/classic/VolumeAnalysis.h"
#include "studies/classic/WilliamsPercentR.h"
#include "studies/framework/Bars.h"
#include "studies/framework/Study.h"
#include "studies/optionsvolume/BuySellOptionsVolumeMap.h"
#include "studies/optionsvolume/GammaSqz.h"
#include "studies/optionsvolume/IntraOptionsVolumeMap.h"
#include "studies/optionsvolume/IntraOptionsVolumeSentiment.h"
#include "studies/optionsvolume/IntraUnderlyingVolumeSentiment.h"
#include "studies/optionsvolume/OptionsVolumeMap.h"
#include "studies/optionsvolume/QPOptionsVolumeMap.h"
#include "studies/optionsvolume/KVOptionsVolumeSentiment.h"
#include "studies/optionsvolume/KVGammaSqz.h"
#include "studies/trend/CRZ.h"
#include "studies/trend/EWTP.h"
#include "studies/trend/KAMA.h"
#include "studies/trend/MTFT.h"
#include "studies/trend/QOPMood.h"
#include "studies/trend/QOPRing.h"
#include "studies/trend/NormalizedPct.h"
#include "studies/trend/QOscCrossPeriod.h"
#include "studies/trend/QPR.h"
#include "studies/trend/QSL.h"
#include "studies/trend/QSUTrend.h"
#include "studies/trend/QuensOsc.h"
#include "studies/trend/QuensOscCross.h"
#include "studies/trend/StrengthStudy.h"
#include "studies/trend/TBR.h"
#include "studies/trend/TradeFlow.h"

#include <algorithm>

namespace
{
// Creator for a study that takes no input study. The first parameter is unnamed because it is
// there only to match the pointer type in StudyTypeInfo; a source passed for such a type is
// dropped without any sign to the caller.
template <class T> std::unique_ptr<CStudy> MakeRoot(CStudy*, CChartInfo* chart, int instanceId)
{
    return std::make_unique<T>(chart, instanceId);
}

// Creator for a study built on another one. Each use in the table makes a separate function for
// its T, so T needs a constructor that accepts source, chart and instance id in that order, or the
// table does not compile. The source is handed on as it came, null included.
template <class T> std::unique_ptr<CStudy> Make(CStudy* source, CChartInfo* chart, int instanceId)
{
    // Returning the pointer converts it to unique_ptr<CStudy>, so T has to derive publicly from
    // CStudy. Ownership moves to the caller with it.
    return std::make_unique<T>(source, chart, instanceId);
}

// One class serves the envelope and the cone; the command fixes the mode.
template <bool Cone>
std::unique_ptr<CStudy> MakeProbability(CStudy* source, CChartInfo* chart, int instanceId)
{
    // The template argument becomes an ordinary constructor argument here. A plain function
    // pointer cannot carry data along, so the two modes need two instantiations: false for
    // kProbabilityEnvelope and true for kProbabilityCone.
    return std::make_unique<CProbabilityEnvelope>(source, chart, instanceId, Cone);
}

// Ascending by command id. A study type that lands fills in its creator.
const std::vector<StudyTypeInfo>& StudyTypeTable()
{
    using namespace study_ids;
    // FindStudyType searches this list by halving, so a new row must go at the place its id
    // demands; a row out of order can make itself or its neighbours impossible to find, with no
    // error at build time. A null menu text marks a type that the menu order leaves out, such as
    // kBars, which can still be created by id. The list is built once, on the first call, and
    // stays unchanged afterwards.
    static const std::vector<StudyTypeInfo> types = {
        {kMovingAverage, "Moving Average", &Make<CMovingAverage>},
        {kRSI, "RSI", &Make<CRSI>},
        {kMACD, "MACD", &Make<CMACD>},
        {kROC, "Rate of Change (ROC) / Momentum (MOM)", &Make<CROC>},
        {kOBV, "On Balance Volume (OBV)", &Make<COBV>},
        {kVolume, "Volume", &MakeVolumeStudy<CVolume::kVolumeColumn>},
        {kBollingerBands, "Bollinger Bands", &Make<CBollingerBand>},
        {kStochastic, "Stochastic", &Make<CStochastic>},
        {kDirectionalMovement, "Average Directional Movement (ADX-DMI)", &Make<CDirectionalMovement>},
        {kParabolic, "Parabolic SAR", &Make<CParabolic>},
        {kChoppiness, "Choppiness", &Make<CChoppiness>},
        {kATR, "Average True Range (ATR)", &Make<CATR>},
        {kHistoricVolatility, "Historic Volatility (HstVo)", &Make<CHistVola>},
        {kPriceOscillator, "Price Oscillator (Osc)", &Make<COsc>},
        {kPivots, "Pivots", &Make<CPivots>},
        {kChaikinMoneyFlow, "Chaikin Money Flow (CMF)", &Make<CCMF>},
        {kRelativeStrength, "Comparative Relative Strength (CRS)", &Make<CRelativeStrength>},
        {kMoneyFlowIndex, "Money Flow Index (MFI)", &Make<CMFI>},
        {kModStochastic, nullptr, &Make<CModStochastic>},
        {kModRSI, nullptr, &Make<CModRSI>},
        {kModMFI, nullptr, &Make<CModMFI>},
        {kCCI, "Commodity Channel Index (CCI)", &Make<CCCI>},
        {kGroupTrend, "KV Trend (Stock or Group)", &Make<CStrengthStudy>},
        {kUsed, nullptr, &Make<CUsed>},
        {kDonchian, "Donchian Channels", &Make<CDonchian>},
        {kVolaCompare, "KV Volatility Comparison", &Make<CVolaCompare>},
        {kRoadblock, "Roadblock", &Make<CRoadblock>},
        {kVolaSD, "KV Volatility Standard Deviation", &Make<CVolaSD>},
        {kVolaRange, "KV Volatility Range", &Make<CVolaRange>},
        {kKeltner, "Keltner Channels", &Make<CKeltner>},
        {kCandlePatterns, "Candle Patterns", &Make<CCdlPtrn>},
        {kCompareChart, "Comparative Chart", &Make<CCompareChart>},
        {kVolaDiff, "KV Options Over/Under Priced", &Make<CVolaDiff>},
        {kDravikBVS, "Dravik Bullish Vertical Spreads", &Make<CDravikBVS>},
        {kWilliamsPercentR, "Williams Percent R", &Make<CWilliamsPercentR>},
        {kMAEnvelope, "Moving Average Envelope", &Make<CMAEnvelope>},
        {kAccumDistribution, "Accumulation Distribution", &Make<CAccumDstrb>},
        {kOscTrend, "Osc Trend", &Make<COscTrend>},
        {kProbabilityEnvelope, "Probability Envelope", &MakeProbability<false>},
        {kVolumeAnalysis, "Volume Analysis", &Make<CVolumeAnalysis>},
        {kProbabilityCone, "Probability Cone", &MakeProbability<true>},
        {kOpenInterest, "Open Interest", &MakeVolumeStudy<CVolume::kOpenInterestColumn>},
        {kElliottWaveTurningPoints, "KV Elliott Wave Turning Points", &Make<CEWTP>},
        {kQuensOsc, "Quen's Price Oscillator (QOsc)", &Make<CQuensOsc>},
        {kIchimoku, "Ichimoku Cloud", &Make<CIchimoku>},
        {kEarnings, "Earnings", &Make<CEarningsInfo>},
        {kEarningsOptionsReplay, "Earnings Options Replay", &Make<CEarningsOptionsReplay>},
        {kOptionsReplay, "Options Replay", &Make<COptionsReplay>},
        {kNormalizedPct, "Normalized Percentages (Norm%)", &Make<CNormalizedPct>},
        {kVTrend, "V Trend", &Make<CQSUTrend>},
        {kAdaptiveMA, "Adaptive Moving Average (AMA)", &Make<CKAMA>},
        {kQuensStrengthLevels, "Quen's Strength Levels (QSL)", &Make<CQSL>},
        // The menu offers it, but no study type stands behind it.
        {kVolumeSentiment, "Volume Sentiment", nullptr},
        {kQuensOscCross, "Quen's Price Oscillator Crossover (QCross)", &Make<CQuensOscCross>},
        {kQPOptionsVolumeMap, "Quen's Profile Options Volume Map", &Make<CQPOptionsVolumeMap>},
        {kKVGammaSqueeze, "KV Gamma Squeeze Index", &Make<CKVGammaSqz>},
        {kKVOptionsVolumeSentiment, "KV Options Volume Sentiment", &Make<CKVOptionsVolumeSentiment>},
        {kIntraUnderlyingVolumeSentiment, "Intraday Underlying Volume Sentiment",
         &Make<CIntraUnderlyingVolumeSentiment>},
        {kIntraOptionsVolumeSentiment, "Intraday Options Volume Sentiment",
         &Make<CIntraOptionsVolumeSentiment>},
        {kGammaSqueeze, "Gamma Squeeze", &Make<CGammaSqz>},
        {kBuySellOptionsVolumeMap, "Buy/Sell Options Volume Map", &Make<CBuySellOptionsVolumeMap>},
        {kZoneRings, "Zone Rings", &Make<CQOPRing>},
        {kMoodGauge, "Mood Gauge", &Make<CQOPMood>},
        {kTradeFlow, "KV Trade Flow", &Make<CTradeFlow>},
        {kQOscCrossPeriod, "Quen's Price Oscillator Crossover", &Make<CQOscCrossPeriod>},
        {kThreeBarReversal, "Three Bar Reversal", &Make<CTBR>},
        {kPatternReversal, "Quen's Pattern Reversal", &Make<CQPR>},
        {kMultiTimeFrameTrend, "Multi Time Frame Trend (MTFT)", &Make<CMTFT>},
        {kIntraOptionsVolumeMap, "Intraday Options Volume Map", &Make<CIntraOptionsVolumeMap>},
        {kCrossReferenceZone, "Cross Reference Zone (CRZ)", &Make<CCRZ>},
        {kHistOptionsVolumeMap, "KV Options Sentiment", &Make<CHistOptionsVolumeMap>},
        {kOptionsVolumeMap, "Options Volume Map", &Make<COptionsVolumeMap>},
        {kVolOI, nullptr, &Make<CVolOI>},
        {kExt, "Ext", &Make<CExt>},
        {kBars, nullptr, &MakeRoot<CBars>},
    };
    // The vector is static and const, so this reference and the addresses of the rows stay valid
    // until static objects are destroyed at program exit.
    return types;
}
} // namespace

// Hands out the very table that the lookup searches, not a copy, so a row taken from here can go
// straight to CreateStudyOfType.
const std::vector<StudyTypeInfo>& GetStudyTypes()
{
    return StudyTypeTable();
}

// The result points into the static table: the caller may keep it but must not delete it. The ids
// between kFirst and kLast are not all in use, so lying in the command range does not prove that a
// type exists, and a null result has to be handled.
const StudyTypeInfo* FindStudyType(int commandId)
{
    const std::vector<StudyTypeInfo>& types = StudyTypeTable();
    // Gives the first row whose id is not below commandId, which is not yet a match. Asking for
    // 32823, which no type has, stops at the row of kUsed with 32824; asking for 33800 runs to the
    // end.
    const auto it = std::lower_bound(types.begin(), types.end(), commandId,
                                     [](const StudyTypeInfo& t, int id) { return t.commandId < id; });
    // The end test has to come first, since the end iterator must not be dereferenced. The
    // comparison of ids then turns away the gap case: 32824 is not 32823, so the answer is null.
    // &*it makes a plain pointer to the row out of the iterator.
    return it != types.end() && it->commandId == commandId ? &*it : nullptr;
}

// The order is that of the menu and has nothing to do with the size of the ids, so this list
// cannot serve for a binary search. It holds ids only; the text of each sits in its table row. A
// reader has to treat 0 before looking an id up, because no study has that id and the lookup would
// answer null.
const std::vector<int>& GetAddStudyMenuOrder()
{
    using namespace study_ids;
    // Each id except the separator has a table row with a menu text, and the types whose text is
    // null do not appear. Keep it so when adding an entry, or there is no text for the item.
    // kVolumeSentiment is listed although its creator is null, so creating it yields no study.
    static const std::vector<int> order = {kZoneRings,
                                           kAdaptiveMA,
                                           kBollingerBands,
                                           kCandlePatterns,
                                           kDonchian,
                                           kElliottWaveTurningPoints,
                                           kKVGammaSqueeze,
                                           kTradeFlow,
                                           kEarnings,
                                           kGammaSqueeze,
                                           kIchimoku,
                                           kKeltner,
                                           kMovingAverage,
                                           kMAEnvelope,
                                           kMultiTimeFrameTrend,
                                           kOptionsVolumeMap,
                                           kIntraOptionsVolumeMap,
                                           kQPOptionsVolumeMap,
                                           kOscTrend,
                                           kParabolic,
                                           kPivots,
                                           kProbabilityCone,
                                           kProbabilityEnvelope,
                                           kDravikBVS,
                                           kRoadblock,
                                           kThreeBarReversal,
                                           kPatternReversal,
                                           kQOscCrossPeriod,
                                           0, // separator
                                           kMoodGauge,
                                           kAccumDistribution,
                                           kDirectionalMovement,
                                           kATR,
                                           kBuySellOptionsVolumeMap,
                                           kChaikinMoneyFlow,
                                           kChoppiness,
                                           kCCI,
                                           kCompareChart,
                                           kRelativeStrength,
                                           kCrossReferenceZone,
                                           kVolaDiff,
                                           kHistOptionsVolumeMap,
                                           kKVOptionsVolumeSentiment,
                                           kGroupTrend,
                                           kVolaCompare,
                                           kVolaRange,
                                           kVolaSD,
                                           kEarningsOptionsReplay,
                                           kHistoricVolatility,
                                           kIntraOptionsVolumeSentiment,
                                           kIntraUnderlyingVolumeSentiment,
                                           kVTrend,
                                           kMACD,
                                           kMoneyFlowIndex,
                                           kNormalizedPct,
                                           kOBV,
                                           kOpenInterest,
                                           kOptionsReplay,
                                           kPriceOscillator,
                                           kROC,
                                           kRSI,
                                           kStochastic,
                                           kQuensOsc,
                                           kQuensOscCross,
                                           kQuensStrengthLevels,
                                           kVolume,
                                           kVolumeAnalysis,
                                           kVolumeSentiment,
                                           kWilliamsPercentR,
                                           kExt};
    return order;
}

// Looks the id up, then creates from the row. The caller cannot tell from a null result whether
// the id was unknown, the type has no creator or a second Roadblock was refused; one that has to
// know can call FindStudyType itself and look at the row.
std::unique_ptr<CStudy> CreateStudy(int commandId, CStudy* source, CChartInfo* chart, int instanceId)
{
    const StudyTypeInfo* type = FindStudyType(commandId);
    // The row is passed on by reference, so the null test must stand before the dereference.
    return type != nullptr ? CreateStudyOfType(*type, source, chart, instanceId) : nullptr;
}

// Does the creating for both entry points. Only commandId and create are read from the row, and
// the id it carries is the one the study gets, so a row from another table works the same way.
std::unique_ptr<CStudy> CreateStudyOfType(const StudyTypeInfo& type, CStudy* source, CChartInfo* chart,
                                          int instanceId)
{
    // Calling through a null function pointer is undefined, so this test must precede the call of
    // the creator. In the table above, kVolumeSentiment is the one row that ends here.
    if (type.create == nullptr)
        return nullptr;
    // A chart has room for one Roadblock; a second request is quietly refused.
    if (type.commandId == study_ids::kRoadblock && chart != nullptr && chart->HasStudy(type.commandId))
        return nullptr;
    // Without a chart there is nothing to ask for an existing Roadblock, so the test above is
    // passed over and the study is built. A null source or chart reaches the constructor
    // unchanged.
    std::unique_ptr<CStudy> study = type.create(source, chart, instanceId);
    // The id is set after the constructor has finished, so constructor code sees nothing of this
    // value. It has to come from the row, as one class can stand behind two ids:
    // CProbabilityEnvelope serves both 32839 and 32845.
    if (study != nullptr)
        study->commandId = type.commandId;
    return study;
}
