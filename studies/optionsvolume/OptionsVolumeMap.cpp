/*
 * Supplies the words, the ladder line's suffixes and the properties dialog that the shared map
 * template asks its derived study for.
 */
#include "studies/optionsvolume/OptionsVolumeMap.h"

#include "studies/optionsvolume/DlgPropOptionsVolumeMap.h"

#include <algorithm>

const char* COptionsVolumeMap::HeaderWord() const
{
    // Indexed by model; the clamp keeps a stored value outside 0 to 2 inside the table.
    static const char* const kWords[] = {"PRICE VOL", "VOLUME", "OPEN INT"};
    return kWords[std::clamp(model, 0, 2)];
}

const char* COptionsVolumeMap::ModelSuffix() const
{
    static const char* const kSuffixes[] = {":PV", ":CV", ":OI"};
    return kSuffixes[std::clamp(model, 0, 2)];
}

int COptionsVolumeMap::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditOptionsVolumeProperties<CDlgPropOptionsVolumeMap, COptionsVolumeMapProperties>(
        *this, *this, parent, choices, isNew, nullptr, -1);
}
