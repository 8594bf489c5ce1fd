#pragma once
// The volatility pane of a projection chart: a volatility source over the
// past bars (the option legs' implied volatilities, or the underlying's
// historical or continuous implied volatility) and the projected volatility
// that the user draws over the future bars. With the legs' volatilities as
// the source the projection is either one line whose drawn change shifts
// every leg (combined mode, anchored at the midpoint of the legs' current
// volatilities) or one line per leg (separate mode). The right axis shows the
// volatility itself or its change from the anchor level. UI thread only.

#include "views/projection/ProjectionLineStudy.h"
#include "views/projection/ProjectionSignals.h"
#include "views/projection/ProjectionStudyPane.h"

#include <functional>
#include <vector>

// Volatility source commands of the pane's menu, and the scale modes.
constexpr UINT ID_VOLATILITY_LEG_IVS = 4172;
constexpr UINT ID_VOLATILITY_HV5 = 4173;
constexpr UINT ID_VOLATILITY_CIV_MEAN = 4180;
constexpr UINT ID_SCALE_ADJUSTED_VOLATILITY = 4181;
constexpr UINT ID_SCALE_VOLATILITY_DIFFERENCE = 4182;
constexpr UINT ID_EDIT_LEGS_SEPARATELY = 34558;
constexpr UINT ID_SHOW_ALL_LEGS = 34561;
constexpr int kVolaRangeCommand = 32829;

class CVolatilityProjectionLineStudy : public CProjectionLineStudy
{
public:
    CVolatilityProjectionLineStudy(CChartInfo* chart, int instanceId, std::string name, CStudy* source);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    bool OnDoubleClick(const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis, UINT keys, int x,
                       int y) override;
    double SetProjectionRange(int startBar, int endBar) override;

    using CStudy::SetSource;
    // A non-null study becomes the source; the anchor level is forgotten either way.
    void SetSource(CStudy* study);
    // The midpoint of the lowest and the highest current leg volatility (not
    // their mean); DBL_MIN without a leg source or values. Sets the active lines.
    double ReferenceVolatility();
    void SelectNextLine();
    // The double click's line choice, apart from the pointer geometry.
    bool SelectLineAt(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis, int x, int y);

    bool legIVs = false;
    int activeLines = 1;
    bool editLegsSeparately = false;
    bool showAllLegs = false;
    double referenceVolatility = DBL_MIN;

private:
    bool SeparateMode() const { return legIVs && editLegsSeparately; }
    // The last value of the source's output k; DBL_MIN when it has none.
    double SourceLast(int k) const;
    int SourceOutputCount() const;
};

class VolatilityProjectionStudyPane : public CProjectionStudyPane
{
public:
    static constexpr std::int32_t kTagVolatilitySource = 301;
    static constexpr const char* kResetQuestion =
        "This will reset your Projection Lines\nDo you still wish to switch?";

    VolatilityProjectionStudyPane(CChartInfo* chart, ProjectionSpreadSignal* spreadSignal,
                                  ProjectionLegQuoteSignal* legQuoteSignal, LegValuesLookup getLegValues,
                                  std::function<void()> resendSpread,
                                  std::function<void(bool)> showLegColours, std::vector<COLORREF> legColours);

    void ReapplyProjection() override;
    void OnVolatilitySource(UINT command);
    void OnEditLegsSeparately();
    void OnShowAllLegs();
    void OnScaleAdjustedVolatility();
    void OnScaleVolatilityDifference();
    void SelectNextLine();
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void ShowContextMenu(int x, int y) override;
    HMENU BuildVolatilityMenu(int x, int y);
    bool OnProjectionCommand(UINT id) override;

    CVolatilityProjectionLineStudy* GetVolatilityLine() const;
    int GetSourceCommand() const { return m_sourceCommand; }
    int GetScaleMode() const { return m_scaleMode; }

protected:
    // The Yes/No question before the line mode changes; true for Yes.
    virtual bool AskResetLines();

private:
    // Replaces the study at `index` by `replacement` in the list; the old one is destroyed.
    CStudy* ReplaceSource(CStudy* old, std::unique_ptr<CStudy> replacement);
    void RelinkLine(CStudy* source);

    int m_sourceCommand = ID_VOLATILITY_LEG_IVS;
    int m_scaleMode = ID_SCALE_ADJUSTED_VOLATILITY;
    ProjectionSpreadSignal* m_spreadSignal;
    ProjectionLegQuoteSignal* m_legQuoteSignal;
    LegValuesLookup m_getLegValues;
    std::function<void()> m_resendSpread;
    std::function<void(bool)> m_showLegColours;
    std::vector<COLORREF> m_legColours;
};
