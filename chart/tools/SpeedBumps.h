#pragma once
// The speed-bumps tool: placed on a pivot bar of the price chart, it follows
// the price forward to the extreme of the pullback, waits for the price to
// break beyond the pivot by a tenth of the pivot bar's range, and draws
// three target boxes at 127 %, 138 % and 162 % of the pullback, spaced in
// time from the pullback's speed, with a shaded channel between the first
// and the third. Until the break the boxes follow every recalculation of
// the owning study; after it they stay. UI thread only.

#include "chart/tools/LineStudy.h"

class CQSBLine : public CLineStudy
{
public:
    static constexpr int kSegmentCount = 4;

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
    bool IsValid() const override { return true; }
    void BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                   const ValueScale& scale, int x, int y) override;
    bool LoadTool(CFlexiStore& store) override;
    void SaveTool(CFlexiStore& store) const override;
    void OnOwnerRecalculated(ILineStudyOwner* owner) override;

    // Scans forward from the pivot at the anchor and places the bumps. Only
    // on the price or compare-chart study; nothing changes on a bar that is
    // no pivot or whose prices are missing.
    void Recompute(ILineStudyOwner* owner);

    CPenStyle resistance;   // bumps of a high pivot
    CPenStyle support;      // bumps of a low pivot
    bool confirmed = false; // the break happened; not stored
};
