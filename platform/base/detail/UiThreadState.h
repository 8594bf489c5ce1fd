#pragma once
// The UI-thread flag behind IsUiThread, read inline on the hot paths of the
// window code. Included only by platform .cpp files and detail headers.

namespace ui_thread_detail
{
// True on the thread that made the toolkit application (set when it is made).
// The layer is linked into the program, never loaded later, so the flag sits at
// a fixed offset from the thread pointer: one load, where the default model
// assumes a call that makes every caller keep its arguments in saved registers.
extern constinit thread_local bool t_onUiThread [[gnu::tls_model("initial-exec")]];
} // namespace ui_thread_detail
