#pragma once
// "Earnings Options Replay": the same option strategy replayed around each of
// the underlying's past earnings reports, each replay started a set number
// of bars before its report on that day's chain and close, all drawn into
// one output; every report date (past and upcoming) is marked at the bottom
// of the pane. The dates come from the earnings request; each replay is an
// OptionsReplayEngine. Worker callbacks only queue and set pending bits under
// the study lock; engines live on the UI thread.

#include "core/data/LockOrder.h"
#include "studies/optionsvolume/OptionsReplay.h"
#include "studies/optionsvolume/ReplyGate.h"

#include <memory>
#include <mutex>
#include <vector>

class CEarningsRequest;
class CEarningsResponse;

class CEarningsOptionsReplayProperties : public CReplayCommonProperties
{
public:
    CEarningsOptionsReplayProperties() { CEarningsOptionsReplayProperties::SetDefaults(); }
    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    int daysBefore = 5;
    int useOnlyRecent = 1;
    int recentCount = 3;
    int drawEarningsLine = 1;
};

class CEarningsOptionsReplay : public CStudy, public CEarningsOptionsReplayProperties
{
public:
    static constexpr int kCommandId = 32852;
    enum Output
    {
        kSpreadValue = 0,
        kEarnings = 1,
    };
    // Pending bits.
    static constexpr unsigned kMarkEarnings = 1;
    static constexpr unsigned kMakeEngines = 2;
    static constexpr unsigned kChainLoaded = 4;
    static constexpr unsigned kRepliesArrived = 8;
    static constexpr unsigned kRecomputeAll = 16;

    CEarningsOptionsReplay(CStudy* source, CChartInfo* chart, int instanceId);
    ~CEarningsOptionsReplay() override;

    void Calculate() override;
    void OnDataSetBound(CDataSet* set) override;
    void OnChartEvent(int event) override;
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
    bool GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                    UINT keys, int x, int y) override;

    int GetEngineCount() const { return static_cast<int>(m_engines.size()); }
    const OptionsReplayEngine& GetEngine(int i) const { return *m_engines.at(static_cast<size_t>(i)); }

private:
    static void OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user);
    void OnEarningsReply(const std::shared_ptr<CEarningsResponse>& reply);
    void OnHistoryReply(std::shared_ptr<COptionsHistoricalResponse> reply);
    void ClearEngines();
    // Under the lock: what a kept replay recomputes from.
    void QueueKeptReplies();
    void MarkEarnings(const CDataSet& set);
    void MakeEngines(const CDataSet& set);
    void ExtendSpread(const CDataSet& set, int bars);
    void RequestHistory(OptionsReplayEngine& engine, const CDataSet& set, int bars);

    lockorder::OrderedLock m_lock{
        lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
        "an earnings options replay"}; // the pending bits, the two queues and the earnings reply
    unsigned m_pending = 0;
    bool m_keep = false;
    std::vector<std::unique_ptr<OptionsReplayEngine>> m_engines;
    std::vector<COptionList*> m_loadedLists;
    std::vector<std::shared_ptr<COptionsHistoricalResponse>> m_arrivedReplies;
    std::shared_ptr<CEarningsRequest> m_earningsRequest;
    std::shared_ptr<CEarningsResponse> m_earningsReply;
    ReplyGate m_earningsGate;
};
