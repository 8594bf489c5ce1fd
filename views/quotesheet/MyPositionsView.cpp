/*
 * Keeps the tabs of a quote sheet in a definition file of their own, apart from the settings that
 * go to the page's store. LoadSettings restores those settings first and then reads the tabs,
 * LoadDefaultTemplate reads them for a new view, and OnDestroy writes them back. ReadPositions and
 * WritePositions must agree on the nesting: a version record, then an outer group holding one
 * group for the count and one for the lists.
 */
#include "views/quotesheet/MyPositionsView.h"

#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"
#include "platform/dialogs/MessageBox.h"

#include <algorithm>

namespace
{
constexpr int kFileVersionTag = 100;
// Bounds the count taken from the file, so a damaged number cannot drive the load loop further
// than this.
constexpr int kMaxTabs = 1000;
} // namespace

CMyPositionsView::CMyPositionsView(int linkChannel, QuoteSheetServices services)
    : CQuoteSheetView(linkChannel, std::move(services))
{
    m_viewKind = kViewKind;
}

std::string CMyPositionsView::GetPositionsPath()
{
    const std::string folder = GetUserFolder();
    return folder.empty() ? std::string() : folder + "/MyPositions.def";
}

void CMyPositionsView::SaveSettings(CFlexiStore& store)
{
    store.BeginGroup();
    SavePlacement(store);
    WriteSettings(store, false, false);
    store.EndGroup();
}

void CMyPositionsView::LoadSettings(CFlexiStore& store, int)
{
    store.BeginGroup();
    LoadPlacement(store);
    ReadSettingsGroup(store);
    store.EndGroup();
    RefreshAfterLoad();
    const std::string path = GetPositionsPath();
    if (!path.empty())
        ReadPositions(path);
}

void CMyPositionsView::LoadDefaultTemplate(int flag)
{
    if (flag != 0)
        return;
    const std::string path = GetPositionsPath();
    if (!path.empty())
        ReadPositions(path);
}

bool CMyPositionsView::ReadPositions(const std::string& path)
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeRead))
        return false;
    const FlexiRecord* first = store.ReadNext();
    // The version record must come first and carry tag 100. This return and the others before
    // ReplaceTabs leave the present tabs as they are.
    if (first == nullptr || first->tag != kFileVersionTag)
        return false;
    int count = 0;
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
        if (record->tag == kTagListCount)
            count = std::clamp(record->GetInt(), 0, kMaxTabs);
    store.EndGroup();
    std::vector<std::unique_ptr<QuoteSheetList>> lists;
    if (count > 0)
    {
        store.BeginGroup();
        // The count sets how many lists are expected, and a store error ends the loop sooner.
        for (int i = 0; i < count && !store.HasError(); ++i)
        {
            auto list = std::make_unique<QuoteSheetList>();
            list->Load(store, false, this);
            lists.push_back(std::move(list));
        }
        store.EndGroup();
    }
    store.EndGroup();
    // Checked before the replacement, so the sheet is not left without a tab.
    if (lists.empty())
        return false;
    ReplaceTabs(std::move(lists));
    RebuildTabStrip();
    ActivateCurrentTab();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
    return true;
}

bool CMyPositionsView::WritePositions(const std::string& path, std::string& error)
{
    try
    {
        CFlexiStore store;
        CStoreFileException reason;
        if (!store.Open(path, CFlexiStore::modeWrite, &reason))
        {
            error = reason.what();
            return false;
        }
        store.WriteInt(kFileVersionTag, 100);
        store.BeginGroup();
        store.BeginGroup();
        // The count goes ahead of the lists because the reader needs it to know how often to call
        // Load.
        store.WriteInt(kTagListCount, GetTabCount());
        store.EndGroup();
        store.BeginGroup();
        for (int i = 0; i < GetTabCount(); ++i)
            GetTab(i).Save(store, false);
        store.EndGroup();
        store.EndGroup();
        // Closing stands inside the try block, so a store exception raised while the file is
        // finished also becomes a false result with its reason.
        store.Close();
        return true;
    }
    catch (const CStoreFileException& failure)
    {
        error = failure.what();
        return false;
    }
}

void CMyPositionsView::OnDestroy()
{
    // The tabs are written before the base class handles the destruction. Without a user folder
    // the save is skipped and no message appears.
    const std::string path = GetPositionsPath();
    std::string error;
    if (!path.empty() && !WritePositions(path, error))
        AfxMessageBox("My Positions could not be saved to \"MyPositions.def\": " + error);
    CQuoteSheetView::OnDestroy();
}
