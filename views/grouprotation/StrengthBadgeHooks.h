#pragma once
// What the group-strength badges draw with: the colour of the band along each badge's upper
// edge, and their window's device context handed out by shared pointer. No state; UI thread.

#include "platform/base/Types.h"

#include <boost/shared_ptr.hpp>

class CDC;
class CWnd;
struct strength_badge_s;

// The band colour of the current scheme; every badge gets the same one, and a scheme switch
// shows at the next paint.
COLORREF BadgeBandColor(const boost::shared_ptr<strength_badge_s>& badge);

// A fresh client-area context of the window, given back to the window when the last copy of
// the pointer goes. Empty when the window has no context to give (no window, not created,
// or asked off the UI thread); an empty pointer releases nothing.
boost::shared_ptr<CDC> GetBadgeWindowDC(CWnd* wnd);

// Gives a context back to the window it draws on; answers ReleaseDC's result. A null context
// is left alone (0); the context of a window already gone is freed without it (0).
int ReleaseWindowDC(CDC* dc);
