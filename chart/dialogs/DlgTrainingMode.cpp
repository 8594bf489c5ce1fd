/*
 * Turns button clicks and timer ticks into calls of one step callback with -1, 1 or 0. m_playing
 * and the timer change together in StartPlaying and StopPlaying, which also switch the play button
 * between its two looks. Every other button stops a running play before it steps, and a new speed
 * restarts the timer.
 */
#include "chart/dialogs/DlgTrainingMode.h"

#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"

#include <exception>

namespace
{
constexpr const char* kSpeedTexts[] = {".5", "1", "3", "5", "8", "10"};
// The combo box index is used directly as an index into the intervals, so both lists need the same
// length and order: "3" is entry 2 and ticks every 3000 ms.
static_assert(std::size(kSpeedTexts) == CDlgTrainingMode::kSpeedIntervalsMs.size());

constexpr char kRewindGlyph = '(';
constexpr char kPlayGlyph = 'H';
constexpr char kPauseGlyph = 'I';
constexpr char kForwardGlyph = ')';
constexpr char kStopGlyph = '*';
} // namespace

CDlgTrainingMode::CDlgTrainingMode(StepCallback step)
    : CMXThemedDialog(kTemplateId, nullptr), m_step(std::move(step)), m_rewind(kRewindGlyph),
      m_play(kPlayGlyph), m_forward(kForwardGlyph), m_stop(kStopGlyph)
{
}

CDlgTrainingMode::~CDlgTrainingMode()
{
    // Destroyed here while the button members still exist, since they are attached to child
    // windows.
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL CDlgTrainingMode::Create(CWnd* parent)
{
    return CMXThemedDialog::Create(kTemplateId, parent);
}

BOOL CDlgTrainingMode::OnInitDialog()
{
    // The combo box is still the template's plain window: filled by message.
    if (CWnd* speeds = GetDlgItem(kSpeedId))
        for (const char* text : kSpeedTexts)
            speeds->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The base call runs the data exchange, which selects m_speedIndex in the combo box, so the
    // entries have to be there already.
    CMXThemedDialog::OnInitDialog();
    m_rewind.SetTooltip("Rewind (Shft + Left Arrow)");
    m_play.SetTooltip("Play");
    m_forward.SetTooltip("Forward (Shft + Right Arrow)");
    m_stop.SetTooltip("Stop (Shft + Home)");
    return TRUE;
}

void CDlgTrainingMode::DoDataExchange(CDataExchange* dx)
{
    CMXThemedDialog::DoDataExchange(dx);
    DDX_Control(dx, kRewindId, m_rewind);
    DDX_Control(dx, kPlayId, m_play);
    DDX_Control(dx, kForwardId, m_forward);
    DDX_Control(dx, kStopId, m_stop);
    DDX_CBIndex(dx, kSpeedId, m_speedIndex);
}

void CDlgTrainingMode::ShowControl(bool show)
{
    if (!show)
        StopPlaying();
    if (GetSafeHwnd() != nullptr)
        ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CDlgTrainingMode::StopPlaying()
{
    // May be called at any time, even without a window or a running play.
    if (!m_playing)
        return;
    m_playing = false;
    if (GetSafeHwnd() != nullptr)
        KillTimer(kPlayTimerId);
    m_play.SetGlyph(kPlayGlyph);
    m_play.SetTooltip("Play");
    if (m_play.GetSafeHwnd() != nullptr)
        m_play.Invalidate();
}

void CDlgTrainingMode::StartPlaying()
{
    m_playing = true;
    m_play.SetGlyph(kPauseGlyph);
    m_play.SetTooltip("Pause");
    if (m_play.GetSafeHwnd() != nullptr)
        m_play.Invalidate();
    // The first step comes after one full interval, not at once.
    SetTimer(kPlayTimerId, kSpeedIntervalsMs[m_speedIndex]);
}

void CDlgTrainingMode::OnSpeedChanged()
{
    const int selected = static_cast<int>(GetDlgItem(kSpeedId)->SendMessage(CB_GETCURSEL));
    // No selection gives -1, which leaves the current speed and play as they are.
    if (selected < 0 || selected >= static_cast<int>(kSpeedIntervalsMs.size()))
        return;
    // A running timer keeps its old interval, so play is stopped and started around the change:
    // going from "1" to "5" replaces the 1000 ms timer with one of 5000 ms.
    const bool wasPlaying = m_playing;
    StopPlaying();
    m_speedIndex = selected;
    if (wasPlaying)
        StartPlaying();
}

void CDlgTrainingMode::Step(int step)
{
    if (!m_step)
        return;
    // The exception ends here instead of passing through the message handler that called Step.
    try
    {
        m_step(step);
    }
    catch (const std::exception&)
    {
        // A chart that cannot step any more must not keep a play ticking.
        StopPlaying();
    }
}

BOOL CDlgTrainingMode::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kSpeedId && code == CBN_SELCHANGE)
    {
        OnSpeedChanged();
        return TRUE;
    }
    if (code == BN_CLICKED)
    {
        switch (id)
        {
        case kRewindId:
            // Stopped first, so that no tick follows and moves the chart on from the bar the user
            // stepped to.
            StopPlaying();
            Step(-1);
            return TRUE;
        case kForwardId:
            StopPlaying();
            Step(1);
            return TRUE;
        case kStopId:
            StopPlaying();
            Step(0);
            return TRUE;
        case kPlayId:
            if (m_playing)
                StopPlaying();
            else
                StartPlaying();
            return TRUE;
        default:
            break;
        }
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}

void CDlgTrainingMode::OnTimer(UINT_PTR id)
{
    // KillTimer doesn't remove a WM_TIMER already in the queue, so m_playing is checked too and a
    // late tick takes no step.
    if (id == kPlayTimerId && m_playing)
        Step(1);
    else
        CMXThemedDialog::OnTimer(id);
}
