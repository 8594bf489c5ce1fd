/*
 * Drives the heat map from a menu choice or a click to the redrawn tree. A changed setting goes
 * through ApplyChoice, which asks for new data, weighs the cells again or repaints, depending on
 * what the setting affects. A request fills its slot and makes the form busy. The posted reply
 * then comes in through OnReply, which builds cells from the JSON, weighs them, hands them to the
 * tree map and frees the slot. Groups start without symbols and load them when clicked. The filter
 * is applied while symbols are added, so changing it means loading them again.
 */
#include "views/grouprotation/HeatMapInfo.h"

#include "core/data/LockOrder.h"
#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "dataservice/DataServiceClient.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/Menu.h"
#include "ui/theme/VisualManager.h"
#include "views/grouprotation/DlgHeatMapFilter.h"
#include "views/grouprotation/DlgHeatMapToolTips.h"
#include "views/grouprotation/HeatMapView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <mutex>

// Carries a completion from a data-service worker to the view, as long as the view is there.
class HeatMapReplyLink
{
public:
    explicit HeatMapReplyLink(CWnd* target) : m_target(target) {}

    // Runs on the worker. The lock is held across PostMessage, so Detach cannot return while a
    // post is still using the window pointer.
    void Post(WPARAM which)
    {
        std::lock_guard guard(m_lock);
        if (m_target != nullptr)
            m_target->PostMessage(CHeatMapInfo::kReplyMessage, which, 0);
    }

    // Once this returns, a late completion finds null and does nothing. Calling it again is
    // harmless, which the controller's destructor relies on.
    void Detach()
    {
        std::lock_guard guard(m_lock);
        m_target = nullptr;
    }

private:
    lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "the heat map's reply link"};
    CWnd* m_target;
};

namespace heatmapinfo_detail
{
// Returns a reference to the pointer itself, so the same slot serves the setter and Client().
DataServiceClient*& ClientOverride()
{
    static DataServiceClient* client = nullptr;
    return client;
}

// Looked up again for each request, so a changed override takes effect with the next one.
DataServiceClient& Client()
{
    DataServiceClient* client = ClientOverride();
    return client != nullptr ? *client : DataServiceClient::GetInstance();
}

struct Choice
{
    UINT command;
    const char* text;
};

// The single source of the menu entries and of the check in IsChoice, so a choice added here is
// both offered and accepted. Commands start above 0 because 0 stands for no choice. For all
// buttons but the display the command is the very value stored in the settings: the strikes entry
// "5" has command 5.
std::vector<Choice> ChoicesOf(UINT buttonId)
{
    switch (buttonId)
    {
    case CHeatMapForm::kOptionTypeId:
        return {{1, "Monthly"}, {2, "Weekly"}};
    case CHeatMapForm::kExpirationId:
        return {{1, "Current"}, {2, "Next"}};
    case CHeatMapForm::kStrikesId:
        return {{3, "3"}, {5, "5"}, {8, "8"}};
    case CHeatMapForm::kSortMethodId:
    {
        std::vector<Choice> choices;
        // This name table is read at n itself, whereas the display table below is read at n - 1.
        for (UINT n = 1; n <= kHeatMapSortMethods; ++n)
            choices.push_back({n, HeatMapSortMethodNames[n]});
        return choices;
    }
    case CHeatMapForm::kDisplayId:
    {
        std::vector<Choice> choices;
        // Commands run from 1 but the stored display runs from 0, so command 1 shows name 0 and
        // ApplyChoice stores it as 0.
        for (UINT n = 1; n <= kHeatMapDisplays; ++n)
            choices.push_back({n, HeatMapDisplayNames[n - 1]});
        return choices;
    }
    default:
        return {};
    }
}

// An unknown button has an empty list, so every choice for it is refused.
bool IsChoice(UINT buttonId, UINT choice)
{
    const std::vector<Choice> choices = ChoicesOf(buttonId);
    return std::any_of(choices.begin(), choices.end(),
                       [choice](const Choice& c) { return c.command == choice; });
}

// Reads a member without risk of indexing a non-object, which JsonCpp does not allow. A missing
// key or a wrong type gives a null value, so callers need just one isArray test. The returned
// reference points into `object` or to the static null, so it must not outlive the object.
const Json::Value& Member(const Json::Value& object, const char* key)
{
    static const Json::Value none;
    return object.isObject() ? object[key] : none;
}
} // namespace heatmapinfo_detail

