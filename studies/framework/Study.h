#pragma once
// The base of every chart study: its output series, the one output of
// another study it takes as input, the studies that take its outputs
// (dependents), the drawing tools attached to it per symbol and its value
// scale. Panes call the virtual operations below in this slot order; the
// chart drives calculation. UI thread only.

#include "chart/ValueScale.h"
#include "chart/tools/LineStudySets.h"
#include "chart/tools/LineStudyTimeAxis.h"
#include "core/data/Field.h"
#include "platform/base/Types.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CChartInfo;
class CDataSet;
class CDC;
class CPen;
struct CPenStyle;
struct TurningPointSetup;
class CFlexiStore;
class CStudy;
class CStudyProperties;
class CTimeScalePane;
class CVerticalPriceScale;
class CWnd;
namespace Gdiplus
{
class Graphics;
}
class DataWindowRows;
class IChartDataPane;
class CDataPane;
class CStudyDialog;

// The result codes of a study's property dialog.
constexpr int kStudyDialogOk = 1;
constexpr int kStudyDialogCancel = 2;
constexpr int kStudyDialogRemove = 33802;

// Pixels within which a pointer snaps to an output line.
constexpr int kValueSnapPixels = 8;

// Record tags of the study record and of the input reference.
namespace study_tags
{
constexpr std::int32_t kOutputIndex = 135;
constexpr std::int32_t kInstanceId = 136;
constexpr std::int32_t kBadge = 137;
constexpr std::int32_t kDataWindow = 138;
} // namespace study_tags

// A study's input: one output of a source study. A source instance id of -1
// marks a study that has no source (the root study).
struct StudyInputRef
{
    CStudy* source = nullptr;
    int outputIndex = 0;
    int sourceId = 0;

    // The source's output at the index, or null.
    const CField* GetSeries() const;
    std::string GetSeriesName() const;
    // One group: 135 output index, 136 source instance id.
    void Save(CFlexiStore& store) const;
    void Load(CFlexiStore& store);
};

// One output offered as an input, named "<study title> - <output name>".
struct StudyInputChoice
{
    std::string name;
    CStudy* study = nullptr;
    int outputIndex = 0;
};
using StudyInputChoices = std::vector<StudyInputChoice>;

// Where the property dialog finds the default-settings files of a study.
struct StudyDefaultFiles
{
    std::string userPath;
    std::string factoryPath;
};

class CStudy : public ILineStudyOwner
{
public:
    // Returned by GetLastComputed while nothing has been computed. Kept apart
    // from bar 0 so that a data set of a single bar still counts as computed.
    static constexpr int kNotComputed = -1;
    // Spare cells added to the outputs beyond the input's bars on growth.
    static constexpr int kSpareCells = 60;

    CStudy(CChartInfo* chart, int instanceId);
    CStudy(const CStudy&) = delete;
    CStudy& operator=(const CStudy&) = delete;

