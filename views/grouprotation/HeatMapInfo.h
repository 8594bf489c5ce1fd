#pragma once
// The controller of the options-volume heat map: its settings, the header
// form, the tree map with its tree of cells, and the two data-service requests
// (the directory of sectors and groups, and the symbols of one group), at most
// one of each kind in flight.
//
// A request completes on a data-service worker, which only posts 0x8003 to
// the view (wParam 0 directory, 1 group) through a link the view cuts when it
// goes: a closed view is never called. The reply is read, the tree built and
// the request slot freed on the UI thread.

#include "dataservice/HeatMapRequest.h"
#include "ui/controls/TreeMap.h"
#include "views/grouprotation/HeatMapCells.h"
#include "views/grouprotation/HeatMapForm.h"
#include "views/grouprotation/HeatMapSettings.h"

#include <memory>
#include <string>

class CFlexiStore;
class CHeatMapView;
class DataServiceClient;

// The client the heat maps send to; null restores the process-wide one. UI thread.
void SetHeatMapDataServiceClient(DataServiceClient* client);

// The five values of the stock-filter dialog.
struct HeatMapStockFilter
{
    int stockFilterOn = 1;
    double minimumOptionsVolume = 100.0;
    double minimumPrice = 5.0;
    double maximumPrice = 0.0;
    int netFilter = 0;

    bool operator==(const HeatMapStockFilter&) const = default;
};

class HeatMapReplyLink;

class CHeatMapInfo
{
public:
    static constexpr UINT kReplyMessage = 0x8003;
    static constexpr WPARAM kDirectoryReply = 0;
    static constexpr WPARAM kGroupReply = 1;
    static constexpr UINT kTreeMapId = 1001;
    static constexpr int kMinimumTreeMapHeight = 128;
    static constexpr COLORREF kRootBackground = RGB(255, 204, 0);
    static constexpr const char* kFailureText = "We were unable to acquire that data. Please try again.";

    explicit CHeatMapInfo(CHeatMapView& view);
    ~CHeatMapInfo();
    CHeatMapInfo(const CHeatMapInfo&) = delete;
    CHeatMapInfo& operator=(const CHeatMapInfo&) = delete;

    HeatMapSettings settings;
    // The sector or group shown again after a refresh; 0 for none.
    int reselectCode = 0;

    void CreateWindows();
    void Layout(int cx, int cy);
    // Completions still in flight are dropped from now on.
    void Detach();

    void RequestDirectory();
    // Asks for the symbols of a group; ignored while a group request is in flight.
    void RequestGroup(CHeatMapItem* group);
    // Shows the item on show again once the new directory is in.
    void Refresh();
    // The 0x8003 handler; never throws.
    void OnReply(WPARAM which);

    void Load(CFlexiStore& store);
    void Save(CFlexiStore& store) const;

    // The form's menus: each shows its pop-up at the screen point and applies the choice.
    void ChooseOptionType(int x, int y);
    void ChooseExpiration(int x, int y);
    void ChooseStrikes(int x, int y);
    void ChooseSortMethod(int x, int y);
    void ChooseDisplay(int x, int y);
    // The pop-up of the form button `buttonId` (its commands are the choices); the caller destroys it.
    static HMENU MakeChoiceMenu(UINT buttonId);
    // A choice (a command of MakeChoiceMenu) for that button; false when nothing changed.
    bool ApplyChoice(UINT buttonId, UINT choice);

    void EditStockFilter();
    // The dialog's values after OK; false when nothing changed. Loaded symbols are
    // dropped and a shown group is asked for again with the new filter.
    bool ApplyStockFilter(HeatMapStockFilter filter);
    HeatMapStockFilter GetStockFilter() const;
    void EditSummaryWindow();
    void ApplySummaryWindow(int popupSummary, int summaryDisplay, int historyMode);

    // Whether a symbol passes the stock filter of `settings` (on or not).
    static bool PassesStockFilter(const CHeatMapItem& item, const HeatMapSettings& settings);
    static void WeighChildren(CHeatMapItem* item) { WeighHeatMapChildren(item); }
    static void WeighTree(CHeatMapItem* root) { WeighHeatMapTree(root); }

    const char* GetSortMethodName() const { return ::GetSortMethodName(settings.sortMethod); }
    const char* GetDisplayName() const { return ::GetDisplayName(settings.display); }
    CSize GetSummarySize() const { return settings.SummarySize(); }

    CHeatMapForm& GetForm() { return m_form; }
    CMXTreeMap& GetTreeMap() { return m_treeMap; }
    CHeatMapItem* GetRoot() const;
    CHeatMapItem* GetShownItem() const;
    bool IsDirectoryInFlight() const { return m_directoryResponse != nullptr; }
    bool IsGroupInFlight() const { return m_groupResponse != nullptr; }
    // The group of the current tree with that code, as a group reply finds it; null when none.
    CHeatMapItem* FindGroup(int code) const;

private:
    std::shared_ptr<CHeatMapRequest> MakeRequest(int group, WPARAM which) const;
    void OnDirectoryReply();
    void OnGroupReply();
    std::unique_ptr<CHeatMapItem> BuildTree(const Json::Value& sectors) const;
    void Reselect(CHeatMapItem* root, int code);
    void AddSymbols(CHeatMapItem* group, const Json::Value& symbols);
    void BeginRequest();
    // Stops the busy indicator and enables the option buttons unless the other request runs.
    void EndReply(const std::shared_ptr<CHeatMapResponse>& otherRequest);
    UINT TrackChoice(UINT buttonId, int x, int y);

    CHeatMapView& m_view;
    CHeatMapForm m_form;
    CMXTreeMap m_treeMap;
    std::shared_ptr<HeatMapReplyLink> m_replyLink;
    std::shared_ptr<CHeatMapResponse> m_directoryResponse;
    std::shared_ptr<CHeatMapRequest> m_directoryRequest;
    std::shared_ptr<CHeatMapResponse> m_groupResponse;
    std::shared_ptr<CHeatMapRequest> m_groupRequest;
};
