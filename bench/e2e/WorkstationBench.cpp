// The program end to end against the fake peers on loopback.
//
// StartUpToDefaultPage: from a new application object to the default page's
// chart holding its history: the login answered, the broker signed in, the
// main frame shown, the saved page opened and its chart loaded over the
// network. A first start (not measured) leaves that page behind. Counters
// split the time at the end of the start-up call (login, sign-in, frame and
// page opened) and give the shut-down that follows (untimed). Against it, in
// alternating rounds, the network work no start can avoid, done bare with the
// same HTTP client against the same peers: the login call, the broker's
// sign-in page and the token exchange, the user, client, accounts and
// instrument lists the sign-in reads, and the history requests the first
// start made, each reply parsed and the bars put into a data set.
// Goal: the start-up at most 3 times the bare work ("ratio" <= 3). The rest is
// the program's own: its frame, windows and page built and painted, the
// instruments indexed and the streams opened, which may fairly cost as much
// again as the exchanges; more than twice that is the program waiting on
// itself (dialogs, timers, work done one after another that need not be).
//
// LiveTickToPaintedChart: one bar pushed on the fake broker's websocket until
// the chart's price pane has painted it (a probe study in the pane notes the
// moment its drawing sees the pushed high), against the tick's own work done
// directly in alternating rounds: the same record bytes through the stream
// reader and the JSON parser, and a whole repaint of the chart. The UI thread
// is pumped as the tests pump it (a nap of a millisecond between rounds), so
// the tick includes up to that much waiting that a blocking event loop would
// not have. "in_set_us" is when the UI thread first saw the bar in the chart's
// data set (a poll between rounds, so only a rough split between the feed's
// side and the chart's); "ours_us" is the whole round, pumping past the paint
// included, while "ratio" is "tick_us" over "baseline_us".
// Goal: the tick at most twice the direct work ("ratio" <= 2): what is left
// is the hand-over from the feed's thread and the pump's nap.
//
// OpenChainToGreeks: the option chain opened from the main frame on the
// chart's stock until every visible strike row shows the bid and ask and the
// valuation worker's implied volatility and delta for both options, against
// the bare work in the same run, alternating: the same options' quotes taken
// from the feed until they have loaded, then each valued once on the calling
// thread. "open_ms" against "goal_ms" (a second), "built_ms" and
// "quotes_ms" split the opening; "ratio" is the chain's time over the bare
// work's.
//
// Measure in the dev preset:
//   cmake --preset dev -DKV_BUILD_BENCH=ON
//   cmake --build build/dev --target bench_e2e -j2 && build/dev/bench/bench_e2e

