/*
 * Gives chart views what they share: a busy animation, requests to the host frame, a saved
 * placement and printing. The parent window is taken as the host frame and looked up on each use,
 * so the methods tolerate a view without one. SavePlacement and LoadPlacement are a pair that must
 * agree on tags and blob sizes. OnCmdMsg leads to OnPrint, which draws the whole frame into a
 * bitmap and has ComputePrintableArea and FitIsotropic decide where it lands on the page.
 */
#include "chart/BaseChartWnd.h"

#include "chart/ViewShell.h"
#include "core/store/FlexiStore.h"
#include "platform/paint/Gdi.h"
#include "platform/window/NonClient.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// WM_PRINT flags: the whole frame with its children.
constexpr LPARAM kPrintWholeFrame =
    0x02 /*PRF_NONCLIENT*/ | 0x04 /*PRF_CLIENT*/ | 0x08 /*PRF_ERASEBKGND*/ | 0x10 /*PRF_CHILDREN*/;
constexpr DWORD kPrintDialogFlags =
    kPrintNoSelection | kPrintNoPageNums | kPrintDevModeCopies | kPrintHideToFile;
constexpr std::size_t kRectBytes = 16;

// Writes the low byte first whatever the machine's byte order: 1000 (0x3E8) becomes E8 03 00 00.
// GetInt32 is the inverse, and both shift unsigned values so that negative coordinates survive.
void PutInt32(std::uint8_t* out, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int32_t GetInt32(const std::uint8_t* in)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}
} // namespace

// Device coordinates start at the printable area, not at the paper's edge, so the unprintable
// offset is taken off the half-inch margin. At 600 dpi, a 5100 x 6600 page with offsets of 150
// gives a size of 4500 x 6000 and an origin of 300 - 150 = 150 on both axes. The origin turns
// negative when the offset exceeds half an inch.
PrintableArea ComputePrintableArea(const CPrintJob& job)
{
    const int dpiX = job.GetDeviceCaps(LOGPIXELSX);
    const int dpiY = job.GetDeviceCaps(LOGPIXELSY);
    PrintableArea area;
    area.size = CSize(job.GetDeviceCaps(PHYSICALWIDTH) - dpiX, job.GetDeviceCaps(PHYSICALHEIGHT) - dpiY);
    area.origin =
        CPoint(dpiX / 2 - job.GetDeviceCaps(PHYSICALOFFSETX), dpiY / 2 - job.GetDeviceCaps(PHYSICALOFFSETY));
    return area;
}

CRect FitIsotropic(CSize picture, const PrintableArea& area)
{
    // An empty picture or area gives an empty rectangle at the origin, which also keeps the
    // divisions below from dividing by zero.
    if (picture.cx <= 0 || picture.cy <= 0 || area.size.cx <= 0 || area.size.cy <= 0)
        return CRect(area.origin.x, area.origin.y, area.origin.x, area.origin.y);
    // Compare the two scales without rounding: sx < sy  <=>  ax * py < ay * px.
    const long long wideX = static_cast<long long>(area.size.cx) * picture.cy;
    // An 800 x 600 picture on 4500 x 6000 compares 2,700,000 with 4,800,000: the width is the
    // limit and the height becomes 600 * 4500 / 800 = 3375. The products are 64-bit because
    // printer pixels times screen pixels can pass the range of int.
    const long long wideY = static_cast<long long>(area.size.cy) * picture.cx;
    CSize size;
    if (wideX <= wideY)
        size = CSize(area.size.cx,
                     static_cast<int>(static_cast<long long>(picture.cy) * area.size.cx / picture.cx));
    else
        size = CSize(static_cast<int>(static_cast<long long>(picture.cx) * area.size.cy / picture.cy),
                     area.size.cy);
    return CRect(area.origin.x, area.origin.y, area.origin.x + size.cx, area.origin.y + size.cy);
}

int CBaseChartWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    const int side = GetMXVisualManager()->GetMetrics().throbberSize;
    // Created without WS_VISIBLE, so it stays hidden for now. A failure here does not fail the
    // view: StartThrobber and StopThrobber check for the window.
    m_throbber.Create(CMXThrobber::kClassName, "", WS_CHILD, CRect(0, 0, side, side), this, kThrobberId);
    return 0;
}

