#pragma once
// The "Option Profile" window: for one underlying, the large trades of the option contracts
// around the money for one expiration, day by day over the last few trading days, calls on
// the left and puts on the right. The symbol header picks the underlying, the criteria strip
// the criteria, and the summary panel draws the model this view keeps current.
//
// Feed callbacks run on feed threads: they only record pending bits under the pending lock
// and post one 0x8003 per burst; the UI thread does the rest in a fixed order.

#include "core/data/OptionDescriptor.h"
#include "views/profiles/DlgOptionProfileCriteria.h"
#include "views/profiles/OptionProfileCriteria.h"
#include "views/profiles/OptionProfileModel.h"
#include "views/profiles/OptionProfileRegistry.h"
#include "views/profiles/OptionProfileSummaryPanel.h"
#include "views/profiles/ProfileFeedView.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class IDataFeed;

class OptionProfileView : public ProfileFeedView, public OptionProfileRegistry
{
public:
    static constexpr int kViewKind = 21;

    using AtTheMoneyMap = OptionProfileModel::AtTheMoneyMap;
    using WatchMap = std::map<std::int32_t, std::set<OptionDescriptor>>;

    // The feed defaults to the process-wide one.
    explicit OptionProfileView(int linkChannel, IDataFeed* feed = nullptr);
    ~OptionProfileView() override;

    // Window-base operations.
    void LoadSettings(CFlexiStore& store, int setSymbol) override;
    void SetSymbol(const std::string& symbol, int channel, int, int, int force) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return m_linkChannel; }

    // Registry functions.
    SymbolEnteredFunction SymbolEnteredFn() override;
    CriteriaFunction CriteriaFn() override;
    LoadButtonFunction BusyFn() override;

    void SetSymbolText(const std::string& text) override;
    bool EnableCriteria(bool busy);
    void OnCriteria(const OptionProfileCriteria& criteria);

    // UI-thread steps of the data path.
    void OnDataReady() override;
    bool RefreshExpirations();
    void UpdateAtmStrikes();
    void RebuildWatchList();
    void RebuildModel();
    void FeedTrades();

    const OptionProfileCriteria& GetCriteria() const { return m_criteria; }
    const std::shared_ptr<OptionProfileModel>& GetModel() const { return m_model; }
    const AtTheMoneyMap& GetAtTheMoney() const { return m_atTheMoney; }
    const WatchMap& GetWatchMap() const { return m_watch; }
    OptionProfileSummaryPanel& GetPanel() { return m_panel; }
    DlgOptionProfileCriteria& GetCriteriaStrip() { return m_strip; }
    // Counts of the UI-thread steps run, for tests of what a change rebuilds.
    int rebuildModelCount = 0;
    int feedTradesCount = 0;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    DlgOptionProfileCriteria m_strip;
    OptionProfileSummaryPanel m_panel;
    CSize m_stripSize;
    OptionProfileCriteria m_criteria;
    AtTheMoneyMap m_atTheMoney;
    WatchMap m_watch;
    std::shared_ptr<OptionProfileModel> m_model;
    boost::signals2::scoped_connection m_schemeConnection;
};
