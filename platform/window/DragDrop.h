#pragma once
// Drag and drop of text and files. A window registered with a CDropTarget
// receives enter/over/leave/drop with the point (client coordinates) and the
// key state (MK_*); the target answers the effect it accepts.

#include "platform/base/Types.h"

#include <string>
#include <vector>

class CWnd;

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
constexpr DROPEFFECT DROPEFFECT_LINK = 4;

// What is dragged: UTF-8 text and/or local file paths.
struct CDropData
{
    std::string text;
    std::vector<std::string> files;
    bool HasText() const { return !text.empty(); }
    bool HasFiles() const { return !files.empty(); }
};

class CDropTarget
{
public:
    CDropTarget() = default;
    CDropTarget(const CDropTarget&) = delete;
    CDropTarget& operator=(const CDropTarget&) = delete;
    virtual ~CDropTarget();

    // One target per window; FALSE when the window does not exist or has one.
    BOOL Register(CWnd* wnd);
    void Revoke();
    CWnd* GetWindow() const;

    // The defaults accept text and files with a copy.
    virtual DROPEFFECT OnDragEnter(CWnd* wnd, const CDropData& data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, const CDropData& data, DWORD keyState, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    // TRUE when the data was taken. The default takes nothing.
    virtual BOOL OnDrop(CWnd* wnd, const CDropData& data, DROPEFFECT effect, CPoint point);

private:
    HWND m_wnd = nullptr;
};

// Runs a whole drop on `wnd` as the toolkit delivers one (enter, over, then
// drop or leave when refused); returns the effect done. For automation and tests.
DROPEFFECT DeliverDrop(CWnd* wnd, const CDropData& data, CPoint clientPoint, DWORD keyState = 0);

// Starts a drag of `data` from `source` and waits until it ends; returns the
// effect the drop target chose (DROPEFFECT_NONE when cancelled).
DROPEFFECT DoDragDrop(CWnd* source, const CDropData& data, DROPEFFECT allowed);
