#pragma once
// The base of every pane that shows studies over the chart's time axis (the
// bar pane and the study panes). It owns an ordered list of studies and two
// price-scale panes (the primary one right of the pane, the secondary one
// left of it) with which the studies' value scales are registered by their
// axis sides, computes the scales' ranges, and turns mouse input into study
// actions and panning. Drawing and the pane's menus are the subclasses'.
// UI thread only.

#include "chart/ChartInfo.h"
#include "platform/controls/CommonControls.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyRecords.h"
#include "ui/window/BufferedWnd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPriceScalePane;
class CTimeScalePane;

// Command ids of the study sub-menus: the item of study i is base + i.
constexpr UINT ID_EDIT_STUDY_FIRST = 50000;
constexpr UINT ID_EDIT_STUDY_LAST = 50499;
constexpr UINT ID_REMOVE_STUDY_FIRST = 50500;
constexpr UINT ID_REMOVE_STUDY_LAST = 50599;
constexpr UINT ID_REMOVE_LINES_CURRENT = 33825;
constexpr UINT ID_REMOVE_LINES_ALL = 33826;
// The drawing-tool menu (resource 243) and its commands.
constexpr UINT IDR_LINE_STUDY_MENU = 243;
constexpr UINT ID_LINE_PROPERTIES = 33874;
constexpr UINT ID_LINE_REMOVE = 33875;
constexpr UINT ID_LINE_COPY = 33876;
// The corner Home button of the bar pane, and the chart's Home command it asks for.
constexpr UINT ID_CORNER_HOME = 34411;

// A study's axis sides: where its value scale is registered.
constexpr int kAxisRight = 1;
constexpr int kAxisLeft = 2;

// The drawing tool the user picked for all charts (the pointer when none),
// and whether it returns to the pointer after each finished drawing.
int GetSelectedLineTool();
void SetSelectedLineTool(int toolId);
bool GetRestorePointer();
void SetRestorePointer(bool on);

// Edits a text note before it is kept (the text dialog); true on OK. Without
// one installed the note is kept as made.
using TextNoteEditor = std::function<bool(CWnd* parent, LineText& text)>;
void SetTextNoteEditor(TextNoteEditor editor);

// "Daily", "Weekly", "Monthly", "<n> Hour(s)" or the count of minutes.
std::string FormatIntervalText(int interval);
// "MM/DD/YY HH:MM" in local time.
std::string FormatDateTime(std::int32_t time);

class CDataPane : public CBufferedWnd, public IChartDataPane
{
public:
    static constexpr const char* kDependentsQuestion =
        "This study has other studies depending on it.\nDo you still want to remove it?";
    // A button-up this soon after the button-down is a click, not the end of a drag.
    static constexpr DWORD kClickMs = 250;

    // The chart, and whether the primary price-scale pane shows badges.
    CDataPane(CChartInfo* chart, std::unique_ptr<CPriceScalePane> primary = nullptr);
    ~CDataPane() override;

    // Rescale: recompute the value ranges of the studies.
    virtual void UpdatePaneScales(bool widths) = 0;
    virtual void AddDataWindowRows();
    // Appends the study (the pane owns it) and registers its scale; its index.
    virtual int InsertStudy(std::unique_ptr<CStudy> study);
    virtual bool Load(CFlexiStore& store) = 0;
    virtual void Save(CFlexiStore& store) const = 0;
    virtual void ResetStudies();
    // 0 bar pane, 1 study pane, 2 badge study pane.
    virtual int GetPaneKind() const = 0;
    virtual void DragGrabbedStudy(int x, int y);
    virtual void OnStudyMouseUp();
    virtual void UpdateStudyTooltip(UINT flags, int x, int y);
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();
    // With ask: a study that feeds others is removed only when the user
    // agrees, and is destroyed. Without: it is only taken out (it moves to
    // another pane) and handed back through `taken`.
    virtual bool RemoveStudy(int index, bool ask, std::unique_ptr<CStudy>* taken = nullptr);
    virtual bool HitTestStudies(UINT flags, int x, int y);
    virtual void RemoveLinesForSymbol();
    virtual void RemoveLinesAllSymbols();
    virtual void ShowContextMenu(int x, int y);
    virtual void OnCtrlClick(int x, int y);
    // The study a new drawing tool goes to.
    virtual int StudyForNewLine() const { return 0; }
    // Starts the selected drawing tool at the point.
    virtual void CreateLineStudy(UINT flags, int x, int y);
    // The next point of the tool being placed; a button-up soon after the
    // button-down is a click and places nothing when `clickTest` is set.
    void PlacePendingPoint(UINT flags, int x, int y, bool clickTest);
    bool IsPlacingLine() const { return m_placingStudy >= 0; }
    int GetPlacingStudy() const { return m_placingStudy; }

