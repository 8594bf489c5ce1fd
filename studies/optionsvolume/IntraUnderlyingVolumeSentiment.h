#pragma once
// The "Intra Underlying Volume Sentiment" study for intraday charts: the
// buy/sell split of the options-volume studies applied to the underlying's
// own bar volume. Each bar's volume is split into call-buy, call-sell,
// put-buy and put-sell parts by the direction of the bar and of its
// Heikin-Ashi bar; the parts accumulate from the start of each day and from
// reset bars the user sets with Ctrl+click; the call buys are drawn above
// the zero line and the put buys below (or the sells). UI thread only; it
// needs no option data.

#include "studies/framework/Study.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"

#include <vector>

class CIntraUnderlyingVolumeSentiment : public CStudy, public CIntraUnderlyingVolumeSentimentProperties
{
public:
    static constexpr int kCommandId = 33780;
    enum Output : int
    {
        kRawCallBuy = 0,
        kRawCallSell,
        kAccumCallBuy,
        kAccumCallSell,
        kRawPutBuy,
        kRawPutSell,
        kAccumPutBuy,
        kAccumPutSell,
        kOutputCount
    };

    CIntraUnderlyingVolumeSentiment(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Intra Underlying Volume Sentiment"; }
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override { return LoadStudyRecord(store, this); }
    void Save(CFlexiStore& store) const override { SaveStudyRecord(store, this, true); }
    void Reset() override;
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;

    // The mode switch (vertically centred) and the reset button (one row
    // above the lower edge), at the slot after the last computed bar.
    struct Buttons
    {
        CRect mode;
        CRect reset;
    };
    Buttons GetButtons(const CRect& plot, const ITimeScaleMapping* timeAxis) const;

    const std::vector<int>& GetResetBars() const { return m_resetBars; }
    int GetLastIndex() const { return m_last; }

private:
    void SplitBars(int from, int last);
    void Accumulate(int from, int n);

    // Ascending, duplicates kept; survives symbol changes, not saved.
    std::vector<int> m_resetBars;
    int m_last = 0;
};
