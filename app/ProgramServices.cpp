// The running program's services: the real subsystems behind the steps of
// start-up, the commands and shut-down.

#include "app/AppServices.h"
#include "app/AppSupport.h"
#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "app/OptionsReplayServices.h"
#include "broker/DlgConnectionStatus.h"
#include "broker/TavroFeed.h"
#include "chart/LineColorCombo.h"
#include "chart/TimeScalePane.h"
#include "chart/dialogs/ChartDialogs.h"
#include "chart/dialogs/DlgCalcDate.h"
#include "chart/dialogs/LineToolDialogs.h"
#include "chart/tools/FibonacciLines.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/StraightLines.h"
#include "core/data/DataFeed.h"
#include "core/data/OptionDescriptor.h"
#include "core/util/PrivateFonts.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/DlgLogin.h"
#include "dataservice/ReferenceData.h"
#include "dataservice/WebDownload.h"
#include "dataservice/lookback/LookbackManager.h"
#include "dataservice/lookback/WorkerThread.h"
#include "options/pricing/IVTracker.h"
#include "options/pricing/LiveOptionValuation.h"
#include "platform/system/Folders.h"
#include "platform/system/Settings.h"
#include "platform/system/Shell.h"
#include "platform/window/Wnd.h"
#include "studies/framework/ChartShell.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/VolatilityKernels.h"
#include "trading/AccountCaches.h"
#include "ui/controls/DlgMessageBox.h"
#include "ui/controls/DlgSymbolLookup.h"
#include "ui/theme/VisualManager.h"

#include <atomic>
#include <cfloat>
#include <utility>

namespace
{
// What the charts' menus open: the views the main frame can make.
class ProgramChartShell : public IChartShell
{
public:
    // Keeps only a reference, so the frame must outlive the shell. StopBackgroundWork uninstalls
    // the shell with SetChartShell(nullptr), after which the charts can no longer reach the frame
    // through it.
    explicit ProgramChartShell(CMainFrame& frame) : m_frame(frame) {}
    void OpenViewForSymbol(UINT command, const std::string& symbol, int linkChannel) override
    {
        m_frame.OpenViewForSymbol(command, symbol, linkChannel);
    }
    void OpenOptionChainAsOf(const std::string& symbol, std::int32_t asOf, int linkChannel) override
    {
        // The frame takes the date last, after the link channel. Both are integers, so swapping
        // them would still compile.
        m_frame.OpenOptionChain(symbol, linkChannel, asOf);
    }
    void OpenStrategyBuilder(const std::string& symbol, double targetPrice, std::int32_t targetDate,
                             int linkChannel) override
    {
        m_frame.OpenStrategyBuilder(symbol, targetPrice, targetDate, linkChannel);
    }
    void OpenSpreadSelect(const std::string& symbol, const OptionSpread& spread, int linkChannel,
                          double targetPrice, std::int32_t targetDate) override
    {
        m_frame.OpenSpreadSelect(symbol, spread, linkChannel, targetPrice, targetDate);
    }
    void SendToSpreadSelect(const std::string& symbol, const OptionSpread& spread, int linkChannel) override
    {
        m_frame.SendToSpreadSelect(symbol, spread, linkChannel);
    }
    void SendToOptionSkew(const std::string& symbol, const OptionSpread& spread, int linkChannel) override
    {
        m_frame.SendToOptionSkew(symbol, spread, linkChannel);
    }
    void SendOptionOrderToTicket(const ChartTicketOrder& order) override
    {
        // Both prices go through unchanged, because the frame has separate parameters for the
        // limit and the stop. The stock order below has one main price and must choose.
        m_frame.SendOptionOrderToTicket(order.root, order.strike, order.expiration, order.isCall, order.side,
                                        order.type, order.limitPrice, order.stopPrice);
    }
    // A stop order's one price is its trigger.
    void SendStockOrderToTicket(const ChartTicketOrder& order) override
    {
        // Type 2 is the stop order here. With type 2, stopPrice 95 and limitPrice 0, the frame
        // receives 95, while other types send limitPrice. DBL_MIN fills the second price, the same
        // value the quote sheets' option orders use for a limit that does not exist.
        m_frame.SendStockOrderToTicket(order.symbol, order.side, order.type,
                                       order.type == 2 ? order.stopPrice : order.limitPrice, DBL_MIN);
    }
    void OpenRiskGraph(const std::string& symbol, const OptionSpread& spread, int linkChannel) override
    {
        m_frame.OpenRiskGraph(symbol, spread, linkChannel);
    }
    void OpenProjection(const std::string& symbol, const OptionSpread& spread, int linkChannel) override
    {
        m_frame.OpenProjection(symbol, spread, linkChannel);
    }
    void OpenDecayForOption(const std::string& underlying, const OptionDescriptor& option, int) override
    {
        // The option is split into its expiry, strike and call flag. The link channel is dropped,
        // since the frame's call has no parameter for it.
        m_frame.OpenDecayForOption(underlying, option.expiry, option.strike, option.isCall);
    }
    void SendSpreadToTicket(const OptionSpread& spread, const std::string& symbol) override
    {
        m_frame.SendSpreadToTicket(spread.legs, symbol);
    }

private:
    CMainFrame& m_frame;
};
} // namespace

