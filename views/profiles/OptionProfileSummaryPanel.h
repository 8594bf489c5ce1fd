#pragma once
// The lower part of the option profile: per shown side a grid of strikes (rows, lowest at the
// bottom) by days (columns, oldest at the left) with one bar per cell for the summed size of
// its large trades, or one bar per trade in histogram mode; the strike labels between the two
// grids, a value axis on each outer edge and the day labels under each grid.

#include "ui/theme/DotImageList.h"
#include "ui/window/BufferedWnd.h"
#include "views/profiles/OptionProfileCriteria.h"
#include "views/profiles/OptionProfileModel.h"

#include <memory>

// The value range the bars are scaled to.
struct OptionProfileAxis
{
    bool valid = false;
    double minimum = 0.0;
    double maximum = 0.0;
};

// Where everything of one paint goes, from the client rectangle, the shown sides and the
// model's numbers of days and strikes.
struct OptionProfileLayout
{
    static constexpr int kAxisWidth = 40;
    static constexpr int kLabelHeight = 12;

    int sideWidth = 0;
    int columnWidth = 0;
    int rowHeight = 0;
    int footerHeight = 0;
    CRect callsArea, callsFooter, callsCorner;
    CRect putsArea, putsFooter, putsCorner;
    CRect strikeColumn, strikeCorner;
};
OptionProfileLayout ComputeOptionProfileLayout(const CRect& client, bool calls, bool puts, int days,
                                               int strikes);

// The axis [0, top] for the largest value of a range: top is the next multiple of 100 at or
// above it, 100 when the range is empty or not above 0.
double OptionProfileAxisTop(const OptionProfileAxis& range);
// Pixels above a band's bottom for a value: the full scale `top` sits half a label plus two
// pixels below the band's top, so y(0) = 0 and y(top) = height - 8. At least 0.
int OptionProfileValueOffset(int bandHeight, double value, double top);

class OptionProfileSummaryPanel : public CBufferedWnd
{
public:
    static constexpr UINT kControlId = 100;

    OptionProfileSummaryPanel() = default;

    void SetCriteria(const OptionProfileCriteria& criteria);
    void SetModel(std::shared_ptr<OptionProfileModel> model);
    const OptionProfileCriteria& GetCriteria() const { return m_criteria; }
    const std::shared_ptr<OptionProfileModel>& GetModel() const { return m_model; }

    void DrawPane(CDC* dc) override;
    // The paint of DrawPane into any rectangle of any context (tests paint into images).
    void Paint(CDC* dc, const CRect& client);

    // Over the cells of the shown sides: the sums of each cell's trades, or every single trade.
    OptionProfileAxis GetTotalRange() const;
    OptionProfileAxis GetTradeRange() const;

    // The bar sizes the image lists were last built for.
    int GetCachedBarWidth() const { return m_barWidth; }
    int GetCachedBarHeight() const { return m_barHeight; }
    int GetCachedSteps() const { return m_steps; }
    const CDotImageList& GetCallImages() const { return m_callImages; }

private:
    struct SideGeometry
    {
        int columnWidth = 0;
        int rowHeight = 0;
        int barCount = 1;
        int barWidth = 1;
        bool barsFit = true;
        double top = 100.0;
        bool drawBars = true;
    };

    // Walks the considered cells of the shown sides.
    template <class Visit> void ForEachShownRecord(Visit visit) const;
    int LargestTradeCount() const;
    void DrawDayHeader(CDC* dc, const CRect& footer, int columnWidth) const;
    void DrawSide(CDC* dc, const CRect& area, const SideGeometry& geometry, bool isCall,
                  const CDotImageList& images) const;
    void DrawRowAxis(CDC* dc, const CRect& cell, bool isCall, double top) const;
    void DrawCellGuides(CDC* dc, const CRect& cell, double top) const;
    void DrawCellBackground(CDC* dc, const CRect& cell, bool isCall, bool atTheMoney, bool loaded) const;
    void DrawCellTotal(CDC* dc, const CRect& cell, const SideGeometry& geometry, bool isCall, bool atTheMoney,
                       const OptionDayCell& data, const CDotImageList& images) const;
    void DrawCellHistogram(CDC* dc, const CRect& cell, const SideGeometry& geometry, bool isCall,
                           bool atTheMoney, const OptionDayCell& data, const CDotImageList& images) const;
    int BarIndex(double value, int rowHeight, double top) const;

    OptionProfileCriteria m_criteria;
    std::shared_ptr<OptionProfileModel> m_model;
    int m_labelHeight = OptionProfileLayout::kLabelHeight;
    int m_barWidth = 0;
    int m_barHeight = 0;
    int m_steps = 0;
    CDotImageList m_callImages;
    CDotImageList m_putImages;
};
