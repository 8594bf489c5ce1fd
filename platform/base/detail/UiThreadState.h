#pragma once
// The UI-thread flag behind IsUiThread, read inline on the hot paths of the
// window code. Included only by platform .cpp files and detail headers.

namespace ui_thread_detail
{
// True on the thread that made the toolkit application (set when it is made).
extern constinit thread_local bool t_onUiThread;
} // namespace ui_thread_detail
