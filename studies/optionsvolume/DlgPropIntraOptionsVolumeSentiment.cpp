/*
 * Edits the settings of the intraday options volume sentiment, including the two alert sounds.
 * Numbers, checks, lists and colours travel through DoDataExchange, but the sound paths do not:
 * the browse and system buttons change callsSound and putsSound at once, and ShowSoundNames then
 * copies their short names to the dialog. An empty path stands for the system sound throughout.
 */
#include "studies/optionsvolume/DlgPropIntraOptionsVolumeSentiment.h"

#include "core/util/UserFolder.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

#include <filesystem>

// Cuts the path after its last separator of either kind, so "C:\Sounds/bell.wav" gives "bell.wav".
std::string SoundDisplayName(const std::string& path)
{
    if (path.empty())
        return "[System]";
    // Paths may come with either separator.
    const size_t slash = path.find_last_of("/\\");
    // A path without a separator is kept from its start, one that ends in a separator gives an
    // empty name, and the result is cut to 260 characters.
    return path.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 260);
}

BOOL CDlgPropIntraOptionsVolumeSentiment::OnInitDialog()
{
    FillCombos();
    FillCombo(4050, {"Price Volume", "Contract Volume"});
    FillCombo(1757, {"TV + Buy", "TV + Sell", "Buy Only", "Sell Only", "Net Buy"});
    const BOOL result = COptionsVolumeDialog::OnInitDialog();
    // The three spins repeat the limits checked in DoDataExchange: 1 to 100 for both lengths, 1 to
    // 10 for the reset bars.
    SetSpinRange(this, 1073, 1, 100);
    SetSpinRange(this, 1075, 1, 100);
    SetSpinRange(this, 1077, 1, 10);
    ShowSoundNames();
    return result;
}

void CDlgPropIntraOptionsVolumeSentiment::ShowSoundNames()
{
    // OnBlockReloaded also leads here, so the window may not exist yet. OnInitDialog shows the
    // names once it does.
    if (GetSafeHwnd() == nullptr)
        return;
    SetDlgItemText(kCallsSoundNameId, SoundDisplayName(callsSound).c_str());
    SetDlgItemText(kPutsSoundNameId, SoundDisplayName(putsSound).c_str());
}

// Works directly on the field passed by reference. Cancelling leaves the old path as it was.
void CDlgPropIntraOptionsVolumeSentiment::Browse(std::string& path)
{
    const std::string initial =
        (path.empty() ? GetUserFolder() : path) + (path.empty() ? std::string("/*.wav") : std::string());
    CFileDialog dialog(TRUE, "*.wav", initial.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, this);
    if (dialog.DoModal() != IDOK)
        return;
    path = dialog.GetPathName();
    ShowSoundNames();
}

BOOL CDlgPropIntraOptionsVolumeSentiment::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case kCallsBrowseId:
        Browse(callsSound);
        return TRUE;
    case kPutsBrowseId:
        Browse(putsSound);
        return TRUE;
    case kCallsSystemId:
        // Clearing the path is what selects the system sound, and the label then reads "[System]".
        callsSound.clear();
        ShowSoundNames();
        return TRUE;
    case kPutsSystemId:
        putsSound.clear();
        ShowSoundNames();
        return TRUE;
    default:
        // Commands other than the four sound buttons go on to the base dialog, which would
        // otherwise lose them.
        return COptionsVolumeDialog::OnCommand(wParam, lParam);
    }
}

void CDlgPropIntraOptionsVolumeSentiment::DoDataExchange(CDataExchange* dx)
{
    COptionsVolumeDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kStrikeCountComboId, strikeCount);
    DDX_CBIndex(dx, 4050, model);
    DDX_CBIndex(dx, 1757, buySellMode);
    ExchangeChecks(dx, {{4540, &autoReadjust},
                        {1039, &accumulated},
                        {1040, &showDifference},
                        {2141, &excitedVolume},
                        {4684, &splitLabels},
                        {1020, &basicRotation},
                        {1652, &audibleAlert}});
    DDX_Text(dx, 4680, basisFactor, kFractionRange);
    DDX_Text(dx, 1076, autoResetBars);
    DDV_MinMaxInt(dx, autoResetBars, 1, 10);
    DDX_Text(dx, 1072, callsLength);
    DDV_MinMaxInt(dx, callsLength, 1, 100);
    DDX_Text(dx, 1074, putsLength);
    DDV_MinMaxInt(dx, putsLength, 1, 100);
    ExchangeColors(dx, {{1085, &callsColor},
                        {1086, &putsColor},
                        {1093, &pvCallColor},
                        {1094, &pvPutColor},
                        {1098, &callBuyColor},
                        {1099, &putBuyColor},
                        {1100, &callSellColor},
                        {1101, &putSellColor},
                        {1087, &currentColor},
                        {1097, &historicColor}});
}
