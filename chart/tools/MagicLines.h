#pragma once
// The magic-lines tools. CQMLine is placed on a pivot bar and draws levels
// whose square roots lie fixed steps from the square root of the pivot
// price, on a decimal scale it can choose itself. CQMBLine is drawn from A to
// B and draws a fan of lines from the earlier point that reach the later
// point's price (or 125 % of the move) at whole multiples of the A-B
// distance. UI thread only.

#include "chart/tools/LineStudy.h"

#include <array>

class CQMLine : public CLineStudy
{
public:
    static constexpr int kSegmentCount = 19;
    static constexpr int kMinExponent = -5;
    static constexpr int kMaxExponent = 5;
    static constexpr std::array<double, 6> kRatios = {0.15, 0.25, 0.38, 0.5, 0.62, 1.0};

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
    bool IsValid() const override { return true; }
    void BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                   const ValueScale& scale, int x, int y) override;
    bool LoadTool(CFlexiStore& store) override;
    void SaveTool(CFlexiStore& store) const override;

    // Places the levels from the pivot at the anchor. Nothing changes
    // without an owner, on a bar that is no pivot, or when the pivot price
    // is missing or not positive (no square root to take).
    void Recompute(ILineStudyOwner* owner);

    // The exponent that makes one average swing span between the 0.25 and
    // the 0.38 root step from the pivot price; 0 when the swing is missing.
    // Always within kMinExponent..kMaxExponent.
    static int AutoExponent(double pivot, double averageSwing);

    std::int32_t exponent = -1;
    std::int32_t autoScale = 1;
    std::int32_t oneAbove = 0;
    std::int32_t oneBelow = 0;
};

class CQMBLine : public CLineStudy
{
public:
    static constexpr int kSegmentCount = 7;
    enum Mode : std::int32_t
    {
        kNormal = 0,
        kExtended = 1,
        kHybrid = 2
    };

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

    // The fan from the two anchors of segment 0.
    void Recompute(const ITimeScaleMapping* timeAxis);
    // The marker and the fan lines of the mode visible, the rest hidden.
    void ShowFan();

    std::int32_t mode = kNormal;
};
