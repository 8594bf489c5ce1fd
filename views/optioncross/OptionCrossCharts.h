#pragma once
// The charts of the option cross view. A row chart (COptionCrossChartPane)
// runs on the underlying's daily bars, which it computes but never shows, and
// draws one option's daily bars on that time axis with the option's volume
// and open interest in a pane beside it, not below it. The underlying chart
// (COptionCrossUnderlyingChartPane) shows the underlying's bars over the
// call/put volume study of the rows shown. UI thread only.

#include "studies/classic/CompareChart.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/Bars.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyPane.h"

#include <functional>
#include <string>
#include <vector>

class COption;
class COptionCrossCallPutVolume;
class COptionCrossInfo;

// The bars study of a row chart: computed, as every chart needs it, but never
// drawn, scaled or listed.
class COptionCrossBars : public CBars
{
public:
    using CBars::CBars;
    void DrawBackground(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override {}
    void Draw(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override {}
    void GetValueRange(int, int) override {}
    void FillDataWindow(int, DataWindowRows&) override {}
};

// The option's own bars on the underlying's time axis, drawn in the chart's style.
class COptionCrossCompareChart : public CCompareChart
{
public:
    using CCompareChart::CCompareChart;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
};

class COptionCrossChartPane : public CStudyChartPane
{
public:
    static constexpr int kPaneGap = 4;
    static constexpr int kMinHalf = 12;
    static constexpr COLORREF kPutOpenInterestColor = RGB(204, 51, 51);

    COptionCrossChartPane(COptionCrossInfo& info, bool isCall);

    // The chart runs on the underlying's daily bars; the option follows on that axis.
    void SetOptionSymbol(const std::string& underlying, const std::string& optionSymbol);
    // The Vol/OI pane's value-scale maximum; 0 without that pane or study.
    double VolumeScaleMax() const;
    void SetVolumeScaleMax(double maximum);
    COptionCrossCompareChart* GetCompareChart() const;
    bool IsCall() const { return m_isCall; }

    // The two panes side by side, each with its price scale on its right.
    void LayoutPanes() override;
    void DrawPane(CDC* dc) override;

protected:
    void CreatePanes() override;
    // After every rescale: the shared volume scale, when the view asks for it.
    void OnLayoutChanged() override;
    // The option's bars arrive after the underlying's: its panes rescale to them.
    void OnSegmentRefresh(const std::vector<CStudy*>& repaint, const std::vector<CStudy*>& recalc) override;

private:
    COptionCrossInfo& m_info;
    bool m_isCall;
};

// The price pane of the underlying chart: no context menu.
class COCUnderlyingBarPane : public CBarPane
{
public:
    using CBarPane::CBarPane;
    void ShowContextMenu(int, int) override {}
};

// The pane of the call/put volume study: "Properties..." as its only menu item,
// and a record of the study with the pane's height.
class COCUnderlyingStudyPane : public CStudyPane
{
public:
    static constexpr UINT kPropertiesCommand = 33801;
    using CStudyPane::CStudyPane;
    void ShowContextMenu(int x, int y) override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
};

class COptionCrossUnderlyingChartPane : public CStudyChartPane
{
public:
    static constexpr int kStudyPaneId = 102;
    static constexpr double kStudyShare = 30.0;

    explicit COptionCrossUnderlyingChartPane(COptionCrossInfo& info);

    void SetOptions(const std::vector<COption*>& calls, const std::vector<COption*>& puts);
    void ClearOptions();
    COptionCrossCallPutVolume* GetVolumeStudy() const { return m_volume; }
    COCUnderlyingStudyPane* GetStudyPane() const { return m_studyPane; }

    // The chart's part of the page: the study pane's record only.
    void SaveUnderlying(CFlexiStore& store);
    bool LoadUnderlying(CFlexiStore& store);

protected:
    void CreatePanes() override;

private:
    COptionCrossInfo& m_info;
    COptionCrossCallPutVolume* m_volume = nullptr;
    COCUnderlyingStudyPane* m_studyPane = nullptr;
};
