#pragma once
// The root study of every bar pane: it turns the chart's data set into the
// price series (open, high, low, close, median, typical, volume, open
// interest and the Heikin-Ashi candle), draws them in the chart type the
// user chose, scales the bar pane, fills the price rows of the Data Window
// and the price columns of an export, and is the default source of every
// other study. It has no parameter block and no dialog. UI thread only; the
// caller holds the data set's lock while it calculates or draws.

#include "studies/framework/Study.h"

// The command id of the price study.
constexpr int ID_STUDY_BARS = 33799;

class CBars : public CStudy
{
public:
    // Output indexes.
    enum Output
    {
        kOpen = 0,
        kHigh,
        kLow,
        kClose,
        kMedian,
        kTypical,
        kVolume,
        kOpenInt,
        kHAOpen,
        kHAHigh,
        kHALow,
        kHAClose,
        kOutputCount
    };

    CBars(CChartInfo* chart, int instanceId);

    void Calculate() override;
    void OnDataSetBound(CDataSet* set) override;
    void OnDataUpdated(CDataSet* set) override;
    void OnChartEvent(int event) override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // Every output as "Price - <name>".
    void ListOutputs(StudyInputChoices& choices) override;
    // An overlay is not offered the volume: it would share the price axis.
    void ListOutputs(StudyInputChoices& choices, bool forOverlay);
    int GetExportHeaders(std::vector<std::string>& headers) const override;
    // Open, high, low, close; then 1 for a rising Heikin-Ashi candle (close
    // at or above its open) else -1, its high and its low.
    int GetExportValues(int bar, std::vector<double>& values) const override;

protected:
    // The chart's current data set, when `set` is it (or `set` is null).
    CDataSet* CurrentSet(const CDataSet* set = nullptr) const;
    const CField& Output(int index) const { return *outputs[static_cast<size_t>(index)]; }
    // The close as one line as wide as the bars ("Line" and "Area" charts).
    void DrawCloseLine(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                       const CTimeScalePane* timeAxis, COLORREF colour, int width) const;
};
