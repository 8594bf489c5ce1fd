#pragma once
// The curve tool: divides a price move into thirds. Horizontal lines at the
// move's high, two thirds, one third and low each start where the move
// crosses their level, and the three bands between them are shaded and
// labelled. UI thread only.

#include "chart/tools/LineStudy.h"

class COTACurve : public CLineStudy
{
public:
    static constexpr int kSegmentCount = 5;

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

    // The four lines from the move of segment 0.
    void Recompute(const ITimeScaleMapping* timeAxis);

    std::int32_t limit = 0;
    std::int32_t limitLength = 100;
    std::int32_t shading = 1;
    COLORREF highColor = RGB(204, 51, 51);
    COLORREF equilibriumColor = RGB(51, 102, 204);
    COLORREF lowColor = RGB(51, 204, 51);

private:
    void CopySettings(const COTACurve& other);
};
