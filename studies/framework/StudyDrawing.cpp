// Lines, levels, histograms and fills of study outputs.

#include "chart/VerticalPriceScale.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDrawingWalk.h"

#include <vector>

using study_drawing::BarWalk;
using study_drawing::PenGuard;

namespace
{
// The comparative chart joins its lines across missing values.
constexpr int kComparativeChartCommand = 32832;

void FlushRun(CDC* dc, std::vector<CPoint>& run)
{
    if (run.size() >= 2)
        dc->Polyline(run.data(), static_cast<int>(run.size()));
    run.clear();
}
} // namespace

bool CStudy::BridgesGaps() const
{
    return commandId == kComparativeChartCommand;
}

void CStudy::DrawColoredSeriesLine(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                   const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                                   int width, const SignalPenTable* pens) const
{
    BarWalk walk;
    if (dc == nullptr || color == kNoColor || !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    CPen pen(PS_SOLID, width, color);
    PenGuard guard(dc, &pen);
    const bool bridge = BridgesGaps();

    if (pens == nullptr)
    {
        std::vector<CPoint> run;
        run.reserve(static_cast<size_t>(walk.high - walk.low + 1));
        for (int bar = walk.high; bar >= walk.low; --bar)
        {
            const double value = series.value(bar);
            if (value == NO_VALUE)
            {
                if (!bridge)
                    FlushRun(dc, run);
                continue;
            }
            run.emplace_back(walk.X(bar), valueAxis.ValueToY(valueScale, value));
        }
        FlushRun(dc, run);
        return;
    }

    bool joined = false;
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
        {
            joined = joined && bridge;
            continue;
        }
        const CPoint point(walk.X(bar), valueAxis.ValueToY(valueScale, value));
        if (joined)
        {
            const int signal = SignalAt(bar);
            if (signal >= 0 && signal < static_cast<int>(pens->size()))
            {
                const SignalPen& entry = (*pens)[static_cast<size_t>(signal)];
                if (entry.enabled && entry.pen != nullptr)
                    dc->SelectObject(entry.pen);
            }
            dc->LineTo(point);
        }
        else
            dc->MoveTo(point);
        joined = true;
    }
}
