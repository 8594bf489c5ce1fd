/*
 * Runs modal file and colour choosers on Qt dialogs and hands the results back as plain strings
 * and COLORREF values. Each DoModal first looks for an installed hook, which replaces the Qt
 * dialog entirely; without one it starts the GUI application and runs the Qt dialog inside a
 * ModalLoopScope. File requests have their bar-separated filter translated for Qt, and the chosen
 * path gets the default extension before it is stored for the path getters. The hooks and the
 * custom colours are shared by the whole process, while the chosen path and colour belong to the
 * dialog object.
 */
#include "platform/dialogs/CommonDialogs.h"

#include "platform/base/Messages.h"
#include "platform/window/Application.h"
#include "platform/window/Wnd.h"
#include "platform/window/detail/WndImpl.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <utility>

namespace cdlg_detail
{
namespace
{
FileDialogHook& FileHook()
{
    static FileDialogHook hook;
    return hook;
}

ColorDialogHook& ColorHook()
{
    static ColorDialogHook hook;
    return hook;
}

// Falls back to the main window when no parent is given, then climbs to the top-level widget. A
// null result leaves the dialog without a parent.
QWidget* ParentWidget(CWnd* parent)
{
    if (parent == nullptr)
        parent = AfxGetMainWnd();
    QWidget* w = CWndAccess::Widget(parent);
    return w != nullptr ? w->window() : nullptr;
}

std::string ShowFileDialog(const FileDialogRequest& r, CWnd* parent)
{
    // Qt widgets need an application object, so this must come before the dialog is constructed.
    EnsureGuiApplication();
    QFileDialog dialog(ParentWidget(parent), QString::fromStdString(r.title));
    dialog.setAcceptMode(r.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(r.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the question is switched off when a save request
    // lacks the flag.
    if (!r.open && !(r.flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!r.initialDir.empty())
        dialog.setDirectory(QString::fromStdString(r.initialDir));
    if (!r.fileName.empty())
        dialog.selectFile(QString::fromStdString(r.fileName));
    const std::string filter = ToToolkitFilter(r.filter);
    if (!filter.empty())
        dialog.setNameFilters(QString::fromStdString(filter).split(QStringLiteral(";;")));
    if (!r.defaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(r.defaultExt));
    int answer = 0;
    {
        wnd_detail::ModalLoopScope scope;
        answer = dialog.exec();
    }
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return dialog.selectedFiles().front().toStdString();
}
} // namespace
} // namespace cdlg_detail

// Returns the previous hook so a caller can put it back; an empty hook brings the Qt dialog back.
FileDialogHook SetFileDialogHook(FileDialogHook hook)
{
    return std::exchange(cdlg_detail::FileHook(), std::move(hook));
}

ColorDialogHook SetColorDialogHook(ColorDialogHook hook)
{
    return std::exchange(cdlg_detail::ColorHook(), std::move(hook));
}

std::string ToToolkitFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= matters: a trailing bar still yields a final empty part, and an empty filter yields
    // one empty part, hence no pairs and an empty result.
    while (start <= filter.size())
    {
        const size_t bar = std::min(filter.find('|', start), filter.size());
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::string out;
    // Parts are read as description and pattern pairs. "Text (*.txt)|*.txt;*.log||" gives "Text
    // (*.txt *.log)"; the empty description left by the double bar ends the list, and a
    // description without a pattern is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
    {
        if (parts[i].empty())
            break;
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            c = c == ';' ? ' ' : c;
        // In Qt "*.*" would match only names containing a dot, so a lone "*.*" becomes "*".
        if (patterns == "*.*")
            patterns = "*";
        if (!out.empty())
            out += ";;";
        // Qt takes the patterns from the parentheses, so any already in the description are cut
        // off before the real ones are added.
        const size_t paren = parts[i].find('(');
        const std::string name = paren == std::string::npos ? parts[i] : parts[i].substr(0, paren);
        std::string trimmed = name;
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.pop_back();
        out += trimmed + " (" + patterns + ")";
    }
    return out;
}

std::string WithDefaultExtension(const std::string& path, const std::string& defaultExt)
{
    if (path.empty() || defaultExt.empty())
        return path;
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last separator: "/a.b/file" with "txt" becomes "/a.b/file.txt",
    // while "file.dat" stays as it is.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path;
    return path + "." + (defaultExt.front() == '.' ? defaultExt.substr(1) : defaultExt);
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_open(openFileDialog != FALSE), m_defaultExt(defaultExt != nullptr ? defaultExt : ""),
      m_fileName(fileName != nullptr ? fileName : ""), m_filter(filter != nullptr ? filter : ""),
      m_parent(parent)
{
    m_ofn.Flags = flags;
}

int CFileDialog::DoModal()
{
    FileDialogRequest request;
    request.open = m_open;
    request.title = m_ofn.lpstrTitle;
    request.initialDir = m_ofn.lpstrInitialDir;
    request.fileName = m_fileName;
    request.filter = m_filter;
    request.defaultExt = m_defaultExt;
    request.flags = m_ofn.Flags;
    std::string path;
    // Works on a copy, so a hook that installs another one does not destroy itself while running.
    const FileDialogHook hook = cdlg_detail::FileHook();
    if (hook)
    {
        if (hook(request, &path) != IDOK)
            path.clear();
    }
    else
        path = cdlg_detail::ShowFileDialog(request, m_parent);
    // An empty path means cancel, even if the hook answered IDOK; m_path then keeps its earlier
    // value.
    if (path.empty())
        return IDCANCEL;
    m_path = WithDefaultExtension(path, m_defaultExt);
    return IDOK;
}

std::string CFileDialog::GetFileName() const
{
    return QFileInfo(QString::fromStdString(m_path)).fileName().toStdString();
}

std::string CFileDialog::GetFileExt() const
{
    return QFileInfo(QString::fromStdString(m_path)).suffix().toStdString();
}

std::string CFileDialog::GetFileTitle() const
{
    // Only the last suffix is removed: "a.tar.gz" gives "a.tar", and GetFileExt gives "gz".
    return QFileInfo(QString::fromStdString(m_path)).completeBaseName().toStdString();
}

std::string CFileDialog::GetFolderPath() const
{
    return QFileInfo(QString::fromStdString(m_path)).absolutePath().toStdString();
}

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent)
    : m_color(initial), m_flags(flags), m_parent(parent)
{
}

// Returns the shared array itself, white at first, so changes by a caller appear in the next Qt
// colour dialog.
std::array<COLORREF, 16>& CColorDialog::GetSavedCustomColors()
{
    static std::array<COLORREF, 16> colors = []
    {
        std::array<COLORREF, 16> c{};
        c.fill(RGB(255, 255, 255));
        return c;
    }();
    return colors;
}

int CColorDialog::DoModal()
{
    const ColorDialogHook hook = cdlg_detail::ColorHook();
    if (hook)
    {
        COLORREF chosen = m_color;
        const int result = hook(m_color, &chosen);
        // The hook's colour is taken only on IDOK, and the custom colours are left alone on this
        // path.
        if (result == IDOK)
            m_color = chosen;
        return result;
    }
    EnsureGuiApplication();
    auto& custom = GetSavedCustomColors();
    // Qt keeps its own process-wide custom colours; loading ours each time also discards edits
    // left there by a cancelled dialog.
    for (int i = 0; i < 16; ++i)
    {
        const COLORREF c = custom[static_cast<size_t>(i)];
        QColorDialog::setCustomColor(i, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
    QColorDialog dialog(QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)),
                        cdlg_detail::ParentWidget(m_parent));
    int answer = 0;
    {
        wnd_detail::ModalLoopScope scope;
        answer = dialog.exec();
    }
    if (answer != QDialog::Accepted)
        return IDCANCEL;
    for (int i = 0; i < 16; ++i)
    {
        const QColor c = QColorDialog::customColor(i);
        custom[static_cast<size_t>(i)] = RGB(c.red(), c.green(), c.blue());
    }
    const QColor c = dialog.selectedColor();
    m_color = RGB(c.red(), c.green(), c.blue());
    return IDOK;
}
