#pragma once
// Shared pieces of the QOsc family's tests: a long wavy price series that
// crosses its averages, a plain QOsc and StdDev calculation to check the
// studies against, and the road from the chart's "Add Study" command (with
// the study dialog confirmed) to the pixels of a pane.

#include "chart/ChartInfo.h"
#include "core/util/UserFolder.h"
#include "platform/base/UiThread.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/trend/AlertSound.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/PriceFakes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/UiTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace qosctest
{
// The alert output for the lifetime of the object: it records what would
// have played. With `hold`, a sound played to its end (a worker's) lasts
// until Release() or until its player asks it to stop.
class RecordingSound : public IAlertSoundOutput
{
public:
    RecordingSound() { m_previous = SetAlertSoundOutput(this); }
    ~RecordingSound() override
    {
        Release();
        // Threads of studies that went while a sound played end now; none may outlive this.
        JoinAdoptedAlertThreads();
        SetAlertSoundOutput(m_previous);
    }
    void Play(const std::string& waveFile) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_played.push_back(waveFile);
        m_changed.notify_all();
    }
    void PlayAndWait(const std::string& waveFile, const std::atomic<bool>& stop) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_played.push_back(waveFile);
        ++playing;
        m_changed.notify_all();
        // Bounded: a stuck player must not hang the suite. A player that plays to the end, as
        // the platform's does, does not hear the stop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (hold && !m_released && !(stop.load() && !playsToTheEnd) &&
               std::chrono::steady_clock::now() < deadline)
            m_changed.wait_for(lock, std::chrono::milliseconds(2));
        --playing;
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    size_t Count()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_played.size();
    }
    std::vector<std::string> Played()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_played;
    }
    // Until `count` sounds have started, at most ten seconds.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_played.size() >= count; });
    }

    std::atomic<bool> hold{false};
    std::atomic<bool> playsToTheEnd{false};
    // Sounds being played by PlayAndWait right now.
    std::atomic<int> playing{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_played;
    bool m_released = false;
    IAlertSoundOutput* m_previous = nullptr;
};

// Closes that swing around a slow rise, so the QOsc changes sign often.
inline std::vector<double> WavyCloses(int count)
{
    std::vector<double> closes;
    for (int i = 0; i < count; ++i)
        closes.push_back(100.0 + 0.05 * i + 8.0 * std::sin(i / 9.0) + 2.0 * std::cos(i / 2.3));
    return closes;
}

// Sets the Heikin-Ashi candle of every bar from its candle and the one before.
inline void FillHeikinAshi(std::vector<studytest::PriceBar>& bars)
{
    double haOpen = 0;
    double haClose = 0;
    for (size_t i = 0; i < bars.size(); ++i)
    {
        studytest::PriceBar& b = bars[i];
        haOpen = i > 0 ? (haOpen + haClose) / 2 : b.open;
        haClose = (b.open + b.high + b.low + b.close) / 4;
        b.haOpen = haOpen;
        b.haClose = haClose;
        b.haHigh = std::max({b.high, haOpen, haClose});
        b.haLow = std::min({b.low, haOpen, haClose});
    }
}

// Candles over the wavy closes (each opening at the close before, one wider
// on either side) with their Heikin-Ashi candles.
inline std::vector<studytest::PriceBar> WavyPriceBars(int count)
{
    const std::vector<double> closes = WavyCloses(count);
    std::vector<studytest::PriceBar> bars;
    for (size_t i = 0; i < closes.size(); ++i)
    {
        studytest::PriceBar b;
        b.open = i > 0 ? closes[i - 1] : closes[i];
        b.close = closes[i];
        b.high = std::max(b.open, b.close) + 1;
        b.low = std::min(b.open, b.close) - 1;
        bars.push_back(b);
    }
    FillHeikinAshi(bars);
    return bars;
}

// A price root over the closes: highs one above, lows one below.
inline osctest::PriceRoot WavyRoot(int count)
{
    std::vector<double> closes = WavyCloses(count);
    std::vector<double> highs;
    std::vector<double> lows;
    for (double c : closes)
    {
        highs.push_back(c + 1);
        lows.push_back(c - 1);
    }
    return osctest::PriceRoot(highs, lows, closes);
}

inline double PlainSMA(const std::vector<double>& x, size_t i, int n)
{
    double sum = 0;
    for (int k = 0; k < n; ++k)
        sum += x[i - static_cast<size_t>(k)];
    return sum / n;
}

// The fast minus the slow simple average from the bar that completes the slow one.
inline std::vector<double> PlainQOsc(const std::vector<double>& x, int length1, int length2)
{
    std::vector<double> out(x.size(), NO_VALUE);
    const size_t first = static_cast<size_t>(std::max(length1, length2) - 1);
    for (size_t i = first; i < x.size(); ++i)
        out[i] = PlainSMA(x, i, length1) - PlainSMA(x, i, length2);
    return out;
}

