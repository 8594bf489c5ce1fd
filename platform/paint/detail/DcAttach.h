#pragma once
// The seam through which the window layer makes a CDC draw onto a window's
// image. Toolkit types allowed: included only by platform .cpp files.

#include "platform/paint/Dc.h"

#include <QImage>
#include <QPoint>
#include <QRegion>

class CDcAttach
{
public:
    // Makes `dc` draw onto `image` (a 32-bit format: RGB32, ARGB32 or
    // ARGB32_Premultiplied) until detached: device point (0,0) is image pixel
    // `origin`, and nothing outside `clip` (image coordinates) is touched.
    // The image must outlive the attachment. The DC's selections, colours and
    // modes start at their defaults, as for a fresh window DC.
    static void Attach(CDC& dc, QImage* image, QPoint origin, const QRegion& clip);
    // Leaves the DC without a target; drawing then does nothing.
    static void Detach(CDC& dc);

    static QImage* Image(const CDC& dc);
    static QPoint Origin(const CDC& dc);
    static QRegion SystemClip(const CDC& dc);
    // Replaces the clip given at attach time (image coordinates).
    static void SetSystemClip(CDC& dc, const QRegion& clip);
    // Called before `image` is replaced or freed: DCs stop painting on it.
    static void ImageChanging(const QImage* image);
};
