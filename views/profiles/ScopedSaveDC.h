#pragma once

#include "platform/paint/Dc.h"

// Saves a device context's state for a scope: the pens, brushes, fonts, colours and modes a
// panel selects while drawing go back to what they were when the guard ends. Nothing is
// saved for a null context.
class ScopedSaveDC
{
public:
    explicit ScopedSaveDC(CDC* dc) : m_dc(dc), m_saved(dc ? dc->SaveDC() : 0) {}
    ~ScopedSaveDC()
    {
        if (m_dc && m_saved != 0)
            m_dc->RestoreDC(m_saved);
        m_dc = nullptr;
        m_saved = 0;
    }
    ScopedSaveDC(const ScopedSaveDC&) = delete;
    ScopedSaveDC& operator=(const ScopedSaveDC&) = delete;

private:
    CDC* m_dc;
    int m_saved;
};
