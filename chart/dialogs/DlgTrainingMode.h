#pragma once
// The bar replay control: a strip the chart pane puts inside its bar pane
// while a chart replays its hidden trailing bars. Rewind hides one more bar,
// Forward reveals one, Stop ends replay, and Play reveals a bar at every tick
// of the chosen speed. The control only asks for steps; the chart decides
// what they do (-1 rewind, +1 forward, 0 end replay) and shows or hides the
// control through ShowControl.
//
// UI thread only.

#include "ui/controls/Button.h"
#include "ui/controls/ThemedDialog.h"

#include <array>
#include <functional>

class CDlgTrainingMode : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 607;
    static constexpr int kSpeedId = 4508;
    static constexpr int kRewindId = 2083;
    static constexpr int kForwardId = 2084;
    static constexpr int kPlayId = 2085;
    static constexpr int kStopId = 2181;
    static constexpr UINT_PTR kPlayTimerId = 1;
    // The tick of each speed in the combo box, which lists them in seconds.
    static constexpr std::array<UINT, 6> kSpeedIntervalsMs = {500, 1000, 3000, 5000, 8000, 10000};
    static constexpr int kDefaultSpeedIndex = 1;

    using StepCallback = std::function<void(int step)>;

    explicit CDlgTrainingMode(StepCallback step);
    ~CDlgTrainingMode() override;

    // Makes the (hidden) control as a child of `parent`.
    BOOL Create(CWnd* parent);
    // Shows the control, or stops a running play and hides it.
    void ShowControl(bool show);
    void StopPlaying();

    bool IsPlaying() const { return m_playing; }
    int GetSpeedIndex() const { return m_speedIndex; }
    // The tick of the running play; 0 while paused.
    UINT GetPlayInterval() const { return m_playing ? kSpeedIntervalsMs[m_speedIndex] : 0; }
    const CMXGlyphButton& GetPlayButton() const { return m_play; }

    BOOL OnInitDialog() override;
    // Enter and Esc leave the control where it is: only the chart ends replay.
    void OnOK() override {}
    void OnCancel() override {}

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

private:
    void StartPlaying();
    void OnSpeedChanged();
    void Step(int step);

    StepCallback m_step;
    CMXGlyphButton m_rewind;
    CMXGlyphButton m_play;
    CMXGlyphButton m_forward;
    CMXGlyphButton m_stop;
    bool m_playing = false;
    int m_speedIndex = kDefaultSpeedIndex;
};
