#pragma once
// Tools that project price levels from points the user places: the
// Fibonacci retracement (A, B), the Fibonacci extension (A, B, C, placed
// with two releases) and the speed-and-resistance lines (three rays from A).
//
// UI thread only.

#include "chart/tools/LineStudy.h"

class LineStudyPrototypes;

namespace line_tags
{
constexpr std::int32_t kLimit = 160;
constexpr std::int32_t kLimitLength = 231;
} // namespace line_tags

// The common part of both Fibonacci tools: nine percentage levels after the
// legs and the vertical, and the limit that ends them some bars after
// their anchor instead of at the right edge.
class CFibonacciLine : public CLineStudy
{
public:
    static constexpr int kLevelCount = 9;

    int EditProperties(CWnd* parent, ILineStudyOwner* owner) override;
    bool LoadTool(CFlexiStore& store) override;
    void SaveTool(CFlexiStore& store) const override;
    // Re-derives the bar indices, then ends each level `limitLength` bars
    // after its anchor when limited.
    void RemapAnchors(const ITimeScaleMapping* timeAxis) override;

    // Places the levels and the vertical from the anchors.
    virtual void Recompute() = 0;

    // Index of the first level segment and of the vertical.
    virtual int FirstLevel() const = 0;
    virtual int Vertical() const = 0;
    LineSegment& Level(int row) { return Segment(FirstLevel() + row); }
    const LineSegment& Level(int row) const { return Segment(FirstLevel() + row); }
    bool HasAllSegments() const { return SegmentCount() == FirstLevel() + kLevelCount; }

    std::int32_t limit = 0;
    std::int32_t limitLength = 100;

protected:
    void CopySettingsTo(CFibonacciLine& copy) const;
    // Puts every level at value anchor + span * ratio / 100 on the anchor's
    // bar, shows the enabled ones and spans the vertical over them and the anchor.
    void PlaceLevels(const LinePoint& anchor, double span);
    virtual const char* Caption() const = 0;
};

class CRetracementLine : public CFibonacciLine
{
public:
    std::unique_ptr<CLineStudy> Clone() const override;
    int OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                  const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index, UINT keys,
                  int x, int y) override;
    int OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                    const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index, UINT keys,
                    int x, int y) override;
    bool IsValid() const override;
    void BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                   const ValueScale& scale, int x, int y) override;

    // Levels at B - (B - A) * ratio / 100 on B's bar.
    void Recompute() override;
    int FirstLevel() const override { return 2; }
    int Vertical() const override { return 1; }

protected:
    const char* Caption() const override { return "Fibonacci Retracement Lines"; }
};

class CExtensionLine : public CFibonacciLine
{
public:
    // Tool flag of a drag that moves B (the end of the first leg).
    static constexpr std::int32_t kDragMiddle = 4;

    std::unique_ptr<CLineStudy> Clone() const override;
    // After B is released the tool stays in placement (answers 0) with C
    // following the mouse; the next release places C.
    int OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                  const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index, UINT keys,
                  int x, int y) override;
    int OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                    const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index, UINT keys,
                    int x, int y) override;
    bool IsValid() const override;
    void BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                   const ValueScale& scale, int x, int y) override;

    // Levels at C + (B - A) * ratio / 100 on C's bar, once the second leg shows.
    void Recompute() override;
    int FirstLevel() const override { return 3; }
    int Vertical() const override { return 2; }
    bool SecondLegShown() const;

protected:
    const char* Caption() const override { return "Fibonacci Extension Lines"; }

private:
    void PlaceDragged(ILineStudyOwner* owner, std::int32_t time, double value, int index);
};

class CSpeedResistLine : public CLineStudy
{
public:
    std::unique_ptr<CLineStudy> Clone() const override;
    int OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                  const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index, UINT keys,
                  int x, int y) override;
    int OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                    const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index, UINT keys,
                    int x, int y) override;
    // The line dialog without a kind; the style goes to all three rays.
    int EditProperties(CWnd* parent, ILineStudyOwner* owner) override;
    bool IsValid() const override;
    void BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                   const ValueScale& scale, int x, int y) override;
    bool LoadTool(CFlexiStore& store) override;
    void SaveTool(CFlexiStore& store) const override;

    // Rays 1 and 2 from A through B lowered by a third and two thirds of B - A.
    void Recompute();

private:
    void PlaceDragged(ILineStudyOwner* owner, std::int32_t time, double value, int index, UINT keys);
};

// Registers the retracement, the extension and the speed-and-resistance
// lines with their built-in prototypes.
void RegisterFibonacciTools(LineStudyPrototypes& prototypes);
