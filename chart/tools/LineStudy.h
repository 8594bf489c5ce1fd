#pragma once
// The drawing-tool base: a tool (CLineStudy) owns one or more segments, each
// one drawn element of a fixed kind with its style, two anchors in chart
// coordinates (bar time and value) and, for some kinds, an extra record. The
// base draws, hit-tests, copies, stores and re-anchors segments of every
// kind and moves whole tools; each tool type supplies its mouse protocol,
// dialogs and own settings through the virtual operations.
//
// Anchors never hold pixels: every drawing and hit test maps them through the
// chart's time axis and the owner's value axis, bar by bar, so that lines
// follow a logarithmic axis. UI thread only.

#include "chart/VerticalPriceScale.h"
#include "chart/tools/LineStudyTimeAxis.h"
#include "ui/theme/PenStyle.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDC;
class CFlexiStore;
class CWnd;

// Record tags of the tool records.
namespace line_tags
{
constexpr std::int32_t kType = 142; // tool type id; a segment's kind
constexpr std::int32_t kFlags = 190;
constexpr std::int32_t kCount = 165;
constexpr std::int32_t kName = 141;
constexpr std::int32_t kTime = 170;
constexpr std::int32_t kValue = 169;
constexpr std::int32_t kEnabled = 191;
constexpr std::int32_t kShowValue = 128;
constexpr std::int32_t kLevel = 162;
constexpr std::int32_t kTextLines = 335;
constexpr std::int32_t kCollapsed = 191;
constexpr std::int32_t kTextSize = 336;
constexpr std::int32_t kGlyphSize = 168;
constexpr std::int32_t kTextColor = 131;
constexpr std::int32_t kFontFace = 107;
constexpr std::int32_t kTextStyle = 129;
} // namespace line_tags

// A tool has at most this many segments; a stored count above it is damage.
constexpr int kMaxLineSegments = 4096;
// The text of a note is stored up to this many bytes.
constexpr std::int32_t kMaxNoteBytes = 65536;

struct LinePoint
{
    std::int32_t time = -1;
    double value = DBL_MIN;
    std::int32_t index = -1; // derived from the time; never stored

    void Reset() { *this = LinePoint(); }
    // One group: 170 time, 169 value.
    void Load(CFlexiStore& store);
    void Save(CFlexiStore& store) const;
    bool operator==(const LinePoint&) const = default;
};

// The settings of a text note.
struct LineText
{
    std::vector<std::string> lines;
    std::string fontFace = "Arial";
    COLORREF color = 0x00CC6633;
    std::int32_t collapsed = 0; // non-zero: the pin glyph instead of the text
    std::int32_t style = 0;     // 0 regular, 1 italic, 2 bold, 3 bold italic
    std::int32_t size = 10;     // points
    // The box last drawn, for hit testing; not stored.
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    std::int32_t glyphSize = 1; // 0 small, 2 large, other medium

    void CopyFrom(const LineText& other);
    void Load(CFlexiStore& store);
    void Save(CFlexiStore& store) const;
    // True when no line holds more than white space.
    bool IsBlank() const;
};

// A percentage level (kind 3) or a level with a value label (kind 6).
struct LineLevel
{
    std::int32_t enabled = 1;
    std::int32_t showValue = 0;
    double level = 0;
};

// The profit level (kind 5); recomputed by its tool, never stored.
struct LineProfit
{
    std::int32_t showValue = 0;
    std::int32_t calculateFor = 0; // 0 stocks, 1 options (amount times 100)
    std::int32_t quantity = 100;
    double amount = 0;
};

struct LineSegment
{
    enum Kind : std::int32_t
    {
        kTrend = 0,
        kRay = 1,
        kExtended = 2,
        kPercentLevel = 3,
        kText = 4,
        kProfitLevel = 5,
        kValueLevel = 6,
        kPlainLevel = 7,
        kRectangle = 8,
        kEllipse = 9,
        kRegion = 10
    };
    enum Flags : std::int32_t
    {
        kVisible = 1,
        kSelected = 2,
        kHandles = 4,
        kValueLabel = 8,
        kUnplaced = 0x10
    };

    LineSegment() { style.Init(); }
    LineSegment(const LineSegment& other) { CopyFrom(other); }
    LineSegment& operator=(const LineSegment& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    // Kind, style, flags, both points and a deep copy of the extra record.
    void CopyFrom(const LineSegment& other);
    // Creates the extra record the kind always has (levels), or a text
    // record for a note; nothing for the other kinds.
    void EnsureExtra();

    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const ITimeScaleMapping* timeAxis, const ValueScale& scale);
    bool HitTest(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                 const ValueScale& scale, int x, int y) const;

    // The label of a level (kinds 3, 5, 6 and 7) with the values formatted
    // under the code, empty when the level shows none; `color` receives the
    // colour of the line and label.
    std::string LevelLabel(int formatCode, COLORREF* color) const;

