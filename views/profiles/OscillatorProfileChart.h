#pragma once
// The small charts of the oscillator profile: a chart reduced to its bar pane and one QOsc
// crossover pane, without navigation buttons, with a hidden time axis and no mouse editing;
// its price study writes the bar interval into the bar pane, and its oscillator reports a
// signal colour while its last crossover is recent. UI thread only.

#include "studies/framework/Bars.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/trend/QuensOscCross.h"

#include <functional>
#include <string>

// The crossover settings the profile gives every chart's oscillator.
struct OscProfileCrossoverSettings
{
    static constexpr int kMinHighlightBars = 1;
    static constexpr int kMaxHighlightBars = 100;

    int onlyCompletedBars = 0;
    int qualified = 0;
    int qualifiedLevel = 2; // standard deviations, 1..4
    int audibleAlert = 0;
    COLORREF crossUpColor = RGB(128, 0, 0);
    COLORREF crossDownColor = RGB(0, 51, 51);
    int highlightBars = 3; // a crossover within this many last bars is recent

    bool operator==(const OscProfileCrossoverSettings&) const = default;
};

// Each of the chart's two panes: half of the height less the 4-pixel gap, 12 pixels for a
// chart too low for two panes of 13.
int OscProfilePaneHeight(int chartHeight);
// The strip colour of a crossover at bar `crossing` (its "XOver" value `xover`) seen from
// the last computed bar: the direction's colour while fewer than `highlightBars` bars lie
// between them, else 0 (none).
COLORREF OscProfileSignalColor(int lastComputed, int crossing, int highlightBars, double xover,
                               COLORREF crossUp, COLORREF crossDown);
// The text the bar pane shows for an interval: minutes as "<n> Minutes", else the
// interval's own text ("Daily").
std::string OscProfileBarPaneText(int interval);

// The price study: the bars, then the interval at the bar pane's upper left once the chart
// holds data.
class COscProfileBars : public CBars
{
public:
    explicit COscProfileBars(CChartInfo* chart) : CBars(chart, 0) {}
    ~COscProfileBars() override = default;

    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
};

// The QOsc crossover study that tells its row when its strip colour changes.
class COscProfileStudy : public CQuensOscCross
{
public:
    COscProfileStudy(CStudy* bars, CChartInfo* chart, int instanceId);
    ~COscProfileStudy() override;

    void Calculate() override;
    void ApplySettings(const OscProfileCrossoverSettings& settings);

    COLORREF GetSignalColor() const { return m_signalColor; }

    int highlightBars = 3;
    // Called on the UI thread when the signal colour changed.
    std::function<void()> notify;

private:
    COLORREF m_signalColor = 0;
};

// Chart settings a new small chart takes from its profile.
struct OscProfileChartLook
{
    int chartType = 32772;
    int crossHairs = 1;
    int dataWindow = 0;
};

class COscProfileChartPane : public CStudyChartPane
{
public:
    static constexpr double kFontSize = 9.0;
    static constexpr int kInteractionFlags = 0x40;
    static constexpr int kBarSpacing = 12;
    static constexpr int kBarWidth = 2;
    static constexpr int kPaneGap = 4;

    explicit COscProfileChartPane(const OscProfileChartLook& look);
    ~COscProfileChartPane() override;

    // Stores the periods in the study, takes the interval's text and loads the chart.
    void SetChart(const std::string& symbol, int interval, int shortPeriod, int longPeriod);

    COscProfileStudy* GetStudy() const { return m_study; }
    const std::string& GetIntervalText() const { return m_intervalText; }
    int GetInterval() const { return m_interval; }

    void DrawPane(CDC* dc) override;
    void LayoutPanes() override;

protected:
    void CreatePanes() override;
    std::unique_ptr<CStudy> MakeBarsStudy() override;

private:
    COscProfileStudy* m_study = nullptr;
    std::string m_intervalText;
    int m_interval = 0;
};
