#pragma once
// Nested message loops on the UI thread: modal dialogs, message boxes, file and colour
// dialogs, tracked menus.

#include <functional>

// How many of them run now.
int GetModalLoopDepth();
// How many of them are dialogs (all but the menus'): a question on screen that the user
// answers before anything else.
int GetModalDialogDepth();
// Runs `work` on the UI thread, from the event loop, once no modal loop runs: work that
// destroys windows must not pull them from under a loop that returns to them.
void CallAfterModalLoops(std::function<void()> work);
