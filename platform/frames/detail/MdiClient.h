#pragma once
// The MDI client window's class behaviour. Included only by platform .cpp files.

#include "platform/window/Wnd.h"

namespace mdi_detail
{
// Creates the MDI client (class "MDICLIENT", the frame's first pane) over
// the frame's client area; null on failure.
CWnd* CreateMdiClient(CWnd& frame);
// The place a new child frame takes when none is given: the next cascade step.
CRect NextCascadeRect(CWnd& client);
// A child frame is being destroyed: the next child becomes the active one.
void ChildDestroyed(CWnd& client, HWND child);
} // namespace mdi_detail
