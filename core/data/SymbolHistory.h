#pragma once

// The symbols the user worked with. The feed makes the one instance and deletes it; the
// recent list itself is kept elsewhere.
class SymbolHistory
{
public:
    SymbolHistory();
    ~SymbolHistory();
    SymbolHistory(const SymbolHistory&) = delete;
    SymbolHistory& operator=(const SymbolHistory&) = delete;

    // The feed's instance; null before the feed exists and after it is gone.
    static SymbolHistory* Instance();
};
