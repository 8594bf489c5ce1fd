// The program end to end against the fake peers on loopback.
//
// StartUpToDefaultPage: from a new application object to the default page's
// chart holding its history: the login answered, the broker signed in, the
// main frame shown, the saved page opened and its chart loaded over the
// network. A first start (not measured) leaves that page behind. Counters
// split the time at the end of the start-up call (login, sign-in, frame and
// page opened) and give the shut-down that follows.
//
// LiveTickToPaintedChart: one bar pushed on the fake broker's websocket until
// the chart's price pane has painted it (a probe study in the pane notes the
// moment its drawing sees the pushed high), against the tick's parse alone in
// the same run: the same record bytes through the stream reader and the JSON
// parser. The UI thread is pumped as the tests pump it (a nap of a
// millisecond between rounds), so the tick includes up to that much waiting
// that a blocking event loop would not have. "in_set_us" is when the UI
// thread first saw the bar in the chart's data set (a poll between rounds, so
// only a rough split between the feed's side and the chart's).
//
// Measure in the dev preset:
//   cmake --preset dev -DKV_BUILD_BENCH=ON
//   cmake --build build/dev --target bench_e2e -j2 && build/dev/bench/bench_e2e

#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "broker/BrokerJson.h"
#include "broker/StreamRecord.h"
#include "chart/ChartInfo.h"
#include "chart/ChartView.h"
#include "core/data/DataSet.h"
#include "platform/dialogs/MessageBox.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyChartPane.h"
#include "tests/peers/FakeBroker.h"
#include "tests/support/e2e/E2eSession.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tools/demo/DemoPeers.h"
#include "tools/demo/DemoStart.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cfloat>
#include <chrono>
#include <optional>
#include <string>

namespace workstationbench
{
using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 30000;
constexpr int kWidth = 1400;
constexpr int kHeight = 900;
constexpr int kParsesPerRound = 200;

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// A user of the program against the process's peers; a message box is
// answered at once and kept, since no one would click it.
struct Session
{
    Session()
    {
        previousMessageBox = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messageBoxes.push_back(text);
                return IDOK;
            });
        started = peers.Start(user, error);
    }
    ~Session() { SetMessageBoxHook(previousMessageBox); }

    e2e_session::FreshUser user;
    e2e_session::Peers peers;
    bool started = false;
    std::string error;
    MessageBoxHook previousMessageBox;
    std::vector<std::string> messageBoxes;
};

// Ends a round that cannot go on, closing the program when it started.
void Abandon(benchmark::State& state, CKVChartApp& app, CMainFrame* frame, const std::string& why)
{
    state.SkipWithError(why.c_str());
    if (frame != nullptr)
        e2e_session::CloseProgram(app, *frame);
}

// The chart of the page holds its history.
bool ChartLoaded(CMainFrame& frame)
{
    CChartView* chart = e2e_session::FirstChart(frame);
    return chart != nullptr && e2e_session::LastBarOf(*chart).count > 20;
}

// A study that draws nothing: it notes when the price pane drew with the last
// bar's high at a value being waited for.
class PaintProbe : public CStudy
{
public:
    PaintProbe(CChartInfo* chartInfo, CStudy* bars) : CStudy(chartInfo, 900), m_bars(bars) { overlay = true; }

    void Expect(double high)
    {
        m_expected = high;
        m_seen.reset();
    }
    std::optional<Clock::time_point> Seen() const { return m_seen; }

    void Calculate() override {}
    void Draw(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override
    {
        if (m_seen)
            return;
        const e2e_session::LastBar last = LastBar();
        if (last.count > 0 && last.high == m_expected)
            m_seen = Clock::now();
    }
    // The bars' range, so that the probe leaves the pane's scale as it is.
    void GetValueRange(int, int) override
    {
        rangeHigh = m_bars->rangeHigh;
        rangeLow = m_bars->rangeLow;
    }
    void FillDataWindow(int, DataWindowRows&) override {}
    int EditProperties(CWnd*, const StudyInputChoices&, bool) override { return kStudyDialogCancel; }
    void GetTitle(std::string& title) const override { title = "Probe"; }
    bool Load(CFlexiStore&) override { return true; }
    void Save(CFlexiStore&) const override {}

private:
    e2e_session::LastBar LastBar() const
    {
        e2e_session::LastBar last;
        const CDataSet* set = chart->GetDataSet();
        if (set == nullptr)
            return last;
        set->Lock();
        last.count = set->GetCount();
        if (last.count > 0)
            last.high = set->GetValue(COL_HIGH, last.count - 1);
        set->Unlock();
        return last;
    }

    CStudy* m_bars;
    double m_expected = DBL_MIN;
    std::optional<Clock::time_point> m_seen;
};

// The record bytes of one pushed bar, as the fake broker sends them.
std::string BarRecord(const Json::Value& bar, const std::string& referenceId, std::int64_t messageId)
{
    Json::Value payload(Json::arrayValue);
    payload.append(bar);
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    return FakeBroker::EncodeRecord(messageId, referenceId, Json::writeString(compact, payload));
}

// The tick's parse alone: the stream reader, then the payload's JSON; the high read.
double ParseTick(const std::string& message)
{
    const StreamMessage parsed = ParseStreamMessage(message);
    double high = DBL_MIN;
    for (const StreamRecord& record : parsed.records)
    {
        Json::Value payload;
        if (ParseBrokerJson(record.payload, payload) && payload.isArray() && !payload.empty())
            high = payload[0]["High"].asDouble();
    }
    return high;
}
} // namespace workstationbench