void SetHeatMapDataServiceClient(DataServiceClient* client)
{
    heatmapinfo_detail::ClientOverride() = client;
}

CHeatMapInfo::CHeatMapInfo(CHeatMapView& view)
    : m_view(view), m_form(*this), m_treeMap(9.0), m_replyLink(std::make_shared<HeatMapReplyLink>(&view))
{
    settings.metrics = HeatMapSummaryMetrics::FromDialogUnits();
    m_treeMap.crumbTextColor = RGB(255, 204, 0);
    m_treeMap.leafClick = [this](CMXTreeMapItem* item)
    {
        // The click comes from the tree map's own input handling, so an exception from the request
        // is stopped here. The cast holds because the trees built here consist of CHeatMapItem
        // cells throughout.
        try
        {
            RequestGroup(static_cast<CHeatMapItem*>(item));
        }
        catch (const std::exception&)
        {
        }
    };
}

CHeatMapInfo::~CHeatMapInfo()
{
    Detach();
}

void CHeatMapInfo::Detach()
{
    m_replyLink->Detach();
}

// Both windows start with an empty rectangle and get their real size from Layout.
void CHeatMapInfo::CreateWindows()
{
    m_form.Create(nullptr, "Heat Map Form", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(), &m_view,
                  CHeatMapForm::kControlId);
    m_treeMap.Create(nullptr, "Tree Map", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CRect(),
                     &m_view, kTreeMapId);
    m_treeMap.showToolTips = settings.popupSummary == 1;
}

// The form keeps its fixed height and the tree map takes the rest, but not less than 128 pixels.
// With a form of 48 and cy of 150 the rest is 102, so the tree map gets 128 and its lower 26
// pixels fall outside the view. Windows not yet created are skipped.
void CHeatMapInfo::Layout(int cx, int cy)
{
    const int formHeight = m_form.GetFormHeight();
    if (m_form.GetSafeHwnd() != nullptr)
        m_form.MoveWindow(0, 0, cx, formHeight);
    if (m_treeMap.GetSafeHwnd() != nullptr)
        m_treeMap.MoveWindow(0, formHeight, cx, std::max(cy - formHeight, kMinimumTreeMapHeight));
}

CHeatMapItem* CHeatMapInfo::GetRoot() const
{
    return static_cast<CHeatMapItem*>(m_treeMap.GetRoot());
}

CHeatMapItem* CHeatMapInfo::GetShownItem() const
{
    return static_cast<CHeatMapItem*>(m_treeMap.GetNodeOnShow());
}

// ---- Requests --------------------------------------------------------------------------

std::shared_ptr<CHeatMapRequest> CHeatMapInfo::MakeRequest(int group, WPARAM which) const
{
    // The settings are read at the moment of the request. Group 0 asks for the directory, any
    // other value for the symbols of that group.
    HeatMapQuery query{settings.TypeText(), settings.Offset(), settings.strikes, group, true};
    // The worker only posts: the link, not the controller, outlives the view.
    std::shared_ptr<HeatMapReplyLink> link = m_replyLink;
    return std::make_shared<CHeatMapRequest>(
        std::move(query), [link, which](std::shared_ptr<CHeatMapResponse>) { link->Post(which); });
}