    // 0: leaves the source, tells every dependent that its source is gone.
    ~CStudy() override;
    // 1: the outputs from the last computed bar to the input's last bar, then the dependents.
    virtual void Calculate() = 0;
    // 2: the current symbol's drawing tools become current and re-anchor.
    virtual void OnDataSetBound(CDataSet* set);
    // 3
    virtual void OnDataUpdated(CDataSet* set);
    // 4: passed to the current symbol's tools, last first.
    virtual void OnChartEvent(int event);
    // 5
    virtual void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                const CTimeScalePane* timeAxis);
    // 6
    virtual void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                      const CTimeScalePane* timeAxis) = 0;
    // 7: sets range high and low over the visible bars, and the badges.
    virtual void GetValueRange(int firstBar, int lastBar) = 0;
    // 8
    virtual void FillDataWindow(int bar, DataWindowRows& rows) = 0;
    // 9: takes the parameters the dialog edited.
    virtual void ApplyProperties(const CStudyProperties& block);
    // 10: kStudyDialogOk, kStudyDialogCancel or kStudyDialogRemove.
    virtual int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) = 0;
    // 11
    virtual void GetTitle(std::string& title) const = 0;
    // 12: the chart's text colour.
    virtual COLORREF GetColor() const;
    // 13
    virtual bool Load(CFlexiStore& store) = 0;
    // 14
    virtual void Save(CFlexiStore& store) const = 0;
    // 15: appends every output offered as an input.
    virtual void ListOutputs(StudyInputChoices& choices);
    // 16: after a page load, finds the stored source among the choices.
    virtual void RelinkSource(const StudyInputChoices& choices);
    // 17: the study loses its source when it is `removed`, and resets.
    virtual void OnSourceRemoved(CStudy* removed);
    // 18: whether `study` is up the source chain.
    virtual bool DependsOn(const CStudy* study) const;
    // 19: nothing computed, every output empty.
    virtual void Reset();
    // 20
    virtual void UpdateOutputNames();
    // 21
    virtual int GetAxisExtraWidth() const;
    // 22: true holds the pointer for this study.
    virtual bool OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis,
                             const CTimeScalePane* timeAxis, UINT keys, int x, int y);
    // 23: true makes the pane recalculate, rescale and repaint.
    virtual bool OnMouseDrag(double value, int bar);
    // 24
    virtual bool OnMouseUp(CDataPane* pane);
    // 25: true when the study showed a tooltip.
    virtual bool GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis,
                            const CTimeScalePane* timeAxis, UINT keys, int x, int y);
    // 26, 27: true repaints the pane.
    virtual bool OnMouseEnter();
    virtual bool OnMouseLeave();
    // 28
    virtual bool OnDoubleClick(const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                               UINT keys, int x, int y);
    // 29
    virtual bool OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis,
                               const CTimeScalePane* timeAxis, UINT keys, int x, int y);
    // 30: empty bar slots needed right of the last bar.
    virtual int GetFutureBarsNeeded() const;
    // 31
    virtual bool WantsViewReset() const;
    // 32, 33: instance limits (-1: unlimited).
    virtual bool IsOnePerChart() const;
    virtual int GetMaxInstances() const;
    // 34
    virtual bool DrawsBeforeLines() const;
    // 35
    virtual bool HasDependents() const;
    // 36: the value of the output line near y at the bar, else the axis value at y.
    virtual double ValueAtPoint(const CVerticalPriceScale& valueAxis, int y, int bar) const;
    // 37, 38: export columns; the count written.
    virtual int GetExportHeaders(std::vector<std::string>& headers) const;
    virtual int GetExportValues(int bar, std::vector<double>& values) const;
    // The export cells of a bar as texts, the count written: by default the
    // values of GetExportValues with `decimals`, a missing one as an empty cell.
    virtual int GetExportTexts(int bar, int decimals, std::vector<std::string>& texts) const;
    // 39
    virtual const std::vector<std::string>* GetGroupList() const;
    // 40: -1 when there is no signal at the bar.
    virtual int SignalAt(int bar) const;

    // ILineStudyOwner
    const ITimeScaleMapping* GetTimeScale() const override;
    int GetStudyCommandId() const override { return commandId; }
    const COperator* GetStudyOutput(int index) const override;
    const COperator* GetStudyPrimaryOutput() const override { return GetPrimaryOutput(); }
    int GetChartBarCount() const override;
    const ValueScale* GetValueScale() const override { return &valueScale; }

    // Dependents.
    void AddDependent(CStudy* study);
    void RemoveDependent(CStudy* study);
    void DetachDependents();
    // Calculates each dependent (which calculates its own first), then
    // tells the current symbol's tools.
    void RecalcDependents();
    // Resets the whole subtree below; inheriting studies take this study's format.
    void ResetDependents();
    const std::vector<CStudy*>& GetDependents() const { return m_dependents; }

    // The position of the current input in the list, -1 when it is not there.
    int FindInputChoice(const StudyInputChoices& choices) const;
    // False, and nothing changed, for an index outside the choices.
    bool SetInputFromChoice(const StudyInputChoices& choices, int index);
    // Makes `source` the input (its output `outputIndex`) and registers as its dependent.
    void SetSource(CStudy* source, int outputIndex);

    int GetPrimaryOutputIndex() const;
    CField* GetPrimaryOutput() const;
    IChartDataPane* FindPane() const;

    // The default-settings files of this study ("Study Defaults" in the user folder).
    std::string GetDefaultFileName() const;
    void BuildDefaultFilePaths(StudyDefaultFiles& files) const;
    // With isNew: built-in defaults, then the user file, else the factory
    // file. Otherwise only the paths. False when a chosen file was damaged
    // (the block then keeps its built-in defaults).
    bool ApplyDefaultFiles(CStudyProperties& block, StudyDefaultFiles& files, bool isNew) const;
    // The background the study's dialog paints its line samples on: the
    // chart's, white without a chart.
    COLORREF ChartBackground() const;

    // The study record around a parameter block (null for a study without
    // one). Load returns false on a damaged record.
    void SaveStudyRecord(CFlexiStore& store, const CStudyProperties* block, bool withInput) const;
    bool LoadStudyRecord(CFlexiStore& store, CStudyProperties* block);

    // Whether anything is computed; a one-bar set computed is bar 0.
    bool IsComputed() const { return m_lastComputed != kNotComputed; }
    int GetLastComputed() const { return m_lastComputed; }
    // The bars of first..last that hold computed values: false when none.
    bool GetComputedSpan(int firstBar, int lastBar, int& from, int& to) const;

    // Drawing tools of the current symbol.
    bool CommitPendingLine();
    bool DiscardPendingLine();
    bool SelectLine(int index);
    bool SetLineSelected(int index, bool on);
    int ClampLineIndex(int index) const;
    bool CopyLine(int index);
    bool ClearSelectedLine();
    bool DeleteLine(int index);
    bool EditAttachedLine(int index, CWnd* window);
    bool DoubleClickLine(int index, CWnd* window);
    bool RemoveLinesCurrentSymbol();
    bool RemoveLinesAllSymbols();
    // Every tool of that source name, on every symbol; the count removed.
    int RemoveLinesOfSource(const std::string& source);
    // The tool at the index of the current symbol's list, or null.
    CLineStudy* CurrentLine(int index) const;
    int HitTestLines(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis, int x,
                     int y) const;
    void DrawAttachedLines(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                           const ITimeScaleMapping* timeAxis, COLORREF background);
    void DrawAttachedLineHandles(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                 const ITimeScaleMapping* timeAxis, COLORREF background);

    // The bar under x with the series value there (interpolated toward the
    // next bar); the bar when that value lies within 4 pixels of y, else -1.
    int HitTestSeries(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis, int x, int y,
                      const COperator& series) const;
    // The data service's series code of a volatility kind, empty for unknown kinds.
    static std::string VolatilitySeriesCode(int kind);

    // ---- Shared drawing of outputs -------------------------------------------
    // Non-virtual operations that the studies' Draw and DrawBackground call.
    // x comes from the time axis, y from `valueAxis` with this study's value
    // scale; missing values (DBL_MIN) are skipped. They change no study state
    // and leave the DC's selected objects, colours and modes as they found them.

    // The colour that asks for nothing to be drawn.
    static constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);

    // One entry per signal index (SignalAt): the pen of bars with that signal.
    struct SignalPen
    {
        bool enabled = true;
        CPen* pen = nullptr;
        COLORREF color = 0;
    };
    using SignalPenTable = std::vector<SignalPen>;

    // Whether lines join the present values across missing ones instead of
    // breaking there (the comparative chart).
    bool BridgesGaps() const;

    // Lines. Unless stated they walk right to left from one bar past the last
    // visible bar to one bar before the first, and break at missing values.
    // A pen record of style 5 draws no line, only its markers.
    void DrawSeriesLine(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                        const ITimeScaleMapping* timeAxis, const COperator& series,
                        const CPenStyle& pen) const;
    // Anti-aliased; each unbroken run one polyline.
    void DrawSeriesLineSmooth(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const COperator& series,
                              const CPenStyle& pen) const;
    // Anti-aliased runs of two or more points; a lone point gets its marker.
    // Pen style 5 draws the markers of every point instead.
    void DrawSeriesLineSmoothOrMarkers(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                                       const ITimeScaleMapping* timeAxis, const COperator& series,
                                       const CPenStyle& pen) const;
    // Every present value as one polyline that joins across gaps; the
    // outcome is the graphics' last status.
    void DrawSeriesPolylineGdiplus(Gdiplus::Graphics* graphics, const CRect& rect,
                                   const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                                   const COperator& series, const CPenStyle& pen) const;
    // The series right to left in a solid pen, broken at missing values;
    // nothing for kNoColor. With a pen table, each segment takes the pen of
    // its left bar's signal when that entry is enabled and has a pen.
    void DrawColoredSeriesLine(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                               const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                               int width, const SignalPenTable* pens) const;
    // Left to right in the DC's pen until a bar's signal changes to an entry
    // of the table; `join` continues the line into that bar in the new pen,
    // otherwise the line restarts there.
    void DrawSignalColoredLine(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                               const ITimeScaleMapping* timeAxis, const COperator& series,
                               const SignalPenTable& pens, bool join) const;
    // A solid horizontal line across the rect.
    void DrawLevelLine(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis, double level,
                       COLORREF color, int width) const;
    // In the DC's pen: from (first bar, start) one piece per bar up to the
    // last bar, the value growing by `step` per bar.
    void DrawLinearSegment(CDC* dc, const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                           double start, double step, int firstBar, int lastBar) const;
    // Only the parts beyond the level, entering and leaving on the level at
    // the crossing interpolated between two bars.
    void DrawSeriesAboveLevel(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const COperator& series,
                              const CPenStyle& pen, double level) const;
    void DrawSeriesBelowLevel(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const COperator& series,
                              const CPenStyle& pen, double level) const;
    // At each present value a stroke from its bar over length - 1 bars to the right.
    void DrawForwardTicks(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                          const ITimeScaleMapping* timeAxis, const COperator& series, const CPenStyle& pen,
                          int length) const;

    // Histograms over the visible bars, from the zero line to the value.
    // `narrow` makes a bar three quarters of the spacing wide; never below 1.
    void DrawHistogram(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                       const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                       bool narrow) const;
    void DrawSignedHistogram(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                             const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF positive,
                             COLORREF negative, bool narrow) const;
    // The part beyond the upper (lower) level in its own colour, the rest in the middle colour.
    void DrawLevelHistogram(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF upper,
                            COLORREF middle, COLORREF lower, double upperLevel, double lowerLevel) const;
    // Down colour where the reference fell from its last present value.
    void DrawVolumeHistogram(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                             const ITimeScaleMapping* timeAxis, const COperator& series,
                             const COperator& reference, COLORREF up, COLORREF down) const;
    // Full-height bars: positive colour for values above 0.
    void DrawSignBars(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                      const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF positive,
                      COLORREF other) const;

    // Fills. Areas are clipped to their outline within the DC's own clip.
    // Every region beyond the level, closed on the level line (vertically at
    // the walk's ends and at missing values), in a top-to-bottom gradient.
    void FillAboveLevel(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                        const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color1,
                        COLORREF color2, double level) const;
    void FillBelowLevel(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                        const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color1,
                        COLORREF color2, double level) const;
    void FillAboveLevelSolid(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                             const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                             double level) const;
    void FillBelowLevelSolid(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                             const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                             double level) const;
    // The overbought zone above the upper level, then the oversold one below the lower.
    void FillLevelZones(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                        const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF upper,
                        COLORREF lower, double upperLevel, double lowerLevel) const;
    // Each run of bars beyond the level as one band between values a and b,
    // as wide as the run's bars.
    void FillColumnsAboveLevel(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                               const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                               double level, double valueA, double valueB) const;
    void FillColumnsBelowLevel(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                               const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                               double level, double valueA, double valueB) const;
    // Between two series wherever neighbouring bars hold both.
    void FillBetweenSeries(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                           const ITimeScaleMapping* timeAxis, const COperator& seriesA,
                           const COperator& seriesB, COLORREF color) const;
    // Only where A lies above B, closed at the crossings.
    void FillWhereAbove(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                        const ITimeScaleMapping* timeAxis, const COperator& seriesA, const COperator& seriesB,
                        COLORREF color) const;
    // Each piece between neighbouring bars in a top-to-bottom three-colour gradient.
    void FillBetweenSeriesGradient3(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                                    const ITimeScaleMapping* timeAxis, const COperator& seriesA,
                                    const COperator& seriesB, COLORREF color1, COLORREF color2,
                                    COLORREF color3) const;
    // The rect's width from y(upper) to y(lower) inclusive.
    void FillBandGradient3(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis, double upper,
                           double lower, COLORREF color1, COLORREF color2, COLORREF color3) const;
    // A full-height column one spacing wide at each visible present value.
    void ShadeBars(CDC* dc, const CRect& rect, const ITimeScaleMapping* timeAxis, const COperator& series,
                   COLORREF color) const;
    // A square one spacing wide on the rect's bottom at each visible present value.
    void DrawFloorSquares(CDC* dc, const CRect& rect, const ITimeScaleMapping* timeAxis,
                          const COperator& series, COLORREF color) const;

    // Value range: widens rangeHigh and rangeLow by the present values.
    void ExtendValueRange(const COperator& series, int bar);
    // Values up to the first missing one.
    void ExtendValueRangeByList(std::span<const double> values);
    void ExtendValueRangeByList(std::initializer_list<double> values)
    {
        ExtendValueRangeByList(std::span<const double>(values.begin(), values.size()));
    }
    // Display modes 1 and 2 draw the level lines, so they widen the range by them.
    static bool ShowsLevels(int displayMode);
    // Markers and labels over the visible bars.
    // Nothing for marker type 0: the downward (second-set) marker one marker
    // size above each value, or the first-set marker one size below it.
    void DrawMarkersAbove(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                          const ITimeScaleMapping* timeAxis, const COperator& series,
                          const CPenStyle& pen) const;
    void DrawMarkersBelow(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                          const ITimeScaleMapping* timeAxis, const COperator& series,
                          const CPenStyle& pen) const;
    // A circle in the signal's colour where SignalAt changes to another signal.
    void DrawSignalChangeMarkers(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                                 const ITimeScaleMapping* timeAxis, const COperator& series,
                                 const std::vector<COLORREF>& colors, int size) const;
    // A 7-row triangle pointing down above each high and up below each low.
    void DrawPivotMarkers(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                          const ITimeScaleMapping* timeAxis, const COperator& highs, const COperator& lows,
                          COLORREF color, int offset) const;
    // A dashed full-height line at each listed time's bar up to `lastTime`
    // (-1: no end); times are in ascending order.
    void DrawVerticalMarkers(CDC* dc, const CRect& rect, const ITimeScaleMapping* timeAxis,
                             const std::vector<std::int32_t>& times, std::int32_t lastTime,
                             COLORREF color) const;
    // At each listed time's bar the upper value above its point and the lower
    // one below its point, right-aligned, with two decimals.
    void DrawEnvelopeLabels(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, const std::vector<std::int32_t>& times,
                            const COperator& upper, const COperator& lower, COLORREF textColor) const;
    // A hollow square around the value of every 30th bar of the data.
    void DrawPeriodMarkers(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                           const ITimeScaleMapping* timeAxis, const COperator& series,
                           const CPenStyle& pen) const;
    // One character on the rect's bottom under each bar with a value.
    void DrawBarGlyphs(CDC* dc, const CRect& rect, const ITimeScaleMapping* timeAxis, const COperator& series,
                       COLORREF color, char glyph) const;
    // An arrow above (below) each bar where both series hold a value, `offset`
    // from the price, its stem and a label on an opaque background beyond it.
    // Arrow kind 1 has a filled head.
    void DrawArrowLabelsAbove(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const COperator& signal,
                              const COperator& price, COLORREF color, int arrowKind, int headSize,
                              int stemLength, int offset, const std::string& label,
                              COLORREF labelBackground) const;
    void DrawArrowLabelsBelow(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const COperator& signal,
                              const COperator& price, COLORREF color, int arrowKind, int headSize,
                              int stemLength, int offset, const std::string& label,
                              COLORREF labelBackground) const;
    // A filled arrow head where the series reaches the level from below (up)
    // or from above (down).
    void DrawLevelCrossArrows(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const COperator& series, double level,
                              COLORREF color, int size) const;

    // Turning-point setups, in bar order, one direction per call. A setup is
    // drawn when its bar is visible and at least `minBar`; finished setups get
    // only their markers. Lengths count bar spacings from the bar after the setup.
    void DrawSetupMarkers(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                          const ITimeScaleMapping* timeAxis, const std::vector<TurningPointSetup>& setups,
                          bool isLong, const CPenStyle& pen) const;
    // The stop dotted over `stopLength`, the third and full levels over
    // `levelLength`; kind 2 adds the entry, kind 3 the regression line, other
    // kinds the first and second levels (over `stopLength`).
    void DrawSetupLevels(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                         const ITimeScaleMapping* timeAxis, const std::vector<TurningPointSetup>& setups,
                         int minBar, COLORREF color, int levelLength, int stopLength, int kind) const;
    void DrawSetupLevels2(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                          const ITimeScaleMapping* timeAxis, const TurningPointSetup& setup, COLORREF color,
                          int levelLength, int stopLength, int kind) const;
    // The zone between the third and full levels over `lengthC`; modes 0 and
    // 1 add the one between the first and second levels over `lengthD`.
    void FillSetupZones(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                        const ITimeScaleMapping* timeAxis, const std::vector<TurningPointSetup>& setups,
                        int minBar, COLORREF color, int lengthC, int lengthD, int mode) const;
    void FillSetupZone(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                       const ITimeScaleMapping* timeAxis, const TurningPointSetup& setup, COLORREF color,
                       int lengthC, int lengthD, int mode) const;
    // Trailing marks over each setup's span (to the series' last bar while it
    // is open): over B for kind 1, A for others; kind 2 with a switch bar
    // follows A up to it and B from it. Long setups trail the running
    // maximum, short ones (Spans2) the running minimum.
    void DrawSetupSpans(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                        const ITimeScaleMapping* timeAxis, const std::vector<TurningPointSetup>& setups,
                        const COperator& seriesA, const COperator& seriesB, int minBar, int kind,
                        COLORREF color, int size) const;
    void DrawSetupSpans2(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                         const ITimeScaleMapping* timeAxis, const std::vector<TurningPointSetup>& setups,
                         const COperator& seriesA, const COperator& seriesB, int minBar, int kind,
                         COLORREF color, int size) const;
    // One setup's span; its direction chooses maximum (1) or minimum.
    void DrawSetupSegment(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                          const ITimeScaleMapping* timeAxis, const TurningPointSetup& setup,
                          const COperator& seriesA, const COperator& seriesB, int kind, COLORREF color,
                          int size) const;
    // From the first bar to the last (capped at the series' end), a mark of
    // the painter style at the running maximum (minimum) at each present value.
    void DrawRatchetMarksMax(CDC* dc, const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                             const COperator& series, int firstBar, int lastBar, int painterStyle,
                             COLORREF color, int size) const;
    void DrawRatchetMarksMin(CDC* dc, const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                             const COperator& series, int firstBar, int lastBar, int painterStyle,
                             COLORREF color, int size) const;
    // ---- End of shared drawing of outputs ------------------------------------

    // --- Price-bar drawings ------------------------------------------------
    // Each walks from the last visible bar (capped at the series' last bar)
    // down to the first visible one, x stepping left by the bar spacing from
    // the axis's x of the first bar drawn, and skips a bar with any of its
    // four prices missing. `barWidth` is the chart's bar width.
    //
    // A vertical bar from high to low with an open tick left and a close tick
    // right; the ticks stay within the bar's high-low rows.
    void DrawOHLCBars(CDC* dc, const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                      const COperator& open, const COperator& high, const COperator& low,
                      const COperator& close, COLORREF colour, int barWidth) const;
    // The same, each bar in the up colour when it closed above its open, else the down colour.
    void DrawColorOHLCBars(CDC* dc, const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                           const COperator& open, const COperator& high, const COperator& low,
                           const COperator& close, COLORREF up, COLORREF down, int barWidth) const;
    // Candles with a wick; with `outlined` every line is 1 pixel in the
    // outline colour, otherwise body and wick take the body's colour. A
    // candle that closed at its open is a horizontal line in the outline colour.
    void DrawCandles(CDC* dc, const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                     const COperator& open, const COperator& high, const COperator& low,
                     const COperator& close, COLORREF up, COLORREF down, int barWidth, bool outlined,
                     COLORREF outline) const;
    // The area between the series and the plot's bottom, filled with a
    // vertical gradient from `topColour` at the series' highest point to
    // `bottomColour` at the bottom. The DC's clip is left as it was.
    void DrawAreaFill(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                      const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF topColour,
                      COLORREF bottomColour) const;
    // --- end of price-bar drawings -----------------------------------------

    FieldVector outputs;
    int commandId = 0;
    int instanceId;
    CChartInfo* chart;
    StudyInputRef input;
    LineStudySets lineStudies;
    std::unique_ptr<CLineStudy> pendingLine;
    CLineStudy* selectedLine = nullptr;
    bool placed;
    bool editable = true;
    bool removable = true;
    bool overlay = false;
    ValueScale valueScale;
    int axisSides = 3;
    double rangeHigh = 1.0;
    double rangeLow = 0.0;
    int badgeFlag = 1;
    int dataWindowFlag = 1;
    int numberFormat = 4;
    int inheritsFormat = 1;

protected:
    // The start of a concrete Calculate: the input series when it holds at
    // least `warmUp` bars (outputs grown to fit), else null. `from` is the
    // first bar to compute.
    const COperator* BeginCalculate(int warmUp, int& from);
    // The end of it: everything up to the input's last bar is computed; the
    // dependents follow.
    void EndCalculate(int inputCount);
    void SetLastComputed(int index) { m_lastComputed = index; }

private:
    std::vector<CStudy*> m_dependents;
    int m_lastComputed = kNotComputed;
};
