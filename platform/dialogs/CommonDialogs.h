#pragma once
// Common dialogs: open/save file and colour chooser, on the toolkit's own
// dialogs. A hook may answer in their place (tests, automation).

#include "platform/base/Types.h"

#include <array>
#include <functional>
#include <string>

class CWnd;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

// What a file dialog asks; the hook fills `path` and answers IDOK or IDCANCEL.
struct FileDialogRequest
{
    bool open = true;
    std::string title;
    std::string initialDir;
    std::string fileName;
    std::string filter; // "Name (*.ext)|*.ext|...|" as given
    std::string defaultExt;
    DWORD flags = 0;
};
using FileDialogHook = std::function<int(const FileDialogRequest& request, std::string* path)>;
FileDialogHook SetFileDialogHook(FileDialogHook hook);

class CFileDialog
{
public:
    // `filter`: pairs "Description|patterns" separated by "|", patterns by ";", ended by "||".
    explicit CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr,
                         const char* fileName = nullptr, DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         const char* filter = nullptr, CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;

    struct Options
    {
        DWORD Flags = 0;
        std::string lpstrInitialDir;
        std::string lpstrTitle;
    } m_ofn;

    // IDOK with a chosen path (the default extension added when the name has none), else IDCANCEL.
    virtual int DoModal();
    std::string GetPathName() const { return m_path; }
    std::string GetFileName() const;
    std::string GetFileExt() const;
    std::string GetFileTitle() const;
    std::string GetFolderPath() const;

private:
    bool m_open;
    std::string m_defaultExt;
    std::string m_fileName;
    std::string m_filter;
    CWnd* m_parent;
    std::string m_path;
};

// Converts a "Desc|*.a;*.b|...||" filter into the toolkit's "Desc (*.a *.b);;..." form.
std::string ToToolkitFilter(const std::string& filter);
// The path with `defaultExt` appended when its file name has no extension.
std::string WithDefaultExtension(const std::string& path, const std::string& defaultExt);

using ColorDialogHook = std::function<int(COLORREF initial, COLORREF* chosen)>;
ColorDialogHook SetColorDialogHook(ColorDialogHook hook);

class CColorDialog
{
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CColorDialog() = default;

    virtual int DoModal();
    COLORREF GetColor() const { return m_color; }
    // The sixteen custom colours, shared by every colour dialog of the process.
    static std::array<COLORREF, 16>& GetSavedCustomColors();

private:
    COLORREF m_color;
    DWORD m_flags;
    CWnd* m_parent;
};