    // The drawing tool under the point among the studies' tools of the
    // current symbol: it becomes the hovered one (none when nothing is hit).
    bool HitTestLines(int x, int y);
    int GetHoverLine() const { return m_hoverLine; }
    int GetHoverLineStudy() const { return m_hoverLineStudy; }
    // The study whose drawing tool carries the selection marker, or -1.
    int GetSelectedLineStudy() const { return m_selectedLineStudy; }
    // The hovered tool when it is the selected one: removed; with selectNext
    // the tool that takes its place (or the last) is selected. True when one went.
    bool DeleteSelectedLine(bool selectNext) override;
    // The drawing-tool menu at the point for the hovered tool.
    void ShowLineMenu(int x, int y);
    // A drawing-tool menu command on the hovered tool, the menu opened at (x, y).
    void OnLineMenuCommand(UINT command, int x, int y);
    // A horizontal extended line from the first to the last bar, kept on
    // the first study for the current symbol and tagged with its source.
    bool AddPastedLine(const std::string& source, COLORREF color, int width, double price, int firstBar,
                       int lastBar);
    // Removes the first study's drawing tools of that source, on every symbol.
    void RemoveLinesOfSource(const std::string& source);
    // A text pin at the time and price on the first study; the text editor
    // decides whether it stays. True when it was kept.
    bool AddTextPin(std::int32_t time, double price, const std::string& text);
    // Freezes the crosshair where it is, or unfreezes it and moves it to the point.
    void ToggleCrosshairFreeze(int x, int y);

    // From the last to the first; with all false only the removable ones.
    virtual void RemoveStudies(bool all);
    // Study -1: every study. Shared: one range for all.
    void UpdateScales(int study, int firstBar, int lastBar, bool shared, bool force);
    void SetAutoScale(bool on);
    void ResetScalesToAuto();
    int UpdatePriceScaleWidth();
    void BindDataSet(CDataSet* set);
    void NotifyDataUpdated(CDataSet* set);
    void ForwardEvent(int code);

    CStudy* FindStudyByCommand(int commandId) const;
    int IndexOfStudy(const CStudy* study) const;
    int CountStudiesOfCommand(int commandId) const;
    CStudy* GetFirstStudy() const { return m_studies.empty() ? nullptr : m_studies.front().get(); }
    CStudy* GetStudy(int index) const;
    int GetStudyCount() const { return static_cast<int>(m_studies.size()); }
    std::vector<CStudy*> GetStudies() const;
    void ListStudyOutputs(StudyInputChoices& choices, const CStudy* except, bool flag) const;
    void AssignInstanceIds();
    void RelinkInputs(const StudyInputChoices& choices);
    // Inserts "Edit Study" and "Remove Study" pop-ups at the position.
    void BuildStudyMenu(HMENU menu, UINT position) const;
    // The study's dialog; removal, reset and repaint follow its result.
    virtual int EditStudy(int index);
    void CountLineStudies(int& total, int& selected) const;
    // The drawing tools of the studies: on any symbol, and on the current one.
    bool HasLines(bool currentSymbolOnly) const;
    void GetPlotRect(CRect& rect) const;
    void ShowTooltip(const std::string& title, const std::string& text);
    void HideTooltip();
    const std::string& GetTooltipTitle() const { return m_tipTitle; }
    const std::string& GetTooltipText() const { return m_tipText; }

