#pragma once
// "Options Replay": how one option spread would have fared from a chosen
// past day on. The study takes the chain as it was on the start day, builds
// the default spread of its strategy type around that day's close, fetches
// the daily history of its options and draws the spread's value, dollar
// change or percent change bar by bar. The start day is a vertical date line
// that the user drags or moves with Ctrl+click; a right-click on it opens the
// spread editor. Worker callbacks only set pending bits under the study lock
// and ask the chart to recalculate; everything else runs on the UI thread.

#include "core/data/LockOrder.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/optionsvolume/OptionsReplayEngine.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>
#include <memory>
#include <mutex>

class CWnd;

// What the two replay studies share: the strategy, the calculation and the look.
class CReplayCommonProperties : public CStudyProperties
{
public:
    static constexpr int kDefaultStrategy = 6; // "Long Straddle"

    void SavePenList(CFlexiStore& store) const override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    // The number format of the calculation: percent for "Percent Change".
    int NumberFormatOfCalculation() const
    {
        return calculation == OptionsReplayEngine::kPercentChange ? 102 : 2;
    }

    int strategyType = kDefaultStrategy;
    int calculation = OptionsReplayEngine::kDollarChange;
    CPenStyle pen;
    int shade = 1;
    COLORREF aboveColor = RGB(51, 204, 51);
    COLORREF belowColor = RGB(204, 51, 51);
    COLORREF zeroColor = RGB(51, 102, 204);
    COLORREF markColor = RGB(204, 127, 51); // the date line, or the earnings marks

protected:
    // One common field by its tag; false for another tag.
    bool LoadCommonField(const FlexiRecord& record);
};

class COptionsReplayProperties : public CReplayCommonProperties
{
public:
    COptionsReplayProperties() { COptionsReplayProperties::SetDefaults(); }
    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override { CReplayCommonProperties::SetDefaults(); }
};

// The drawing, range and data window the two replay studies share.
namespace replay_display
{
void Draw(const CStudy& study, const CReplayCommonProperties& look, const CField& values, CDC* dc,
          const CRect& plot, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis);
void GetValueRange(CStudy& study, const CReplayCommonProperties& look, const CField& values, int firstBar,
                   int lastBar);
void FillDataWindow(const CStudy& study, const CReplayCommonProperties& look, const CField& values, int bar,
                    DataWindowRows& rows);
// Makes `values` as long as `bars` (new cells missing, written cells kept).
void Extend(CField& values, int bars);
} // namespace replay_display

class COptionsReplay : public CStudy, public COptionsReplayProperties
{
public:
    static constexpr int kCommandId = 32853;
    // Pending bits.
    static constexpr unsigned kChainLoaded = 1;
    static constexpr unsigned kReplyArrived = 2;
    static constexpr unsigned kRecomputeStock = 4;

    COptionsReplay(CStudy* source, CChartInfo* chart, int instanceId);
    ~COptionsReplay() override;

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
    bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                     UINT keys, int x, int y) override;
    bool OnMouseDrag(double value, int bar) override;
    bool OnMouseUp(CDataPane* pane) override;
    bool GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                    UINT keys, int x, int y) override;
    // The right-click: the spread editor on the start bar.
    bool OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                       UINT keys, int x, int y) override;

    // The editor's spread of a strategy type, and its close.
    OptionSpreadData GetSpread(int strategyType) const;
    void OnSpreadEdited(const OptionSpreadData& edited, bool apply);

    std::int32_t GetStartTime() const { return m_startTime; }
    const OptionsReplayEngine& GetEngine() const { return m_engine; }
    CWnd* GetSpreadEditor() const { return m_editor.get(); }
    bool IsDragging() const { return m_dragging; }

private:
    static void OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user);
    void OnHistoryReply(std::shared_ptr<COptionsHistoricalResponse> reply);
    void Recompute();
    void ClearReplay();
    // A new start day: the replay starts over there.
    void Restart(std::int32_t startTime);
    void Subscribe(CDataSet* set);
    void RequestHistory();
    void OpenSpreadEditor(CWnd* parent, int x, int y);
    void CloseSpreadEditor();
    CDataSet* DailySetWithBars() const;
    // The bar of the start time, -1 when it has none.
    int StartBar(const CTimeScalePane* timeAxis) const;

    OptionsReplayEngine m_engine;
    lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
                                  "an options replay"}; // the pending bits
    unsigned m_pending = 0;
    std::shared_ptr<COptionsHistoricalResponse> m_delivered; // the latest reply, until Calculate takes it
    std::int32_t m_startTime = -1;
    std::int32_t m_dragTime = -1;
    int m_dragBar = -1;
    bool m_dragging = false;
    bool m_keep = false;
    std::shared_ptr<CWnd> m_editor;
    // An editor closed from inside its own handler, destroyed at the next calculation.
    std::shared_ptr<CWnd> m_closedEditor;
};