    // One group: kind and flags, the style, both points, then the level or
    // text group. The selection and unplaced bits are never stored. False
    // when the store failed while reading it.
    bool Load(CFlexiStore& store);
    void Save(CFlexiStore& store) const;

    bool IsLevel() const
    {
        return kind == kPercentLevel || kind == kProfitLevel || kind == kValueLevel || kind == kPlainLevel;
    }
    bool HasFlags(std::int32_t bits) const { return (flags & bits) == bits; }
    void SetVisible(bool on)
    {
        if (on)
            flags |= kVisible;
        else
            flags &= ~kVisible;
    }

    std::int32_t kind = kTrend;
    CFillStyle style;
    std::int32_t flags = 0;
    LinePoint first;
    LinePoint second;
    std::unique_ptr<LineText> text;     // kind 4
    std::unique_ptr<LineLevel> level;   // kinds 3 and 6
    std::unique_ptr<LineProfit> profit; // kind 5, may be absent
};

// The snapping used while Ctrl is held (or the tool's constrain setting is
// on): the moving point makes a vertical line with the fixed point when the
// mouse is nearer to its column than to its row, otherwise a horizontal one.
void ConstrainPoint(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                    const ValueScale& scale, int x, int y, std::int32_t time, double value, int index,
                    const LinePoint& fixed, LinePoint& moving);

class CLineStudy
{
public:
    enum ToolFlags : std::int32_t
    {
        kDragFirst = 1,
        kDragSecond = 2,
        kMoveAll = 8,
        kDragging = 0x10,
        kCompleteAtCreation = 0x20
    };

    CLineStudy() = default;
    CLineStudy(const CLineStudy&) = delete;
    CLineStudy& operator=(const CLineStudy&) = delete;

    // 0
    virtual ~CLineStudy() = default;
    // 1: the tool's own drawing beyond its segments.
    virtual void DrawExtra(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                           const ITimeScaleMapping* timeAxis, const ValueScale& scale, int passThrough);
    // 2
    virtual std::unique_ptr<CLineStudy> Clone() const = 0;
    // 3: finishes the placement or drag at the mouse; answers 1 when done.
    virtual int OnMouseUp(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                          const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                          UINT keys, int x, int y) = 0;
    // 4
    virtual int OnMouseDrag(ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, std::int32_t time, double value, int index,
                            UINT keys, int x, int y) = 0;
    // 5: 1 when the user confirmed the dialog, 2 when cancelled.
    virtual int EditProperties(CWnd* parent, ILineStudyOwner* owner) = 0;
    // 6
    virtual bool OnDoubleClick(CWnd* parent, ILineStudyOwner* owner);
    // 7: whether the tool has a real extent.
    virtual bool IsValid() const = 0;
    // 8: decides what a drag from (x, y) moves.
    virtual void BeginDrag(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                           const ValueScale& scale, int x, int y) = 0;
    // 9: reads the tool's record after its type record; false rejects the tool.
    virtual bool LoadTool(CFlexiStore& store) = 0;
    // 10: writes the type record, the base record and the tool's own group.
    virtual void SaveTool(CFlexiStore& store) const = 0;
    // 11
    virtual void RemapAnchors(const ITimeScaleMapping* timeAxis);
    // 12
    virtual void OnOwnerEvent(ILineStudyOwner* owner, int event);
    // 13
    virtual void OnOwnerRecalculated(ILineStudyOwner* owner);

    void AddSegments(int count);
    void DeleteSegments() { segments.clear(); }
    // Used on a newly built tool: appends copies of the source's segments.
    void CopyFrom(const CLineStudy& source);
    void DrawSegments(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                      const ITimeScaleMapping* timeAxis, const ValueScale& scale);
    // Index of the first segment hit, or -1.
    int HitTestSegments(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                        const ValueScale& scale, int x, int y) const;
    // Sets or clears the selection of every segment; answers the count.
    int SetSelectedAll(bool on);
    // Moves the whole tool so that the drag reference goes to (index,
    // value); refused, and nothing changed, when a point would go left of bar 0.
    void MoveBy(ILineStudyOwner* owner, double value, int index);

    // The base record: a group with flags, segment count and name, then a
    // group of segment records. False when the record is damaged; then the
    // tool's segments are left as they were.
    bool Load(CFlexiStore& store);
    void Save(CFlexiStore& store) const;

    LineSegment& Segment(int i) { return *segments[static_cast<size_t>(i)]; }
    const LineSegment& Segment(int i) const { return *segments[static_cast<size_t>(i)]; }
    int SegmentCount() const { return static_cast<int>(segments.size()); }

    std::vector<std::unique_ptr<LineSegment>> segments;
    std::int32_t typeId = 0;
    std::int32_t flags = 0;
    std::string name;
    int dragIndex = 0;
    double dragValue = 0;
};