    void SetFixedExtent(double minimum, double maximum);
    void ClearFixedExtent() { m_hasFixedExtent = false; }

    CChartInfo* GetChart() const { return m_chart; }
    CPriceScalePane& GetPrimaryScale() { return *m_primary; }
    CPriceScalePane& GetSecondaryScale() { return *m_secondary; }
    // The price-scale pane whose axis draws a study of these axis sides.
    CPriceScalePane& ScalePaneFor(const CStudy& study);
    int GetGrabbedStudy() const { return m_grabbedStudy; }
    bool IsPanning() const { return m_panning; }

    // IChartDataPane
    int MaxFutureBars() const override;
    bool HoldsStudy(const CStudy* study) const override;
    bool HoldsStudyCommand(int commandId) const override;
    bool ShowsScale(const CVerticalPriceScale* scale) const override;
    void ResetScales() override { ResetScalesToAuto(); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Mouse messages reach the tooltip before they are handled.
    BOOL PreTranslateMessage(MSG* msg) override;

    int fixedHeight = 0;
    double share = 10.0;

protected:
    virtual void OnMouseDown(UINT flags, int x, int y);
    virtual void OnMouseMove(UINT flags, int x, int y);
    void OnMouseUp(UINT flags, int x, int y);
    void OnRightButtonUp(UINT flags, int x, int y);
    void OnDoubleClick(UINT flags, int x, int y);
    // Asks the dependents question; IDYES or IDNO.
    virtual int AskRemoveDependent();
    // Shows the menu at the client point; the chosen command or 0.
    virtual UINT TrackMenu(HMENU menu, int x, int y);
    virtual StudyInputChoices CollectInputChoices(const CStudy& study) const;
    int InteractionFlags() const;
    // The drawing-tool menu (its first pop-up, owned by the caller); null: no menu.
    virtual HMENU LoadLineMenu();
    // Alt held during the current message.
    virtual bool AltHeld() const;
    // The cross hairs follow the point: the time axis marks its bar for every
    // chart and the price scales mark its value.
    void MoveCrosshair(int x, int y);
    void SetToolCursor();
    // The selection marker of m_selectedLineStudy, when it still shows one.
    void ClearSelectionMarker();
    // Keeps the line-state indexes right after study `index` left the list.
    void ForgetStudyIndex(int index);
    // Reads the pane's stored study list: the pane's fixed studies take their stored
    // settings, the others are made by `make` and added.
    void RestoreStudies(CFlexiStore& store, const StudyMaker& make);
    // Milliseconds of the system tick count.
    virtual DWORD Now() const;
    void RegisterScale(CStudy& study);
    void UnregisterScale(CStudy& study);
    const CTimeScalePane* TimeAxis() const;
    void Repaint();
    void FinishLine();
    bool DiscardPlacement();

    CChartInfo* m_chart;
    std::vector<std::unique_ptr<CStudy>> m_studies;
    std::unique_ptr<CPriceScalePane> m_primary;
    std::unique_ptr<CPriceScalePane> m_secondary;
    bool m_panning = false;
    bool m_verticalPan = false;
    bool m_tracking = false;
    int m_panX = 0;
    int m_panY = 0;
    int m_grabbedStudy = -1;
    int m_placingStudy = -1;
    // The tool being placed was an existing one picked up to move: it is put
    // back, never dropped, when the move is abandoned.
    bool m_movingExisting = false;
    int m_selectedLineStudy = -1;
    int m_hoverLine = -1;
    int m_hoverLineStudy = -1;
    int m_cursorTool = -1;
    HCURSOR m_toolCursor = nullptr;
    bool m_hasFixedExtent = false;
    double m_fixedMin = 0;
    double m_fixedMax = 0;
    CToolTipCtrl m_tooltip;
    std::string m_tipTitle;
    std::string m_tipText;
};
