#pragma once
// The library's group box and etched line, in the scheme's line colour.

#include "platform/controls/Controls.h"

// Only its frame and caption belong to the window (its shape): the controls
// and the dialog background inside show through. Always made on the heap: it
// deletes itself once its window is gone.
class CMXGroupBox : public CButton
{
public:
    CMXGroupBox() = default;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreSubclassWindow() override;
    void PostNcDestroy() override;

private:
    void Paint();
    void UpdateShape();
    // Where the caption goes and the frame's top line (half the text height).
    void Measure(CDC* dc, CRect* caption, int* frameTop);
};

// Both etched styles become a plain line of the control's full size.
class CMXEtched : public CStatic
{
public:
    explicit CMXEtched(bool autoDelete = false) : m_autoDelete(autoDelete) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    bool m_autoDelete;
};
