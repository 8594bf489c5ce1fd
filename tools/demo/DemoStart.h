#pragma once
// What the launcher does around the program's own start-up.

class CMainFrame;

// A page with no window at all (a first start has no page yet) gets one chart
// window on the default symbol, so the market shows at once. True when one was opened.
bool OpenChartOnEmptyPage(CMainFrame& frame);
