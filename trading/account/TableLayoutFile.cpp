#include "trading/account/TableLayoutFile.h"

#include "core/store/FlexiStore.h"
#include "ui/table/TableCtrl.h"

bool SaveTableLayoutFile(const CMXTableCtrl& table, const std::string& path, std::int32_t tag)
{
    CFlexiStore store;
    try
    {
        if (!store.Open(path, CFlexiStore::modeWrite))
            return false;
        store.WriteInt(tag, tag);
        table.SaveLayout(&store);
        store.Close();
        return true;
    }
    catch (const CStoreFileException&)
    {
        return false;
    }
}

void LoadTableLayoutFile(CMXTableCtrl& table, const std::string& path, std::int32_t tag)
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeRead))
        return;
    const FlexiRecord* first = store.ReadNext();
    if (first != nullptr && first->tag == tag)
        table.LoadLayout(&store);
    store.Close();
}