#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "app/ViewKinds.h"
#include "bench/PairedRounds.h"
#include "broker/BrokerJson.h"
#include "broker/BrokerTime.h"
#include "broker/StreamRecord.h"
#include "chart/BaseFrame.h"
#include "chart/ChartInfo.h"
#include "chart/ChartView.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/SnapshotCache.h"
#include "options/pricing/ImpliedVolatilityCache.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Crypto.h"
#include "platform/system/HttpClient.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyChartPane.h"
#include "tests/peers/FakeBroker.h"
#include "tests/peers/FakeDataService.h"
#include "tests/peers/FakeMarket.h"
#include "tests/support/e2e/E2eSession.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tools/demo/DemoPeers.h"
#include "tools/demo/DemoStart.h"
#include "views/optionchain/OptionChainTable.h"
#include "views/optionchain/OptionChainView.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace workstationbench
{
using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 30000;
constexpr int kWidth = 1400;
constexpr int kHeight = 900;
// A pushed bar on screen at most this many times its parse and a whole repaint of the
// chart done directly.
constexpr double kTickGoal = 2.0;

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

// ---- The option chain's opening ----------------------------------------------

constexpr double kChainGoalMs = 1000;

template <class View> View* FindView(CMainFrame& frame)
{
    for (CMDIChildWnd* child = frame.NextChildFrame(nullptr); child != nullptr;
         child = frame.NextChildFrame(child))
        if (auto* host = dynamic_cast<CBaseFrame*>(child); host != nullptr)
            if (auto* view = dynamic_cast<View*>(host->GetView()))
                return view;
    return nullptr;
}

// The options of the chain's visible strike rows.
std::vector<COptionChainStrikeData*> VisibleOptions(CMXTableCtrl& table)
{
    std::vector<COptionChainStrikeData*> options;
    for (int i = table.GetFirstRow(); i <= table.GetLastVisibleRow(); ++i)
        if (auto* sub = dynamic_cast<COptionChainSubRow*>(table.GetRowAt(i)); sub && !sub->data->IsGap())
        {
            options.push_back(sub->data->call.get());
            options.push_back(sub->data->put.get());
        }
    return options;
}

bool Shown(double value)
{
    return value != DBL_MIN && std::isfinite(value);
}

bool HasQuote(const COptionChainStrikeData& option)
{
    return !ChainQuoteText(option.quote, COptionChainStrikeData::kBid, -1).empty() &&
           !ChainQuoteText(option.quote, COptionChainStrikeData::kAsk, -1).empty();
}

// What a person waits for: the visible rows' quotes, then their volatilities and deltas
// from the valuation worker.
struct ChainOpening
{
    std::optional<Clock::time_point> built, quoted, volatility, valued;
    std::vector<std::string> options;
    std::string underlying;
};

bool WatchChainOpening(OptionChainView& view, ChainOpening& opening)
{
    OptionChainInfo& chain = view.GetInfo();
    if (chain.GetGroups().empty() || chain.IsWaiting())
        return false;
    if (!opening.built)
        opening.built = Clock::now();
    const std::vector<COptionChainStrikeData*> options = VisibleOptions(chain.GetTable());
    if (options.empty())
        return false;
    bool quoted = true, valued = true;
    for (const COptionChainStrikeData* option : options)
    {
        quoted = quoted && HasQuote(*option);
        // A result that could not be solved (a quote below its intrinsic value) shows as
        // missing, but it has arrived.
        valued = valued && option->impliedVolatility != DBL_MIN;
    }
    if (quoted && !opening.quoted)
        opening.quoted = Clock::now();
    // The probabilities rest on the volatility record.
    const bool volatility = chain.GetVolatility().symbol == chain.GetSymbol();
    if (volatility && !opening.volatility)
        opening.volatility = Clock::now();
    if (!quoted || !valued || !volatility)
        return false;
    opening.valued = Clock::now();
    opening.underlying = chain.GetSymbol();
    opening.options.clear();
    for (const COptionChainStrikeData* option : options)
        opening.options.push_back(option->descriptor.symbol);
    return true;
}

void CloseChain(CMainFrame& frame)
{
    if (OptionChainView* view = FindView<OptionChainView>(frame))
        if (CFrameWnd* host = view->GetParentFrame())
            host->SendMessage(WM_CLOSE, 0, 0);
    uitest::PumpUntil([&] { return FindView<OptionChainView>(frame) == nullptr; }, kWaitMs);
}

// The bare work of the chain's opening: the options' quotes from the feed until loaded,
// then each valued once. False when a quote did not load.
bool QuoteAndValue(IDataFeed& feed, const std::string& underlying, const std::vector<std::string>& symbols,
                   const std::vector<COptionChainStrikeData>& contracts, double& checksum)
{
    const auto none = [](CSN_type, CSnapshot*, FeedUserWord) {};
    std::vector<CSnapshot*> handles;
    CSnapshot* stock = feed.GetSnapshot(underlying, 2);
    if (stock != nullptr)
        feed.SubscribeSnapshot(stock, none, 0);
    for (const std::string& symbol : symbols)
        if (CSnapshot* handle = feed.GetSnapshot(symbol, 2))
        {
            feed.SubscribeSnapshot(handle, none, 0);
            handles.push_back(handle);
        }
    const auto read = [](CSnapshot* handle, int field)
    {
        double value = DBL_MIN;
        handle->Lock();
        handle->GetValue(field, value);
        handle->Unlock();
        return value;
    };
    const bool loaded = stock != nullptr && handles.size() == symbols.size() &&
                        uitest::PumpUntil(
                            [&]
                            {
                                if (!Shown(read(stock, COptionChainStrikeData::kLast)))
                                    return false;
                                for (CSnapshot* handle : handles)
                                    if (!Shown(read(handle, COptionChainStrikeData::kBid)) ||
                                        !Shown(read(handle, COptionChainStrikeData::kAsk)))
                                        return false;
                                return true;
                            },
                            kWaitMs);
    if (loaded)
    {
        const double last = read(stock, COptionChainStrikeData::kLast);
        for (std::size_t i = 0; i < handles.size(); ++i)
        {
            IVCurrentState state;
            state.call = contracts[i].isCall;
            state.strike = contracts[i].strike;
            state.days = std::max(1, contracts[i].days);
            state.latestUnderlying = last;
            state.latestOptionPrice = (read(handles[i], COptionChainStrikeData::kBid) +
                                       read(handles[i], COptionChainStrikeData::kAsk)) /
                                      2;
            ValueOptionState(state);
            checksum += state.results.impliedVolatility;
        }
    }
    for (CSnapshot* handle : handles)
        feed.ReleaseSnapshot(handle);
    if (stock != nullptr)
        feed.ReleaseSnapshot(stock);
    return loaded;
}

// ---- The start-up's bare network work -----------------------------------------

constexpr double kStartUpGoal = 3.0;
constexpr int kExchangeMs = 10000;

// One exchange with the HTTP client the program's requests drive: the status, and the
// body and the redirect's address where there are any. 0 when it failed.
int Exchange(const std::string& host, int port, int verb, const std::string& path, const std::string& headers,
             const std::string& body, std::string& reply, std::string* location = nullptr)
{
    CHttpClient client;
    if (!client.Connect(host, HTTP_SCHEME_HTTPS, port) || !client.Open(verb, path, kExchangeMs) ||
        !client.Send(headers, body) || !client.ReceiveResponse())
        return 0;
    reply.clear();
    client.ReadBody(reply);
    if (location != nullptr)
        client.GetHeader("Location", *location);
    const int status = client.GetStatus();
    client.Close();
    return status;
}

// The value of `key` in a query text (undecoded: the fake's codes need no decoding).
std::string QueryValue(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + key.size() + 1;
    return text.substr(start, text.find('&', start) - start);
}

// What the first start asked the peers for, replayed bare in every round.
struct BareStartUp
{
    std::string host;
    int dataServicePort = 0;
    std::string loginHeaders;
    std::string loginBody;
    int brokerPort = 0;
    std::string clientId;
    std::string redirectUri; // the program's loopback listener; the bare round sends nothing there
    std::string basePath;
    std::vector<std::string> signInTargets; // the user, client and accounts, the instrument lists
    std::vector<std::string> historyTargets;

    // False when the first start made no login, sign-in or history call to replay.
    bool Take(DemoPeers& peers)
    {
        host = "127.0.0.1";
        FakeDataService& service = peers.DataService();
        dataServicePort = service.Port();
        loginHeaders = "Accept: application/json\r\nAccept-Encoding: gzip\r\nAuthorization: Bearer " +
                       service.applicationKey + "\r\nContent-Type: application/json";
        for (const FakeDataServiceCall& call : service.Calls())
            if (call.path == "/authorization/login")
            {
                Json::StreamWriterBuilder compact;
                compact["indentation"] = "";
                loginBody = Json::writeString(compact, call.body);
            }
        FakeBroker& broker = peers.Broker();
        brokerPort = broker.Port();
        clientId = broker.clientId;
        for (const FakeBrokerCall& call : broker.SignInCalls())
            if (call.resource == "authorize")
                redirectUri = call.Get("redirect_uri");
        basePath = broker.basePath;
        for (const FakeBrokerCall& call : broker.Calls())
        {
            const std::string target = call.target.empty() ? call.resource : call.target;
            if (call.method != "GET")
                continue;
            if (call.resource.rfind("chart/v1/charts", 0) == 0)
                historyTargets.push_back(target);
            else if (call.resource.rfind("port/v1/", 0) == 0 || call.resource == "ref/v1/instruments")
                signInTargets.push_back(target);
        }
        return !loginBody.empty() && !redirectUri.empty() && !historyTargets.empty();
    }

    // One round: the bars received, or -1 with the step that failed in `error`.
    int Run(std::string& error) const
    {
        std::string reply;
        Json::Value parsed;
        if (Exchange(host, dataServicePort, HTTP_VERB_POST, "/authorization/login", loginHeaders, loginBody,
                     reply) != 200 ||
            !ParseBrokerJson(reply, parsed) || !parsed["Token"].isString())
        {
            error = "the login failed";
            return -1;
        }
        // The sign-in page redirects with a code for the verifier's challenge; the code
        // buys the token.
        std::string verifierBytes(32, '\0');
        RandomBytes(verifierBytes.data(), verifierBytes.size());
        const std::string verifier = EncodeBase64(verifierBytes, true, false);
        const std::string challenge = EncodeBase64(Sha256(verifier), true, false);
        std::string location;
        if (Exchange(host, brokerPort, HTTP_VERB_GET,
                     "/authorize?response_type=code&client_id=" + clientId + "&state=" + NewUuid() +
                         "&redirect_uri=" + QueryEncode(redirectUri) + "&code_challenge=" + challenge +
                         "&code_challenge_method=S256",
                     "", "", reply, &location) != 302)
        {
            error = "the sign-in page did not redirect";
            return -1;
        }
        const std::string code = QueryValue(location.substr(location.find('?') + 1), "code");
        if (Exchange(host, brokerPort, HTTP_VERB_POST, "/token",
                     "Content-Type: application/x-www-form-urlencoded",
                     "grant_type=authorization_code&client_id=" + clientId + "&code=" + code +
                         "&redirect_uri=" + QueryEncode(redirectUri) + "&code_verifier=" + verifier,
                     reply) != 201 ||
            !ParseBrokerJson(reply, parsed) || !parsed["access_token"].isString())
        {
            error = "the token exchange failed";
            return -1;
        }
        const std::string authorization =
            "Accept: application/json\r\nAccept-Encoding: gzip\r\nAuthorization: " +
            parsed["token_type"].asString() + " " + parsed["access_token"].asString();
        // What the sign-in reads before the program can go on, each list to its last page.
        for (const std::string& target : signInTargets)
            for (std::string path = basePath + target; !path.empty();)
            {
                if (Exchange(host, brokerPort, HTTP_VERB_GET, path, authorization, "", reply) != 200 ||
                    !ParseBrokerJson(reply, parsed))
                {
                    error = "a sign-in read failed";
                    return -1;
                }
                path = parsed["__next"].isString() ? parsed["__next"].asString() : std::string();
            }
        CDataSet set("BARE", 1, true, 0, 0);
        set.AddStandardFields();
        for (const std::string& target : historyTargets)
        {
            if (Exchange(host, brokerPort, HTTP_VERB_GET, basePath + target, authorization, "", reply) !=
                    200 ||
                !ParseBrokerJson(reply, parsed))
            {
                error = "a history request failed";
                return -1;
            }
            const Json::Value& data = parsed["Data"];
            if (!data.isArray())
                continue;
            const int count = set.GetCount();
            set.Resize(count + static_cast<int>(data.size()));
            int index = count;
            for (const Json::Value& bar : data)
            {
                std::tm tm{};
                if (!bar.isObject() || !ReadDateTimeText(bar["Time"].asString(), tm))
                    continue;
                set.SetBar(index++, UtcSecondsOf(tm), bar["Open"].asDouble(), bar["High"].asDouble(),
                           bar["Low"].asDouble(), bar["Close"].asDouble(), bar["Volume"].asDouble(), 0,
                           false);
            }
        }
        return set.GetCount();
    }

    // Percent-encodes what a query value may not hold as it is.
    static std::string QueryEncode(const std::string& text)
    {
        static const char* const kHex = "0123456789ABCDEF";
        std::string encoded;
        for (const unsigned char c : text)
            if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~')
                encoded += static_cast<char>(c);
            else
            {
                encoded += '%';
                encoded += kHex[c >> 4];
                encoded += kHex[c & 15];
            }
        return encoded;
    }
};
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

    BareStartUp bare;
    if (!bare.Take(*session.peers.peers))
    {
        state.SkipWithError("the first start made no login, sign-in or history call to replay");
        return;
    }

    double startUpMs = 0;
    double closeMs = 0;
    std::string failure;
    std::unique_ptr<CKVChartApp> app;
    CMainFrame* frame = nullptr;
    int starts = 0; // the first is the warm-up, not counted
    const auto ours = [&]
    {
        // A start that failed is not tried again: each would wait for the page in vain.
        if (!failure.empty())
            return;
        ++starts;
        const Clock::time_point start = Clock::now();
        app = std::make_unique<CKVChartApp>(MakeProgramServices());
        frame = e2e_session::StartProgram(*app, session.peers, kWidth, kHeight, error);
        const Clock::time_point startedUp = Clock::now();
        const bool loaded =
            frame != nullptr && uitest::PumpUntil([&] { return ChartLoaded(*frame); }, kWaitMs);
        const Clock::time_point done = Clock::now();
        if (!loaded && failure.empty())
            failure = "the default page did not load: " + error;
        if (starts > 1)
        {
            state.SetIterationTime(std::chrono::duration<double>(done - start).count());
            startUpMs += Micros(startedUp - start) / 1000;
        }
    };
    const auto close = [&]
    {
        if (frame != nullptr)
        {
            const auto took = static_cast<double>(e2e_session::CloseProgram(*app, *frame).count());
            closeMs += starts > 1 ? took : 0;
        }
        frame = nullptr;
        app.reset();
    };
    const auto baseline = [&]
    {
        if (!failure.empty())
            return;
        std::string why;
        if (bare.Run(why) <= 20 && failure.empty())
            failure = "the bare start-up failed: " + why;
    };
    benchpair::Paired(state, ours, baseline, kStartUpGoal, close);
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
    else if (!session.messageBoxes.empty())
        state.SkipWithError(("a message box showed: " + session.messageBoxes.front()).c_str());
    const auto rounds = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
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
    if (barPane == nullptr || !uitest::PumpUntil([&] { return e2e_session::StreamsBars(broker); }, kWaitMs) ||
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
    double parsedHigh = 0;
    int tick = 0;
    std::string failure;
    const auto ours = [&]
    {
        if (!failure.empty())
            return;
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
            failure = "the pushed bar was not painted";
            return;
        }
        // The first tick is the warm-up, not counted.
        if (tick == 1)
            return;
        const double took = Micros(*probe->Seen() - pushed);
        state.SetIterationTime(took / 1e6);
        tickUs += took;
        inSetUs += Micros(inSet.value_or(*probe->Seen()) - pushed);
    };
    // The tick's own work done directly: the record parsed, the chart repainted whole.
    const auto baseline = [&]
    {
        parsedHigh += ParseTick(record);
        chart->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    };
    benchpair::Paired(state, ours, baseline, kTickGoal);
    benchmark::DoNotOptimize(parsedHigh);
    e2e_session::CloseProgram(app, *frame);
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
    else if (!session.messageBoxes.empty())
        state.SkipWithError(("a message box showed: " + session.messageBoxes.front()).c_str());
    const auto rounds = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["tick_us"] = tickUs / rounds;
    state.counters["in_set_us"] = inSetUs / rounds;
    // Against the tick itself, not the round, whose pumping goes on past the paint.
    if (const double bare = state.counters["baseline_us"]; bare > 0)
        state.counters["ratio"] = tickUs / rounds / bare;
}

