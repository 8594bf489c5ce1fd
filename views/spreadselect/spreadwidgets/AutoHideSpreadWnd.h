#pragma once
// The option chain's working-spread panel: a legs table that owns its data. It keeps the
// underlying's quote and chain, builds a spread of the chosen strategy on that chain (again
// for each new symbol), takes single options from the chain's clicks (netting and removing
// legs, eight distinct legs at most), and subscribes a live quote and a streaming valuation
// for every option leg. Feed and valuation callbacks run on worker threads: they only record
// under the lock and post 0x8003 once per burst; the UI thread drains them and re-emits them
// through the panel's signals. A glyph button collapses the panel to one title line.

#include "core/data/FeedSubscriptionSet.h"
#include "core/data/LockOrder.h"
#include "core/data/OptionTable.h"
#include "core/util/BitArray.h"
#include "platform/system/CriticalSection.h"
#include "views/spreadselect/spreadwidgets/SpreadWnd.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

class CFlexiStore;
class COptionList;
class DlgEditSpread;
class IDataFeed;
class IVTracker;
class OptionDescriptor;

class CAutoHideSpreadWnd : public SpreadWnd
{
public:
    static constexpr UINT kPendingMessage = 0x8003;
    static constexpr UINT kToggleId = 1677;
    static constexpr UINT kClearId = 1939;
    static constexpr std::int32_t kExpandedTag = 422;
    static constexpr std::size_t kMaxLegs = 8;

    // Pending event bits, and progress bits since the last symbol change.
    enum PendingBits : std::uint32_t
    {
        PendingUnderlying = 1,
        PendingOptionList = 2,
        PendingLegQuotes = 4,
        PendingValuations = 8,
    };
    enum StatusBits : std::uint32_t
    {
        UnderlyingSubscribed = 1,
        UnderlyingLoaded = 2,
        ChainSubscribed = 4,
        ChainIndexed = 8,
    };

    // volatilityPercent: the host's volatility for the legs' probabilities (may be empty).
    // The feed and the valuation service default to the process-wide ones.
    CAutoHideSpreadWnd(std::function<void()> onLayoutChanged, std::function<double()> volatilityPercent,
                       IDataFeed* feed = nullptr, IVTracker* valuations = nullptr);
    ~CAutoHideSpreadWnd() override;

    void SetSymbol(const std::string& symbol);
    void AddOption(const OptionDescriptor& option, bool buy, bool replace);
    int GetLegQuantity(const std::string& optionSymbol, bool buy) const;
    void LoadState(CFlexiStore& store);
    void SaveState(CFlexiStore& store) const;
    int GetPreferredHeight(int minimumRows) override;
    void DrawTable(CDC* dc) override;

    // The table's hooks.
    void ApplySpread(const OptionSpreadData& data);
    OptionSpreadData MakeSpreadForType(int type);
    bool GetGreeks(CSnapshot* quote, OptionSpreadCalculatedNonsense& values);
    bool GetProbabilities(CSnapshot* quote, const OptionSpread::Leg& leg, double& inTheMoney,
                          double& beyondBreakEven);
    void OpenEditor(SpreadWnd* table, const OptionSpreadData& data);
    void OnEditFinished(const OptionSpreadData& data, bool accepted);

    void OnToggle();
    void OnClear();
    void OnPendingUpdates();

    bool IsExpanded() const { return expanded; }
    const OptionSpreadData& GetWorkingSpread() const { return workingSpread; }
    const std::string& GetSymbol() const { return symbol; }
    DlgEditSpread* GetEditor() const { return editor.get(); }
    std::uint32_t GetStatusBits() const;
    CMXGlyphButton& GetToggleButton() { return toggleButton; }
    CMXButton& GetClearButton() { return clearButton; }

    SpreadQuoteSignal snapshotSignal;
    SpreadOptionListSignal optionListSignal;
    SpreadDataSignal spreadSignal;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct LegQuote
    {
        CSnapshot* handle = nullptr;
        std::string symbol;
    };
    using LegQuoteMap =
        std::map<SpreadSignals::SpreadSnapshotCriteria, LegQuote, SpreadSignals::SpreadSnapshotCriteriaLess>;

    static void UnderlyingQuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OptionListCallback(CON_type code, COptionList* list, FeedUserWord user);
    static void LegQuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user);
    void OnUnderlyingQuote(CSN_type code, CSnapshot* handle);
    void OnOptionList(COptionList* list);
    void OnLegQuote(CSnapshot* handle);
    void OnValuation(const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& values);
    // Lock held: sets the bit and tells whether a post is due.
    bool SetPendingLocked(std::uint32_t bit);
    void Post();
    void ShowControls();
    void ReleaseUnderlying();
    void RebuildForSymbol();
    void MakeDefaultSpread();
    // The first candidate of the strategy set on the chain, trying strike offsets 0 to 4.
    bool BuildFirstCandidate(const CBitArray& types, OptionSpread& out) const;
    void EmitQuotes();

    IDataFeed* feed;
    IVTracker* valuations;
    std::function<void(const std::string&, const OptionSpreadCalculatedNonsense&)> valuationCallback;
    bool expanded = true;
    CMXGlyphButton toggleButton{'^'};
    CMXButton clearButton;
    int collapsedHeight = 0;
    std::uint32_t pendingBits = 0;
    std::uint32_t statusBits = 0;
    std::string symbol;
    double underlyingLast = -1.0;
    mutable lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the spread panel's lock"};
    CSnapshot* underlyingQuote = nullptr;
    COptionList* optionList = nullptr;
    COptionTable optionTable;
    OptionListIndexedPtr optionIndex;
    FeedSubscriptionSet legSubscriptions;
    CBitArray strategyTypes;
    OptionSpreadData workingSpread;
    std::shared_ptr<DlgEditSpread> editor;
    std::unordered_map<CSnapshot*, std::shared_ptr<OptionSpreadCalculatedNonsense>> greeksCache;
    std::function<double()> volatilityPercent;
    LegQuoteMap legQuotes;
    std::set<CSnapshot*> pendingLegQuotes;
    std::set<CSnapshot*> pendingValuations;
};
