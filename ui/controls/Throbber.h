#pragma once
// The busy indicator that views show while they wait for data: a small square
// window (window class "MXThrobber") that cycles through the eight pictures of
// the visual manager's throbber strip, one every 66 ms. Views create it as a
// hidden child with control id 2111 and start and stop it. UI thread only.

#include "ui/window/BufferedWnd.h"

class CMXThrobber : public CBufferedWnd
{
public:
    static constexpr const char* kClassName = "MXThrobber";
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kPeriodMs = 66;
    static constexpr int kPictureCount = 8;

    // Registers the window class on first use.
    CMXThrobber();

    // The visual manager's throbber size (40 x 40 scaled to the screen). Unless
    // `sizeOnly`, the window takes that size: centred on its current centre
    // with `centre`, else keeping its position; no activation, z-order change or redraw.
    void GetPlacement(CSize& size, bool sizeOnly, bool centre);
    // Restarts the sequence at picture 0, starts the timer unless it runs,
    // and shows the window on top of its siblings without moving it.
    void Start();
    // Kills the timer and hides the window.
    void Stop();

    bool IsRunning() const { return m_timer != 0; }
    int GetPicture() const { return m_picture; }

    void DrawPane(CDC* dc) override;

protected:
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

private:
    int m_picture = 0;
    UINT_PTR m_timer = 0;
};
