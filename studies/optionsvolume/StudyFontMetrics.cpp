/*
 * Recreates the caller's font at a point size and measures it in a temporary memory device
 * context, so layouts get pixel sizes without a window.
 */
#include "studies/optionsvolume/StudyFontMetrics.h"

#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "platform/paint/Gdi.h"

#include <algorithm>

StudyFontMetrics BuildStudyFont(CFont& font, double points)
{
    font.DeleteObject();
    CreateFontForHeight(&font, PointsToLogicalHeight(points), false, false, false);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(&font);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    StudyFontMetrics out;
    out.lineHeight = std::max(static_cast<int>(metrics.tmHeight), 1);
    out.spaceWidth = std::max(static_cast<int>(dc.GetTextExtent(" ").cx), 1);
    // The font belongs to the caller, so it must leave the context before that context is
    // destroyed.
    dc.SelectObject(old);
    return out;
}
