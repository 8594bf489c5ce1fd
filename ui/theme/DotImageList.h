#pragma once
// Pre-rendered bars for panels that draw many small bars: one image per height step, drawn
// with its transparency, so a paint blits one image per bar instead of shading each one.

#include "platform/paint/GdiObjects.h"

#include <memory>

class CDC;

class CDotImageList
{
public:
    CDotImageList();
    ~CDotImageList();
    CDotImageList(const CDotImageList&) = delete;
    CDotImageList& operator=(const CDotImageList&) = delete;

    bool IsCreated() const { return m_count > 0; }
    int GetImageCount() const { return m_count; }
    CSize GetImageSize() const { return {m_width, m_height}; }
    // Image `index` (0 = the first step) at (x, y), its transparent pixels left alone.
    // Nothing for an index out of range.
    void Draw(CDC* dc, int index, int x, int y) const;

private:
    friend void BuildDotImageList(CDotImageList& list, int width, int height, int steps, int firstStep,
                                  COLORREF fill, COLORREF highlight, bool bottomAligned);
    std::unique_ptr<CBitmap> m_strip; // the images side by side
    int m_width = 0;
    int m_height = 0;
    int m_count = 0;
};

// (Re)creates the list with one width x height image per step from `firstStep` to `steps`:
// image k holds a bar k x height / steps tall in the fill colour, shaded from left to right,
// standing on the bottom edge when `bottomAligned` (else hanging from the top), with a
// highlight ellipse at its top when the width is at least 5. An empty list for sizes or steps
// below 1.
void BuildDotImageList(CDotImageList& list, int width, int height, int steps, int firstStep, COLORREF fill,
                       COLORREF highlight, bool bottomAligned);
