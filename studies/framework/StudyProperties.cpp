/*
 * Reads and writes a study's parameter block as nested groups, either inside a larger store or
 * alone in a settings file. The file methods open a store, run the record methods on it and turn
 * store exceptions into a false result. Loading must mirror saving: fields in an inner group, then
 * the pen list, then the trailing pens.
 */
#include "studies/framework/StudyProperties.h"

#include "core/store/FlexiStore.h"
#include "studies/framework/StudyFieldRecord.h"

bool CStudyProperties::LoadRecord(CFlexiStore& store)
{
    store.BeginGroup();
    if (store.GetMissingLevels() > 0)
    {
        // Leaving early still closes the group just begun, and no field has been touched yet.
        store.EndGroup();
        return false;
    }
    store.BeginGroup();
    while (const FlexiRecord* r = store.ReadNext())
        if (IsLoadableField(*r))
            LoadField(*r);
    store.EndGroup();
    LoadPenList(store);
    LoadTrailingPens(store);
    store.EndGroup();
    return !store.HasError();
}

void CStudyProperties::SaveRecord(CFlexiStore& store) const
{
    store.BeginGroup();
    store.BeginGroup();
    SaveFields(store);
    store.EndGroup();
    SavePenList(store);
    SaveTrailingPens(store);
    store.EndGroup();
}

// A block without pens writes nothing here and so reads nothing; override each save together with
// its load.
void CStudyProperties::SavePenList(CFlexiStore&) const {}
void CStudyProperties::LoadPenList(CFlexiStore&) {}
void CStudyProperties::SaveTrailingPens(CFlexiStore&) const {}
void CStudyProperties::LoadTrailingPens(CFlexiStore&) {}

bool CStudyProperties::LoadFile(const std::string& path)
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeRead))
        return false;
    try
    {
        const bool ok = LoadRecord(store);
        store.Close();
        return ok;
    }
    catch (const CStoreFileException&)
    {
        store.Abort();
        return false;
    }
}

bool CStudyProperties::SaveFile(const std::string& path, std::string* error) const
{
    CFlexiStore store;
    CStoreFileException failure;
    if (!store.Open(path, CFlexiStore::modeWrite, &failure))
    {
        if (error)
            *error = failure.what();
        return false;
    }
    try
    {
        SaveRecord(store);
        // Closing inside the try lets a store exception raised here count as a failed save.
        store.Close();
        return true;
    }
    catch (const CStoreFileException& e)
    {
        store.Abort();
        if (error)
            *error = e.what();
        return false;
    }
}