// Paired with EndReply. The option buttons stay disabled while a request runs, because a changed
// option could not be sent while the directory slot is taken.
void CHeatMapInfo::BeginRequest()
{
    m_form.EnableOptionButtons(false);
    if (m_view.GetSafeHwnd() != nullptr)
        m_view.StartThrobber();
}

// The caller passes the slot of the other kind, not its own. If the directory answers while a
// group is loading, nothing changes here; the group's reply then finds the directory slot empty
// and ends the busy state.
void CHeatMapInfo::EndReply(const std::shared_ptr<CHeatMapResponse>& otherRequest)
{
    // The other kind of request still running keeps the view busy until it answers.
    if (otherRequest != nullptr)
        return;
    if (m_view.GetSafeHwnd() != nullptr)
        m_view.StopThrobber();
    m_form.EnableOptionButtons(true);
}

void CHeatMapInfo::RequestDirectory()
{
    // The response slot doubles as the in-flight flag. It is filled before the request is sent and
    // emptied by OnDirectoryReply.
    if (m_directoryResponse != nullptr)
        return;
    BeginRequest();
    m_directoryRequest = MakeRequest(0, kDirectoryReply);
    m_directoryResponse = m_directoryRequest->GetResponse();
    heatmapinfo_detail::Client().RequestHeatMap(m_directoryRequest);
    // This is the local time of sending, not of the reply, so it stays even if the request fails.
    m_form.SetAsOfText("As of " + FormatTimeOfDay(NowLocal(), true));
}

void CHeatMapInfo::RequestGroup(CHeatMapItem* group)
{
    if (group == nullptr || m_groupResponse != nullptr)
        return;
    // Cleared while loading. OnGroupReply sets it back if the load fails and the group has no
    // symbols.
    group->isLeaf = false;
    BeginRequest();
    m_groupRequest = MakeRequest(group->code, kGroupReply);
    m_groupResponse = m_groupRequest->GetResponse();
    heatmapinfo_detail::Client().RequestHeatMap(m_groupRequest);
}

// The code is kept rather than the cell, because the new directory replaces all cells. If a
// directory request is already running, no second one is sent and its reply uses the code stored
// here.
void CHeatMapInfo::Refresh()
{
    if (CHeatMapItem* shown = GetShownItem())
        reselectCode = shown->code;
    RequestDirectory();
}

void CHeatMapInfo::OnReply(WPARAM which)
{
    try
    {
        if (which == kDirectoryReply)
            OnDirectoryReply();
        else if (which == kGroupReply)
            OnGroupReply();
    }
    catch (const std::exception&)
    {
        // A reply that cannot be shown leaves the tree as it was.
    }
}

// Ends the busy state before anything else, so the message box below does not appear over a
// running throbber. The directory slot itself stays taken until the function returns.
void CHeatMapInfo::OnDirectoryReply()
{
    EndReply(m_groupResponse);
    // The slot frees whatever happens below, so the next request can go.
    struct Release
    {
        CHeatMapInfo& info;
        ~Release()
        {
            info.m_directoryRequest.reset();
            info.m_directoryResponse.reset();
            // The code serves one reply. A later directory request that does not come from Refresh
            // must not jump to an old selection.
            info.reselectCode = 0;
        }
    } release{*this};
    // This copy keeps the response alive while `sectors` refers into its JSON.
    const std::shared_ptr<CHeatMapResponse> response = m_directoryResponse;
    if (response == nullptr || !response->replied)
    {
        MessageBox(m_view.GetSafeHwnd(), kFailureText, nullptr, MB_OK);
        return;
    }
    const Json::Value& sectors = heatmapinfo_detail::Member(response->reply, "Sectors");
    // A reply without a sector array keeps the present tree, without a message.
    if (!sectors.isArray())
        return;
    std::unique_ptr<CHeatMapItem> root = BuildTree(sectors);
    WeighTree(root.get());
    // Taken before the move, which leaves `root` empty; Reselect still needs the cell.
    CHeatMapItem* shownRoot = root.get();
    m_treeMap.SetRoot(std::move(root));
    if (reselectCode != 0)
        Reselect(shownRoot, reselectCode);
}