// The sample deviation of |QOsc| over n bars: missing values stay out of the
// sums but not out of the count.
inline std::vector<double> PlainStdDev(const std::vector<double>& qosc, int n)
{
    std::vector<double> out(qosc.size(), NO_VALUE);
    for (size_t i = static_cast<size_t>(n - 1); i < qosc.size(); ++i)
    {
        double sum = 0;
        double squares = 0;
        for (int k = 0; k < n; ++k)
        {
            const double v = qosc[i - static_cast<size_t>(k)];
            if (v == NO_VALUE)
                continue;
            sum += std::abs(v);
            squares += v * v;
        }
        out[i] = std::sqrt(std::max((squares - sum * sum / n) / (n - 1), 0.0));
    }
    return out;
}

inline std::vector<double> Values(const COperator& field)
{
    std::vector<double> values;
    for (int i = 0; i < field.count(); ++i)
        values.push_back(field.value(i));
    return values;
}

// The fake feed's daily bars with the wavy closes, highs one above and lows one below.
inline std::vector<CFakeFeed::Bar> WavyBars(int count)
{
    std::vector<CFakeFeed::Bar> bars = chart_test::DailyBars(count);
    const std::vector<double> closes = WavyCloses(count);
    for (size_t i = 0; i < bars.size(); ++i)
    {
        bars[i].open = bars[i].close = closes[i];
        bars[i].high = closes[i] + 1;
        bars[i].low = closes[i] - 1;
    }
    return bars;
}

// A chart on "IBM" fed with the fake feed's daily bars.
class RoadChart : public CStudyChartPane
{
public:
    RoadChart() : CStudyChartPane(kLinkChannelAll, 1) {}

    bool Open(chart_test::InstalledFeed& feed, int bars) { return Open(feed, chart_test::DailyBars(bars)); }
    bool Open(chart_test::InstalledFeed& feed, const std::vector<CFakeFeed::Bar>& bars)
    {
        if (!CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0))
            return false;
        LayoutPanes();
        feed.SetHistory("IBM", bars);
        if (!SetSymbol("IBM", 0, 0, 0, 0) || !feed.WaitIdle())
            return false;
        return uitest::PumpUntil([&] { return GetRoadCounts().loads >= 1; });
    }
};

// Sends the menu command and presses OK in the dialog of type Dialog that it opens.
template <class Dialog> void AddFromMenu(CStudyChartPane& chart, int command)
{
    PostToUiThread(
        []
        {
            Dialog* dialog = nullptr;
            uitest::PumpUntil(
                [&]
                {
                    for (CWnd* wnd = CWnd::GetFocus(); wnd != nullptr && dialog == nullptr;
                         wnd = wnd->GetParent())
                        dialog = dynamic_cast<Dialog*>(wnd);
                    return dialog != nullptr;
                },
                5000);
            if (dialog != nullptr)
                uitest::SendClick(dialog->GetDlgItem(IDOK), MK_LBUTTON, CPoint(3, 3));
        });
    chart.SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
}

// Moves the user folder to an empty temporary one for its lifetime, so that no
// default-settings file of the machine applies.
class FactoryDefaults
{
public:
    FactoryDefaults() : m_previous(GetUserFolder()) { SetUserFolder(m_folder.path.string()); }
    ~FactoryDefaults() { SetUserFolder(m_previous); }
    FactoryDefaults(const FactoryDefaults&) = delete;
    FactoryDefaults& operator=(const FactoryDefaults&) = delete;

private:
    testsupport::TempFolder m_folder;
    std::string m_previous;
};

// Adds a study from the chart's menu with its built-in defaults.
template <class Dialog> void AddFromMenuWithFactoryDefaults(CStudyChartPane& chart, int command)
{
    FactoryDefaults defaults;
    AddFromMenu<Dialog>(chart, command);
}

// Opens the chart on the bars and adds a study by its menu command with the
// built-in defaults. False when the chart did not open.
template <class Dialog>
bool OpenAndAddFromMenu(RoadChart& chart, chart_test::InstalledFeed& feed,
                        const std::vector<CFakeFeed::Bar>& bars, int command)
{
    FactoryDefaults defaults;
    if (!chart.Open(feed, bars))
        return false;
    AddFromMenu<Dialog>(chart, command);
    return true;
}

// The same on `bars` wavy daily bars.
template <class Dialog>
void OpenAndAddFromMenu(chart_test::InstalledFeed& feed, RoadChart& chart, int command, int bars = 200)
{
    ASSERT_TRUE(OpenAndAddFromMenu<Dialog>(chart, feed, WavyBars(bars), command));
}

// The first study of type T in the chart's pane, or null.
template <class T> T* FindPaneStudy(CStudyChartPane& chart, int pane)
{
    if (pane >= chart.GetPaneCount())
        return nullptr;
    auto* dataPane = chart.GetPane(pane);
    for (int s = 0; s < dataPane->GetStudyCount(); ++s)
        if (auto* study = dynamic_cast<T*>(dataPane->GetStudy(s)))
            return study;
    return nullptr;
}

inline long CountPixels(CWnd* pane, COLORREF colour)
{
    const uitest::WindowImage image = uitest::PrintWindowToImage(pane);
    return static_cast<long>(std::count(image.pixels.begin(), image.pixels.end(), colour));
}
} // namespace qosctest
