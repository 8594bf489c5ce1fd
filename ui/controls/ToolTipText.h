#pragma once
// A window's answer to a tool tip that asks for its text (TTN_NEEDTEXT, then
// TTN_NEEDTEXTW): the asking tool's control id, and the text written into the
// request's own 80-character buffer. UI thread only.

#include "platform/base/ControlMessages.h"

// The control id of the tool a text request is about (a tool named by its
// window gives that window's id); -1 when the notification is no text request.
int ToolTipRequestId(const NMHDR* header);
// Writes the ASCII text into the request, cut to 79 characters and a terminator.
// Call only for a notification that ToolTipRequestId accepted.
void AnswerToolTipText(NMHDR* header, const char* text);