// Builds three levels at most: root, sectors and groups. A sector without a group array is still
// added, just without children.
std::unique_ptr<CHeatMapItem> CHeatMapInfo::BuildTree(const Json::Value& sectors) const
{
    using heatmapinfo_detail::Member;
    auto root = std::make_unique<CHeatMapItem>(settings, CHeatMapItem::kRoot);
    root->name = "All Sectors";
    root->backgroundColor = kRootBackground;
    for (const Json::Value& element : sectors)
    {
        auto sector = std::make_unique<CHeatMapItem>(settings, CHeatMapItem::kSector);
        sector->name = JsonGetString(element, "Name");
        sector->code = JsonGetInt(element, "Code");
        sector->isGroup = true;
        sector->ParseValues(element);
        const Json::Value& groups = Member(element, "Groups");
        if (groups.isArray())
        {
            for (const Json::Value& groupElement : groups)
            {
                auto group = std::make_unique<CHeatMapItem>(settings, CHeatMapItem::kGroup);
                group->name = JsonGetString(groupElement, "Name");
                group->code = JsonGetInt(groupElement, "Code");
                // Marks the group as not loaded yet, so that a click asks for its symbols.
                group->isLeaf = true;
                group->ParseValues(groupElement);
                group->parentName = sector->name;
                sector->AddChild(std::move(group));
            }
        }
        root->AddChild(std::move(sector));
    }
    return root;
}

// Searches by code, testing each sector before its own groups, and stops at the first match. If
// the code is gone from the new directory, the tree map is left as SetRoot set it.
void CHeatMapInfo::Reselect(CHeatMapItem* root, int code)
{
    for (size_t s = 0; s < root->GetChildren().size(); ++s)
    {
        CHeatMapItem* sector = root->ChildAt(s);
        if (sector->code == code)
        {
            m_treeMap.ShowNode(sector);
            return;
        }
        for (size_t g = 0; g < sector->GetChildren().size(); ++g)
        {
            CHeatMapItem* group = sector->ChildAt(g);
            if (group->code != code)
                continue;
            if (!group->isLeaf)
                m_treeMap.ShowNode(group);
            else
            {
                // A group fresh from the directory has no symbols to show. Its sector is shown
                // meanwhile, and OnGroupReply moves on to the group when they arrive. If another
                // group request is in flight, this one is not sent and the sector stays until that
                // reply.
                m_treeMap.ShowNode(sector);
                RequestGroup(group);
            }
            return;
        }
    }
}

CHeatMapItem* CHeatMapInfo::FindGroup(int code) const
{
    CHeatMapItem* root = GetRoot();
    if (root == nullptr)
        return nullptr;
    CHeatMapItem* found = nullptr;
    for (size_t s = 0; s < root->GetChildren().size(); ++s)
    {
        CHeatMapItem* sector = root->ChildAt(s);
        for (size_t g = 0; g < sector->GetChildren().size(); ++g)
        {
            if (sector->ChildAt(g)->code == code)
            {
                found = sector->ChildAt(g);
                // Leaves the inner loop only. If a code occurs under several sectors, the last of
                // those sectors supplies the result.
                break;
            }
        }
    }
    return found;
}

