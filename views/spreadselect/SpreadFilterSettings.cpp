/*
 * Keeps one set of option spread filters and moves it between memory, a settings store and preset
 * files. A table ties each stored tag to a dialog control and, through a member pointer, to a
 * struct member; comparing, saving and loading all walk it, so a member without a row would be
 * neither compared nor stored. The template and default-file methods settle on a path and then go
 * through WriteFile or ReadFile, which open a store and hand it to Save or Load. The name has no
 * row, so each path treats it separately.
 */
#include "views/spreadselect/SpreadFilterSettings.h"

#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"
#include "platform/dialogs/CommonDialogs.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

namespace spreadfiltersettings
{
using S = SpreadFilterSettings;
using F = SpreadFilterField;

// Builds a row for an int32 member. The walkers look only at whether intField is null to choose
// the type, so a row must have exactly one of its two pointers set.
constexpr F Int(std::int32_t tag, int id, F::Control control, std::int32_t S::*field)
{
    return {tag, id, control, 0, field, nullptr};
}
constexpr F Num(std::int32_t tag, int id, int decimals, double S::*field)
{
    return {tag, id, F::number, decimals, nullptr, field};
}

// Save writes the rows in this order, so moving one changes the bytes of a preset file. The tags
// do not ascend (393 stands between 735 and 737), which is harmless to Load because it matches by
// tag. Each tag must stay unique, and differ from kTagName, since Load stops at the first row that
// matches.
const std::vector<F> kFields = {
    Int(724, 4662, F::check, &S::m_onlySimpleStrategies),
    Int(725, 4640, F::check, &S::m_netGreeksEnabled),
    Int(490, 4603, F::check, &S::m_netDeltaEnabled),
    Num(491, 4604, 4, &S::m_netDeltaMin),
    Num(492, 4605, 4, &S::m_netDeltaMax),
    Int(726, 4637, F::check, &S::m_netGammaEnabled),
    Num(727, 4629, 4, &S::m_netGammaMin),
    Num(728, 4630, 4, &S::m_netGammaMax),
    Int(729, 4651, F::check, &S::m_targetGammaEnabled),
    Num(730, 4631, 4, &S::m_targetGammaMin),
    Num(731, 4632, 4, &S::m_targetGammaMax),
    Int(732, 4655, F::check, &S::m_netVegaEnabled),
    Num(733, 4633, 4, &S::m_netVegaMin),
    Num(734, 4634, 4, &S::m_netVegaMax),
    Int(735, 4656, F::check, &S::m_riskRewardEnabled),
    Int(393, 4657, F::check, &S::m_maxRiskEnabled),
    Num(737, 4658, 2, &S::m_maxRiskMin),
    Num(738, 4663, 2, &S::m_maxRiskMax),
    Int(739, 4660, F::check, &S::m_roiEnabled),
    Int(740, 4659, F::combo, &S::m_roiBasis),
    Num(741, 4661, 2, &S::m_roiMin),
    Int(791, 4675, F::check, &S::m_riskFactorEnabled),
    Num(792, 4676, 2, &S::m_riskFactorMax),
    Int(793, 4666, F::check, &S::m_maxProfitEnabled),
    Num(794, 4667, 2, &S::m_maxProfitMin),

    Int(742, 4638, F::check, &S::m_longEnabled),
    Int(781, 4664, F::combo, &S::m_longMultiLeg),
    Int(743, 4624, F::check, &S::m_longZoneEnabled),
    Int(744, 4503, F::radio, &S::m_longZone),
    Int(463, 4546, F::check, &S::m_longDteEnabled),
    Int(464, 4547, F::days, &S::m_longDteMin),
    Int(465, 4548, F::days, &S::m_longDteMax),
    Int(745, 4561, F::check, &S::m_longPriceEnabled),
    Int(746, 4641, F::combo, &S::m_longPriceBasis),
    Num(747, 4562, 2, &S::m_longPriceMin),
    Num(748, 4563, 2, &S::m_longPriceMax),
    Int(749, 4642, F::check, &S::m_longCallDeltaEnabled),
    Num(750, 4643, 4, &S::m_longCallDeltaMin),
    Num(751, 4644, 4, &S::m_longCallDeltaMax),
    Int(752, 4645, F::check, &S::m_longPutDeltaEnabled),
    Num(753, 4646, 4, &S::m_longPutDeltaMin),
    Num(754, 4647, 4, &S::m_longPutDeltaMax),
    Int(755, 4570, F::check, &S::m_longItmEnabled),
    Num(756, 4571, 2, &S::m_longItmMin),
    Num(757, 4572, 2, &S::m_longItmMax),
    Int(758, 4573, F::check, &S::m_longBreakevenEnabled),
    Num(759, 4574, 2, &S::m_longBreakevenMin),
    Num(760, 4575, 2, &S::m_longBreakevenMax),
    Int(783, 4576, F::check, &S::m_longVolumeEnabled),
    Num(784, 4577, 0, &S::m_longVolumeMin),
    Int(785, 4578, F::check, &S::m_longOiEnabled),
    Num(786, 4579, 0, &S::m_longOiMin),

    Int(761, 4639, F::check, &S::m_shortEnabled),
    Int(782, 4665, F::combo, &S::m_shortMultiLeg),
    Int(779, 4626, F::check, &S::m_shortZoneEnabled),
    Int(780, 4504, F::radio, &S::m_shortZone),
    Int(469, 4552, F::check, &S::m_shortDteEnabled),
    Int(470, 4553, F::days, &S::m_shortDteMin),
    Int(471, 4554, F::days, &S::m_shortDteMax),
    Int(762, 4558, F::check, &S::m_shortPriceEnabled),
    Int(763, 4625, F::combo, &S::m_shortPriceBasis),
    Num(764, 4559, 2, &S::m_shortPriceMin),
    Num(765, 4560, 2, &S::m_shortPriceMax),
    Int(766, 4648, F::check, &S::m_shortCallDeltaEnabled),
    Num(767, 4649, 4, &S::m_shortCallDeltaMin),
    Num(768, 4650, 4, &S::m_shortCallDeltaMax),
    Int(769, 4652, F::check, &S::m_shortPutDeltaEnabled),
    Num(770, 4653, 4, &S::m_shortPutDeltaMin),
    Num(771, 4654, 4, &S::m_shortPutDeltaMax),
    Int(772, 4564, F::check, &S::m_shortItmEnabled),
    Num(773, 4565, 2, &S::m_shortItmMin),
    Num(774, 4566, 2, &S::m_shortItmMax),
    Int(775, 4567, F::check, &S::m_shortBreakevenEnabled),
    Num(776, 4568, 2, &S::m_shortBreakevenMin),
    Num(777, 4569, 2, &S::m_shortBreakevenMax),
    Int(787, 4580, F::check, &S::m_shortVolumeEnabled),
    Num(788, 4581, 0, &S::m_shortVolumeMin),
    Int(789, 4582, F::check, &S::m_shortOiEnabled),
    Num(790, 4583, 0, &S::m_shortOiMin),
};

// A preset is under a kilobyte; anything far larger is not one.
constexpr std::uintmax_t kMaxPresetBytes = 64 * 1024;

constexpr const char* kTemplateFilter = "Option Spread Filter Template(*.osf)|*.osf||";
constexpr const char* kTemplateExtension = "osf";

// Keeps the extension: a path ending in "\Tight.osf" gives "Tight.osf".
std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The path the user picked, or empty when the dialog was cancelled.
std::string PromptTemplatePath(bool save, CWnd* owner)
{
    // TRUE makes an open dialog and FALSE a save dialog. The file must exist only when opening,
    // because a save may name a new one.
    CFileDialog dialog(save ? FALSE : TRUE, kTemplateExtension, nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST |
                           (save ? 0 : OFN_FILEMUSTEXIST),
                       kTemplateFilter, owner);
    dialog.m_ofn.lpstrInitialDir = GetUserFolder();
    if (dialog.DoModal() != IDOK)
        return {};
    return dialog.GetPathName();
}

void SortPair(double& minimum, double& maximum)
{
    minimum = std::fabs(minimum);
    maximum = std::fabs(maximum);
    if (minimum != 0.0 && maximum != 0.0 && minimum > maximum)
        std::swap(minimum, maximum);
}
} // namespace spreadfiltersettings

