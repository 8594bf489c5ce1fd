#pragma once
// The supply and demand zone tool: a shaded box at a price level with lines
// at its two edges, a label band to its right and up to two target lines
// beyond the zone at multiples of its height. One click sizes the zone from
// the average true range; click and drag draws it by hand. During bar replay
// it watches the newest bar and marks the zone failed when price breaks
// through it. UI thread only.

#include "chart/tools/LineStudy.h"

class COTALine : public CLineStudy
{
public:
    static constexpr int kSegmentCount = 6;
    enum State : std::int32_t
    {
        kNone = 0,
        kSupply = 1,
        kDemand = 2,
        kSupplyFailed = 3,
        kDemandFailed = 4
    };
    enum FailureTest : std::int32_t
    {
        kHighLowBreak = 0,
        kCloseBreak = 1
    };
    enum Placement : std::int32_t
    {
        kOneClick = 0,
        kClickAndDrag = 1
    };

    static std::unique_ptr<CLineStudy> MakePrototype();
    static std::unique_ptr<CLineStudy> Create(const CLineStudy& prototype, ILineStudyOwner* owner,
                                              std::int32_t time, double value, int index);

    void DrawExtra(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                   const ITimeScaleMapping* timeAxis, const ValueScale& scale, int background) override;
    std::unique_ptr<CLineStudy> Clone() const override;
    int OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                  const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index, UINT keys,
                  int x, int y) override;
    int OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                    const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index, UINT keys,
                    int x, int y) override;
    int EditProperties(CWnd* parent, ILineStudyOwner* owner) override;
    bool IsValid() const override;
    void BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                   const ValueScale& scale, int x, int y) override;
    bool LoadTool(CFlexiStore& store) override;
    void SaveTool(CFlexiStore& store) const override;
    void RemapAnchors(const ITimeScaleMapping* timeAxis) override;
    // A non-zero low byte (a replay step) tests the newest bar for a break.
    void OnOwnerEvent(ILineStudyOwner* owner, int event) override;

    // Sizes the zone from the average true range at the clicked bar. Only on
    // the price or compare-chart study; nothing is placed on a bar at or
    // beyond the data, or one not past the period.
    void PlaceAutomatically(ILineStudyOwner* owner);
    // Lines, targets and state from the zone as drawn.
    void ComputeManually(ILineStudyOwner* owner);
    // The label of the band for the state; empty for state 0.
    std::string StateLabel() const;

    // A failed zone's lines end at the bar that broke it, as many bars on as
    // the chart holds; a stored length is held to far more than that.
    static constexpr std::int32_t kMaxLimitLength = 1000000;

    std::int32_t limit = 0;
    std::int32_t limitLength = 100;
    std::int32_t shading = 1;
    std::int32_t state = kNone;
    std::int32_t failureTest = kHighLowBreak;
    COLORREF zoneColor = RGB(255, 255, 0);
    COLORREF supplyColor = RGB(204, 51, 51);
    COLORREF demandColor = RGB(51, 204, 51);
    std::int32_t placement = kOneClick;
    std::int32_t atrPeriod = 5;
    double heightPercent = 100.0;
    double target1Percent = 300.0;
    double target2Percent = 400.0;

private:
    void CopySettings(const COTALine& other);
};
