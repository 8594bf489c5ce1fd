#pragma once
// "Call Put Volume": bar by bar, the daily volume of the calls and of the puts
// of the rows the option cross view shows, summed over the underlying's daily
// bars and drawn as opposite histograms, their difference or the put/call
// ratio. Only the option cross view's underlying chart makes it; the study
// factory does not offer it.
//
// Threads: everything on the UI thread, except the option data sets' events,
// which only note the earliest changed bar time under the options lock and
// queue the study's recalculation with its chart.

#include "core/data/LockOrder.h"
#include "platform/system/CriticalSection.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>
#include <set>
#include <vector>

class CDataSet;
class COption;
class IDataFeed;

class COptionCrossCallPutVolumeProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagMoneyness = 386;
    static constexpr std::int32_t kTagCalculationModel = 387;
    static constexpr std::int32_t kTagDisplay = 128;

    enum Moneyness : int
    {
        kAllOptions = 0,
        kOutOfTheMoney = 1,
        kAtOrOutOfTheMoney = 2,
    };
    enum Model : int
    {
        kPriceVolume = 0,
        kContractVolume = 1,
    };
    enum Display : int
    {
        kCallAndPutVolume = 0,
        kVolumeDifference = 1,
        kPutCallRatio = 2,
    };

    COptionCrossCallPutVolumeProperties() { COptionCrossCallPutVolumeProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    // The colours and the ratio pen are fixed: only the three choices are stored.
    void SavePenList(CFlexiStore&) const override {}
    void LoadPenList(CFlexiStore&) override {}
    void SetDefaults() override;

    COLORREF callColor = RGB(51, 102, 204);
    COLORREF putColor = RGB(204, 51, 51);
    COLORREF diffColor = RGB(51, 204, 51);
    CPenStyle ratioPen;
    int moneyness = kAllOptions;
    int calculationModel = kPriceVolume;
    int display = kCallAndPutVolume;
};

// The strikes at or beyond which an option counts as out of the money, from
// the pairs' strikes and the underlying's close: between two strikes the call
// side takes the lower and the put side the upper, unless the price lies more
// than 2.8 times nearer to the other one.
struct MoneynessThresholds
{
    double call = 0;
    double put = 0;
};
// `strikes` must not be empty.
MoneynessThresholds FindMoneynessThresholds(const std::set<double>& strikes, double price);
bool CallCounts(int moneyness, double strike, const MoneynessThresholds& thresholds);
bool PutCounts(int moneyness, double strike, const MoneynessThresholds& thresholds);
// One option bar's share: contracts, or the premium traded ((H + L + C) / 3 x
// volume x 100); DBL_MIN when a value it needs is missing.
double OptionBarContribution(int calculationModel, double high, double low, double close, double volume);

class COptionCrossCallPutVolume : public CStudy, public COptionCrossCallPutVolumeProperties
{
public:
    static constexpr int kCommand = 33795;
    static constexpr int kVolumeFormat = 4000;
    static constexpr int kRatioFormat = 100;
    enum Output : int
    {
        kCallVolume = 0,
        kPutVolume = 1,
        kDifference = 2,
        kRatio = 3,
    };

    // One row of the view: its call's and put's daily data sets (null when the
    // feed could not make one).
    struct OptionPair
    {
        CDataSet* callData = nullptr;
        CDataSet* putData = nullptr;
        double strike = 0;
    };

    // `source` is the chart's bars study; its close is the input.
    COptionCrossCallPutVolume(CStudy* source, CChartInfo* chart, int instanceId);
    ~COptionCrossCallPutVolume() override;

    // The rows' options, paired by strike: every option's daily set is taken and
    // subscribed, and the study starts over.
    void SetOptions(const std::vector<COption*>& calls, const std::vector<COption*>& puts);
    void ClearOptions();
    const std::vector<OptionPair>& GetOptions() const { return m_options; }
    // The feed the option sets come from; null takes the process-wide one.
    void SetFeed(IDataFeed* feed) { m_feed = feed; }
    std::int32_t GetPendingTime() const;

    // Feed thread: notes the changed bar and queues the recalculation.
    void OnOptionData(int code, CDataSet* set);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Call Put Volume"; }
    COLORREF GetColor() const override { return diffColor; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

private:
    void ReleaseOptions();
    void EmptyOutputs();
    void FollowDisplayFormat();
    // The sum of the counted options' bars on the day of `time`.
    double SumSide(bool calls, std::int32_t time, double price, const MoneynessThresholds& thresholds,
                   bool any) const;

    IDataFeed* m_feed = nullptr;
    IDataFeed* m_subscribedFeed = nullptr;
    std::vector<OptionPair> m_options;
    std::set<double> m_strikes;
    mutable lockorder::OrderedLock m_optionsLock{lockorder::RANK_LEAF, 0,
                                                 "the put call volume's pending time"};
    std::int32_t m_pendingTime = -1;
};

// "Put Call Volume" (dialog 4426): which options count, what is counted and what is drawn.
class CDlgPropOCCallPutVol : public CStudyDialog, public COptionCrossCallPutVolumeProperties
{
public:
    static constexpr UINT kTemplateId = 4426;
    static constexpr int kMoneynessId = 2148;
    static constexpr int kModelId = 4050;
    static constexpr int kDisplayId = 4051;

    explicit CDlgPropOCCallPutVol(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