// Makes a shell without installing it: the caller owns the result and must keep it alive for as
// long as it is set as the chart shell. CreateMainFrame builds and installs its own.
std::unique_ptr<IChartShell> MakeProgramChartShell(CMainFrame& frame)
{
    return std::make_unique<ProgramChartShell>(frame);
}

namespace
{
// The symbol lookups search the broker's instrument directory, on its task threads.
void InstallInstrumentSearch(CTavroFeed* feed)
{
    // The lambda holds the bare feed pointer, so the search must be taken out before the feed
    // dies. ~ProgramServices does this in its body, which runs before m_feed is destroyed.
    SetInstrumentSearch(
        [feed](const std::string& keyword, SearchInstrumentsCompletion completion)
        {
            // The search returns at once and the answer arrives later, so the completion is moved
            // into the inner lambda, which keeps it alive until then.
            feed->StartInstrumentSearch(
                keyword,
                [completion = std::move(completion)](std::vector<TavroSearchHit> found)
                {
                    // Translates the broker's hits into the lookup's own type, so the lookup needs
                    // no broker header. The initialiser is positional: its order must match the
                    // fields of CSearchInstrument. The strings can be moved out because `found`
                    // belongs to this call.
                    std::vector<CSearchInstrument> hits;
                    hits.reserve(found.size());
                    for (TavroSearchHit& h : found)
                        hits.push_back({std::move(h.assetType), std::move(h.symbol), std::move(h.description),
                                        std::move(h.exchangeId), std::move(h.issuerCountry),
                                        std::move(h.currencyCode)});
                    // Also called with an empty list when nothing matched, so the lookup learns
                    // that the search has ended.
                    completion(std::move(hits));
                });
        });
}

// Owns the two objects that need an owner here, the broker feed and the chart shell; most other
// steps forward to process-wide objects. Because those outlive this object, whatever is hooked
// into them with a pointer to the feed, shell or frame has to be unhooked again.
class ProgramServices : public IAppServices
{
public:
    // The hooks are cleared in the destructor body, while m_feed and m_chartShell still exist; the
    // members are destroyed only afterwards. Some hooks were already cleared by
    // StopBackgroundWork, and clearing them twice does no harm. This also covers an exit that
    // never reached that step.
    ~ProgramServices() override
    {
        SetChartShell(nullptr);
        SetCursorTimeBroadcaster({});
        SetReferenceDataAnnouncer({});
        SetInstrumentSearch({});
        // The global feed is reset only if it is still this object's feed, so one that something
        // else installed meanwhile stays in place.
        if (m_feed != nullptr && GetDataFeed() == m_feed.get())
            SetDataFeed(nullptr);
    }

    CSettingsStore& Settings() override { return GetAppSettings(); }
    std::string ProgramFolder() override { return GetProgramFolder(); }
    std::string DocumentsFolder() override { return GetDocumentsFolder(); }
    std::string LocalDataFolder() override { return GetLocalAppDataFolder(); }
    // The build puts the generated factory files beside the program.
    std::string ShippedStudyDefaultsFolder() override { return GetProgramFolder() + "Study Defaults"; }
    std::string InstanceName() override { return kInstanceName; }

    void LoadFonts() override { GetPrivateFonts().Load(); }

