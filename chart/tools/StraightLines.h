#pragma once
// The straight drawing tools: trend lines (also drawn as rays, extended
// lines or text notes), rectangles and ellipses with their shading, and the
// profit line, a measuring tool that shows the gain or loss of a trade from
// its entry to its exit while the user drags it.
//
// UI thread only.

#include "chart/tools/LineStudy.h"

#include <functional>

class LineStudyPrototypes;

// Record tags of these tools' own settings.
namespace line_tags
{
constexpr std::int32_t kConstrain = 112;
constexpr std::int32_t kShading = 368;
constexpr std::int32_t kShadingColor = 167;
} // namespace line_tags

// Trend line, ray, extended line or text note: one segment.
class CTrendLine : public CLineStudy
{
public:
    std::unique_ptr<CLineStudy> Clone() const override;
    int OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                  const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index, UINT keys,
                  int x, int y) override;
    int OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                    const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index, UINT keys,
                    int x, int y) override;
    // The line dialog (its kind offered only for a placed tool, `owner` set),
    // or the text dialog for a note.
    int EditProperties(CWnd* parent, ILineStudyOwner* owner) override;
    // A note switches between its text and its pin glyph.
    bool OnDoubleClick(CWnd* parent, ILineStudyOwner* owner) override;
    bool IsValid() const override;
    void BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                   const ValueScale& scale, int x, int y) override;
    bool LoadTool(CFlexiStore& store) override;
    void SaveTool(CFlexiStore& store) const override;

    // Dragged ends snap so that the line is horizontal or vertical ("Horz/Vert Lock").
    std::int32_t constrain = 0;

private:
    void PlaceDragged(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                      const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                      UINT keys, int x, int y);
};

// Rectangle (point 1 one corner, point 2 the opposite) or ellipse (point 1
// the centre, point 2 a corner of its box), optionally shaded beneath the
// chart.
class CRectangleEllipseLine : public CLineStudy
{
public:
    static constexpr COLORREF kDefaultShadingColor = RGB(51, 102, 204);

    // Fills the figure with the shading colour blended into the pane's
    // background (`passThrough`, a COLORREF) at 63 of 255.
    void DrawExtra(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                   const ITimeScaleMapping* timeAxis, const ValueScale& scale, int passThrough) override;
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

    // The filled area in pixels: the normalised rectangle, or the ellipse's
    // box mirrored round point 1. Empty when the figure is not placed.
    CRect FillBox(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping& timeAxis,
                  const ValueScale& scale) const;

    std::int32_t shading = 1;
    COLORREF shadingColor = kDefaultShadingColor;
};

// The profit line: segment 0 from the entry to the exit, segment 1 the exit
// marker, segment 2 the profit level with the amount. Never stored: it
// exists only while it is drawn.
class CProfitLine : public CLineStudy
{
public:
    // The drag after the click moves the exit.
    static constexpr std::int32_t kPlacingExit = 4;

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
    // Reads nothing and writes nothing.
    bool LoadTool(CFlexiStore& store) override;
    void SaveTool(CFlexiStore& store) const override;

    // Places the level and the exit marker at the exit and computes the
    // amount: quantity times (exit - entry), times 100 for options.
    void Recompute();

    std::int32_t limit = 0;         // the level ends `limitLength` bars after the exit
    std::int32_t limitLength = 100; // otherwise it runs to the right edge
};

// How a new text note gets its text: runs the chart-text dialog on `text`;
// false when the user cancelled. Replaceable for tests.
using LineTextPrompt = std::function<bool(CWnd* parent, LineText& text)>;
void SetLineTextPrompt(LineTextPrompt prompt);

// Registers the trend line, ray, extended line, text, rectangle, ellipse
// and profit line with their built-in prototypes.
void RegisterStraightLineTools(LineStudyPrototypes& prototypes);
