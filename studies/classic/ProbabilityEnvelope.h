#pragma once
// The price range within which the underlying should stay with a given
// probability under a log-normal model, projected from one anchor bar into
// the chart's future bar slots: per level a lower and an upper path that
// widen with the square root of time. One class serves the envelope (one
// level, optionally the widening "hybrid" band) and the cone (up to four
// levels); the mode is fixed at construction and never stored. A level's
// volatility comes from the bars (historical), from the user, or from the
// continuous implied volatility of the data service; its drift is the
// three-month rate of the login reply or the level's own rate. The study
// also marks the symbol's option expirations, shades the bands while it
// follows the last bar and lets the user drag the anchor to another bar.
//
// Threads: everything runs on the UI thread except the two callbacks. The
// option-list event (feed worker) only builds the expiration list and swaps
// it in under the data set's lock, then queues the study; the volatility
// reply (data-service worker) only records the reply and queues the study
// (CivDataPath.h). The study unsubscribes before it goes, and the reply
// record is tied to its lifetime, so nothing reaches a destroyed study.

#include "core/data/FeedCallback.h"
#include "core/data/OptionList.h"
#include "studies/classic/CivDataPath.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// One probability level: its settings, its pen and the calculation state
// that lets the historical-volatility columns resume.
struct ProbabilityLevel
{
    enum Source : int
    {
        kHistorical = 0,
        kUser = 1,
        kCivMean = 2,
        kCivCalls = 3,
        kCivPuts = 4,
    };

    int enabled = 0;
    int shade = 0;            // shade the band while following the last bar
    double probability = 0.0; // percent, two-sided
    int source = kHistorical;
    int hvLength = 45;             // bars
    double userVolatility = 100.0; // percent, annualised
    int useLibor = 1;
    double interestRate = 0.0; // percent
    CPenStyle pen;
    // Not stored.
    int calcAnchor = 0;       // the anchor index of the last calculation
    int hvComputedLength = 0; // the length the HV column was computed with
    int hvBar = 0;            // the bar up to which HV is computed
};

class CProbabilityEnvelopeProperties : public CStudyProperties
{
public:
    static constexpr int kLevels = 4;
    // Study-wide fields.
    static constexpr std::int32_t kTagAnchorDate = 170;
    static constexpr std::int32_t kTagFollowLastBar = 350;
    static constexpr std::int32_t kTagShowExpirations = 351;
    static constexpr std::int32_t kTagExpirationColor = 352;
    static constexpr std::int32_t kTagShowLabels = 354;
    static constexpr std::int32_t kTagHideWeeklies = 355;
    static constexpr std::int32_t kTagUseHybrid = 422;
    static constexpr std::int32_t kTagHybridLength = 139;
    // Level fields, inside each level's settings group.
    static constexpr std::int32_t kTagEnabled = 128;
    static constexpr std::int32_t kTagShade = 368;
    static constexpr std::int32_t kTagProbability = 349;
    static constexpr std::int32_t kTagSource = 142;
    static constexpr std::int32_t kTagHvLength = 103;
    static constexpr std::int32_t kTagUserVolatility = 263;
    static constexpr std::int32_t kTagUseLibor = 618;
    static constexpr std::int32_t kTagInterestRate = 264;

    static constexpr int kMinHvLength = 1;
    static constexpr int kMaxHvLength = 1000;
    static constexpr int kMinHybridLength = 1;
    static constexpr int kMaxHybridLength = 500;
    static constexpr double kMaxConeProbability = 99.9999;

    explicit CProbabilityEnvelopeProperties(bool isCone = false);

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    // Levels 2 and 3 are enabled only in cone mode; the calculation state is kept.
    void SetDefaults() override;

    std::array<ProbabilityLevel, kLevels> levels;
    std::int32_t anchorDate = -1; // seconds; -1 none
    int followLastBar = 1;
    int showExpirations = 1;
    COLORREF expirationColor = RGB(51, 204, 51);
    int showLabels = 0;
    int hideWeeklies = 0;
    int cone = 0; // not stored
    int useHybrid = 0;
    int hybridLength = 44;

private:
    void LoadLevelField(ProbabilityLevel& level, const FlexiRecord& record);
};

class CProbabilityEnvelope : public CStudy, public CProbabilityEnvelopeProperties
{
public:
    static constexpr int kFutureSlots = 55;
    static constexpr int kStrongShade = 192;
    static constexpr int kFaintShade = 63;
    static constexpr int kHvOutput = 8;

    CProbabilityEnvelope(CStudy* source, CChartInfo* chart, int instanceId, bool isCone);
    // Unsubscribes from the option list before the study goes.
    ~CProbabilityEnvelope() override;

    static int LowerOutput(int level) { return 2 * level; }
    static int UpperOutput(int level) { return 2 * level + 1; }
    static int HvOutput(int level) { return kHvOutput + 2 * level; }
    static int LogDiffOutput(int level) { return kHvOutput + 2 * level + 1; }

    void Calculate() override;
    // Subscribes to the symbol's option list and asks for its implied volatility.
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
    void Reset() override;
    void UpdateOutputNames() override;
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    bool OnMouseDrag(double value, int bar) override;
    bool OnMouseUp(CDataPane* pane) override;
    int GetFutureBarsNeeded() const override { return futureSlots; }
    bool WantsViewReset() const override { return true; }

    // The option expirations shown (ascending), as last swapped in.
    std::shared_ptr<const std::vector<std::int32_t>> GetExpirations() const;
    bool IsDragging() const { return m_dragging; }

    // A hidden envelope draws nothing (a projection chart's price pane toggles it).
    bool shown = true;
    // Empty bar slots asked of the chart; a projection chart asks for none.
    int futureSlots = kFutureSlots;
    // Feed worker thread, or the UI thread inside the subscription.
    static void OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user);

private:
    void CalculateLevel(int k, const COperator& input, std::span<const std::int32_t> timeAxis, int anchor,
                        std::int32_t anchorTime, bool hybrid);
    double LevelVolatility(ProbabilityLevel& level, int k, const COperator& input, int anchor,
                           std::int32_t anchorTime);
    void ReleaseOptionList();
    void SwapExpirations(std::shared_ptr<const std::vector<std::int32_t>> list);
    // The anchor bar the drag starts from; -1 when there is none.
    int CurrentAnchorIndex() const;
    void RestartCalculation();

    CCivDataPath m_civ;
    COptionList* m_optionList = nullptr;
    std::atomic<bool> m_skipWeeklies{false};
    std::shared_ptr<const std::vector<std::int32_t>> m_expirations;
    bool m_dragging = false;
    int m_dragBar = -1;
};
