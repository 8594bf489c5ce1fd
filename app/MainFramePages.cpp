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

#include <algorithm>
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
    if (path == m_partPagePath)
        m_partPagePath.clear(); // replaced as the user chose
    if (setCurrent)
    {
        m_currentPagePath = path;
        m_pageModified = false;
        OnUpdateFrameTitle(TRUE);
    }
    return true;
}

CMainFrame::ViewGroupLoad CMainFrame::LoadViewGroup(CFlexiStore& store, bool floating, int viewFlag)
{
    ViewGroupLoad load;
    store.BeginGroup();
    for (;;)
    {
        const FlexiRecord* record = store.ReadNext();
        if (record == nullptr)
        {
            if (store.HasError())
                break;
            // At the group's end, or at a view's settings without a readable kind
            // record before them: that view is left out, the views after it still open.
            store.BeginGroup();
            const bool ended = store.GetMissingLevels() > 0;
            store.EndGroup();
            if (ended)
                break;
            ++load.leftOut;
            continue;
        }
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
            ++load.opened;
        }
        else
        {
            // A kind this program has no view for: its settings are passed over.
            store.BeginGroup();
            store.EndGroup();
            ++load.leftOut;
        }
    }
    store.EndGroup();
    return load;
}

bool CMainFrame::LoadPage(const std::string& path, int viewFlag, bool quiet)
{
    // The whole file is checked before the current layout closes, so a file
    // that is not a page, or a damaged one, loses nothing.
    std::int32_t version = 0;
    std::string systemError;
    int viewRecords = 0;
    PageCheck check = CheckPageFile(path, &version, &systemError, &viewRecords);
    CFlexiStore store;
    CStoreFileException failure;
    if (check == PageCheck::ok && !store.Open(path, CFlexiStore::modeRead, &failure))
    {
        check = PageCheck::unreadable;
        systemError = failure.what();
    }
    if (check != PageCheck::ok)
    {
        // A file that is there but was refused is not replaced unasked either.
        if (check != PageCheck::unreadable)
        {
            m_partPagePath = path;
            m_partPageLeftOut = 0;
        }
        const std::string message = PageCheckMessage(check, path, systemError);
        // Quietly (the session page at start-up) only a file that cannot be opened goes
        // unsaid: one that is there and damaged would otherwise lose its views unseen.
        if (quiet && check == PageCheck::unreadable)
            DebugOutputF("%s\r\n", message.c_str());
        else
            AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }

    CloseChildViews();
    CloseFloatFrames();
    bool complete = true;
    int leftOut = 0;
    std::string message;
    try
    {
        store.formatVersion = version;
        store.ReadNext(); // the version, checked above
        int opened = 0;
        for (const bool floating : {false, true})
        {
            const ViewGroupLoad load = LoadViewGroup(store, floating, viewFlag);
            opened += load.opened;
            leftOut += load.leftOut;
        }
        store.Close();
        // Views whose records the damage hid from the load (read as part of another
        // record) are left out all the same.
        leftOut = std::max(leftOut, viewRecords - opened);
        if (leftOut > 0)
            message = PagePartMessage(path, leftOut);
    }
    catch (const std::exception& e)
    {
        store.Abort();
        complete = false;
        message = "The page " + path + " could not be read completely.\n" + e.what();
    }
    if (!message.empty())
    {
        // The file keeps every view it holds until the user agrees to replace it.
        m_partPagePath = path;
        m_partPageLeftOut = leftOut;
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    }
    else if (m_partPagePath == path)
    {
        m_partPagePath.clear(); // read whole now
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

bool CMainFrame::ConfirmReplacePartPage()
{
    const std::string question =
        PageFileTitle(m_currentPagePath) + " could not be read completely when it was opened" +
        (m_partPageLeftOut > 0 ? " (" + ViewCountText(m_partPageLeftOut) + " left out)" : std::string()) +
        ".\nDo you want to replace the file with the views open now?\nNo saves the page under another name.";
    const int answer = AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES)
        return SavePage(m_currentPagePath, true);
    if (answer != IDNO)
        return false;
    std::string path;
    if (m_app.PromptPageFile(true, path, nullptr, this, kFileKindPage) == 0)
        return false;
    return SavePage(path, true);
}

bool CMainFrame::SaveCurrentPage()
{
    if (!m_currentPagePath.empty() && m_currentPagePath == m_partPagePath)
        return ConfirmReplacePartPage();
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
