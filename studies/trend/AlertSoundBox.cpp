/*
 * Turns a wave file path into the short text of a dialog row and changes that path from the row's
 * two buttons, an empty path standing for the system sound.
 */
#include "studies/trend/AlertSoundBox.h"

#include "core/util/UserFolder.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/window/Wnd.h"

#include <filesystem>

std::string SoundBoxText(const std::string& path)
{
    if (path.empty())
        return "[System]";
    // For example, "sounds/bell.wav" is shown as "bell".
    return std::filesystem::path(path).stem().string();
}

bool BrowseSoundFile(CWnd* parent, std::string& path)
{
    // The "*.wav" leaf is a placeholder; parent_path() strips it again below to give the dialog
    // its start folder.
    const std::filesystem::path start = path.empty() ? std::filesystem::path(GetUserFolder()) / "*.wav"
                                                     : std::filesystem::path(path).parent_path() / "*.wav";
    CFileDialog dialog(TRUE, "*.wav", start.string().c_str(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       "Wave Files (*.wav)|*.wav||", parent);
    dialog.m_ofn.lpstrInitialDir = start.parent_path().string();
    if (dialog.DoModal() != IDOK || dialog.GetPathName().empty())
        return false;
    // Written only after OK with a name, so cancelling keeps the earlier choice.
    path = dialog.GetPathName();
    return true;
}

void ShowSoundRow(CWnd* dialog, const SoundRowIds& row, const std::string& path)
{
    dialog->SetDlgItemText(row.box, SoundBoxText(path).c_str());
}

bool HandleSoundRow(CWnd* dialog, int commandId, const SoundRowIds& row, std::string& path)
{
    if (commandId == row.browse)
        BrowseSoundFile(dialog, path);
    else if (commandId == row.system)
        path.clear();
    else
        return false;
    // Also reached after a cancelled browse, where it shows the unchanged path again.
    ShowSoundRow(dialog, row, path);
    return true;
}
