#pragma once
// Watching the mouse presses bound for this program's own windows, in place
// of a desktop-wide mouse hook: a pop-up that closes on a click elsewhere
// learns of the click here, and input of other applications is never seen
// nor taken.

#include "platform/base/Types.h"

#include <functional>

// Called on the UI thread for each mouse-button press (a double click's
// second press included) bound for any window of the program, before that
// window sees it. `target` is the program's window the press is for (the
// inner parts of a control count as the control; a pop-up the toolkit opens
// for a control counts as that control); null when the press belongs to no
// window of the program. `message` is WM_LBUTTONDOWN, WM_RBUTTONDOWN or
// WM_MBUTTONDOWN; `screen` the pointer position. Answering true consumes the
// press and its release: no window receives either.
using MousePressWatch = std::function<bool(HWND target, UINT message, CPoint screen)>;

// Watches added later are asked first; the first that consumes ends the round.
// Returns the id for RemoveMousePressWatch (never 0). UI thread only.
UINT_PTR AddMousePressWatch(MousePressWatch watch);
// Unknown ids are ignored; a watch may remove itself while it is called.
void RemoveMousePressWatch(UINT_PTR id);