    void InstallUi() override
    {
        InstallThemedMessageBox();
        GetMXVisualManager();
        InstallLineColorCombo();
        InstallOptionsReplayServices();
        SetLoginReleaseNotesCommand([] { OpenUrl(kReleaseNotesAddress); });
        // The target-date calculator projects with the 45-day volatility of the bars.
        SetTargetDateProjection([](const CDataSet& data, double target, double drift)
                                { return ProjectTargetDate(data, target, drift, true, 45, 0); });
        // A text pin is written in the chart-text dialog before it is kept.
        SetTextNoteEditor(
            [](CWnd* parent, LineText& text)
            {
                // The dialog edits its own settings, and `text` is written only after OK. Cancel
                // returns false and leaves the caller's text as it was.
                CDlgChartAddText dialog(parent);
                dialog.m_settings = text;
                if (dialog.DoModal() != IDOK)
                    return false;
                text = dialog.m_settings;
                return true;
            });
    }

    int Login(bool showReleaseNotes) override
    {
        // An earlier program in this process ended the client's network work at its exit.
        DataServiceClient::GetInstance().Reopen();
        return DataServiceClient::GetInstance().Login(showReleaseNotes, false, {}, {});
    }

    bool OpenDefaultPageWanted() override { return DataServiceClient::GetInstance().GetOpenDefaultPage(); }

    // The setup program is saved and its folder shown; it is never started here.
    void RunUpdate(const std::string& path) override
    {
        // The download address can be overridden in the settings store; the default applies when
        // no entry exists.
        const std::string url = Settings().GetProfileString(DATASERVICE_SECTION, DATASERVICE_UPDATE_URL,
                                                            DATASERVICE_DEFAULT_UPDATE_URL);
        OpenWithShell(url, path, nullptr);
    }

    void AfterLogin() override
    {
        // Both tool families go into the same prototype set, and only then are the line defaults
        // loaded, so the loading finds the complete set. SaveLineDefaults is the counterpart at
        // the end of a run.
        RegisterStraightLineTools(GetLineStudyPrototypes());
        RegisterFibonacciTools(GetLineStudyPrototypes());
        LoadLineDefaults();
        InstallLookbackServices(DataServiceClient::GetInstance());
    }

    // Creates the feed on first use and returns the same one afterwards. There is no lock, so the
    // first call must not run at the same time as another.
    IDataFeed& Feed() override
    {
        if (m_feed == nullptr)
        {
            m_feed = std::make_unique<CTavroFeed>();
            // Before the sign-in reads the accounts, which then get their caches.
            InstallAccountCaches(*m_feed);
            // From here on GetDataFeed returns this feed, which is where the ticket and account
            // views look for it. Opened before this point, without a services source of their own,
            // they would get no feed.
            SetDataFeed(m_feed.get());
            InstallInstrumentSearch(m_feed.get());
        }
        return *m_feed;
    }

    void AfterSignIn() override
    {
        // A program started again in this process values options again.
        ReopenOptionValueWorker();
        InstallLiveOptionValuation(LookbackManager::GetInstance());
    }

    std::unique_ptr<CMainFrame> CreateMainFrame(CKVChartApp& app) override
    {
        auto frame = std::make_unique<CMainFrame>(app);
        // The frame is handed to the caller, but moving a unique_ptr does not move the object, so
        // this pointer stays valid while the caller keeps the frame. The broadcaster must be
        // cleared before the frame goes.
        CMainFrame* raw = frame.get();
        // The time under one chart's cross hairs goes to every chart.
        SetCursorTimeBroadcaster(
            [raw](std::int32_t time)
            {
                raw->BroadcastCursorTime(time);
                ChartCursorTimeSignal()(time);
            });
        // SetChartShell receives a bare pointer, so the member keeps the shell alive while the
        // charts use it.
        m_chartShell = std::make_unique<ProgramChartShell>(*raw);
        SetChartShell(m_chartShell.get());
        return frame;
    }

