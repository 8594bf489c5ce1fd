#pragma once
// The up-down control with its face painted in the scheme: the standard spin
// control keeps clicks, buddy, accelerations and notifications; this object
// draws two halves with the parent's button brush, framed and divided in the
// line colour, with the tools glyphs 'Q' (up) and 'R' (down).

#include "platform/controls/Controls.h"

class CMXSpinButtonCtrl : public CSpinButtonCtrl
{
public:
    explicit CMXSpinButtonCtrl(bool autoDelete = false) : m_autoDelete(autoDelete) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    virtual void OnPaint();

private:
    bool m_autoDelete;
};
