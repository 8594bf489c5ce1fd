#pragma once
// What the launcher does around the program's own start-up.

#include <optional>

class CMainFrame;

// The fake broker's access-token life that KV_DEMO_TOKEN_LIFETIME gives: whole seconds from
// 1 to a day; none for anything else.
inline constexpr int kMinTokenLifetime = 1;
inline constexpr int kMaxTokenLifetime = 86400;
std::optional<int> ParseTokenLifetime(const char* text);

// A page with no window at all (a first start has no page yet) gets one chart
// window on the default symbol, so the market shows at once. True when one was opened.
bool OpenChartOnEmptyPage(CMainFrame& frame);