    void RequestReferenceData() override
    {
        // The completions run on the client's worker threads: they only post.
        CWnd* main = AfxGetMainWnd();
        // The window handle is read once, here, and captured by value, so the worker threads never
        // touch the CWnd object. Without a main window the handle is null and the announcements
        // are dropped.
        const HWND target = main != nullptr ? main->GetSafeHwnd() : nullptr;
        SetReferenceDataAnnouncer(
            [target](UINT message)
            {
                // PostMessage may be called from any thread and does not wait for the window to
                // handle the message, so a worker cannot block on the user interface.
                if (target != nullptr)
                    ::PostMessage(target, message, 0, 0);
            });
        ::RequestReferenceData(DataServiceClient::GetInstance());
    }

    // The leading :: is needed: without it the name would resolve to this method, which would call
    // itself without end.
    void SaveLineDefaults() override { ::SaveLineDefaults(); }

    // The hooks go first, so that work still finishing can no longer reach the charts or the
    // window; then the workers are waited for. Both waits receive the full timeout: with 2000 ms,
    // the two together may take about 4000 ms.
    void StopBackgroundWork(unsigned timeoutMs) override
    {
        SetChartShell(nullptr);
        SetCursorTimeBroadcaster({});
        SetReferenceDataAnnouncer({});
        StopOptionValueWorker(timeoutMs);
        // Detaches the valuation that AfterSignIn installed, after its worker has been told to
        // stop. A later run in this process installs it again.
        LookbackManager::GetInstance().SetLiveValuation(nullptr);
        WorkerThread::WaitForAll(timeoutMs);
    }

    void Logout() override { DataServiceClient::GetInstance().Logout(); }

    void StopDataService() override { DataServiceClient::GetInstance().Shutdown(); }

    void OpenAddress(const std::string& address) override { OpenUrl(address); }

    bool CanTradeMultileg(const std::string& symbol) override
    {
        // Called for its side effect: it guarantees that m_feed is set. The question then goes to
        // m_feed, because Feed returns only the general IDataFeed interface.
        Feed();
        return m_feed->CanTradeMultileg(symbol);
    }

    std::string ProgramVersion() override { return DataServiceClient::GetInstance().GetProgramVersion(); }

    void ShowConnectionStatus(std::function<std::int32_t()> lastAllConnected) override
    {
        // Makes sure the feed exists before it is dereferenced for the dialog, which may be opened
        // before anything else has asked for one.
        Feed();
        DlgConnectionStatus dialog(*m_feed, std::move(lastAllConnected), AfxGetMainWnd());
        dialog.DoModal();
    }

    // The settings dialog comes with the chart dialogs.
    bool EditPreferences(FramePreferences& preferences) override
    {
        // The dialog works with its own members, where flags are integers: true goes in as 1, and
        // anything but 0 comes back as true. A new preference must be copied both before DoModal
        // and after it, or it is shown but not kept.
        CDlgPreferences dialog(AfxGetMainWnd());
        dialog.m_askSave = preferences.askSave ? 1 : 0;
        dialog.m_defaultSymbol = preferences.defaultSymbol;
        dialog.m_defaultPeriod = preferences.defaultPeriod;
        dialog.m_useLastOpened = preferences.lastOpened ? 1 : 0;
        dialog.m_theme = preferences.colorScheme;
        dialog.m_singleUse = preferences.restorePointer ? 1 : 0;
        dialog.m_clearTicket = preferences.clearTicket ? 1 : 0;
        // Nothing has been written to `preferences` yet, so leaving here keeps every old value.
        if (dialog.DoModal() != IDOK)
            return false;
        preferences.askSave = dialog.m_askSave != 0;
        preferences.defaultSymbol = dialog.m_defaultSymbol;
        preferences.defaultPeriod = dialog.m_defaultPeriod;
        preferences.lastOpened = dialog.m_useLastOpened != 0;
        preferences.colorScheme = dialog.m_theme;
        preferences.restorePointer = dialog.m_singleUse != 0;
        preferences.clearTicket = dialog.m_clearTicket != 0;
        return true;
    }

private:
    // Null until Feed is first called. Use Feed, or call it first, instead of relying on this
    // pointer.
    std::unique_ptr<CTavroFeed> m_feed;
    std::unique_ptr<ProgramChartShell> m_chartShell;
};
} // namespace

// The caller owns the result. Destroying it clears process-wide hooks no matter who set them, so
// two of these should not be alive at once.
std::unique_ptr<IAppServices> MakeProgramServices()
{
    return std::make_unique<ProgramServices>();
}
