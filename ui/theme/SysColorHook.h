#pragma once
// The program's answers to the system colours and to the drawing of 3-D edges
// and scroll arrows, for every window and control of the process. The layer
// keeps two colour tables (the real colours and the scheme's, see
// SetSysColors/UseSystemColors in platform/paint/GdiObjects.h); these
// functions read whichever is active, and InstallSysColorHook makes the
// layer's DrawEdge and DrawFrameControl draw through them.
//
// UI thread only, like all drawing.

#include "platform/paint/Dc.h"

// Entry `index` (0..30) of the active table; 0 and null outside that range.
COLORREF ThemedGetSysColor(int index);
CBrush* ThemedGetSysColorBrush(int index);

// DFC_SCROLL: a raised edge, the face in COLOR_BTNFACE and an arrow (grey when
// inactive, else black under Light and white under Dark) for the four
// arrow parts; other parts (size grip, combo-box button) draw the face only
// and answer FALSE. Other types draw nothing and answer TRUE.
BOOL ThemedDrawFrameControl(CDC* dc, CRect* rect, UINT type, UINT state);

// DrawEdge from the active table's brushes, one border thick per pass (outer
// bits, then inner bits), BF_SOFT, BF_FLAT, BF_MONO, BF_MIDDLE and BF_ADJUST as
// in Win32. A pass with both its raised and sunken bits, or BF_DIAGONAL, draws
// nothing and answers FALSE.
BOOL ThemedDrawEdge(CDC* dc, CRect* rect, UINT edge, UINT flags);

// Routes the layer's DrawEdge, and its DrawFrameControl of the scroll arrows
// and size grips, through the two functions above for the rest of the
// process; the layer keeps drawing its check boxes and combo-box buttons,
// which take their colours from the active table. Idempotent.
void InstallSysColorHook();
