#pragma once
// The study panes of a projection chart. Over one time axis they show the
// past bars and, from the projection start, the future that the projection
// lines draw. A pane may carry a secondary scale on its right axis that shows
// the left axis's values minus a scale offset (the level at which its
// projection line was anchored), with the badges of the studies that ask for
// it moved by the same offset; rescaling either axis moves the other. The
// pane finds its projection line studies by their command id and drives them
// through the projection range. UI thread only.

#include "chart/ValueScale.h"
#include "core/store/FlexiStore.h"
#include "studies/framework/StudyPane.h"
#include "ui/controls/Button.h"

#include <boost/signals2/connection.hpp>

#include <vector>

class CProjectionLineStudy;

// Commands of the projection panes.
constexpr UINT ID_RESET_PROJECTION_LINE = 34553;
constexpr UINT ID_REMOVE_PROJECTION_POINT = 34554;
constexpr UINT ID_SHOW_PROBABILITY_ENVELOPE = 34556;
constexpr UINT ID_SHOW_BREAK_EVEN = 34560;
constexpr UINT ID_THICKEN_BARS = 33807;
constexpr UINT ID_THIN_BARS = 33808;
constexpr UINT ID_PROJECTION_SETTINGS = 4460;
// Menu resources of the price pane and the volatility pane.
constexpr UINT IDR_PROJECTION_PANE_MENU = 407;
constexpr UINT IDR_VOLATILITY_PANE_MENU = 403;
// Study flag: the study's badges also go onto the pane's secondary scale.
constexpr int kAxisSecondaryBadges = 4;
// Study types the panes look up.
constexpr int kProbabilityEnvelopeCommand = 32839;
constexpr int kProjectionBreakEvenCommand = 32847;
constexpr int kBarsCommand = 33799;

// A projection study that the price pane shows and hides (the break-even study).
class IProjectionShownFlag
{
public:
    virtual ~IProjectionShownFlag() = default;
    virtual bool& ShownFlag() = 0;
};

class CProjectionStudyPane : public CStudyPane
{
public:
    CProjectionStudyPane(CChartInfo* chart, bool hasSecondaryScale, bool withSettings = false);
    ~CProjectionStudyPane() override;

    // Stores the range and anchors every projection line on it; true when
    // every line found a start value.
    bool SetProjectionRange(int startBar, int endBar);
    virtual void ReapplyProjection();
    void ResetProjection();
    void SetScaleOffset(double offset);
    void SetSecondaryScale(int formatCode, const std::string& caption);
    void SetLineColour(COLORREF colour);
    // The first projection line point (interior only: the removable ones)
    // under the point; it is remembered for "Remove Point".
    bool HitProjectionPoint(int x, int y, bool interiorOnly = true);
    bool AllStudiesHaveData() const;
    // The calls envelope on the pane's price bars, drawn without future
    // slots, expiration lines or left axis; null without price bars.
    CStudy* AddProbabilityEnvelope();

    void UpdatePaneScales(bool widths) override;
    // A price-scale pane of this pane reports that the user rescaled it.
    virtual void OnScaleRangeChanged(CVerticalPriceScale* axis);
    void RemoveHitPoint();

    int GetProjectionStart() const { return m_projectionStart; }
    int GetProjectionEnd() const { return m_projectionEnd; }
    double GetScaleOffset() const { return m_scaleOffset; }
    bool HasSecondaryScale() const { return m_hasSecondaryScale; }
    ValueScale& GetSecondaryValueScale() { return m_secondaryScale; }
    int GetHitLineStudy() const { return m_hitLineStudy; }
    int GetHitPoint() const { return m_hitPoint; }
    std::vector<CProjectionLineStudy*> GetProjectionLines() const;
    CProjectionLineStudy* GetFirstProjectionLine() const;
    CPriceScalePane& RightAxisPane() { return GetPrimaryScale(); }
    CPriceScalePane& LeftAxisPane() { return GetSecondaryScale(); }
    // The pane's answer to a command; false when it is not the pane's.
    virtual bool OnProjectionCommand(UINT id);

protected:
    COLORREF FillBackground(CDC* dc, const ChartColorTable& colours, const CRect& rect) override;
    void DrawGrid(CDC* dc, const ChartColorTable& colours, const CRect& rect) override;
    // A projection pane's legend is painted over the projection colour once
    // a projection exists, and has no clickable rows.
    COLORREF GetLegendBackground() const override;
    int LegendHitTest(int x, int y) const override;
    // Shows the menu at the client point and runs the chosen command; destroys the menu.
    void RunMenu(HMENU menu, int x, int y);
    // With `withSettings` the pane shows the "Change Settings" glyph button
    // (id 4460) at its top right, which opens the pane's menu below itself.
    void ShowMenuBelowSettings();
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The x of the projection start when it lies right of `left`, else `left`.
    int ProjectionStartX(int left) const;
    void RecomputeSecondaryRange();
    void RepaintPane();

    int m_hitLineStudy = -1;
    int m_hitPoint = -1;
    int m_projectionStart = -1;
    int m_projectionEnd = -1;
    bool m_hasSecondaryScale;
    ValueScale m_secondaryScale;
    double m_scaleOffset = 0.0;
    boost::signals2::scoped_connection m_scaleConnection;
    bool m_withSettings;
    CMXGlyphButton m_settings{'s'};
};

// The price pane: the underlying's bars, the projection line, the break-even
// study and the probability envelope; both axes always show one range.
class CProjectionBarsStudyPane : public CProjectionStudyPane
{
public:
    static constexpr std::int32_t kTagEnvelopeShown = 378;
    static constexpr std::int32_t kTagBreakEvenShown = 379;

    explicit CProjectionBarsStudyPane(CChartInfo* chart);

    bool HasProjectionLine();
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void OnScaleRangeChanged(CVerticalPriceScale* axis) override;
    void ShowContextMenu(int x, int y) override;
    // Menu 407 as it shows at the point (the caller destroys it).
    HMENU BuildProjectionMenu(int x, int y);
    bool OnProjectionCommand(UINT id) override;
    CMXGlyphButton& GetSettingsButton() { return m_settings; }

private:
    void RepaintWithRightAxis();
};

// Loads a one-popup menu resource and returns its popup (the caller destroys it).
HMENU LoadProjectionPopup(UINT resourceId);
// Settings of a projection pane's layout record shared by its page records.
void SaveProjectionPaneHeight(CFlexiStore& store, const CDataPane& pane);
void LoadProjectionPaneHeight(const FlexiRecord& record, CDataPane& pane);
// Greys "Remove Lines" (by position) or its first item, as the pane's lines allow.
void GreyRemoveLines(HMENU menu, int position, const CDataPane& pane);