// Finds the cell by code instead of keeping a pointer from the request, since a directory reply
// may have replaced the whole tree in between. Unlike a failed directory, a failed group shows no
// message.
void CHeatMapInfo::OnGroupReply()
{
    EndReply(m_directoryResponse);
    // Read before the guard below empties the slot. It is needed when the reply itself names no
    // usable group.
    const int requested = m_groupRequest != nullptr ? m_groupRequest->GetQuery().group : 0;
    struct Release
    {
        CHeatMapInfo& info;
        ~Release()
        {
            info.m_groupRequest.reset();
            info.m_groupResponse.reset();
        }
    } release{*this};
    const std::shared_ptr<CHeatMapResponse> response = m_groupResponse;
    // Must be declared before `reply`, which refers to it when there is no response.
    const Json::Value none;
    const Json::Value& reply = response != nullptr ? response->reply : none;
    const Json::Value& symbols = heatmapinfo_detail::Member(reply, "Symbols");
    const int code = reply.isObject() ? JsonGetInt(reply, "GroupCode") : 0;
    CHeatMapItem* group = nullptr;
    if (response != nullptr && response->replied && symbols.isArray() && code >= 1)
        group = FindGroup(code);
    if (group == nullptr)
    {
        // A failed group stays loadable: the next click asks for it again.
        CHeatMapItem* asked = FindGroup(requested);
        // The group may be missing from a newer tree, or may still hold symbols from an earlier
        // load. In the latter case they stay and the group remains open.
        if (asked != nullptr && !asked->HasChildren())
            asked->isLeaf = true;
        return;
    }
    if (group->HasChildren())
    {
        // Symbols of an earlier load go first; the tree map lets go of them before.
        m_treeMap.Relayout();
        group->DeleteChildren();
    }
    group->isLeaf = false;
    AddSymbols(group, symbols);
    // Weighed after all symbols are in and before the group is shown. Only this group's children
    // changed, so the rest of the tree keeps its weights.
    WeighChildren(group);
    m_treeMap.ShowNode(group);
}

void CHeatMapInfo::AddSymbols(CHeatMapItem* group, const Json::Value& symbols)
{
    for (const Json::Value& element : symbols)
    {
        auto item = std::make_unique<CHeatMapItem>(settings, CHeatMapItem::kSymbol);
        item->symbol = JsonGetString(element, "Symbol");
        item->description = JsonGetString(element, "Description");
        const double lastPrice = element.isObject() ? JsonGetDouble(element, "LastPrice") : DBL_MIN;
        // DBL_MIN is the smallest normal positive double, not a negative number. It stands for an
        // unusable price, so such a symbol fails any ordinary minimum, such as 5.0, but passes a
        // minimum of 0.
        item->lastPrice = std::isfinite(lastPrice) ? lastPrice : DBL_MIN;
        item->name = item->symbol + " - " + item->description;
        item->ParseValues(element);
        // Checked after ParseValues, because the filter uses the parsed volumes. A rejected symbol
        // is not kept anywhere, so loosening the filter later needs a new request. The settings
        // are those at the time of the reply, so a filter changed during the request already
        // counts.
        if (settings.stockFilterOn && !PassesStockFilter(*item, settings))
            continue;
        group->AddChild(std::move(item));
    }
}

// All limits are inclusive. With a minimum volume of 100, calls of 60 and puts of 40 pass, while
// 60 and 39 do not. A maximum price of 0 means no upper limit.
bool CHeatMapInfo::PassesStockFilter(const CHeatMapItem& item, const HeatMapSettings& settings)
{
    if (settings.minimumOptionsVolume > item.latestCallVolume + item.latestPutVolume)
        return false;
    if (item.lastPrice < settings.minimumPrice)
        return false;
    if (settings.maximumPrice > 0.0 && item.lastPrice > settings.maximumPrice)
        return false;
    return item.PassesNetFilter(settings.netFilter);
}

// ---- Page record -----------------------------------------------------------------------

void CHeatMapInfo::Load(CFlexiStore& store)
{
    // The loaded values bypass ApplyChoice, so the button texts and the tooltip switch are brought
    // into line by hand.
    settings.Load(store);
    m_form.UpdateAllTexts();
    m_treeMap.showToolTips = settings.popupSummary == 1;
}

void CHeatMapInfo::Save(CFlexiStore& store) const
{
    settings.Save(store);
}

