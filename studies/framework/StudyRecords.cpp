/*
 * Stores a pane's studies as two consecutive groups, fixed ones first, and restores them in the
 * same order. Fixed studies load into existing objects, while removable ones are built by the
 * factory from the command id ahead of each record. Relinking is a separate step that needs the
 * complete list of studies.
 */
#include "studies/framework/StudyRecords.h"

#include "core/store/FlexiStore.h"
#include "studies/framework/Study.h"

#include <algorithm>

void SaveStudies(CFlexiStore& store, const std::vector<CStudy*>& studies)
{
    // Written even when no study is fixed, because the loader opens this group regardless.
    store.BeginGroup();
    for (const CStudy* study : studies)
        if (!study->removable)
            study->Save(store);
    store.EndGroup();

    store.BeginGroup();
    const auto removable =
        std::count_if(studies.begin(), studies.end(), [](const CStudy* s) { return s->removable; });
    store.WriteInt(study_tags::kRemovableCount, static_cast<int>(removable));
    for (const CStudy* study : studies)
    {
        if (!study->removable)
            continue;
        store.WriteInt(study_tags::kCommandId, study->commandId);
        study->Save(store);
    }
    store.EndGroup();
}

namespace
{
bool LoadFixedStudies(CFlexiStore& store, const std::vector<CStudy*>& fixed)
{
    bool ok = true;
    // From 105 on the fixed studies have their own group; 103 and 104 hold their records without
    // one; older stores hold a single record, read by the first fixed study.
    if (store.formatVersion >= 105)
    {
        store.BeginGroup();
        for (CStudy* study : fixed)
            ok = study->Load(store) && ok;
        store.EndGroup();
    }
    else if (store.formatVersion >= 103)
    {
        for (CStudy* study : fixed)
            ok = study->Load(store) && ok;
    }
    else if (!fixed.empty())
    {
        ok = fixed.front()->Load(store);
    }
    return ok;
}
} // namespace

bool LoadStudies(CFlexiStore& store, const std::vector<CStudy*>& fixed, const StudyMaker& make,
                 std::vector<std::unique_ptr<CStudy>>& restored)
{
    bool ok = LoadFixedStudies(store, fixed);

    store.BeginGroup();
    int expected = 0;
    int read = 0;
    int commandId = 0;
    bool haveCommand = false;
    // Stops at the smaller of the stored count and the limit: a count of 5000 reads at most 1000
    // studies and the result is false, a negative count reads none.
    for (;;)
    {
        const FlexiRecord* r = store.ReadNext();
        if (r != nullptr)
        {
            if (r->kind == CFlexiStore::kindNone)
                break;
            if (r->tag == study_tags::kRemovableCount)
                expected = r->GetInt();
            else if (r->tag == study_tags::kCommandId)
            {
                commandId = r->GetInt();
                haveCommand = true;
            }
            continue;
        }
        // At a nested group (a study record) or at the end of the list.
        if (!haveCommand || read >= std::min(expected, kMaxStoredStudies) || store.HasError())
            break;
        // Each record needs its own command id, so one id cannot build two studies.
        haveCommand = false;
        ++read;
        std::unique_ptr<CStudy> study = make ? make(commandId) : nullptr;
        if (!study)
        {
            // A type this build does not know: pass over its record.
            store.BeginGroup();
            store.EndGroup();
            continue;
        }
        if (study->Load(store))
            restored.push_back(std::move(study));
        else
            ok = false;
        if (store.HasError())
            break;
    }
    store.EndGroup();
    if (expected < 0 || expected > kMaxStoredStudies)
        ok = false;
    return ok && !store.HasError();
}

void RelinkStudies(const std::vector<CStudy*>& studies, int& nextStudyId)
{
    // With the counter at 3 and ids 5 and -1, the counter rises to 6, the second study gets 6 and
    // the counter ends at 7.
    for (const CStudy* study : studies)
        nextStudyId = std::max(nextStudyId, study->instanceId + 1);
    for (CStudy* study : studies)
        if (study->instanceId == -1)
            study->instanceId = nextStudyId++;
    // All outputs are gathered before linking, so a source may come later in the list.
    StudyInputChoices choices;
    for (CStudy* study : studies)
        study->ListOutputs(choices);
    for (CStudy* study : studies)
        study->RelinkSource(choices);
}
