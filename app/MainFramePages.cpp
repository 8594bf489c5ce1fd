// The main frame's pages: saving the layout to a page file, rebuilding it
// from one, the session page and the page commands.

#include "app/FloatFrame.h"
#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "app/PageFile.h"
#include "app/ViewKinds.h"
#include "broker/DebugOutput.h"
#include "chart/BaseChartWnd.h"
#include "chart/BaseFrame.h"
#include "core/store/FlexiStore.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Folders.h"

#include <exception>

namespace
{
void WriteViews(CFlexiStore& store, const std::vector<CBaseChartWnd*>& views)
{
    store.BeginGroup();
    for (CBaseChartWnd* view : views)
    {
        store.WriteInt(kPageTagViewKind, view->GetViewKind());
        view->SaveSettings(store);
    }
    store.EndGroup();
}
} // namespace

std::vector<CBaseChartWnd*> CMainFrame::ChildViewsBackToFront() const
{
    std::vector<CBaseChartWnd*> views;
    for (CMDIChildWnd* child = NextChildFrame(nullptr); child != nullptr; child = NextChildFrame(child))
    {
        auto* host = dynamic_cast<CBaseFrame*>(child);
        if (host != nullptr && host->GetView() != nullptr)
            views.insert(views.begin(), host->GetView());
    }
    return views;
}

std::vector<CBaseChartWnd*> CMainFrame::FloatingViewsBackToFront() const
{
    std::vector<CBaseChartWnd*> views;
    for (CFloatFrame* frame : m_floatFrames)
    {
        if (frame->GetOwnerFrame() == GetSafeHwnd() && frame->GetView() != nullptr)
            views.insert(views.begin(), frame->GetView());
    }
    return views;
}

bool CMainFrame::SavePage(const std::string& path, bool setCurrent)
{
    CFlexiStore store;
    CStoreFileException failure;
    std::string reason;
    bool saved = false;
    if (store.Open(path, CFlexiStore::modeWrite, &failure))
    {
        try
        {
            store.WriteInt(kPageTagVersion, kPageVersion);
            WriteViews(store, ChildViewsBackToFront());
            WriteViews(store, FloatingViewsBackToFront());
            store.BeginGroup();
            store.EndGroup();
            store.Close();
            saved = true;
        }
        catch (const std::exception& e)
        {
            // The file that was there before stays as it was.
            store.Abort();
            reason = e.what();
        }
    }
    else
    {
        reason = failure.what();
    }
    if (!saved)
    {
        AfxMessageBox("The page could not be saved to " + path + ".\n" + reason, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (setCurrent)
    {
        m_currentPagePath = path;
        m_pageModified = false;
        OnUpdateFrameTitle(TRUE);
    }
    return true;
}

void CMainFrame::LoadViewGroup(CFlexiStore& store, bool floating, int viewFlag)
{
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag != kPageTagViewKind || record->kind != CFlexiStore::kindInt)
            continue;
        const int kind = record->GetInt();
        CBaseChartWnd* view = nullptr;
        if (FindViewKind(kind) != nullptr)
            view = floating ? CreateFloatingView(kind, -1, nullptr, nullptr)
                            : CreateChildView(kind, -1, nullptr, nullptr, false);
        if (view != nullptr)
        {
            view->LoadSettings(store, viewFlag);
        }
        else
        {
            // A kind this program has no view for: its settings are passed over.
            store.BeginGroup();
            store.EndGroup();
        }
    }
    store.EndGroup();
}

bool CMainFrame::LoadPage(const std::string& path, int viewFlag, bool quiet)
{
    // The whole file is checked before the current layout closes, so a file
    // that is not a page, or a damaged one, loses nothing.
    std::int32_t version = 0;
    std::string systemError;
    PageCheck check = CheckPageFile(path, &version, &systemError);
    CFlexiStore store;
    CStoreFileException failure;
    if (check == PageCheck::ok && !store.Open(path, CFlexiStore::modeRead, &failure))
    {
        check = PageCheck::unreadable;
        systemError = failure.what();
    }
    if (check != PageCheck::ok)
    {
        const std::string message = PageCheckMessage(check, path, systemError);
        if (quiet)
            DebugOutputF("%s\r\n", message.c_str());
        else
            AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }

    CloseChildViews();
    CloseFloatFrames();
    bool complete = true;
    try
    {
        store.formatVersion = version;
        store.ReadNext(); // the version, checked above
        LoadViewGroup(store, false, viewFlag);
        LoadViewGroup(store, true, viewFlag);
        store.Close();
    }
    catch (const std::exception& e)
    {
        store.Abort();
        complete = false;
        const std::string message = "The page " + path + " could not be read completely.\n" + e.what();
        if (quiet)
            DebugOutputF("%s\r\n", message.c_str());
        else
            AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    }
    m_pageModified = false;
    OnUpdateFrameTitle(TRUE);
    return complete;
}

void CMainFrame::OpenDefaultPage()
{
    std::string path = GetSessionPagePath();
    if (!FileExists(path))
        path = m_app.GetUserFolder() + "/Basic.kvp";
    LoadPage(path, 1, true);
    OnUpdateFrameTitle(TRUE);
}

bool CMainFrame::SaveCurrentPage()
{
    if (!m_currentPagePath.empty())
        return SavePage(m_currentPagePath, true);
    std::string path;
    if (m_app.PromptPageFile(true, path, nullptr, this, kFileKindPage) == 0)
        return false;
    return SavePage(path, true);
}

void CMainFrame::NewPage()
{
    if (!PromptSaveModified())
        return;
    CloseChildViews();
    CloseFloatFrames();
    m_currentPagePath.clear();
    OnUpdateFrameTitle(TRUE);
}

void CMainFrame::OpenPage()
{
    if (!PromptSaveModified())
        return;
    std::string path;
    if (m_app.PromptPageFile(false, path, nullptr, this, kFileKindPage) == 0)
        return;
    if (LoadPage(path, 1, false) && path != m_currentPagePath)
        SetCurrentPagePath(path);
}

void CMainFrame::SavePageAs()
{
    std::string path;
    if (m_app.PromptPageFile(true, path, nullptr, this, kFileKindPage) != 0)
        SavePage(path, true);
}