// ---- Menus and dialogs -----------------------------------------------------------------

HMENU CHeatMapInfo::MakeChoiceMenu(UINT buttonId)
{
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return nullptr;
    for (const heatmapinfo_detail::Choice& choice : heatmapinfo_detail::ChoicesOf(buttonId))
        AppendMenu(menu, MF_STRING, choice.command, choice.text);
    return menu;
}

// Returns 0 when the menu cannot be made. No list contains 0, so ApplyChoice then changes nothing.
UINT CHeatMapInfo::TrackChoice(UINT buttonId, int x, int y)
{
    HMENU menu = MakeChoiceMenu(buttonId);
    if (menu == nullptr)
        return 0;
    const UINT chosen = TrackContextMenu(menu, x, y, &m_form, false);
    DestroyMenu(menu);
    return chosen;
}

void CHeatMapInfo::ChooseOptionType(int x, int y)
{
    ApplyChoice(CHeatMapForm::kOptionTypeId, TrackChoice(CHeatMapForm::kOptionTypeId, x, y));
}

void CHeatMapInfo::ChooseExpiration(int x, int y)
{
    ApplyChoice(CHeatMapForm::kExpirationId, TrackChoice(CHeatMapForm::kExpirationId, x, y));
}

void CHeatMapInfo::ChooseStrikes(int x, int y)
{
    ApplyChoice(CHeatMapForm::kStrikesId, TrackChoice(CHeatMapForm::kStrikesId, x, y));
}

void CHeatMapInfo::ChooseSortMethod(int x, int y)
{
    ApplyChoice(CHeatMapForm::kSortMethodId, TrackChoice(CHeatMapForm::kSortMethodId, x, y));
}

void CHeatMapInfo::ChooseDisplay(int x, int y)
{
    ApplyChoice(CHeatMapForm::kDisplayId, TrackChoice(CHeatMapForm::kDisplayId, x, y));
}

// Stores the value and does just the work it calls for. Type, expiration and strikes need new
// data, the sort method needs new weights and a layout, and the display needs a repaint. Choosing
// the current value again costs nothing.
bool CHeatMapInfo::ApplyChoice(UINT buttonId, UINT choice)
{
    if (!heatmapinfo_detail::IsChoice(buttonId, choice))
        return false;
    const int value = static_cast<int>(choice);
    switch (buttonId)
    {
    case CHeatMapForm::kOptionTypeId:
        if (value == settings.optionType)
            return false;
        settings.optionType = value;
        m_form.UpdateOptionTypeText();
        // reselectCode is not set here, so the new tree is not taken back to the sector or group
        // shown before; Refresh does that.
        RequestDirectory();
        return true;
    case CHeatMapForm::kExpirationId:
        if (value == settings.expiration)
            return false;
        settings.expiration = value;
        m_form.UpdateExpirationText();
        RequestDirectory();
        return true;
    case CHeatMapForm::kStrikesId:
        if (value == settings.strikes)
            return false;
        settings.strikes = value;
        m_form.UpdateStrikesText();
        RequestDirectory();
        return true;
    case CHeatMapForm::kSortMethodId:
        if (value == settings.sortMethod)
            return false;
        settings.sortMethod = value;
        m_form.UpdateSortMethodText();
        if (CHeatMapItem* root = GetRoot())
        {
            // The values are already in the cells, so the whole tree, loaded symbols included, is
            // weighed again without a request. Relayout must follow to turn the new weights into
            // cell positions.
            WeighTree(root);
            m_treeMap.Relayout();
        }
        return true;
    case CHeatMapForm::kDisplayId:
        // The stored display is one less than the command: command 3 is compared with, and stored
        // as, 2.
        if (value - 1 == settings.display)
            return false;
        settings.display = value - 1;
        m_form.UpdateDisplayText();
        if (m_treeMap.GetSafeHwnd() != nullptr)
            m_treeMap.Invalidate(FALSE);
        return true;
    default:
        return false;
    }
}

