/*
 * Puts an HWND-style window API on top of Qt widgets: a window is a handle in a locked registry,
 * the CWnd object behind it and a WndWidget. SyncGeometry and RecalcNonClient turn size and frame
 * changes into messages. Invalid areas gather in updateRegion until ServePaint sends WM_PAINT, and
 * PaintWindow then copies the back buffer to the screen. Handlers may destroy their own window, so
 * code here keeps the handle in a local and looks it up again after a Dispatch before using the
 * object. Teardown sends WM_DESTROY down the tree and WM_NCDESTROY back up, and ends in
 * FinishDestroy.
 */
#include "platform/window/Wnd.h"

#include "platform/paint/GdiObjects.h"
#include "platform/paint/detail/DcAttach.h"
#include "platform/window/Application.h"
#include "platform/window/HandlerExceptions.h"
#include "platform/window/ModalLoops.h"
#include "platform/window/NonClient.h"
#include "platform/window/WndDc.h"
#include "platform/window/detail/MenuHooks.h"
#include "platform/window/detail/WndWidget.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace wnd_detail
{
namespace
{
// Maps handles to window objects. The mutex covers the map and the counter, because PostMessage
// and IsWindow look handles up from other threads too. A handle is a number cast to HWND and must
// not be dereferenced.
struct Registry
{
    std::mutex mutex;
    std::unordered_map<HWND, CWnd*> windows;
    std::uintptr_t next = 0x10000; // never 0 or the HWND_* placements, never reused
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// What a class name stands for. CreateEx copies these values into the window, so registering a
// name again affects windows created later and leaves existing ones as they are.
struct WndClass
{
    UINT style = 0;
    HCURSOR cursor = nullptr;
    COLORREF background = kNoClassBackground;
    ControlFactory factory; // the class behaviour of standard controls
};

struct ClassTable
{
    std::mutex mutex;
    // CreateEx falls back to "AfxWnd" when it is given no class name, so this entry has to be
    // there from the start.
    std::map<std::string, WndClass> classes{
        {"AfxWnd", WndClass{CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr, kNoClassBackground, {}}}};
    std::deque<std::string> generatedNames; // stable storage for AfxRegisterWndClass
};

ClassTable& Classes()
{
    static ClassTable table;
    return table;
}

// Copies the class out under the lock, so the caller can go on using it while another thread
// registers classes.
bool FindClass(const std::string& name, WndClass* found)
{
    // The standard controls are registered on the first lookup, and before the table is locked:
    // RegisterControlClass takes the same non-recursive mutex and would deadlock under it.
    static std::once_flag standardControls;
    std::call_once(standardControls, RegisterStandardControlClasses);
    auto& table = Classes();
    std::lock_guard lock(table.mutex);
    auto it = table.classes.find(name);
    if (it == table.classes.end())
        return false;
    *found = it->second;
    return true;
}

// Takes a snapshot to walk while handlers run. They may destroy windows or change the list, which
// would break an iterator over it; a handle that has gone stale finds nothing in LookupWnd, since
// numbers are not reused.
std::vector<HWND> HandlesOf(const std::vector<CWnd*>& windows)
{
    std::vector<HWND> handles;
    handles.reserve(windows.size());
    for (CWnd* w : windows)
        handles.push_back(w->GetSafeHwnd());
    return handles;
}

WndImpl& ImplOf(const CWnd& wnd)
{
    return CWndAccess::Impl(wnd);
}

// The window size less its frame, held at 0 when the frame is larger than the window. A 200x100
// window with margins 1, 20, 1, 1 (left, top, right, bottom) has a 198x79 client area.
QSize ClientSize(const WndImpl& impl, QSize windowSize)
{
    const QSize s = windowSize.shrunkBy(impl.ncMargins);
    return QSize(std::max(0, s.width()), std::max(0, s.height()));
}

QRect ClientQRect(const WndImpl& impl)
{
    return impl.widget ? QRect(QPoint(0, 0), ClientSize(impl, impl.widget->size())) : QRect();
}

// Where the client area starts inside the widget. Add it to go from client to widget coordinates,
// subtract it to go back; regions in updateRegion are in client coordinates, the back buffer and
// toolkit updates in widget coordinates.
QPoint ClientOffset(const WndImpl& impl)
{
    return QPoint(impl.ncMargins.left(), impl.ncMargins.top());
}

// Children are placed in their parent's client coordinates.
QPoint ParentOffset(const WndImpl& impl)
{
    // A child widget's toolkit position counts from the parent widget's corner, frame included.
    // With a parent frame of 1 left and 20 top, a child asked to be at (10, 10) is placed at (11,
    // 30). A top-level window needs no shift.
    return (impl.style & WS_CHILD) && impl.parent != nullptr ? ClientOffset(CWndAccess::Impl(*impl.parent))
                                                             : QPoint(0, 0);
}

// An inverted rectangle becomes an empty one at its left and top, as negative sizes are raised to
// 0.
QRect ToQRect(const CRect& r)
{
    return QRect(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}

// Built from the width and height because QRect::right() is the last pixel inside: a QRect at 10
// with width 5 has right() 14, while CRect wants the edge after it, 15.
CRect FromQRect(const QRect& r)
{
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// Fills the parts of a new back buffer that have no old pixels; white where the class names no
// background.
COLORREF InitialFill(const WndImpl& impl)
{
    return impl.classBackground != kNoClassBackground ? impl.classBackground : RGB(255, 255, 255);
}

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The pixel memory of back buffers that went away (a window resized, closed or made again),
// kept for the next ones: fresh memory from the system is faulted in page by page on first
// touch, which cost more than all the drawing of a start or a resize. Small images come from
// the allocator's own heap as before. What is kept stays small beside the program's resident
// memory: a few full-screen buffers at most.
class BackingPool
{
public:
    // 256 KiB, which is a 256x256 image at 4 bytes a pixel. Anything smaller bypasses the pool.
    static constexpr std::size_t kSmallest = std::size_t{256} << 10;
    // 16 MiB. Two 1920x1080 buffers of 8,294,400 bytes fit within it, a third pushes out the
    // oldest.
    static constexpr std::size_t kKeptBytes = std::size_t{16} << 20;
    static constexpr std::size_t kKeptBuffers = 4;

    // Returns an image whose pixels are not cleared: a pooled buffer still holds what its last
    // user drew, so the caller has to fill it. When no pooled memory is to be had, it falls back
    // on an image that allocates for itself, which is null if that fails too.
    static QImage Make(QSize size)
    {
        const auto bytesPerLine = static_cast<std::size_t>(size.width()) * 4;
        const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(size.height());
        if (size.isEmpty() || bytes < kSmallest)
            return QImage(size, QImage::Format_RGB32);
        Buffer* buffer = Instance().Take(bytes);
        if (buffer == nullptr)
            return QImage(size, QImage::Format_RGB32);
        // The image does not own this memory. It calls Release when its last copy goes away, so
        // the buffer must stay out of m_kept until then; Take has already removed it.
        return QImage(buffer->pixels, size.width(), size.height(), static_cast<qsizetype>(bytesPerLine),
                      QImage::Format_RGB32, &BackingPool::Release, buffer);
    }

private:
    struct Buffer
    {
        std::size_t capacity = 0;
        uchar* pixels = nullptr;
    };

    static BackingPool& Instance()
    {
        // Never destroyed: images may be released during the process's exit.
        static auto* pool = new BackingPool;
        return *pool;
    }

    // The smallest kept buffer that holds `bytes` without wasting more than half of it, else
    // a new one.
    Buffer* Take(std::size_t bytes)
    {
        {
            // The lock ends with this block, so that a large allocation does not hold up other
            // threads that release images.
            std::lock_guard guard(m_lock);
            auto best = m_kept.end();
            // A kept buffer of 8,294,400 bytes serves a request for 5,000,000, since half of it is
            // 4,147,200. For 4,000,000 it is passed over as too wasteful. Among those that fit,
            // the smallest wins.
            for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
                if ((*it)->capacity >= bytes && (*it)->capacity / 2 <= bytes &&
                    (best == m_kept.end() || (*it)->capacity < (*best)->capacity))
                    best = it;
            if (best != m_kept.end())
            {
                Buffer* buffer = *best;
                m_keptBytes -= buffer->capacity;
                m_kept.erase(best);
                return buffer;
            }
        }
        // A new buffer has exactly the size asked for; its capacity stays the same through later
        // reuse by smaller images.
        auto* pixels = static_cast<uchar*>(std::malloc(bytes));
        return pixels != nullptr ? new Buffer{bytes, pixels} : nullptr;
    }

    // The image's last copy went away (on any thread); the oldest kept buffers make room.
    static void Release(void* info)
    {
        auto* buffer = static_cast<Buffer*>(info);
        BackingPool& pool = Instance();
        std::vector<Buffer*> dropped;
        {
            std::lock_guard guard(pool.m_lock);
            // A buffer over the whole limit is not taken in, as it would push out everything else
            // and then have to go itself. A 3840x2160 image needs 33,177,600 bytes and is freed
            // directly.
            if (buffer->capacity <= kKeptBytes)
            {
                pool.m_kept.push_back(buffer);
                pool.m_keptBytes += buffer->capacity;
                buffer = nullptr;
            }
            // Both limits hold again when the loop ends. The newest buffer is at the back and fits
            // by itself, so it is the older ones that make room.
            while (pool.m_keptBytes > kKeptBytes || pool.m_kept.size() > kKeptBuffers)
            {
                dropped.push_back(pool.m_kept.front());
                pool.m_keptBytes -= pool.m_kept.front()->capacity;
                pool.m_kept.pop_front();
            }
        }
        if (buffer != nullptr)
            dropped.push_back(buffer);
        // Freed after the lock is given up, since returning large blocks to the system can take
        // time.
        for (Buffer* old : dropped)
        {
            std::free(old->pixels);
            delete old;
        }
    }

    std::mutex m_lock;
    std::deque<Buffer*> m_kept; // oldest first
    std::size_t m_keptBytes = 0;
};

// The image at the widget's current size: the pixels every size since the last one kept,
// the rest in the class background.
void RealizeBacking(WndImpl& impl)
{
    // Does the work that ResizeBacking put off. Several resizes between two paints thus cost one
    // allocation and one copy.
    if (!impl.backingStale || !impl.widget)
        return;
    impl.backingStale = false;
    QImage image = BackingPool::Make(impl.widget->size());
    if (image.isNull())
    {
        // Called before the image is replaced, here and at the other places that assign
        // impl.backing; a new place that assigns it must do the same.
        CDcAttach::ImageChanging(&impl.backing);
        impl.backing = QImage();
        return;
    }
    image.fill(ToQColor(InitialFill(impl)));
    // Cut to both images, so the copy reads and writes inside them even when the buffer shrank or
    // there was no old one.
    const QRect kept = impl.keptPixels.intersected(image.rect()).intersected(impl.backing.rect());
    if (!kept.isEmpty())
    {
        // The painter's scope ends before the image is handed to impl.backing, so nothing is still
        // drawing on it when it is shared.
        QPainter p(&image);
        p.drawImage(kept, impl.backing, kept);
    }
    CDcAttach::ImageChanging(&impl.backing);
    impl.backing = image;
}

// `oldSize` and `newSize` are client sizes; the image covers the whole window.
void ResizeBacking(WndImpl& impl, QSize oldSize, QSize newSize)
{
    // Records a size change without allocating: it notes which pixels survive and which client
    // area must be painted, and leaves the new image to RealizeBacking. An empty window drops its
    // image and has nothing left to paint.
    const QSize whole = impl.widget ? impl.widget->size() : newSize;
    if (whole.isEmpty())
    {
        CDcAttach::ImageChanging(&impl.backing);
        impl.backing = QImage();
        impl.backingStale = false;
        impl.updateRegion = QRegion();
        return;
    }
    const QRect covered(QPoint(0, 0), whole);
    // If an earlier resize is still waiting, the kept part can only get smaller. Going from
    // 800x600 to 500x600 and back to 800x600 before a paint keeps 500x600, because the pixels
    // beyond were out of the window for a moment.
    impl.keptPixels =
        impl.backingStale ? impl.keptPixels.intersected(covered) : impl.backing.rect().intersected(covered);
    impl.backingStale = true;
    const QRect all(QPoint(0, 0), newSize);
    // A width of -1 stands for no size yet. CreateEx and ChangeChildState lead here that way, and
    // the whole client area is then painted.
    const bool first = oldSize.width() < 0;
    const bool redrawAll = first || ((impl.classStyle & CS_HREDRAW) && oldSize.width() != newSize.width()) ||
                           ((impl.classStyle & CS_VREDRAW) && oldSize.height() != newSize.height());
    // Without the redraw class styles, only newly uncovered area is invalid: growing from 400x300
    // to 500x300 exposes the 100x300 strip on the right. With CS_HREDRAW the same change
    // invalidates all 500x300.
    QRegion exposed = redrawAll ? QRegion(all) : QRegion(all).subtracted(QRect(QPoint(0, 0), oldSize));
    // Earlier invalid area that now lies outside the client area is dropped, so it cannot keep the
    // region from becoming empty.
    impl.updateRegion = impl.updateRegion.united(exposed).intersected(all);
    if (!impl.ncMargins.isNull())
    {
        // The frame depends on the window's size, so it is drawn again even when no client area
        // was exposed.
        impl.ncPaintPending = true;
        if (impl.widget)
            impl.widget->update();
    }
    if (!exposed.isEmpty())
    {
        impl.erasePending = true;
        if (impl.widget)
            impl.widget->update(exposed.translated(ClientOffset(impl)));
    }
}

// The wParam for WM_SIZE. For a top-level window impl.widget must not be null; callers check it
// after their last Dispatch.
UINT SizeType(const WndImpl& impl)
{
    // A child keeps its state in its style; a top-level window in the toolkit's.
    const bool child = (impl.style & WS_CHILD) != 0;
    if (child ? (impl.style & WS_MINIMIZE) != 0 : impl.widget->isMinimized())
        return SIZE_MINIMIZED;
    if (child ? (impl.style & WS_MAXIMIZE) != 0 : impl.widget->isMaximized())
        return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

// Maximising a child fills its parent's client area; minimising shrinks it to
// an icon-sized window at the parent's bottom left; both keep the rectangle
// (parent client coordinates) that restoring brings back.
void ChangeChildState(CWnd& wnd, int command)
{
    WndImpl& impl = ImplOf(wnd);
    const bool maximize = command == SW_MAXIMIZE;
    const bool minimize =
        command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
    const bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL;
    const DWORD state = impl.style & (WS_MAXIMIZE | WS_MINIMIZE);
    // SW_SHOW and similar commands leave a child's state alone, and restoring a child that is
    // neither maximized nor minimized does nothing, so restoreRect is not used before it was set.
    if (!maximize && !minimize && !(restore && state != 0))
        return;
    // Saved only when leaving the normal state. Going from maximized to minimized keeps the first
    // rectangle, so restoring brings back the normal place and not the maximized one.
    if (state == 0)
    {
        CRect r;
        wnd.GetWindowRect(&r);
        impl.parent->ScreenToClient(&r);
        impl.restoreRect = ToQRect(r);
    }
    impl.style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
    QRect target = impl.restoreRect;
    if (maximize)
    {
        impl.style |= WS_MAXIMIZE;
        target = ClientQRect(ImplOf(*impl.parent));
    }
    else if (minimize)
    {
        impl.style |= WS_MINIMIZE;
        const QSize icon(GetSystemMetrics(SM_CXMINIMIZED), GetSystemMetrics(SM_CYMINIMIZED));
        // Bottom left of the parent's client area: with a client height of 600 and an icon height
        // of 30 the child goes to y = 570.
        target = QRect(QPoint(0, ClientQRect(ImplOf(*impl.parent)).height() - icon.height()), icon);
    }
    // The target is in client coordinates and the toolkit wants widget coordinates. ShowWindow
    // calls SyncGeometry afterwards, which finds lastSize cleared, sends WM_SIZE with the new type
    // and has the whole client area painted.
    impl.widget->setGeometry(target.translated(ParentOffset(impl)));
    // The size type changed even where the size did not.
    impl.lastSize = QSize(-1, -1);
}

// Ends the window's running loops when it is destroyed. Their results are left as they were, and
// RunModalLoop sees from the missing handle that it must not touch the list again.
void EndModalLoops(WndImpl& impl)
{
    for (ModalState* state : impl.modal)
        state->loop->exit();
    impl.modal.clear();
}

void RemoveFrom(std::vector<CWnd*>& list, CWnd* wnd)
{
    list.erase(std::remove(list.begin(), list.end(), wnd), list.end());
}

} // namespace

// Registers a class together with the factory that makes its control behaviour. A name that is
// already there is replaced.
void RegisterControlClass(const char* className, UINT classStyle, ControlFactory factory)
{
    auto& table = Classes();
    std::lock_guard lock(table.mutex);
    table.classes[className] = WndClass{classStyle, nullptr, kNoClassBackground, std::move(factory)};
}

// Takes a window out of the program: registry, shared UI state, timers, modal loops, parent lists,
// widget and buffer. It sends no message of its own apart from the quit it may post. A second call
// returns at once, because the handle is already null.
void FinishDestroy(CWnd& wnd)
{
    WndImpl& impl = ImplOf(wnd);
    const HWND handle = impl.handle.load();
    if (handle == nullptr)
        return;
    // Unregistered first, so that posted messages, timers and lookups made during the rest of this
    // function no longer find the window.
    UnregisterWnd(handle);
    impl.handle = nullptr;
    // The shared state refers to windows by handle. Clearing the fields that name this one keeps
    // the next focus, capture or activation change from treating it as the previous window.
    UiState& ui = Ui();
    if (ui.focus == handle)
        ui.focus = nullptr;
    if (ui.capture == handle)
    {
        ui.capture = nullptr;
        if (impl.widget)
            impl.widget->releaseMouse();
    }
    if (ui.clickWnd == handle)
        ui.clickWnd = nullptr;
    if (ui.hover == handle)
        ui.hover = nullptr;
    if (ui.active == handle)
        ui.active = nullptr;
    if (impl.widget)
    {
        for (const auto& [id, toolkitId] : impl.timers)
            impl.widget->killTimer(toolkitId);
    }
    impl.timers.clear();
    EndModalLoops(impl);
    if (impl.parent != nullptr)
    {
        // A child sits in one list and an owned pop-up in the other. Removing it from both saves
        // asking which, and a missing entry does no harm.
        RemoveFrom(ImplOf(*impl.parent).children, &wnd);
        RemoveFrom(ImplOf(*impl.parent).owned, &wnd);
        impl.parent = nullptr;
    }
    // The end of the main window ends the program: the pointer is cleared before it dangles, then
    // the message loop is told to quit.
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == &wnd)
    {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    if (WndWidget* widget = impl.widget.data())
    {
        // Detached before it is hidden, so that the events hide() raises are not handled for a
        // window that has already left the registry.
        widget->Detach();
        widget->hide();
        // The widget may be inside one of its own event handlers.
        if (g_handling != nullptr)
            widget->deleteLater();
        else
            delete widget;
    }
    impl.widget = nullptr;
    // The lists are emptied, not walked: FreeChildren has dealt with the children before, and
    // owned windows were destroyed earlier still.
    impl.children.clear();
    impl.owned.clear();
    CDcAttach::ImageChanging(&impl.backing);
    impl.backing = QImage();
    impl.backingStale = false;
    impl.updateRegion = QRegion();
    impl.paintRegion = QRegion();
    impl.style &= ~WS_VISIBLE;
    // Values no real geometry has, so that the first SyncGeometry after a new CreateEx on the same
    // object reports both position and size. The other resets here serve the same reuse.
    impl.lastPos = QPoint(INT_MIN, INT_MIN);
    impl.lastSize = QSize(-1, -1);
    impl.inPaint = impl.paintBegun = impl.erasePending = false;
    impl.hovered = impl.trackLeave = false;
    impl.destroying = false;
    impl.control.reset();
}

namespace
{
// Sends WM_DESTROY to the window and then down its tree, parents before children. The destroying
// mark is set before the message, so a DestroyWindow call from the handler returns FALSE and does
// not start a second teardown.
void SendDestroyMessages(CWnd& wnd)
{
    const HWND handle = wnd.GetSafeHwnd();
    ImplOf(wnd).destroying = true;
    Dispatch(&wnd, WM_DESTROY, 0, 0);
    if (LookupWnd(handle) != &wnd)
        return;
    // The list is read after WM_DESTROY, so children that the handler destroyed itself are no
    // longer in it.
    for (HWND child : HandlesOf(ImplOf(wnd).children))
    {
        if (CWnd* c = LookupWnd(child))
            SendDestroyMessages(*c);
    }
}

// Owned pop-ups are windows of their own and go through a full DestroyWindow, not through their
// owner's walk down the children.
void DestroyOwned(CWnd& wnd)
{
    for (HWND owned : HandlesOf(ImplOf(wnd).owned))
    {
        if (CWnd* o = LookupWnd(owned))
            o->DestroyWindow();
    }
}

void FreeWindows(CWnd& wnd);

void FreeChildren(CWnd& wnd)
{
    for (HWND child : HandlesOf(ImplOf(wnd).children))
    {
        if (CWnd* c = LookupWnd(child))
        {
            // A child's pop-ups go before the child. Destroying them runs handlers that may remove
            // the child as well, hence the second lookup.
            DestroyOwned(*c);
            if (LookupWnd(child) == c)
                FreeWindows(*c);
        }
    }
}

// Frees the tree from the bottom up. For a frame holding a panel holding a button, WM_DESTROY
// arrives as frame, panel, button, and WM_NCDESTROY as button, panel, frame, so a parent object
// still exists while its children end.
void FreeWindows(CWnd& wnd)
{
    const HWND handle = wnd.GetSafeHwnd();
    FreeChildren(wnd);
    if (LookupWnd(handle) != &wnd)
        return;
    Dispatch(&wnd, WM_NCDESTROY, 0, 0);
    // A handler that skipped the default left the window linked; `wnd` may be deleted otherwise.
    if (LookupWnd(handle) == &wnd)
        FinishDestroy(wnd);
}

Qt::CursorShape CursorShape(HCURSOR cursor)
{
    // A cursor handle is the IDC_ number itself, as LoadCursor makes it, so there is nothing to
    // load or free. Null hides the cursor; an unknown number shows the arrow.
    switch (static_cast<UINT>(reinterpret_cast<std::uintptr_t>(cursor)))
    {
    case IDC_IBEAM:
        return Qt::IBeamCursor;
    case IDC_WAIT:
        return Qt::WaitCursor;
    case IDC_CROSS:
        return Qt::CrossCursor;
    case IDC_UPARROW:
        return Qt::UpArrowCursor;
    case IDC_SIZENWSE:
        return Qt::SizeFDiagCursor;
    case IDC_SIZENESW:
        return Qt::SizeBDiagCursor;
    case IDC_SIZEWE:
        return Qt::SizeHorCursor;
    case IDC_SIZENS:
        return Qt::SizeVerCursor;
    case IDC_SIZEALL:
        return Qt::SizeAllCursor;
    case IDC_NO:
        return Qt::ForbiddenCursor;
    case IDC_HAND:
        return Qt::PointingHandCursor;
    case IDC_APPSTARTING:
        return Qt::BusyCursor;
    case IDC_HELP:
        return Qt::WhatsThisCursor;
    case 0:
        return Qt::BlankCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Window operations asked for off the UI thread run there later, if the window still exists.
bool HandOff(HWND handle, std::function<void(CWnd&)> action)
{
    // Returns false on the UI thread, where the caller does the work itself, and true once the
    // action is posted. The action carries the handle and not the object, which may be deleted
    // before it runs.
    if (IsUiThread())
        return false;
    PostToUiThread(
        [handle, action = std::move(action)]
        {
            if (CWnd* wnd = LookupWnd(handle))
                action(*wnd);
        });
    return true;
}

// The pop-ups owned by a child window and its descendants (a combo's drop list) are toolkit
// children of the window the child was in when they were made. When the child moves to another
// window they follow it: the old window's end would otherwise take their widgets along, while
// their handles live on.
void MoveOwnedWindows(CWnd& wnd, QWidget* top)
{
    WndImpl& impl = ImplOf(wnd);
    for (CWnd* owned : impl.owned)
    {
        QWidget* widget = ImplOf(*owned).widget;
        if (widget == nullptr || widget->parentWidget() == top)
            continue;
        // Read before setParent, which hides the window, so that a pop-up that was open is shown
        // again and a closed one stays closed.
        const bool visible = widget->isVisible();
        widget->setParent(top, widget->windowFlags()); // hides the window
        if (visible)
            widget->show();
    }
    // Only child windows are walked. A pop-up owned by another pop-up is a toolkit child of that
    // one and moves along with it.
    for (CWnd* child : impl.children)
        MoveOwnedWindows(*child, top);
}

void ApplyZOrder(CWnd& wnd, const CWnd* insertAfter, UINT flags)
{
    WndImpl& impl = ImplOf(wnd);
    QWidget* widget = impl.widget;
    const bool child = (impl.style & WS_CHILD) != 0;
    // A top-level window is placed through the toolkit alone. The wnd* markers are recognised by
    // address; any value but wndBottom brings the window to the front.
    if (!child)
    {
        if (insertAfter == &CWnd::wndTopMost || insertAfter == &CWnd::wndNoTopMost)
        {
            const bool topMost = insertAfter == &CWnd::wndTopMost;
            // Changing the flag hides the window, so its visibility is noted first and restored
            // after. WS_EX_TOPMOST is kept in step with the toolkit's flag.
            const bool visible = widget->isVisible();
            widget->setWindowFlag(Qt::WindowStaysOnTopHint, topMost); // hides the window
            impl.exStyle = topMost ? (impl.exStyle | WS_EX_TOPMOST) : (impl.exStyle & ~WS_EX_TOPMOST);
            if (visible)
            {
                widget->setAttribute(Qt::WA_ShowWithoutActivating, (flags & SWP_NOACTIVATE) != 0);
                widget->show();
            }
        }
        if (insertAfter == &CWnd::wndBottom)
            widget->lower();
        else
            widget->raise();
        // Raising alone does not activate, so activation is asked for separately, unless the
        // caller forbids it.
        if (!(flags & SWP_NOACTIVATE) && widget->isVisible())
            widget->activateWindow();
        return;
    }
    // The children list is the z-order, topmost first, and must change together with the toolkit's
    // stacking: GetWindow and GetDlgItem read the list, the screen follows the widgets.
    auto& siblings = ImplOf(*impl.parent).children;
    RemoveFrom(siblings, &wnd);
    if (insertAfter == nullptr || insertAfter == &CWnd::wndTop || insertAfter == &CWnd::wndTopMost ||
        insertAfter == &CWnd::wndNoTopMost)
    {
        siblings.insert(siblings.begin(), &wnd);
        widget->raise();
        return;
    }
    // The window has already been taken out of the list. With A, B, C from the top, placing C
    // after A searches A, B and inserts behind A, giving A, C, B. An insertAfter that is not a
    // sibling sends the window to the bottom.
    auto it = std::find(siblings.begin(), siblings.end(), insertAfter);
    if (insertAfter == &CWnd::wndBottom || it == siblings.end())
    {
        siblings.push_back(&wnd);
        widget->lower();
        return;
    }
    siblings.insert(it + 1, &wnd);
    widget->stackUnder(ImplOf(*insertAfter).widget);
}
} // namespace

// Returns true when the caller must give up. It reports the operation on stderr first, and a build
// without NDEBUG stops right there, so that misuse shows up during development; other builds go on
// with the caller's failure value.
bool ReportOffUiThread(const char* operation)
{
    // No toolkit yet (so no window it could touch), or one made elsewhere on this thread.
    if (QCoreApplication::instance() == nullptr || IsUiThread())
        return false;
    std::fputs("window operation off the UI thread refused: ", stderr);
    std::fputs(operation, stderr);
    std::fputs("\n", stderr);
#ifndef NDEBUG
    std::abort();
#endif
    return true;
}

// Focus, capture, hover, activation and cursor of the program. It has no lock, which is why the
// functions that use it refuse other threads.
UiState g_ui;
// The message being handled now, null outside of one. Default() passes it on unchanged, and
// FinishDestroy takes it as the sign that a widget may still be running one of its event handlers.
const HandledMessage* g_handling = nullptr;

[[gnu::noinline, gnu::cold]] LRESULT SendOffUiThread(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (wnd.GetSafeHwnd() == nullptr || RefusedOffUiThread("SendMessage"))
        return 0;
    return Dispatch(&wnd, message, wParam, lParam); // a toolkit made outside EnsureGuiApplication
}

// Gives out the next number and links it to the object. The caller stores the handle in the window
// itself.
HWND RegisterWnd(CWnd* wnd)
{
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const HWND handle = reinterpret_cast<HWND>(registry.next++);
    registry.windows.emplace(handle, wnd);
    return handle;
}

void ReplaceWnd(HWND handle, CWnd* wnd)
{
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.windows[handle] = wnd;
}

void UnregisterWnd(HWND handle)
{
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.windows.erase(handle);
}

// The lock protects the map and not the window. The pointer is good until something runs that may
// destroy the window, so look the handle up again after sending a message; on other threads, post
// by handle instead.
CWnd* LookupWnd(HWND handle)
{
    if (handle == nullptr)
        return nullptr;
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.windows.find(handle);
    return it == registry.windows.end() ? nullptr : it->second;
}

// Compares the widget's geometry with what was last reported and sends WM_MOVE and WM_SIZE for the
// difference. It may be called as often as needed, since an unchanged geometry sends nothing.
void SyncGeometry(CWnd& wnd)
{
    WndImpl& impl = ImplOf(wnd);
    if (!impl.widget)
        return;
    const HWND handle = wnd.GetSafeHwnd();
    const QRect g = impl.widget->geometry();
    if (g.topLeft() != impl.lastPos)
    {
        // Stored before the message is sent, so a handler that moves the window again and comes
        // back in here compares with the current place and does not repeat this report.
        impl.lastPos = g.topLeft();
        // WM_MOVE carries the client area's corner. A child widget at (30, 50), under a parent
        // frame of (1, 20) and with its own frame of (2, 2), reports (31, 32).
        const QPoint client = g.topLeft() - ParentOffset(impl) + ClientOffset(impl);
        Dispatch(&wnd, WM_MOVE, 0, MAKELPARAM(client.x(), client.y()));
        if (LookupWnd(handle) != &wnd || !impl.widget)
            return;
    }
    if (g.size() != impl.lastSize)
    {
        // Worked out before RecalcNonClient, which may change the margins: the old client size
        // belongs to the old frame. The -1 marker is passed on as it is.
        const QSize oldClient = impl.lastSize.width() < 0 ? impl.lastSize : ClientSize(impl, impl.lastSize);
        impl.lastSize = g.size();
        // The frame comes first, because the client size sent with WM_SIZE depends on it. The
        // buffer is resized before WM_SIZE, so that a handler can already draw.
        RecalcNonClient(wnd);
        if (LookupWnd(handle) != &wnd || !impl.widget)
            return;
        const QSize client = ClientSize(impl, g.size());
        ResizeBacking(impl, oldClient, client);
        Dispatch(&wnd, WM_SIZE, SizeType(impl), MAKELPARAM(client.width(), client.height()));
    }
}

// Asks the window for its client rectangle and keeps the answer as four margins. Set notifySize
// where no WM_SIZE follows by itself, as in SetWindowPos with SWP_FRAMECHANGED; SyncGeometry sends
// its own.
void RecalcNonClient(CWnd& wnd, bool notifySize)
{
    WndImpl& impl = ImplOf(wnd);
    if (!impl.widget)
        return;
    const HWND handle = wnd.GetSafeHwnd();
    const QRect g = impl.widget->geometry().translated(-ParentOffset(impl));
    const CRect window = FromQRect(g);
    NCCALCSIZE_PARAMS params;
    params.rgrc[0] = window;
    params.rgrc[1] = window;
    // The client rectangle as it was before this calculation, from the margins still in force.
    params.rgrc[2] = FromQRect(QRect(g.topLeft() + ClientOffset(impl), ClientSize(impl, g.size())));
    Dispatch(&wnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    if (LookupWnd(handle) != &wnd || !impl.widget)
        return;
    const CRect& c = params.rgrc[0];
    // For a window (0, 0, 200, 100) and an answer of (1, 20, 199, 99) the margins are 1, 20, 1, 1.
    // A client edge outside the window counts as a margin of 0.
    const QMargins margins(std::max(0, c.left - window.left), std::max(0, c.top - window.top),
                           std::max(0, window.right - c.right), std::max(0, window.bottom - c.bottom));
    // With the same frame as before, nothing moves and nothing needs painting.
    if (margins == impl.ncMargins)
        return;
    const QSize oldClient = ClientSize(impl, g.size());
    // How far the client area's corner moved. Child widgets are placed from the widget's corner,
    // so they are moved by as much to stay where they are in client coordinates.
    const QPoint shift = QPoint(margins.left(), margins.top()) - ClientOffset(impl);
    impl.ncMargins = margins;
    impl.ncPaintPending = true;
    // Children keep their place in the client area.
    for (CWnd* child : impl.children)
    {
        if (QWidget* w = ImplOf(*child).widget)
            w->move(w->pos() + shift);
    }
    impl.widget->update();
    const QSize client = ClientSize(impl, g.size());
    // A negative lastSize means the window is still being created: SyncGeometry will then report
    // the size, and neither branch has anything to do.
    if (notifySize && impl.lastSize.width() >= 0 && client != oldClient)
    {
        ResizeBacking(impl, oldClient, client);
        Dispatch(&wnd, WM_SIZE, SizeType(impl), MAKELPARAM(client.width(), client.height()));
    }
    else if (impl.lastSize.width() >= 0)
        impl.updateRegion = QRegion(QRect(QPoint(0, 0), client));
}

// Marks part of the window's own client area invalid and returns the part that was inside it;
// empty means nothing was done. Painting happens later, when the toolkit delivers the update.
QRect InvalidateOwn(CWnd& wnd, const CRect* rect, BOOL erase)
{
    WndImpl& impl = ImplOf(wnd);
    const QRect client = ClientQRect(impl);
    const QRect r = rect != nullptr ? ToQRect(*rect).intersected(client) : client;
    if (r.isEmpty() || !impl.widget)
        return QRect();
    impl.updateRegion += r;
    // Only ever switched on here. A later call without erase does not cancel an erase that is
    // still due; BeginPaint takes it.
    if (erase)
        impl.erasePending = true;
    impl.widget->update(r.translated(ClientOffset(impl)));
    return r;
}

// Passes an invalid area on to the visible children it touches. InvalidateRect on the child
// repeats this for its own children, so the whole tree under the area is reached, except below
// windows with WS_CLIPCHILDREN.
void InvalidateChildrenUnder(CWnd& wnd, const QRect& clientArea, BOOL erase)
{
    const WndImpl& impl = ImplOf(wnd);
    const QPoint origin = ClientOffset(impl);
    for (CWnd* child : impl.children)
    {
        const WndImpl& c = ImplOf(*child);
        if (!(c.style & WS_VISIBLE) || !c.widget)
            continue;
        // The child's client area in this window's client coordinates.
        const QRect childClient(c.widget->pos() - origin + ClientOffset(c), ClientSize(c, c.widget->size()));
        const QRect part = childClient.intersected(clientArea);
        if (part.isEmpty())
            continue;
        // From this window's client coordinates to the child's: for a child client area starting
        // at (50, 40), a part at (60, 45) becomes (10, 5).
        const QRect local = part.translated(-childClient.topLeft());
        const CRect area(local.left(), local.top(), local.left() + local.width(),
                         local.top() + local.height());
        child->InvalidateRect(&area, erase);
    }
}

// Brings the back buffer up to date for an exposed area given in widget coordinates. Returns false
// when a handler destroyed the window; the caller must then leave the object alone.
bool ServePaint(CWnd& wnd, const QRegion& exposed)
{
    WndImpl& impl = ImplOf(wnd);
    const HWND handle = wnd.GetSafeHwnd();
    // The toolkit may have resized the widget without a SyncGeometry call. Painting before that
    // would use the wrong client size and an image that does not match the widget.
    if (impl.widget && (impl.backingStale || impl.backing.size() != impl.widget->size()))
        SyncGeometry(wnd);
    if (LookupWnd(handle) != &wnd)
        return false;
    RealizeBacking(impl);
    // The frame is drawn once per change, before the client area. The flag is cleared first, so
    // that a frame change made by the handler is served by the next paint.
    if (impl.ncPaintPending && !impl.ncMargins.isNull() && !impl.inPaint)
    {
        impl.ncPaintPending = false;
        Dispatch(&wnd, WM_NCPAINT, 1, 0);
        if (LookupWnd(handle) != &wnd)
            return false;
    }
    // Only what is both invalid and exposed is painted now; the rest stays in updateRegion. During
    // a WM_PAINT no second one is sent, and nested calls just find the buffer as it is.
    const QRegion toPaint = impl.updateRegion.intersected(exposed.translated(-ClientOffset(impl)));
    if (!toPaint.isEmpty() && !impl.inPaint)
    {
        // Taken out before WM_PAINT is sent. Area that the handler invalidates itself is therefore
        // kept for the next paint, and a handler that skips BeginPaint is not called again for the
        // same area.
        impl.updateRegion -= toPaint;
        impl.paintRegion = toPaint;
        impl.inPaint = true;
        impl.paintBegun = false;
        Dispatch(&wnd, WM_PAINT, 0, 0);
        if (LookupWnd(handle) != &wnd)
            return false;
        impl.inPaint = false;
        impl.paintRegion = QRegion();
    }
    return true;
}

// Copies the exposed parts from the back buffer. An area that was merely covered by another window
// comes back this way without a WM_PAINT, as its pixels are still there.
void PaintWindow(CWnd& wnd, WndWidget& widget, const QRegion& exposed)
{
    if (!ServePaint(wnd, exposed))
        return;
    const WndImpl& impl = ImplOf(wnd);
    QPainter painter(&widget);
    for (const QRect& r : exposed)
        painter.drawImage(r, impl.backing, r);
}

// SetFocus stores the handle before it moves the toolkit's focus, so the focus event that this
// causes ends here and does not start a second round.
void SetFocusFromToolkit(CWnd& wnd)
{
    if (Ui().focus != wnd.GetSafeHwnd())
        wnd.SetFocus();
}

void NoteMouseOver(CWnd& wnd)
{
    ImplOf(wnd).hovered = true;
    UiState& ui = Ui();
    const HWND handle = wnd.GetSafeHwnd();
    if (ui.hover == handle)
        return;
    // The toolkit tells a parent nothing when the mouse moves onto its child.
    const HWND previous = std::exchange(ui.hover, handle);
    // The shared hover handle already names the new window, so NoteMouseLeft clears the old
    // window's own flag and leaves the shared one alone.
    if (CWnd* left = LookupWnd(previous))
        NoteMouseLeft(*left);
}

void NoteMouseLeft(CWnd& wnd)
{
    WndImpl& impl = ImplOf(wnd);
    impl.hovered = false;
    UiState& ui = Ui();
    if (ui.hover == wnd.GetSafeHwnd())
        ui.hover = nullptr;
    // A request from TrackMouseEvent is good for one leave. The message is posted, so it arrives
    // after the current handling, and the window has to ask again for the next.
    if (impl.trackLeave)
    {
        impl.trackLeave = false;
        wnd.PostMessage(WM_MOUSELEAVE);
    }
}

// Climbs from child to parent up to the first window without WS_CHILD. It does not go on to the
// owner of a pop-up.
CWnd* TopLevelOf(CWnd& wnd)
{
    CWnd* w = &wnd;
    while ((ImplOf(*w).style & WS_CHILD) && ImplOf(*w).parent != nullptr)
        w = ImplOf(*w).parent;
    return w;
}

// Moves activation to another top-level window, or to none for null. The old window gets
// WM_NCACTIVATE and WM_ACTIVATE first, then the new one, each naming the other in lParam of
// WM_ACTIVATE; its high word tells whether the window is minimized.
void SetActiveTopLevel(CWnd* top, UINT state)
{
    UiState& ui = Ui();
    const HWND handle = top != nullptr ? top->GetSafeHwnd() : nullptr;
    if (ui.active == handle)
        return;
    // Set before the messages go out. If a handler activates something else, ui.active no longer
    // matches the handle and the remaining messages are left out, so the last activation wins.
    const HWND previous = std::exchange(ui.active, handle);
    auto minimized = [](CWnd& w) { return ImplOf(w).widget && ImplOf(w).widget->isMinimized() ? 1 : 0; };
    if (CWnd* old = LookupWnd(previous))
    {
        Dispatch(old, WM_NCACTIVATE, FALSE, 0);
        if (CWnd* again = LookupWnd(previous))
            Dispatch(again, WM_ACTIVATE, MAKEWPARAM(static_cast<int>(WA_INACTIVE), minimized(*again)),
                     reinterpret_cast<LPARAM>(handle));
    }
    // The window may have gone, or another activation run, meanwhile.
    if (top == nullptr || LookupWnd(handle) != top || ui.active != handle)
        return;
    Dispatch(top, WM_NCACTIVATE, TRUE, 0);
    if (LookupWnd(handle) == top && ui.active == handle)
        Dispatch(top, WM_ACTIVATE, MAKEWPARAM(static_cast<int>(state), minimized(*top)),
                 reinterpret_cast<LPARAM>(previous));
}

// Asks the pressed window whether the click activates its top-level window, and returns whether
// the press should still be delivered. MA_ACTIVATEANDEAT activates and drops the press;
// MA_NOACTIVATE delivers it without activating.
bool MouseActivate(CWnd& target, int hit, UINT message)
{
    CWnd* top = TopLevelOf(target);
    const HWND topHandle = top->GetSafeHwnd();
    const HWND handle = target.GetSafeHwnd();
    // The active handle is that of a top-level window, so a click on one of its children still
    // sends WM_MOUSEACTIVATE.
    if (Ui().active == handle)
        return true; // a click on the active window itself
    const LRESULT answer = Dispatch(&target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(topHandle),
                                    MAKELPARAM(hit, static_cast<int>(message)));
    const bool activate = answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT;
    const bool eat = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
    if (activate && LookupWnd(topHandle) == top && Ui().active != topHandle &&
        !(ImplOf(*top).exStyle & WS_EX_NOACTIVATE))
    {
        // Our own state changes first, with WA_CLICKACTIVE. When the toolkit then reports the
        // activation, SetActiveTopLevel finds the window already active and sends nothing more.
        SetActiveTopLevel(top, WA_CLICKACTIVE);
        if (LookupWnd(topHandle) == top && ImplOf(*top).widget)
            ImplOf(*top).widget->activateWindow(); // the toolkit follows
    }
    return !eat && LookupWnd(handle) == &target;
}
} // namespace wnd_detail

// Markers for SetWindowPos. They have no window behind them and are compared by address, so a copy
// of one would not be recognised.
const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

// ---------------------------------------------------------------------------
// Classes, cursors and free functions.

BOOL RegisterWindowClass(const char* className, UINT classStyle, HCURSOR cursor, COLORREF background)
{
    if (className == nullptr || *className == '\0')
        return FALSE;
    auto& table = wnd_detail::Classes();
    std::lock_guard lock(table.mutex);
    table.classes[className] = wnd_detail::WndClass{classStyle, cursor, background, {}};
    return TRUE;
}

const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, COLORREF background)
{
    // The name is made from the arguments, so equal arguments give the same class: style 3, a null
    // cursor and white make "Afx:3:0:16777215".
    const std::string name = "Afx:" + std::to_string(classStyle) + ":" +
                             std::to_string(reinterpret_cast<std::uintptr_t>(cursor)) + ":" +
                             std::to_string(background);
    auto& table = wnd_detail::Classes();
    std::lock_guard lock(table.mutex);
    table.classes[name] = wnd_detail::WndClass{classStyle, cursor, background, {}};
    // Callers keep the returned pointer, so a name must stay where it is. Adding to the end of a
    // deque leaves the existing strings in place, and a name already there is returned again and
    // not stored twice.
    auto it = std::find(table.generatedNames.begin(), table.generatedNames.end(), name);
    if (it != table.generatedNames.end())
        return it->c_str();
    table.generatedNames.push_back(name);
    return table.generatedNames.back().c_str();
}

int GetClassName(HWND wnd, char* buffer, int maxCount)
{
    CWnd* w = wnd_detail::LookupWnd(wnd);
    if (w == nullptr || buffer == nullptr || maxCount <= 0)
        return 0;
    const std::string& name = wnd_detail::ImplOf(*w).className;
    // Leaves room for the terminating zero: "AfxWnd" in a buffer of 4 gives "Afx" and returns 3.
    const int n = std::min(static_cast<int>(name.size()), maxCount - 1);
    std::memcpy(buffer, name.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

// The handle is the number itself. An unknown number gives null, which CursorShape shows as no
// cursor at all.
HCURSOR LoadCursor(const void* /*instance*/, UINT id)
{
    switch (id)
    {
    case IDC_ARROW:
    case IDC_IBEAM:
    case IDC_WAIT:
    case IDC_CROSS:
    case IDC_UPARROW:
    case IDC_SIZENWSE:
    case IDC_SIZENESW:
    case IDC_SIZEWE:
    case IDC_SIZENS:
    case IDC_SIZEALL:
    case IDC_NO:
    case IDC_HAND:
    case IDC_APPSTARTING:
    case IDC_HELP:
        return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(id));
    default:
        return nullptr;
    }
}

// Remembers the cursor even when no widget is set to show it, so that the next call can still
// return the previous one.
HCURSOR SetCursor(HCURSOR cursor)
{
    if (wnd_detail::RefusedOffUiThread("SetCursor"))
        return nullptr;
    wnd_detail::UiState& ui = wnd_detail::Ui();
    const HCURSOR previous = ui.cursor;
    ui.cursor = cursor;
    if (ui.cursorWidget)
        ui.cursorWidget->setCursor(wnd_detail::CursorShape(cursor));
    return previous;
}

HCURSOR GetCursor()
{
    if (wnd_detail::RefusedOffUiThread("GetCursor"))
        return nullptr;
    return wnd_detail::Ui().cursor;
}

DWORD GetMessagePos()
{
    if (wnd_detail::RefusedOffUiThread("GetMessagePos"))
        return 0;
    const QPoint p = wnd_detail::Ui().messagePos;
    // Both coordinates are packed into 16 bits each. A monitor to the left of or above the primary
    // one gives negative values, so callers must read the halves as signed numbers.
    return static_cast<DWORD>(MAKELPARAM(p.x(), p.y()));
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track)
{
    if (wnd_detail::RefusedOffUiThread("TrackMouseEvent"))
        return FALSE;
    if (track == nullptr)
        return FALSE;
    CWnd* wnd = wnd_detail::LookupWnd(track->hwndTrack);
    if (wnd == nullptr)
        return FALSE;
    wnd_detail::WndImpl& impl = wnd_detail::ImplOf(*wnd);
    // A query only reports in dwFlags whether a leave is being waited for and changes nothing. A
    // request without TME_LEAVE is accepted and has no effect.
    if (track->dwFlags & TME_QUERY)
    {
        track->dwFlags = impl.trackLeave ? TME_LEAVE : 0;
        return TRUE;
    }
    if (!(track->dwFlags & TME_LEAVE))
        return TRUE;
    if (track->dwFlags & TME_CANCEL)
    {
        impl.trackLeave = false;
        return TRUE;
    }
    if (!impl.hovered)
    {
        // Not over the window now: the leave is due at once, and only once.
        if (!impl.trackLeave)
            wnd->PostMessage(WM_MOUSELEAVE);
        impl.trackLeave = false;
        return TRUE;
    }
    impl.trackLeave = true;
    return TRUE;
}

BOOL ReleaseCapture()
{
    if (wnd_detail::RefusedOffUiThread("ReleaseCapture"))
        return FALSE;
    wnd_detail::UiState& ui = wnd_detail::Ui();
    CWnd* old = wnd_detail::LookupWnd(ui.capture);
    // Cleared before WM_CAPTURECHANGED, so that a handler asking for the capture sees none. The
    // call succeeds also when nobody had it.
    ui.capture = nullptr;
    if (old == nullptr)
        return TRUE;
    if (QWidget* w = CWndAccess::Widget(old))
        w->releaseMouse();
    wnd_detail::Dispatch(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    if (wnd_detail::RefusedOffUiThread("GetCapture"))
        return nullptr;
    // Checked against the registry, so that the caller gets null and not the handle of a window
    // that has ended.
    return wnd_detail::LookupWnd(wnd_detail::Ui().capture) != nullptr ? wnd_detail::Ui().capture : nullptr;
}

HWND GetFocus()
{
    if (wnd_detail::RefusedOffUiThread("GetFocus"))
        return nullptr;
    return wnd_detail::LookupWnd(wnd_detail::Ui().focus) != nullptr ? wnd_detail::Ui().focus : nullptr;
}

BOOL IsWindow(HWND wnd)
{
    return wnd_detail::LookupWnd(wnd) != nullptr;
}

// May be called on any thread. FALSE means that the window is already gone; TRUE promises no
// delivery, since the message is dropped if the window ends before its turn. Whatever a pointer in
// lParam refers to must live until then.
BOOL PostMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(wnd))
        return FALSE;
    PostToUiThread(
        [wnd, message, wParam, lParam]
        {
            if (CWnd* target = wnd_detail::LookupWnd(wnd))
                wnd_detail::Dispatch(target, message, wParam, lParam);
        });
    return TRUE;
}

LRESULT SendMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Unlike PostMessage this needs the result at once, so it cannot be handed to the UI thread
    // and is refused elsewhere.
    if (wnd_detail::RefusedOffUiThread("SendMessage"))
        return 0;
    CWnd* target = wnd_detail::LookupWnd(wnd);
    return target != nullptr ? target->SendMessage(message, wParam, lParam) : 0;
}

namespace
{
// The procedure of a window that has none put in its place: its own handling.
LRESULT OwnWindowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Calls WindowProc directly and not through SendMessage, so a replacement procedure can pass
    // messages on to it.
    CWnd* target = wnd_detail::LookupWnd(wnd);
    return target != nullptr ? target->WindowProc(message, wParam, lParam) : 0;
}
} // namespace

// Puts a procedure in front of the window's own handling and returns the one before it, to be used
// with CallWindowProc. The result is null only on failure: a window without a replacement yields
// OwnWindowProc.
WNDPROC SubclassWindowProc(HWND wnd, WNDPROC proc)
{
    if (wnd_detail::RefusedOffUiThread("SubclassWindowProc"))
        return nullptr;
    CWnd* target = wnd_detail::LookupWnd(wnd);
    if (target == nullptr || proc == nullptr)
        return nullptr;
    const WNDPROC previous = GetWindowProc(wnd);
    // Putting OwnWindowProc back is stored as null, which is how an untouched window looks, so
    // handing the returned procedure back undoes the replacement completely.
    CWndAccess::Impl(*target).windowProc = proc == &OwnWindowProc ? nullptr : proc;
    return previous;
}

WNDPROC GetWindowProc(HWND wnd)
{
    CWnd* target = wnd_detail::LookupWnd(wnd);
    if (target == nullptr)
        return nullptr;
    const WNDPROC replaced = CWndAccess::Impl(*target).windowProc;
    return replaced != nullptr ? replaced : &OwnWindowProc;
}

LRESULT CallWindowProc(WNDPROC proc, HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc != nullptr ? proc(wnd, message, wParam, lParam) : 0;
}

BOOL SystemParametersInfo(UINT action, UINT /*param*/, void* value, UINT /*winIni*/)
{
    // Answers the work area of the primary monitor and nothing else; value must point to a CRect.
    if (action != SPI_GETWORKAREA || value == nullptr)
        return FALSE;
    // The screens are known only once the toolkit exists, and this may be asked before the first
    // window is made.
    EnsureGuiApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return FALSE;
    *static_cast<CRect*>(value) = wnd_detail::FromQRect(screen->availableGeometry());
    return TRUE;
}

// ---------------------------------------------------------------------------
// CWndAccess

QWidget* CWndAccess::Widget(const CWnd* wnd)
{
    return wnd != nullptr ? wnd->m_impl->widget.data() : nullptr;
}

// Null for a widget that belongs to the toolkit or to other code, so callers can pass whatever
// widget they were given.
CWnd* CWndAccess::FromWidget(const QWidget* widget)
{
    auto* w = dynamic_cast<const wnd_detail::WndWidget*>(widget);
    return w != nullptr ? w->Wnd() : nullptr;
}

// Hands out the image to draw on, at the window's present size. This may send WM_MOVE and WM_SIZE
// first. The image is replaced on a later resize, so get it again rather than keep the reference.
QImage& CWndAccess::Backing(CWnd& wnd)
{
    wnd_detail::WndImpl& impl = *wnd.m_impl;
    if (impl.widget && (impl.backingStale || impl.backing.size() != impl.widget->size()))
        wnd_detail::SyncGeometry(wnd);
    wnd_detail::RealizeBacking(impl);
    return impl.backing;
}

// Has drawn pixels copied to the screen. It adds nothing to updateRegion, so no WM_PAINT follows
// from it; rect is in client coordinates.
void CWndAccess::Present(CWnd& wnd, const QRect& rect)
{
    if (wnd.m_impl->widget)
        wnd.m_impl->widget->update(rect.translated(wnd_detail::ClientOffset(*wnd.m_impl)));
}

QPoint CWndAccess::ClientOrigin(const CWnd& wnd)
{
    return wnd_detail::ClientOffset(*wnd.m_impl);
}

QRegion CWndAccess::BeginPaint(CWnd& wnd, bool* erase)
{
    wnd_detail::WndImpl& impl = *wnd.m_impl;
    *erase = false;
    if (!impl.inPaint)
        return QRegion(); // outside WM_PAINT nothing is invalid to paint
    // From here on GetUpdateRect no longer counts the region as invalid. A second call in the same
    // WM_PAINT gets the same region, but with erase false, so the background is cleared once.
    impl.paintBegun = true;
    *erase = impl.erasePending;
    impl.erasePending = false;
    return impl.paintRegion;
}

// ---------------------------------------------------------------------------
// CWnd

CWnd::CWnd() : m_impl(std::make_unique<wnd_detail::WndImpl>()), m_send(m_impl.get()) {}

CWnd::~CWnd()
{
    if (m_impl->handle.load() == nullptr)
        return;
    // Without this refusal the normal path below would send messages and touch the widget on the
    // wrong thread.
    if (wnd_detail::RefusedOffUiThread("~CWnd"))
    {
        // The window cannot be destroyed here: its handle goes now, so nothing
        // reaches the deleted object, and its widget goes on the UI thread.
        wnd_detail::UnregisterWnd(m_impl->handle.exchange(nullptr));
        QPointer<wnd_detail::WndWidget> widget = m_impl->widget;
        // The widget is held by a guarded pointer: if its toolkit parent deletes it before this
        // runs, the pointer is null and nothing is deleted twice.
        PostToUiThread(
            [widget]
            {
                if (widget)
                {
                    widget->Detach();
                    delete widget.data();
                }
            });
        return;
    }
    if (m_impl->destroying)
    {
        // Deleted while its tree is being destroyed, before the walk that frees the tree reached
        // it: the walk no longer finds what it holds, so its owned pop-ups and children end here
        // rather than live on with no owner.
        wnd_detail::DestroyOwned(*this);
        wnd_detail::FreeChildren(*this);
        wnd_detail::FinishDestroy(*this);
    }
    else
        DestroyWindow();
    // Covers the case where DestroyWindow did nothing or stopped half way. The object is about to
    // vanish, so its handle must not stay in the registry.
    if (m_impl->handle.load() != nullptr)
        wnd_detail::FinishDestroy(*this);
}

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const CRect& rect, CWnd* parent,
                  UINT id, void* createParams)
{
    return CreateEx(0, className, windowName, style, rect, parent, id, createParams);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, UINT_PTR id, void* createParams)
{
    return CreateEx(exStyle, className, windowName, style, CRect(x, y, x + width, y + height),
                    wnd_detail::LookupWnd(parent), static_cast<UINT>(id), createParams);
}

// Creates the window in a fixed order: PreCreateWindow, handle, widget, WM_NCCALCSIZE, WM_CREATE,
// then WM_MOVE and WM_SIZE, and at last showing it. Handlers can destroy the window at each of
// these messages, and the result is TRUE only if it still exists at the end.
BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    const CRect& rect, CWnd* parent, UINT id, void* createParams)
{
    if (wnd_detail::RefusedOffUiThread("CreateEx"))
        return FALSE;
    // An object stands for one window at a time. After the window is destroyed the same object can
    // be used to create another.
    if (m_impl->handle.load() != nullptr)
        return FALSE;
    EnsureGuiApplication();
    CREATESTRUCT cs;
    cs.lpCreateParams = createParams;
    cs.hMenu = id;
    cs.hwndParent = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.Width();
    cs.cy = rect.Height();
    cs.style = style;
    cs.dwExStyle = exStyle;
    cs.lpszName = windowName;
    cs.lpszClass = className;
    // May change the parameters or refuse. Everything below therefore reads cs and not the
    // arguments.
    if (!PreCreateWindow(cs))
        return FALSE;

    wnd_detail::WndClass cls;
    const std::string clsName = cs.lpszClass != nullptr ? cs.lpszClass : "AfxWnd";
    if (!wnd_detail::FindClass(clsName, &cls))
        return FALSE;
    CWnd* parentWnd = wnd_detail::LookupWnd(cs.hwndParent);
    const bool child = (cs.style & WS_CHILD) != 0;
    // A child needs a living parent. A handle that PreCreateWindow put in and that names no window
    // is refused for top-level windows as well.
    if ((child && parentWnd == nullptr) || (cs.hwndParent != nullptr && parentWnd == nullptr))
        return FALSE;

    wnd_detail::WndImpl& impl = *m_impl;
    // WS_VISIBLE is left out until ShowWindow sets it. Otherwise ShowWindow would take the window
    // for visible already and send no WM_SHOWWINDOW.
    impl.style = cs.style & ~WS_VISIBLE;
    impl.exStyle = cs.dwExStyle;
    impl.id = static_cast<int>(cs.hMenu);
    impl.className = clsName;
    impl.classStyle = cls.style;
    impl.classCursor = cls.cursor;
    impl.classBackground = cls.background;
    impl.text = cs.lpszName != nullptr ? cs.lpszName : "";
    impl.parent = parentWnd;
    impl.control = cls.factory ? cls.factory() : nullptr;
    // Registered before the widget exists, because the toolkit's events and the first messages
    // already need the handle.
    const HWND handle = wnd_detail::RegisterWnd(this);
    impl.handle = handle;

    wnd_detail::WndWidget* widget = nullptr;
    if (child)
    {
        widget = new wnd_detail::WndWidget(this, wnd_detail::ImplOf(*parentWnd).widget, Qt::Widget);
        widget->lower(); // new children go to the bottom of the z-order
        // Hidden until shown: the toolkit would otherwise show a child without WS_VISIBLE along
        // with a parent that is shown later.
        widget->hide();
        // At the back of the list, which is the bottom of the z-order, matching the lower() above.
        wnd_detail::ImplOf(*parentWnd).children.push_back(this);
    }
    else
    {
        // Top-level windows get no system frame, as the program draws its own. Tool windows and
        // pop-ups with an owner become Qt::Tool, which stays above its owner.
        Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
        if ((cs.dwExStyle & WS_EX_TOOLWINDOW) || ((cs.style & WS_POPUP) && parentWnd != nullptr))
            flags = Qt::Tool | Qt::FramelessWindowHint;
        if (cs.dwExStyle & WS_EX_TOPMOST)
            flags |= Qt::WindowStaysOnTopHint;
        // The toolkit wants a whole window as owner, so a pop-up owned by a child is attached to
        // the top-level window around it. The owned list still records the child itself, which is
        // why MoveOwnedWindows is needed.
        QWidget* owner = parentWnd != nullptr ? wnd_detail::ImplOf(*parentWnd).widget->window() : nullptr;
        widget = new wnd_detail::WndWidget(this, owner, flags);
        if (!impl.text.empty())
            widget->setWindowTitle(QString::fromStdString(impl.text));
        if (parentWnd != nullptr)
            wnd_detail::ImplOf(*parentWnd).owned.push_back(this);
    }
    impl.widget = widget;
    // impl.style and impl.parent are set by now, as ParentOffset depends on both.
    const QPoint origin = QPoint(cs.x, cs.y) + wnd_detail::ParentOffset(impl);
    widget->setGeometry(origin.x(), origin.y(), std::max(0, cs.cx), std::max(0, cs.cy));
    if (cs.style & WS_DISABLED)
        widget->setEnabled(false);
    if (cs.dwExStyle & WS_EX_NOACTIVATE)
        widget->setAttribute(Qt::WA_ShowWithoutActivating);

    // The margins are known before WM_CREATE, so a handler can ask for the client rectangle and
    // place its children by it. No WM_SIZE is sent yet, as lastSize is still -1.
    wnd_detail::RecalcNonClient(*this);
    if (wnd_detail::LookupWnd(handle) != this)
        return FALSE;
    // A handler that returns -1 stops the creation. It may have destroyed the window itself, so
    // that is checked before doing it here.
    if (wnd_detail::Dispatch(this, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
    {
        if (wnd_detail::LookupWnd(handle) == this)
            DestroyWindow();
        return FALSE;
    }
    if (wnd_detail::LookupWnd(handle) != this)
        return FALSE;
    // Sends the first WM_MOVE and WM_SIZE, after WM_CREATE, so that the children made there exist
    // when the layout runs.
    wnd_detail::SyncGeometry(*this);
    if ((cs.style & WS_VISIBLE) && wnd_detail::LookupWnd(handle) == this)
        ShowWindow((cs.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return wnd_detail::LookupWnd(handle) == this;
}

// Destroys the owned pop-ups, then the window with its children. Returns FALSE when there is no
// window or its teardown is already running. The object may be deleted by its own handlers on the
// way, so after the first step only the handle and the value of `this` are compared.
BOOL CWnd::DestroyWindow()
{
    if (wnd_detail::RefusedOffUiThread("DestroyWindow"))
        return FALSE;
    const HWND handle = GetSafeHwnd();
    if (handle == nullptr || m_impl->destroying)
        return FALSE;
    m_impl->destroying = true;
    // Hidden first, so the window vanishes at once and not piece by piece as its children go.
    if (m_impl->widget)
        m_impl->widget->hide();
    wnd_detail::DestroyOwned(*this);
    if (wnd_detail::LookupWnd(handle) == this)
        wnd_detail::SendDestroyMessages(*this);
    if (wnd_detail::LookupWnd(handle) == this)
        wnd_detail::FreeWindows(*this);
    return TRUE;
}

HWND CWnd::GetSafeHwnd() const
{
    return m_impl->handle.load();
}

CWnd* CWnd::FromHandle(HWND wnd)
{
    return wnd_detail::LookupWnd(wnd);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& /*cs*/)
{
    return TRUE;
}

void CWnd::PostNcDestroy() {}

// Gives the message now being handled to the default handling with its original parameters;
// changes a handler made to its own copies have no effect. Outside a message it returns 0.
LRESULT CWnd::Default()
{
    const auto* current = wnd_detail::g_handling;
    if (current == nullptr)
        return 0;
    return DefWindowProc(current->message, current->wParam, current->lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(GetSafeHwnd(), message, wParam, lParam);
}

// Tree.
CWnd* CWnd::GetParent() const
{
    if (wnd_detail::RefusedOffUiThread("GetParent"))
        return nullptr;
    const wnd_detail::WndImpl& impl = *m_impl;
    // A child gives its parent and a pop-up its owner. An overlapped window has no parent even if
    // it is owned; GetOwner tells that.
    if (impl.parent == nullptr || !((impl.style & WS_CHILD) || (impl.style & WS_POPUP)))
        return nullptr;
    return impl.parent;
}

CWnd* CWnd::GetOwner() const
{
    if (wnd_detail::RefusedOffUiThread("GetOwner"))
        return nullptr;
    return (m_impl->style & WS_CHILD) ? nullptr : m_impl->parent;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    if (wnd_detail::RefusedOffUiThread("GetDlgItem"))
        return nullptr;
    // Looks at direct children, from the top of the z-order. If two share an id, the upper one is
    // found.
    for (CWnd* child : m_impl->children)
    {
        if (wnd_detail::ImplOf(*child).id == id)
            return child;
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const
{
    return m_impl->id;
}

int CWnd::SetDlgCtrlID(int id)
{
    if (wnd_detail::RefusedOffUiThread("SetDlgCtrlID"))
        return 0;
    return std::exchange(m_impl->id, id);
}

// Children are listed from the top of the z-order, so GW_CHILD is the topmost child, GW_HWNDNEXT
// the sibling below and GW_HWNDPREV the one above. The ends of the list give null.
CWnd* CWnd::GetWindow(UINT relation) const
{
    if (wnd_detail::RefusedOffUiThread("GetWindow"))
        return nullptr;
    const wnd_detail::WndImpl& impl = *m_impl;
    if (relation == GW_CHILD)
        return impl.children.empty() ? nullptr : impl.children.front();
    if (relation == GW_OWNER)
        return GetOwner();
    if (!(impl.style & WS_CHILD) || impl.parent == nullptr)
        return nullptr;
    const auto& siblings = wnd_detail::ImplOf(*impl.parent).children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    switch (relation)
    {
    case GW_HWNDFIRST:
        return siblings.front();
    case GW_HWNDLAST:
        return siblings.back();
    case GW_HWNDNEXT:
        return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

std::vector<CWnd*> CWnd::GetChildren() const
{
    if (wnd_detail::RefusedOffUiThread("GetChildren"))
        return {};
    return m_impl->children;
}

// Moves a child to another parent and returns the old one, or null if refused. IsChild rules out a
// window from its own subtree, which would close the parent chain into a ring.
CWnd* CWnd::SetParent(CWnd* newParent)
{
    if (wnd_detail::RefusedOffUiThread("SetParent"))
        return nullptr;
    wnd_detail::WndImpl& impl = *m_impl;
    CWnd* old = impl.parent;
    if (GetSafeHwnd() == nullptr || !(impl.style & WS_CHILD) || old == nullptr || newParent == nullptr ||
        newParent->GetSafeHwnd() == nullptr || newParent == this || IsChild(newParent) || !impl.widget ||
        !wnd_detail::ImplOf(*newParent).widget)
        return nullptr;
    if (old == newParent)
        return old;
    // The place in client coordinates, measured with the old parent's frame while impl.parent
    // still names it. It is added to the new parent's frame below, so a child at (10, 10) stays at
    // (10, 10).
    const QPoint place = impl.widget->pos() - wnd_detail::ParentOffset(impl);
    wnd_detail::RemoveFrom(wnd_detail::ImplOf(*old).children, this);
    impl.parent = newParent;
    // On top in the list, matched by raise() on the widget further down.
    wnd_detail::ImplOf(*newParent).children.insert(wnd_detail::ImplOf(*newParent).children.begin(), this);
    impl.widget->setParent(wnd_detail::ImplOf(*newParent).widget);
    wnd_detail::MoveOwnedWindows(*this, impl.widget->window());
    impl.widget->move(place + wnd_detail::ParentOffset(impl));
    impl.widget->raise();
    // Changing the toolkit parent hides the widget, so it is shown again if the window counts as
    // visible.
    if (impl.style & WS_VISIBLE)
        impl.widget->show();
    return old;
}

BOOL CWnd::IsChild(const CWnd* wnd) const
{
    if (wnd_detail::RefusedOffUiThread("IsChild"))
        return FALSE;
    // Follows parent links through windows with WS_CHILD only. A window is not its own child, and
    // a pop-up is not a child of its owner.
    for (const CWnd* w = wnd; w != nullptr && (wnd_detail::ImplOf(*w).style & WS_CHILD);
         w = wnd_detail::ImplOf(*w).parent)
    {
        if (wnd_detail::ImplOf(*w).parent == this)
            return TRUE;
    }
    return FALSE;
}

// Styles.
DWORD CWnd::GetStyle() const
{
    return m_impl->style;
}

DWORD CWnd::GetExStyle() const
{
    return m_impl->exStyle;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    if (wnd_detail::RefusedOffUiThread("ModifyStyle"))
        return FALSE;
    const DWORD old = m_impl->style;
    // Removed first and added after, so a bit in both arguments ends up set. FALSE means that
    // nothing changed.
    const DWORD style = (old & ~remove) | add;
    if (style == old)
        return FALSE;
    m_impl->style = style;
    // The toolkit keeps its own enabled state and has to be told, or the widget would go on taking
    // input.
    if ((old ^ style) & WS_DISABLED && m_impl->widget)
        m_impl->widget->setEnabled(!(style & WS_DISABLED));
    // Passes flags such as SWP_FRAMECHANGED on, with move, size, order and activation switched
    // off, so that the frame can be worked out again for the new style.
    if (flags != 0)
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags)
{
    if (wnd_detail::RefusedOffUiThread("ModifyStyleEx"))
        return FALSE;
    const DWORD old = m_impl->exStyle;
    m_impl->exStyle = (old & ~remove) | add;
    if (m_impl->exStyle == old)
        return FALSE;
    if (flags != 0)
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

UINT CWnd::GetClassStyle() const
{
    return m_impl->classStyle;
}

// Geometry.
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    MoveWindow(CRect(x, y, x + width, y + height), repaint);
}

void CWnd::MoveWindow(const CRect& rect, BOOL /*repaint*/)
{
    if (wnd_detail::RefusedOffUiThread("MoveWindow"))
        return;
    if (!m_impl->widget)
        return;
    // The rectangle is in the parent's client coordinates for a child and in screen coordinates
    // for a top-level window.
    const QRect r = wnd_detail::ToQRect(rect).translated(wnd_detail::ParentOffset(*m_impl));
    if (m_impl->widget->geometry() != r)
        m_impl->widget->setGeometry(r);
    // Reports the change before returning, so that the caller finds the layout done. If the
    // toolkit's own events already led to it, this finds nothing new.
    wnd_detail::SyncGeometry(*this);
}

// Works in a fixed order: z-order, geometry, frame, visibility. Once the parameters are accepted
// the result is TRUE, even if a handler destroyed the window meanwhile.
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (wnd_detail::RefusedOffUiThread("SetWindowPos"))
        return FALSE;
    const HWND handle = GetSafeHwnd();
    if (handle == nullptr || !m_impl->widget)
        return FALSE;
    if (!(flags & SWP_NOZORDER))
        wnd_detail::ApplyZOrder(*this, insertAfter, flags);
    // Starts from the present geometry, so the part excluded by SWP_NOMOVE or SWP_NOSIZE stays as
    // it is.
    QRect g = m_impl->widget->geometry();
    if (!(flags & SWP_NOMOVE))
        g.moveTo(QPoint(x, y) + wnd_detail::ParentOffset(*m_impl));
    if (!(flags & SWP_NOSIZE))
        g.setSize(QSize(std::max(0, cx), std::max(0, cy)));
    if (g != m_impl->widget->geometry())
        m_impl->widget->setGeometry(g);
    wnd_detail::SyncGeometry(*this);
    if (wnd_detail::LookupWnd(handle) != this)
        return TRUE;
    if (flags & SWP_FRAMECHANGED)
    {
        // Needed even when the size is the same, for then SyncGeometry has not asked for the
        // frame. With true, WM_SIZE is sent if the new frame leaves a different client size.
        wnd_detail::RecalcNonClient(*this, true);
        if (wnd_detail::LookupWnd(handle) != this)
            return TRUE;
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    return TRUE;
}

void CWnd::GetClientRect(CRect* rect) const
{
    if (wnd_detail::RefusedOffUiThread("GetClientRect"))
    {
        *rect = CRect();
        return;
    }
    *rect = wnd_detail::FromQRect(wnd_detail::ClientQRect(*m_impl));
}

// The window with its frame, in screen coordinates for children too. Without a widget it is empty.
void CWnd::GetWindowRect(CRect* rect) const
{
    if (wnd_detail::RefusedOffUiThread("GetWindowRect"))
    {
        *rect = CRect();
        return;
    }
    QWidget* w = m_impl->widget;
    *rect = w != nullptr ? wnd_detail::FromQRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())) : CRect();
}

void CWnd::ClientToScreen(CPoint* point) const
{
    if (wnd_detail::RefusedOffUiThread("ClientToScreen"))
        return;
    if (QWidget* w = m_impl->widget)
    {
        const QPoint p = w->mapToGlobal(QPoint(point->x, point->y) + wnd_detail::ClientOffset(*m_impl));
        *point = CPoint(p.x(), p.y());
    }
}

void CWnd::ClientToScreen(CRect* rect) const
{
    if (wnd_detail::RefusedOffUiThread("ClientToScreen"))
        return;
    // Where the client corner lies on the screen is the distance for the whole rectangle, whose
    // size does not change. Without a widget the origin stays (0, 0) and so the rectangle stays as
    // it was.
    CPoint origin(0, 0);
    ClientToScreen(&origin);
    rect->OffsetRect(origin.x, origin.y);
}

void CWnd::ScreenToClient(CPoint* point) const
{
    if (wnd_detail::RefusedOffUiThread("ScreenToClient"))
        return;
    if (QWidget* w = m_impl->widget)
    {
        const QPoint p = w->mapFromGlobal(QPoint(point->x, point->y)) - wnd_detail::ClientOffset(*m_impl);
        *point = CPoint(p.x(), p.y());
    }
}

void CWnd::ScreenToClient(CRect* rect) const
{
    if (wnd_detail::RefusedOffUiThread("ScreenToClient"))
        return;
    CPoint origin(0, 0);
    ClientToScreen(&origin);
    rect->OffsetRect(-origin.x, -origin.y);
}

// State.
BOOL CWnd::ShowWindow(int command)
{
    if (wnd_detail::RefusedOffUiThread("ShowWindow"))
        return FALSE;
    const HWND handle = GetSafeHwnd();
    if (handle == nullptr || !m_impl->widget)
        return FALSE;
    const bool wasVisible = (m_impl->style & WS_VISIBLE) != 0;
    const bool show = command != SW_HIDE;
    // WM_SHOWWINDOW tells of a change, so showing a visible window again sends none. It goes out
    // before the style changes, so a handler still sees the old state.
    if (show != wasVisible)
    {
        wnd_detail::Dispatch(this, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (wnd_detail::LookupWnd(handle) != this)
            return wasVisible;
    }
    QWidget* w = m_impl->widget;
    m_impl->style = show ? (m_impl->style | WS_VISIBLE) : (m_impl->style & ~WS_VISIBLE);
    if (!show)
        w->hide();
    else if (!w->isWindow())
    {
        // The geometry is set before the child is shown, so it does not appear at its old place
        // first.
        wnd_detail::ChangeChildState(*this, command);
        w->show();
    }
    else
    {
        const bool noActivate = command == SW_SHOWNA || command == SW_SHOWNOACTIVATE ||
                                command == SW_SHOWMINNOACTIVE || (m_impl->exStyle & WS_EX_NOACTIVATE);
        // Set each time, to true or false, because the attribute stays on the widget and would
        // otherwise affect the next call.
        w->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
        if (command == SW_SHOWMAXIMIZED)
        {
            w->showMaximized();
            // On X the state is only a request: where no window manager acts on it (a bare X
            // server) the window takes its monitor's work area itself. Where one does, that is
            // the place it gives a window without a frame of the system's anyway.
            QScreen* screen = w->screen();
            if (screen != nullptr && QGuiApplication::platformName() == QLatin1String("xcb") &&
                w->geometry() != screen->availableGeometry())
                w->setGeometry(screen->availableGeometry());
        }
        else if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE)
            w->showMinimized();
        else if (command == SW_RESTORE || command == SW_SHOWNORMAL)
            w->showNormal();
        else
            w->show();
    }
    // Maximizing or restoring changes the geometry, and WM_MOVE and WM_SIZE should reach the
    // window before the caller goes on.
    wnd_detail::SyncGeometry(*this);
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    if (wnd_detail::RefusedOffUiThread("IsWindowVisible"))
        return FALSE;
    if (GetSafeHwnd() == nullptr)
        return FALSE;
    // A child is visible only if its parents are too. The climb stops at the first window without
    // WS_CHILD, so a hidden owner does not make its pop-up count as hidden.
    for (const CWnd* w = this; w != nullptr; w = wnd_detail::ImplOf(*w).parent)
    {
        if (!(wnd_detail::ImplOf(*w).style & WS_VISIBLE))
            return FALSE;
        if (!(wnd_detail::ImplOf(*w).style & WS_CHILD))
            break;
    }
    return TRUE;
}

BOOL CWnd::IsIconic() const
{
    if (wnd_detail::RefusedOffUiThread("IsIconic"))
        return FALSE;
    // A child's state is in its style, where ChangeChildState puts it; a top-level window's state
    // belongs to the toolkit.
    if (m_impl->style & WS_CHILD)
        return (m_impl->style & WS_MINIMIZE) != 0;
    return m_impl->widget && m_impl->widget->isMinimized();
}

BOOL CWnd::IsZoomed() const
{
    if (wnd_detail::RefusedOffUiThread("IsZoomed"))
        return FALSE;
    if (m_impl->style & WS_CHILD)
        return (m_impl->style & WS_MAXIMIZE) != 0;
    return m_impl->widget && m_impl->widget->isMaximized();
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    if (wnd_detail::RefusedOffUiThread("EnableWindow"))
        return FALSE;
    const bool wasDisabled = (m_impl->style & WS_DISABLED) != 0;
    // Returns the earlier state, TRUE for disabled, and not success. Enabling a window that is
    // enabled compares false with false and leaves without a message.
    if (GetSafeHwnd() == nullptr || wasDisabled == !enable)
        return wasDisabled;
    m_impl->style = enable ? (m_impl->style & ~WS_DISABLED) : (m_impl->style | WS_DISABLED);
    m_impl->widget->setEnabled(enable != FALSE);
    wnd_detail::Dispatch(this, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    return GetSafeHwnd() != nullptr && !(m_impl->style & WS_DISABLED);
}

void CWnd::SetWindowText(const char* text)
{
    // Sent as a message, so that a control or a handler can keep the text in its own way. Null
    // becomes an empty text.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
}

void CWnd::GetWindowText(std::string& text) const
{
    auto* self = const_cast<CWnd*>(this);
    const auto length = static_cast<size_t>(self->SendMessage(WM_GETTEXTLENGTH));
    // One more than the length, for the terminating zero. For "abc" the length is 3, the buffer 4
    // and the returned count 3, to which the string is cut. A handler that returns less, or a
    // negative value, gives a shorter or empty text.
    std::string buffer(length + 1, '\0');
    const auto n = self->SendMessage(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(std::max<LRESULT>(0, n)));
    text = std::move(buffer);
}

int CWnd::GetWindowText(char* buffer, int maxCount) const
{
    if (buffer == nullptr || maxCount <= 0)
        return 0;
    return static_cast<int>(const_cast<CWnd*>(this)->SendMessage(WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                                                 reinterpret_cast<LPARAM>(buffer)));
}

int CWnd::GetWindowTextLength() const
{
    return static_cast<int>(const_cast<CWnd*>(this)->SendMessage(WM_GETTEXTLENGTH));
}

// Focus and capture.
CWnd* CWnd::SetFocus()
{
    if (wnd_detail::RefusedOffUiThread("SetFocus"))
        return nullptr;
    const HWND handle = GetSafeHwnd();
    wnd_detail::UiState& ui = wnd_detail::Ui();
    CWnd* old = wnd_detail::LookupWnd(ui.focus);
    if (handle == nullptr || old == this)
        return old;
    const HWND oldHandle = old != nullptr ? ui.focus : nullptr;
    // Sent while ui.focus still names the old window. The handler may destroy this window, in
    // which case the focus does not move here.
    if (old != nullptr)
        wnd_detail::Dispatch(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
    if (wnd_detail::LookupWnd(handle) != this)
        return wnd_detail::LookupWnd(oldHandle);
    // Stored before the toolkit is told: its focus event leads to SetFocusFromToolkit, which then
    // sees that nothing is left to do.
    ui.focus = handle;
    if (m_impl->widget)
        m_impl->widget->setFocus(Qt::OtherFocusReason);
    // Sent last, so the handler finds the focus already here in both our state and the toolkit's.
    wnd_detail::Dispatch(this, WM_SETFOCUS, reinterpret_cast<WPARAM>(oldHandle), 0);
    return wnd_detail::LookupWnd(oldHandle);
}

CWnd* CWnd::GetFocus()
{
    if (wnd_detail::RefusedOffUiThread("GetFocus"))
        return nullptr;
    return wnd_detail::LookupWnd(wnd_detail::Ui().focus);
}

CWnd* CWnd::SetCapture()
{
    if (wnd_detail::RefusedOffUiThread("SetCapture"))
        return nullptr;
    const HWND handle = GetSafeHwnd();
    wnd_detail::UiState& ui = wnd_detail::Ui();
    CWnd* old = wnd_detail::LookupWnd(ui.capture);
    if (handle == nullptr || old == this)
        return old;
    // Stored before the old window hears of it, so a handler that asks for the capture sees the
    // new one. That message names the new window in lParam, where ReleaseCapture gives 0.
    ui.capture = handle;
    // Headless platforms cannot grab; routing to the capture window is ours anyway.
    if (m_impl->widget && m_impl->widget->isVisible() && QGuiApplication::platformName() != "offscreen")
        m_impl->widget->grabMouse();
    if (old != nullptr)
        wnd_detail::Dispatch(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(handle));
    return old;
}

CWnd* CWnd::GetCapture()
{
    if (wnd_detail::RefusedOffUiThread("GetCapture"))
        return nullptr;
    return wnd_detail::LookupWnd(wnd_detail::Ui().capture);
}

// Timers.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void* /*timerProc*/)
{
    const HWND handle = GetSafeHwnd();
    if (handle == nullptr)
        return 0;
    if (wnd_detail::HandOff(handle, [id, elapseMs](CWnd& w) { w.SetTimer(id, elapseMs); }))
        return id == 0 ? 1 : id;
    // Raised to the smallest interval allowed and cut to what fits a signed int, which the toolkit
    // takes.
    const int ms = static_cast<int>(std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, 0x7FFFFFFF));
    auto it = m_impl->timers.find(id);
    // Setting a timer with an id in use replaces it. The old toolkit timer has to be stopped, or
    // both would fire.
    if (it != m_impl->timers.end())
        m_impl->widget->killTimer(it->second);
    const int toolkitId = m_impl->widget->startTimer(ms);
    if (toolkitId == 0)
        return 0;
    // Maps the window's id to the toolkit's, which KillTimer and FinishDestroy need to stop it.
    m_impl->timers[id] = toolkitId;
    return id == 0 ? 1 : id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    const HWND handle = GetSafeHwnd();
    if (handle == nullptr)
        return FALSE;
    // TRUE here means that the request was posted, not that such a timer existed.
    if (wnd_detail::HandOff(handle, [id](CWnd& w) { w.KillTimer(id); }))
        return TRUE;
    auto it = m_impl->timers.find(id);
    if (it == m_impl->timers.end())
        return FALSE;
    m_impl->widget->killTimer(it->second);
    m_impl->timers.erase(it);
    return TRUE;
}

// Painting.
void CWnd::Invalidate(BOOL erase)
{
    InvalidateRect(nullptr, erase);
}

void CWnd::InvalidateRect(const CRect* rect, BOOL erase)
{
    const HWND handle = GetSafeHwnd();
    if (handle == nullptr)
        return;
    if (!IsUiThread())
    {
        // The work runs after this call has returned, when the caller's rectangle may be gone, so
        // it is copied. Null, the whole client area, has to be remembered separately.
        const bool whole = rect == nullptr;
        const CRect copy = whole ? CRect() : *rect;
        wnd_detail::HandOff(handle, [whole, copy, erase](CWnd& w)
                            { w.InvalidateRect(whole ? nullptr : &copy, erase); });
        return;
    }
    const QRect r = wnd_detail::InvalidateOwn(*this, rect, erase);
    // Without WS_CLIPCHILDREN the area invalidated includes the children under it.
    if (!r.isEmpty() && !(m_impl->style & WS_CLIPCHILDREN))
        wnd_detail::InvalidateChildrenUnder(*this, r, erase);
}

void CWnd::ValidateRect(const CRect* rect)
{
    if (wnd_detail::RefusedOffUiThread("ValidateRect"))
        return;
    // Takes area off the list of what needs painting, in this window only; its children keep
    // theirs.
    if (rect == nullptr)
        m_impl->updateRegion = QRegion();
    else
        m_impl->updateRegion -= wnd_detail::ToQRect(*rect);
}

BOOL CWnd::GetUpdateRect(CRect* rect, BOOL /*erase*/) const
{
    if (wnd_detail::RefusedOffUiThread("GetUpdateRect"))
        return FALSE;
    // Inside WM_PAINT, until BeginPaint takes it, the region being served is still invalid.
    QRegion invalid = m_impl->updateRegion;
    if (m_impl->inPaint && !m_impl->paintBegun)
        invalid += m_impl->paintRegion;
    // The smallest rectangle around the invalid region. It may hold valid parts as well; the
    // result tells whether anything is invalid.
    const QRect box = invalid.boundingRect();
    if (rect != nullptr)
        *rect = box.isEmpty() ? CRect() : wnd_detail::FromQRect(box);
    return !box.isEmpty();
}

// Paints the invalid area before returning, without waiting for the toolkit's next round. It does
// nothing if the region is empty or the widget is hidden, and the handler may destroy the window
// during the call.
void CWnd::UpdateWindow()
{
    if (wnd_detail::RefusedOffUiThread("UpdateWindow"))
        return;
    if (GetSafeHwnd() == nullptr || m_impl->updateRegion.isEmpty() || !m_impl->widget->isVisible())
        return;
    m_impl->widget->repaint(m_impl->updateRegion.translated(wnd_detail::ClientOffset(*m_impl)));
}

// The flags are worked through in order: invalidate, frame, validate, children, paint now.
// Painting comes last so that it covers what the earlier steps marked.
BOOL CWnd::RedrawWindow(const CRect* rect, CRgn* region, UINT flags)
{
    if (wnd_detail::RefusedOffUiThread("RedrawWindow"))
        return FALSE;
    const HWND handle = GetSafeHwnd();
    if (handle == nullptr)
        return FALSE;
    CRect box;
    const CRect* area = rect;
    // A region is used by its surrounding rectangle and takes the place of rect. With neither, the
    // whole client area is meant.
    if (region != nullptr && region->GetRgnBox(&box) != RGN_ERROR)
        area = &box;
    if (flags & RDW_INVALIDATE)
    {
        const QRect r = wnd_detail::InvalidateOwn(*this, area, (flags & RDW_ERASE) != 0);
        // By default the children follow unless this window clips them.
        if (!r.isEmpty() && !(flags & (RDW_ALLCHILDREN | RDW_NOCHILDREN)) &&
            !(m_impl->style & WS_CLIPCHILDREN))
            wnd_detail::InvalidateChildrenUnder(*this, r, (flags & RDW_ERASE) != 0);
    }
    if ((flags & RDW_FRAME) && !m_impl->ncMargins.isNull())
    {
        m_impl->ncPaintPending = true;
        m_impl->widget->update();
    }
    if (flags & RDW_VALIDATE)
        ValidateRect(area);
    if (flags & RDW_ALLCHILDREN)
    {
        for (HWND child : wnd_detail::HandlesOf(m_impl->children))
        {
            // The children are invalidated whole. Painting at once is left out of their flags, as
            // the step below does it after the marking is complete.
            if (CWnd* c = wnd_detail::LookupWnd(child))
                c->RedrawWindow(nullptr, nullptr, flags & ~RDW_UPDATENOW & ~RDW_ERASENOW);
        }
    }
    if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) && wnd_detail::LookupWnd(handle) == this)
    {
        // Painting runs handlers, so the window and then its children are looked up again before
        // they are used.
        UpdateWindow();
        if (!(flags & RDW_NOCHILDREN) && wnd_detail::LookupWnd(handle) == this)
        {
            for (HWND child : wnd_detail::HandlesOf(m_impl->children))
            {
                if (CWnd* c = wnd_detail::LookupWnd(child))
                    c->UpdateWindow();
            }
        }
    }
    return TRUE;
}

// The caller owns the result and gives it back through ReleaseDC, which deletes it. Null if there
// is no window.
CDC* CWnd::GetDC()
{
    if (wnd_detail::RefusedOffUiThread("GetDC"))
        return nullptr;
    return GetSafeHwnd() != nullptr ? new CClientDC(this) : nullptr;
}

CDC* CWnd::GetWindowDC()
{
    if (wnd_detail::RefusedOffUiThread("GetWindowDC"))
        return nullptr;
    return GetSafeHwnd() != nullptr ? new CWindowDC(this) : nullptr;
}

int CWnd::ReleaseDC(CDC* dc)
{
    if (wnd_detail::RefusedOffUiThread("ReleaseDC"))
        return 0;
    delete dc;
    return dc != nullptr ? 1 : 0;
}

// Modal loops.
namespace wnd_detail
{
namespace
{
// Counts running loops without those of menus. With a menu open over one dialog this is 1, while
// ModalDepth gives 2.
int g_dialogDepth = 0;
// One entry per running loop, innermost last: true for a menu's.
std::vector<bool>& LoopKinds()
{
    static std::vector<bool> kinds;
    return kinds;
}

int ModalDepth()
{
    return static_cast<int>(LoopKinds().size());
}

// Work waiting for loops to end. A depth of 0 waits for the last one; 1 lets one loop go on
// running.
struct AfterLoopWork
{
    int depth; // runs once no more loops than this run
    std::function<void()> work;
};

std::vector<AfterLoopWork>& AfterModalLoops()
{
    static std::vector<AfterLoopWork> work;
    return work;
}

// Posted rather than run in the loop's unwinding: the code after the loop still runs first.
void PostAfterModalLoops()
{
    std::vector<AfterLoopWork>& pending = AfterModalLoops();
    // Items are taken out of the waiting list before they are posted, so a second call before they
    // run does not post them twice.
    std::vector<AfterLoopWork> ready;
    for (auto it = pending.begin(); it != pending.end();)
    {
        if (ModalDepth() <= it->depth)
        {
            ready.push_back(std::move(*it));
            it = pending.erase(it);
        }
        else
            ++it;
    }
    for (AfterLoopWork& item : ready)
        PostToUiThread(
            [item = std::move(item)]
            {
                // Checked again at run time. Work that finds a new loop running goes back to the
                // list, and the end of that loop posts it again.
                if (ModalDepth() <= item.depth)
                    item.work();
                else
                    AfterModalLoops().push_back(item); // another loop started meanwhile
            });
}

void CallAfterLoopsDownTo(int depth, std::function<void()> work)
{
    AfterModalLoops().push_back({depth, std::move(work)});
    // With no loop to wait for, nothing would trigger the work later, so it is posted now. It
    // still does not run inside this call.
    if (ModalDepth() <= depth)
        PostAfterModalLoops();
}
} // namespace

// Marks a modal loop as running for as long as the object lives. The objects must end in reverse
// order, which scopes on the stack give, because the destructor removes the innermost entry.
ModalLoopScope::ModalLoopScope(bool menu) : m_menu(menu)
{
    // A menu left open would keep the mouse and swallow the keys the dialog needs.
    const auto endMenu = window_detail::GetMenuHooks().endMenuForDialog;
    if (!m_menu && endMenu != nullptr)
        endMenu();
    LoopKinds().push_back(m_menu);
    if (!m_menu)
        ++g_dialogDepth;
}

ModalLoopScope::~ModalLoopScope()
{
    if (!m_menu)
        --g_dialogDepth;
    // Removed before the depths are compared, so that work waiting for this very loop is found
    // ready.
    LoopKinds().pop_back();
    const std::vector<AfterLoopWork>& pending = AfterModalLoops();
    if (std::any_of(pending.begin(), pending.end(),
                    [](const AfterLoopWork& item) { return ModalDepth() <= item.depth; }))
        PostAfterModalLoops();
}

// Returns false when the innermost loop is not a menu's; the caller then closes the window itself.
// True means that the close will follow later.
bool DeferCloseUnderMenu(HWND handle)
{
    if (LoopKinds().empty() || !LoopKinds().back())
        return false;
    // The code that tracks the menu goes on when it returns, and may use this window or one it
    // owns: the menu ends now, and the close follows once its loop has returned.
    if (const auto endMenu = window_detail::GetMenuHooks().endMenuForDialog)
        endMenu();
    // Waits for the menu's loop only. With a menu over a dialog the depth is 2, so the close runs
    // at depth 1, while the dialog is still open.
    CallAfterLoopsDownTo(ModalDepth() - 1,
                         [handle]
                         {
                             // The window may have ended in the meantime by other means, so the
                             // handle is checked when the work runs.
                             if (::IsWindow(handle))
                                 ::SendMessage(handle, WM_CLOSE, 0, 0);
                         });
    return true;
}
} // namespace wnd_detail

int GetModalLoopDepth()
{
    return wnd_detail::ModalDepth();
}

int GetModalDialogDepth()
{
    return wnd_detail::g_dialogDepth;
}

void CallAfterModalLoops(std::function<void()> work)
{
    // An empty function is turned away here, as calling it later would throw.
    if (wnd_detail::RefusedOffUiThread("CallAfterModalLoops") || !work)
        return;
    wnd_detail::CallAfterLoopsDownTo(0, std::move(work));
}

// Runs a nested event loop until EndModalLoop or the window's end stops it, and returns the result
// given. -1 also stands for no window or the wrong thread.
int CWnd::RunModalLoop(DWORD /*flags*/)
{
    if (wnd_detail::RefusedOffUiThread("RunModalLoop"))
        return -1;
    const HWND handle = GetSafeHwnd();
    if (handle == nullptr)
        return -1;
    QEventLoop loop;
    // Lives on this stack frame while the window's list points to it, so the pointer has to be out
    // of the list before this returns.
    wnd_detail::ModalState state;
    state.loop = &loop;
    m_impl->modal.push_back(&state);
    {
        // Ends with the block, right after the loop, so work waiting for this loop is posted
        // before the list is tidied.
        wnd_detail::ModalLoopScope scope;
        loop.exec(QEventLoop::AllEvents);
    }
    if (wnd_detail::LookupWnd(handle) == this) // the window may be gone, and `this` with it
    {
        auto& modal = m_impl->modal;
        // EndModalLoop has already removed the entry in the usual case; this covers a loop that
        // stopped in another way.
        modal.erase(std::remove(modal.begin(), modal.end(), &state), modal.end());
    }
    return state.result;
}

// Ends the innermost loop of this window. The entry goes at once, so ContinueModal no longer
// counts it, but RunModalLoop returns only after the running handlers have returned to its loop.
void CWnd::EndModalLoop(int result)
{
    if (wnd_detail::RefusedOffUiThread("EndModalLoop"))
        return;
    if (m_impl->modal.empty())
        return;
    wnd_detail::ModalState* state = m_impl->modal.back();
    m_impl->modal.pop_back();
    state->result = result;
    state->loop->exit();
}

BOOL CWnd::ContinueModal() const
{
    if (wnd_detail::RefusedOffUiThread("ContinueModal"))
        return FALSE;
    return !m_impl->modal.empty();
}
