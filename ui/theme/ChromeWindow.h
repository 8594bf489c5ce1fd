#pragma once
// The mouse of a window that draws its own caption and border through the
// visual manager, over whichever window class it derives from: hover and
// press of the caption buttons (a press captures the mouse, so the command
// fires only when released over the same button) and the sizing cursors at
// the border. Over a child window the child's own cursor holds.

#include "ui/theme/CaptionButtons.h"
#include "ui/theme/VisualManager.h"

template <class Base> class CMXChromeWindow : public Base
{
public:
    using Base::Base;

    CMXCaptionButtons& GetCaptionButtons() { return m_caption; }
    const CMXCaptionButtons& GetCaptionButtons() const { return m_caption; }

protected:
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override
    {
        if (wnd != this)
            return Base::OnSetCursor(wnd, hitTest, message);
        return CMXVisualManager::ChromeSetCursor(this, hitTest);
    }
    void OnMouseMove(UINT flags, CPoint point) override
    {
        GetMXVisualManager()->ChromeMouseMove(this, m_caption, point.x, point.y);
        Base::OnMouseMove(flags, point);
    }
    void OnLButtonDown(UINT flags, CPoint point) override
    {
        if (GetMXVisualManager()->ChromeLButtonDown(this, m_caption, point.x, point.y))
            this->SetCapture();
        Base::OnLButtonDown(flags, point);
    }
    void OnLButtonUp(UINT flags, CPoint point) override
    {
        if (CWnd::GetCapture() == this)
        {
            ReleaseCapture();
            GetMXVisualManager()->ChromeLButtonUp(this, m_caption, point.x, point.y);
        }
        Base::OnLButtonUp(flags, point);
    }
    void OnMouseLeave() override
    {
        GetMXVisualManager()->ChromeMouseLeave(this, m_caption);
        Base::OnMouseLeave();
    }

    CMXCaptionButtons m_caption;
};