static void OpenChainToGreeks(benchmark::State& state)
{
    using namespace workstationbench;
    Session session;
    if (!session.started)
    {
        state.SkipWithError(("the peers did not start: " + session.error).c_str());
        return;
    }
    std::string error;
    CKVChartApp app(MakeProgramServices());
    CMainFrame* frame = e2e_session::StartProgram(app, session.peers, kWidth, kHeight, error);
    if (frame == nullptr || !OpenChartOnEmptyPage(*frame) ||
        !uitest::PumpUntil([&] { return ChartLoaded(*frame); }, kWaitMs))
    {
        Abandon(state, app, frame, "the chart did not load: " + error);
        return;
    }
    // The market moves as the launcher's does, once a second, until the benchmark ends.
    struct MovingMarket
    {
        explicit MovingMarket(FakeMarketTicker& ticker) : ticker(ticker) { ticker.Start(1000); }
        ~MovingMarket() { ticker.Stop(); }
        FakeMarketTicker& ticker;
    } market(session.peers.peers->Ticker());
    const UINT command = FindViewKind(kViewKindOptionChain)->command;
    // One opening: its milestones, or false.
    const auto open = [&](ChainOpening& opening, Clock::time_point& start)
    {
        start = Clock::now();
        frame->SendMessage(WM_COMMAND, command, 0);
        OptionChainView* view = FindView<OptionChainView>(*frame);
        const bool shown =
            view != nullptr && uitest::PumpUntil([&] { return WatchChainOpening(*view, opening); }, kWaitMs);
        CloseChain(*frame);
        return shown;
    };
    // The first opening names the options the bare work takes.
    ChainOpening first;
    Clock::time_point firstStart;
    if (!open(first, firstStart))
    {
        Abandon(state, app, frame, "the chain never showed its values");
        return;
    }
    std::vector<COptionChainStrikeData> contracts;
    {
        frame->SendMessage(WM_COMMAND, command, 0);
        OptionChainView* view = FindView<OptionChainView>(*frame);
        ChainOpening again;
        if (view != nullptr && uitest::PumpUntil([&] { return WatchChainOpening(*view, again); }, kWaitMs))
            for (const std::string& symbol : again.options)
                contracts.push_back(*view->GetInfo().FindOption(symbol));
        CloseChain(*frame);
    }
    IDataFeed* feed = GetDataFeed();
    if (feed == nullptr || contracts.size() != first.options.size())
    {
        Abandon(state, app, frame, "the chain's options could not be taken");
        return;
    }
    double openMs = 0, builtMs = 0, quotesMs = 0, volatilityMs = 0, bareMs = 0, checksum = 0;
    std::int64_t rounds = 0;
    for (auto _ : state)
    {
        const bool chainFirst = rounds % 2 == 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            if ((turn == 0) == chainFirst)
            {
                ChainOpening opening;
                Clock::time_point start;
                if (!open(opening, start))
                {
                    state.SkipWithError("the chain never showed its values");
                    break;
                }
                openMs += Micros(*opening.valued - start) / 1000;
                builtMs += Micros(*opening.built - start) / 1000;
                quotesMs += Micros(opening.quoted.value_or(*opening.valued) - start) / 1000;
                volatilityMs += Micros(opening.volatility.value_or(*opening.valued) - start) / 1000;
            }
            else
            {
                const Clock::time_point start = Clock::now();
                if (!QuoteAndValue(*feed, first.underlying, first.options, contracts, checksum))
                {
                    state.SkipWithError("the options' quotes did not load");
                    break;
                }
                bareMs += Micros(Clock::now() - start) / 1000;
            }
        }
        ++rounds;
    }
    benchmark::DoNotOptimize(checksum);
    e2e_session::CloseProgram(app, *frame);
    if (!session.messageBoxes.empty())
        state.SkipWithError(("a message box showed: " + session.messageBoxes.front()).c_str());
    const auto count = static_cast<double>(std::max<std::int64_t>(1, rounds));
    state.counters["first_open_ms"] = Micros(*first.valued - firstStart) / 1000;
    state.counters["open_ms"] = openMs / count;
    state.counters["built_ms"] = builtMs / count;
    state.counters["quotes_ms"] = quotesMs / count;
    state.counters["volatility_ms"] = volatilityMs / count;
    state.counters["first_quotes_ms"] = Micros(first.quoted.value_or(*first.valued) - firstStart) / 1000;
    state.counters["first_volatility_ms"] =
        Micros(first.volatility.value_or(*first.valued) - firstStart) / 1000;
    state.counters["first_built_ms"] = Micros(first.built.value_or(*first.valued) - firstStart) / 1000;
    state.counters["bare_ms"] = bareMs / count;
    state.counters["ratio"] = bareMs > 0 ? openMs / bareMs : 0;
    state.counters["goal_ms"] = kChainGoalMs;
    state.counters["of_goal"] = openMs / count / kChainGoalMs;
}

BENCHMARK(StartUpToDefaultPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LiveTickToPaintedChart)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(OpenChainToGreeks)->Unit(benchmark::kMillisecond)->Iterations(6);
