#include "tools/demo/DemoStart.h"

#include "app/MainFrame.h"
#include "app/ViewKinds.h"

namespace
{
// The main frame's "Chart" command.
constexpr UINT kChartCommand = 34435;
} // namespace

bool OpenChartOnEmptyPage(CMainFrame& frame)
{
    if (frame.GetSafeHwnd() == nullptr || frame.NextChildFrame(nullptr) != nullptr ||
        !frame.GetFloatFrames().empty())
        return false;
    frame.SendMessage(WM_COMMAND, kChartCommand);
    return frame.NextChildFrame(nullptr) != nullptr;
}
