#pragma once
// "KV Options Sentiment": per trading day of a daily chart, how much the
// underlying's options traded in calls against puts (premium volume,
// contract volume or open interest), as a two-sided histogram, their
// accumulated difference, each day against its average, or as put/call and
// call/put ratios with signals, thresholds, bands and a reversal marker.
// The daily rows come from the shared options-volume fetch; the reply is
// taken on the fetch's thread under the study lock and computed on the UI
// thread.

#include "core/data/LockOrder.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/optionsvolume/HistOptionsSentimentCalc.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>
#include <memory>
#include <mutex>

struct OptionsVolumeMapStudyRequest;
class OptionsVolumeMapStudyResponse;

class CHistOptionsVolumeMapProperties : public CStudyProperties
{
public:
    static constexpr int kPenCount = 14; // pens 0..9, then the four deviation pens

    CHistOptionsVolumeMapProperties() { CHistOptionsVolumeMapProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    // The calculation's view of the parameters.
    hist_sentiment::Parameters GetParameters() const;

    int strikesChoice = 1;    // 3, 5, 8, all
    int frontMonthChoice = 1; // front, within 10 days, next
    int model = 1;
    int smoothingLength = 3;
    int putCallSignalLength = 3;
    int callPutSignalLength = 3;
    int display = 0; // volume, difference, average ratio
    int averageRatioLength = 5;
    double averageCallThreshold = 1.5;
    double averagePutThreshold = -1.5;
    int accumulation = 1;
    int displayRatios = 0;
    int showPutCall = 1;
    int putCallUpperOn = 1;
    int putCallLowerOn = 1;
    double putCallUpper = 200.0;
    double putCallLower = 100.0;
    int showCallPut = 0;
    int callPutUpperOn = 1;
    int callPutLowerOn = 1;
    double callPutUpper = 200.0;
    double callPutLower = 100.0;
    int smoothing = 1;
    int limitMaxScale = 0;
    double maxScale = 350.0;
    COLORREF callColor = RGB(0x33, 0x66, 0xCC);
    COLORREF putColor = RGB(0xCC, 0x33, 0x33);
    COLORREF diffColor = RGB(0x33, 0xCC, 0x33);

    // The range and deviation bands of one ratio.
    struct Bands
    {
        int lookBack = 250;
        int upperPercent = 80;
        int lowerPercent = 20;
        int on = 0;
        int solid = 0;
        COLORREF upperColor = RGB(0xCC, 0x7F, 0x33);
        COLORREF lowerColor = RGB(0xCC, 0x7F, 0x33);
        COLORREF fillColor = RGB(0x7F, 0x7F, 0x7F);
        int deviationOn = 0;
        int deviationLength = 21;
        double deviationMultiplier = 2.0;
    };
    Bands putCallBands;
    Bands callPutBands;
    int minReversalLength = 4;
    int minReversalDistance = 5;
    CPenStyle pens[kPenCount];
};

class CHistOptionsVolumeMap : public CStudy, public CHistOptionsVolumeMapProperties
{
public:
    CHistOptionsVolumeMap(CStudy* source, CChartInfo* chart, int instanceId);
    ~CHistOptionsVolumeMap() override;

    void Calculate() override;
    void OnDataSetBound(CDataSet* set) override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    // The request of the current subscription; null before the first.
    const OptionsVolumeMapStudyRequest* GetRequest() const { return m_request.get(); }
    bool HasReply() const;

private:
    void OnData(const OptionsVolumeMapStudyRequest& key, std::shared_ptr<OptionsVolumeMapStudyResponse> reply);
    void Unsubscribe();
    void UpdateNumberFormat();

    // Released first on destruction: after that no reply reaches the study.
    std::shared_ptr<OptionsVolumeMapStudyRequest> m_request;
    std::shared_ptr<OptionsVolumeMapStudyResponse> m_reply;
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
                                          "a historical options-volume map"};
    bool m_recalcDue = false;
    bool m_skipRequest = false;
};
