#pragma once
// What the options volume sentiments share: the series store over the
// strikes around the money of one expiration, the feed callbacks, the split
// bars of the day, and the common steps of a calculation: select the strikes
// once the option list and a price inside its strikes are there, compute the
// excited-volume factors, follow the session and re-centre the window.
//
// Threads: the option-list and strike bar callbacks run on feed threads;
// they only set the ready flag under the study lock and queue a
// recalculation. Everything else runs on the UI thread.

#include "core/data/LockOrder.h"
#include "platform/system/CriticalSection.h"
#include "studies/framework/Study.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"
#include "studies/optionsvolume/OptionsVolumeSeriesStore.h"
#include "studies/optionsvolume/SentimentSplits.h"

#include <cstdint>
#include <vector>

class COptionsVolumeSentiment : public CStudy
{
public:
    enum Output : int
    {
        kMA = 0,
        kCallFactor,
        kPutFactor,
        kOutputCount
    };

    ~COptionsVolumeSentiment() override;

    void OnDataSetBound(CDataSet* set) override;
    void Reset() override;

    static void OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user);
    static void OnBarsEvent(CBN_type code, CDataSet* set, FeedUserWord user);

    const OptionsVolumeSeriesStore& GetStore() const { return m_store; }
    const std::vector<int>& GetSplits() const { return m_splits.Bars(); }
    int GetLastSplitBar() const { return m_splits.lastSplitBar; }
    int GetSessionStart() const { return m_splits.sessionStart; }
    std::int32_t GetSelectedExpiration() const { return m_selectedExpiration; }
    bool IsListReady();

protected:
    // Null feed: the process's feed.
    COptionsVolumeSentiment(CStudy* source, CChartInfo* chart, int instanceId, IDataFeed* feed, int command);

    // Whether the study works on a chart of this set (with bars).
    virtual bool Serves(const CDataSet& set) const = 0;
    virtual int StrikeCount() const = 0;

    // The start of a calculation: the outputs grown, the strikes selected
    // when due, the session start noticed, the factors computed. The chart's
    // set once strikes are selected, else null (the study stays empty).
    CDataSet* PrepareCalculation();
    // Within the session: the window re-centred on the last price (moved
    // when `autoReadjust`), the day followed, the store grown to the bars.
    void FollowSession(const CDataSet& set, int last, bool autoReadjust);
    void FinishCalculation(int last);
    // The split from the last bar split (or the session start) to `last`.
    OptionsVolumeSplitRange SplitRange(int last, bool accumulate) const
    {
        return m_splits.Range(last, accumulate);
    }
    bool GetPriceInputs(const CDataSet& set, SplitPriceInputs& prices) const;

    // The sums are split again from the session start.
    void Restart();
    void QueueRecalc();
    CDataSet* DataSet() const;

    // ApplyProperties' part: the expiration chosen and the skip flag when
    // the window stays as it is. Returns the strike count to keep.
    int ApplyWindowChoice(const CStudyProperties& block, int editedCount);
    // The loaded list's expirations in `storage`; null without a loaded list.
    const std::vector<OptionExpirationText>*
    LoadedExpirations(std::vector<OptionExpirationText>& storage) const;

    OptionsVolumeSeriesStore m_store;
    bool m_beforeSession = false;
    std::int32_t m_selectedExpiration = -1;
    int m_last = 0;
    SentimentSplits m_splits;

private:
    OptionsVolumeCallbacks Callbacks() const;
    OptionsVolumeSeriesStore::WindowRequest MakeRequest(double price) const;
    void SelectStrikesWhenReady(const CDataSet& set, double price);
    const COperator* SourceOutput(int index) const;

    IDataFeed* m_feed;
    lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
                                  "an options-volume sentiment study"};
    bool m_listReady = false; // under m_lock
    bool m_skipRebind = false;
};