HeatMapStockFilter CHeatMapInfo::GetStockFilter() const
{
    return {settings.stockFilterOn, settings.minimumOptionsVolume, settings.minimumPrice,
            settings.maximumPrice, settings.netFilter};
}

void CHeatMapInfo::EditStockFilter()
{
    const HeatMapStockFilter stored = GetStockFilter();
    CDlgHeatMapFilter dialog(&m_view);
    dialog.stockFilterOn = stored.stockFilterOn;
    dialog.minimumOptionsVolume = stored.minimumOptionsVolume;
    dialog.minimumPrice = stored.minimumPrice;
    dialog.maximumPrice = stored.maximumPrice;
    dialog.netFilter = stored.netFilter;
    if (dialog.DoModal() != IDOK)
        return;
    ApplyStockFilter({dialog.stockFilterOn, dialog.minimumOptionsVolume, dialog.minimumPrice,
                      dialog.maximumPrice, dialog.netFilter});
}

bool CHeatMapInfo::ApplyStockFilter(HeatMapStockFilter filter)
{
    // A maximum not above the minimum is taken as no maximum: 10 to 8 becomes 10 to 0, while 5 to
    // 20 stays. This comes before the comparison below, so entering 10 to 8 again is seen as no
    // change.
    if (filter.minimumPrice >= filter.maximumPrice)
        filter.maximumPrice = 0.0;
    if (filter == GetStockFilter())
        return false;
    settings.stockFilterOn = filter.stockFilterOn;
    settings.minimumOptionsVolume = filter.minimumOptionsVolume;
    settings.minimumPrice = filter.minimumPrice;
    settings.maximumPrice = filter.maximumPrice;
    settings.netFilter = filter.netFilter;
    CHeatMapItem* root = GetRoot();
    // The new filter is already stored and will apply to the first symbols loaded.
    if (root == nullptr)
        return true;
    // The tree map lets go of the symbols (hovered, tipped) before they go.
    m_treeMap.Relayout();
    for (size_t s = 0; s < root->GetChildren().size(); ++s)
    {
        CHeatMapItem* sector = root->ChildAt(s);
        for (size_t g = 0; g < sector->GetChildren().size(); ++g)
        {
            CHeatMapItem* group = sector->ChildAt(g);
            // Symbols rejected earlier were not kept, so the cells present cannot simply be
            // filtered again. Every group is emptied and made loadable, not just the one on show.
            group->DeleteChildren();
            group->isLeaf = true;
        }
    }
    CHeatMapItem* shown = GetShownItem();
    if (shown != nullptr && shown->GetLevel() == CHeatMapItem::kGroup)
    {
        // The emptied group has nothing to show, so its sector takes its place until the reply
        // brings the group back.
        m_treeMap.ShowNode(shown->ParentItem());
        RequestGroup(shown);
    }
    return true;
}

// The dialog works on copies, so cancelling leaves the settings untouched.
void CHeatMapInfo::EditSummaryWindow()
{
    CDlgHeatMapToolTips dialog(&m_view);
    dialog.popupSummary = settings.popupSummary;
    dialog.summaryDisplay = settings.summaryDisplay;
    dialog.historyMode = settings.historyMode;
    if (dialog.DoModal() != IDOK)
        return;
    ApplySummaryWindow(dialog.popupSummary, dialog.summaryDisplay, dialog.historyMode);
}

// Nothing is requested or laid out, since these values concern the pop-up summary and not the
// cells. Just a popupSummary of 1 turns the tooltips on.
void CHeatMapInfo::ApplySummaryWindow(int popupSummary, int summaryDisplay, int historyMode)
{
    settings.popupSummary = popupSummary;
    settings.summaryDisplay = summaryDisplay;
    settings.historyMode = historyMode;
    m_treeMap.showToolTips = popupSummary == 1;
}
