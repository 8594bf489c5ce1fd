#pragma once
// The default handling of a top-level window's menu bar in its non-client
// area. Included only by platform .cpp files.

#include "platform/base/Messages.h"

class CWnd;

namespace menubar_detail
{
// WM_NCCALCSIZE, WM_NCHITTEST, WM_NCPAINT and WM_NCLBUTTONDOWN of a window
// with a menu bar; true when the message was served.
bool DefMenuBarProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
} // namespace menubar_detail
