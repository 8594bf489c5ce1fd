#pragma once
// The label font of the options-volume map studies: "Arial" of a point size
// in normal weight, with the line height and space width layouts use.

class CFont;

struct StudyFontMetrics
{
    int lineHeight = 12;
    int spaceWidth = 4;
};

// Rebuilds the font; both metrics are at least 1 pixel.
StudyFontMetrics BuildStudyFont(CFont& font, double points);