const std::vector<SpreadFilterField>& SpreadFilterFields()
{
    return spreadfiltersettings::kFields;
}

bool SpreadFilterSettings::IsDifferent(const SpreadFilterSettings& other) const
{
    for (const SpreadFilterField& field : SpreadFilterFields())
    {
        // Doubles are compared exactly, without a tolerance, so a bound that was rounded on its
        // way through an edit counts as a change.
        if (field.intField != nullptr ? this->*field.intField != other.*field.intField
                                      : this->*field.doubleField != other.*field.doubleField)
            return true;
    }
    return false;
}

void SpreadFilterSettings::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    for (const SpreadFilterField& field : SpreadFilterFields())
    {
        if (field.intField != nullptr)
            store.WriteInt(field.tag, this->*field.intField);
        else
            store.WriteDouble(field.tag, this->*field.doubleField);
    }
    // The name follows the table rows inside the same group. Store exceptions are not caught here;
    // WriteFile deals with them.
    store.WriteString(kTagName, m_name);
    store.EndGroup();
}

void SpreadFilterSettings::Load(CFlexiStore& store)
{
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->kind == CFlexiStore::kindNone)
            break; // damaged: what was read stays
        if (record->tag == kTagName)
        {
            // A name record without text leaves the current name in place.
            if (const char* text = record->GetString())
                m_name = text;
            continue;
        }
        for (const SpreadFilterField& field : SpreadFilterFields())
        {
            if (field.tag != record->tag)
                continue;
            // The row, not the record's own kind, decides how the value is read. A tag that
            // matches no row falls out of the loop and is ignored.
            if (field.intField != nullptr)
                this->*field.intField = record->GetInt();
            else if (std::isfinite(record->GetDouble()))
                // No filter bound is infinite or no number: such a record keeps what was there.
                this->*field.doubleField = record->GetDouble();
            break;
        }
    }
    store.EndGroup();
    // This waits for the whole group because minimum and maximum arrive as separate records, and
    // sorting after the first would compare it with an old value.
    NormalizePutDeltas(*this);
}

