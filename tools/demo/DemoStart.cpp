/*
 * Checks the token lifetime given to the launcher and opens a first chart on an empty page.
 */
#include "tools/demo/DemoStart.h"

#include "app/MainFrame.h"
#include "app/ViewKinds.h"

#include <charconv>
#include <cstring>

namespace
{
// The main frame's "Chart" command.
constexpr UINT kChartCommand = 34435;
} // namespace

std::optional<int> ParseTokenLifetime(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    int seconds = 0;
    const char* end = text + std::strlen(text);
    // from_chars takes no leading space or plus sign, and `stop` must reach the end: "1200"
    // passes, "1200s" does not.
    const auto [stop, failure] = std::from_chars(text, end, seconds);
    if (failure != std::errc() || stop != end || seconds < kMinTokenLifetime || seconds > kMaxTokenLifetime)
        return std::nullopt;
    return seconds;
}

bool OpenChartOnEmptyPage(CMainFrame& frame)
{
    if (frame.GetSafeHwnd() == nullptr || frame.NextChildFrame(nullptr) != nullptr ||
        !frame.GetFloatFrames().empty())
        return false;
    // SendMessage returns only after the command is handled, so the check below sees the new
    // window.
    frame.SendMessage(WM_COMMAND, kChartCommand);
    return frame.NextChildFrame(nullptr) != nullptr;
}