void CBaseChartWnd::StartThrobber()
{
    if (m_throbber.GetSafeHwnd() == nullptr)
        return;
    // The position is worked out at each start, as the client area may have been resized since the
    // last one.
    const int side = GetMXVisualManager()->GetMetrics().throbberSize;
    CRect client;
    GetClientRect(&client);
    m_throbber.SetWindowPos(nullptr, (client.Width() - side) / 2, (client.Height() - side) / 2, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_throbber.Start();
}

void CBaseChartWnd::StopThrobber()
{
    if (m_throbber.GetSafeHwnd() != nullptr)
        m_throbber.Stop();
}

void CBaseChartWnd::SetFrameTitle(const char* text)
{
    CWnd* frame = GetParent();
    if (frame == nullptr)
        return;
    if (text != nullptr)
        frame->SetWindowText(text);
    // Posted, not sent, so the caption reads the link group and toggle after the current handler
    // has finished. Both go out even when text is null, which makes a null call a plain caption
    // refresh.
    frame->PostMessage(WM_COMMAND, ID_FRAME_SHOW_LINK_GROUP);
    frame->PostMessage(WM_COMMAND, ID_FRAME_SHOW_TOGGLE);
}

void CBaseChartWnd::CloseFrame()
{
    // Sent, so the frame may be destroyed, and this view with it, before the call returns; callers
    // should not touch the view afterwards.
    if (CWnd* frame = GetParent())
        frame->SendMessage(WM_CLOSE);
}

void CBaseChartWnd::SavePlacement(CFlexiStore& store) const
{
    store.BeginGroup();
    // Four 32-bit values in the order left, top, right, bottom; LoadPlacement reads them at the
    // same offsets and accepts this exact size alone.
    std::uint8_t rect[kRectBytes];
    PutInt32(rect, m_savedRect.left);
    PutInt32(rect + 4, m_savedRect.top);
    PutInt32(rect + 8, m_savedRect.right);
    PutInt32(rect + 12, m_savedRect.bottom);
    store.WriteBlob(kTagSavedRect, rect, sizeof rect);
    // Without a host there is no placement to restore: writing an empty one
    // would hide the frame that later loads it.
    WINDOWPLACEMENT placement;
    CWnd* frame = GetParent();
    if (frame != nullptr && frame->GetWindowPlacement(&placement))
    {
        placement.length = sizeof(WINDOWPLACEMENT);
        store.WriteBlob(kTagFramePlacement, &placement, sizeof placement);
    }
    store.EndGroup();
}

void CBaseChartWnd::LoadPlacement(CFlexiStore& store)
{
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        std::int32_t length = 0;
        // Records of other kinds are passed over, and so are unknown tags below, so extra records
        // in the group do no harm.
        const std::uint8_t* blob = record->kind == CFlexiStore::kindBlob ? record->GetBlob(length) : nullptr;
        if (blob == nullptr)
            continue;
        if (record->tag == kTagFramePlacement)
        {
            // A shorter blob would leave part of the placement unread: skip it.
            CWnd* frame = GetParent();
            if (frame == nullptr || length != static_cast<std::int32_t>(sizeof(WINDOWPLACEMENT)))
                continue;
            WINDOWPLACEMENT placement;
            // Copied out because the blob is plain bytes with no promise of alignment for the
            // structure.
            std::memcpy(&placement, blob, sizeof placement);
            placement.length = sizeof(WINDOWPLACEMENT);
            frame->SetWindowPlacement(&placement);
        }
        else if (record->tag == kTagSavedRect && length == static_cast<std::int32_t>(kRectBytes))
        {
            m_savedRect = CRect(GetInt32(blob), GetInt32(blob + 4), GetInt32(blob + 8), GetInt32(blob + 12));
        }
    }
    store.EndGroup();
}

void CBaseChartWnd::OnPrint()
{
    IViewShell* shell = GetViewShell();
    CWnd* frame = GetParent();
    if (shell == nullptr || frame == nullptr)
        return;
    // Kept before the dialog opens: afterwards the object may be gone, and the check below must
    // not read a member to find out.
    const HWND handle = GetSafeHwnd();
    std::unique_ptr<CPrintJob> job = shell->RunPrintDialog(this, kPrintDialogFlags);
    // The dialog runs its own loop: the view may have gone meanwhile, and this object with it.
    if (CWnd::FromHandlePermanent(handle) != this)
        return;
    if (!job || !job->StartDoc(shell->GetAppTitle()))
        return;
    const PrintableArea area = ComputePrintableArea(*job);

    CRect frameRect;
    frame->GetWindowRect(&frameRect);
    const CSize frameSize = frameRect.Size();
    CClientDC screen(this);
    CDC capture;
    CBitmap picture;
    // A side of 0 is raised to 1 so that the bitmap can still be created. If either creation
    // fails, no page is printed but the document is still ended.
    if (capture.CreateCompatibleDC(&screen) &&
        picture.CreateCompatibleBitmap(&screen, std::max(frameSize.cx, 1), std::max(frameSize.cy, 1)))
    {
        CBitmap* old = capture.SelectObject(&picture);
        frame->SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(&capture), kPrintWholeFrame);
        const CRect target = FitIsotropic(frameSize, area);
        // A copy count of 0 or less still prints one page, and the first page that fails ends the
        // loop.
        for (int copy = 0; copy < std::max(job->GetCopies(), 1); ++copy)
            if (!job->PrintPage(&capture, frameSize, target))
                break;
        // GDI cannot delete a bitmap while it is selected into a DC, so the old one goes back
        // before picture and capture are destroyed.
        capture.SelectObject(old);
    }
    job->EndDoc();
}

BOOL CBaseChartWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (code == CN_COMMAND && (id == ID_VIEW_PRINT || id == ID_VIEW_SIZE_FOR_CAPTURE))
    {
        // With handlerInfo the framework only asks whether a handler exists; answering TRUE
        // enables the command without running it.
        if (handlerInfo != nullptr)
            return TRUE;
        if (id == ID_VIEW_PRINT)
            OnPrint();
        else if (CWnd* frame = GetParent())
            frame->SetWindowPos(nullptr, 0, 0, kCaptureSize.cx, kCaptureSize.cy,
                                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    return CBufferedWnd::OnCmdMsg(id, code, extra, handlerInfo);
}