bool SpreadFilterSettings::WriteFile(const std::string& path) const
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeWrite))
        return false;
    try
    {
        Save(store);
        // Close belongs inside the try so that a failure while finishing the file also ends in
        // Abort and false, not in a success report.
        store.Close();
        return true;
    }
    catch (const CStoreFileException&)
    {
        store.Abort();
        return false;
    }
}

bool SpreadFilterSettings::ReadFile(const std::string& path)
{
    // The error_code overload reports a missing file without throwing. The size test comes before
    // Load so that a rejected file leaves every field as it was.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > spreadfiltersettings::kMaxPresetBytes)
        return false;
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeRead))
        return false;
    try
    {
        Load(store);
    }
    catch (const CStoreFileException&)
    {
        // An I/O error part way: the fields read so far stay, as with a short file.
    }
    // Reading has nothing to commit, so the store is dropped the same way after a full read and
    // after an exception. True means that the file opened, not that every field was found in it.
    store.Abort();
    return true;
}

bool SpreadFilterSettings::SaveTemplate(CWnd* owner)
{
    const std::string path = spreadfiltersettings::PromptTemplatePath(true, owner);
    if (path.empty() || !WriteFile(path))
        return false;
    // The set is renamed only after the write succeeded, so a cancelled dialog or failed write
    // keeps the old name. The name record inside the file is therefore the earlier one.
    m_name = spreadfiltersettings::FileNameOf(path);
    return true;
}

bool SpreadFilterSettings::LoadTemplate(CWnd* owner)
{
    const std::string path = spreadfiltersettings::PromptTemplatePath(false, owner);
    if (path.empty() || !ReadFile(path))
        return false;
    // Replaces whatever name Load took from the file, so a preset renamed on disk shows its
    // current file name.
    m_name = spreadfiltersettings::FileNameOf(path);
    return true;
}

std::string SpreadFilterSettings::DefaultFilePath()
{
    // Without a user folder the path is empty, which SaveDefault and ReadDefault take as a reason
    // to do nothing.
    const std::string folder = GetUserFolder();
    if (folder.empty())
        return {};
    return (std::filesystem::path(folder) / kDefaultFileName).string();
}

void SpreadFilterSettings::SaveDefault()
{
    const std::string path = DefaultFilePath();
    if (path.empty())
        return;
    // The copy lets the file carry the default name while this set keeps its own until the write
    // has succeeded.
    SpreadFilterSettings named = *this;
    named.m_name = kDefaultName;
    if (named.WriteFile(path))
        m_name = kDefaultName;
}

// On false nothing has changed, so a freshly built set still holds its factory values. On true the
// name is fixed here, whatever the file recorded.
bool SpreadFilterSettings::ReadDefault()
{
    const std::string path = DefaultFilePath();
    if (path.empty() || !ReadFile(path))
        return false;
    m_name = kDefaultName;
    return true;
}

// Only put deltas are treated; call deltas and the net ranges keep their sign and order, as a net
// vega minimum of -0.25 needs.
void NormalizePutDeltas(SpreadFilterSettings& settings)
{
    spreadfiltersettings::SortPair(settings.m_longPutDeltaMin, settings.m_longPutDeltaMax);
    spreadfiltersettings::SortPair(settings.m_shortPutDeltaMin, settings.m_shortPutDeltaMax);
}