static void StartUpToDefaultPage(benchmark::State& state)
{
    using namespace workstationbench;
    Session session;
    if (!session.started)
    {
        state.SkipWithError(("the peers did not start: " + session.error).c_str());
        return;
    }
    std::string error;
    {
        // A first start has no page: the launcher's chart opens, and the close saves it.
        CKVChartApp app(MakeProgramServices());
        CMainFrame* frame = e2e_session::StartProgram(app, session.peers, kWidth, kHeight, error);
        if (frame == nullptr || !OpenChartOnEmptyPage(*frame) ||
            !uitest::PumpUntil([&] { return ChartLoaded(*frame); }, kWaitMs))
        {
            Abandon(state, app, frame, "the first start did not load its chart: " + error);
            return;
        }
        e2e_session::CloseProgram(app, *frame);
    }

    double startUpMs = 0;
    double closeMs = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        CKVChartApp app(MakeProgramServices());
        CMainFrame* frame = e2e_session::StartProgram(app, session.peers, kWidth, kHeight, error);
        const Clock::time_point startedUp = Clock::now();
        const bool loaded = frame != nullptr && uitest::PumpUntil([&] { return ChartLoaded(*frame); }, kWaitMs);
        const Clock::time_point done = Clock::now();
        if (frame != nullptr)
            closeMs += static_cast<double>(e2e_session::CloseProgram(app, *frame).count());
        if (!loaded)
        {
            state.SkipWithError(("the default page did not load: " + error).c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
        startUpMs += Micros(startedUp - start) / 1000;
    }
    if (!session.messageBoxes.empty())
        state.SkipWithError(("a message box showed: " + session.messageBoxes.front()).c_str());
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["startup_call_ms"] = startUpMs / rounds;
    state.counters["close_ms"] = closeMs / rounds;
}

static void LiveTickToPaintedChart(benchmark::State& state)
{
    using namespace workstationbench;
    Session session;
    if (!session.started)
    {
        state.SkipWithError(("the peers did not start: " + session.error).c_str());
        return;
    }
    FakeBroker& broker = session.peers.peers->Broker();
    std::string error;
    CKVChartApp app(MakeProgramServices());
    CMainFrame* frame = e2e_session::StartProgram(app, session.peers, kWidth, kHeight, error);
    CChartView* chart = nullptr;
    CStudyChartPane* panes = nullptr;
    CBarPane* barPane = nullptr;
    if (frame != nullptr && OpenChartOnEmptyPage(*frame) &&
        uitest::PumpUntil([&] { return ChartLoaded(*frame); }, kWaitMs))
    {
        chart = e2e_session::FirstChart(*frame);
        panes = dynamic_cast<CStudyChartPane*>(&chart->GetChartPane());
        barPane = panes != nullptr ? panes->GetBarPane() : nullptr;
    }
    e2e_session::BarSubscription live;
    if (barPane == nullptr ||
        !uitest::PumpUntil([&] { return e2e_session::StreamsBars(broker); }, kWaitMs) ||
        !e2e_session::FindLiveBarSubscription(broker, live))
    {
        Abandon(state, app, frame, "the chart did not load and stream: " + error);
        return;
    }
    // The pane owns the probe.
    auto* probe = new PaintProbe(&chart->GetChartInfo(), barPane->GetStudy(0));
    panes->AddStudy(probe);

    const std::string record = BarRecord(e2e_session::RaisedBar(live, 40.0), live.referenceId, 1);
    double tickUs = 0;
    double inSetUs = 0;
    double parseUs = 0;
    double parsedHigh = 0;
    int tick = 0;
    for (auto _ : state)
    {
        // Each tick raises the high a little further, so that each is a change to draw.
        const Json::Value bar = e2e_session::RaisedBar(live, 40.0 + 0.25 * ++tick);
        const double high = bar["High"].asDouble();
        probe->Expect(high);
        std::optional<Clock::time_point> inSet;
        const Clock::time_point pushed = Clock::now();
        if (bar.isNull() || !broker.PushBar(live.referenceId, bar) ||
            !uitest::PumpUntil(
                [&]
                {
                    if (!inSet && e2e_session::LastBarOf(*chart).high == high)
                        inSet = Clock::now();
                    return probe->Seen().has_value();
                },
                kWaitMs))
        {
            state.SkipWithError("the pushed bar was not painted");
            break;
        }
        const double took = Micros(*probe->Seen() - pushed);
        state.SetIterationTime(took / 1e6);
        tickUs += took;
        inSetUs += Micros(inSet.value_or(*probe->Seen()) - pushed);

        const Clock::time_point parseStart = Clock::now();
        for (int i = 0; i < kParsesPerRound; ++i)
            parsedHigh += ParseTick(record);
        parseUs += Micros(Clock::now() - parseStart) / kParsesPerRound;
    }
    benchmark::DoNotOptimize(parsedHigh);
    e2e_session::CloseProgram(app, *frame);
    if (!session.messageBoxes.empty())
        state.SkipWithError(("a message box showed: " + session.messageBoxes.front()).c_str());
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["tick_us"] = tickUs / rounds;
    state.counters["in_set_us"] = inSetUs / rounds;
    state.counters["parse_us"] = parseUs / rounds;
    state.counters["ratio"] = parseUs > 0 ? tickUs / parseUs : 0;
}

BENCHMARK(StartUpToDefaultPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LiveTickToPaintedChart)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
