#pragma once
// The linear regression tool: a least-squares line through a series of the
// study it is drawn on, between two bars the user picks, with an upper and a
// lower channel a number of standard deviations away and a vertical line at
// the last bar. UI thread only.

#include "chart/tools/LineStudy.h"

class LineStudyPrototypes;

class CRegressionLine : public CLineStudy
{
public:
    // Series choices on the price study.
    enum Source : std::int32_t
    {
        kOpen = 0,
        kHigh = 1,
        kLow = 2,
        kClose = 3,
        kMidpoint = 4, // (H + L) / 2
        kTypical = 5,  // (H + L + C) / 3
        kAutoHighLow = 6
    };
    // Segments.
    static constexpr int kLine = 0;
    static constexpr int kEndLine = 1;
    static constexpr int kUpper = 2;
    static constexpr int kLower = 3;

    static std::unique_ptr<CLineStudy> MakePrototype();
    static std::unique_ptr<CLineStudy> Create(const CLineStudy& prototype, ILineStudyOwner* owner,
                                              std::int32_t time, double value, int index);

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

    // Fits the line and places the channels and the end line. Nothing
    // changes without an owner, without a series, or with fewer than two
    // values between the two bars.
    void Recompute(ILineStudyOwner* owner);

    std::int32_t source = kClose;
    double upperMultiplier = 2.0;
    double lowerMultiplier = 2.0;

private:
    // Moves point 1 or 2 of the line to the mouse when the order of the
    // bars and the data allow it; true when it moved.
    bool DragPoint(ILineStudyOwner* owner, std::int32_t time, double value, int index);
};
