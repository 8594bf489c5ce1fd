#pragma once
// An editable drop-down combo for symbols that completes what the user types
// from a sorted set of candidates (as a rule the recently used symbols):
// every keystroke lists the candidates that begin with the text and drops
// the list, leaving the typed text and caret alone. Enter or a list choice
// commits the text (the symbol history hears of it and the selection
// callback gets it); Esc hands the owner the last committed text. The
// combo's notifications stay with it: owners learn of commits and cancels
// through the callbacks only. UI thread only.

#include "ui/controls/ComboBox.h"

#include <functional>
#include <set>
#include <string>

class CComboCompletion : public CMXComboBox
{
public:
    using TextChanged = std::function<void()>;
    using Escape = std::function<void(CComboCompletion* combo, const std::string& lastCommitted)>;
    using CandidateSource = std::function<void(std::set<std::string>& candidates)>;
    using Selection = std::function<void(const std::string& committed)>;

    explicit CComboCompletion(Selection selection = {});

    // Assigned by the owner after construction; each may stay empty.
    TextChanged m_textChanged;
    Escape m_escape;
    CandidateSource m_candidateSource;

    // The text becomes the window text and, in upper case, the last
    // committed text; with `complete` the list is completed from it at once.
    void SetText(const std::string& text, bool complete);
    // Lists the candidates that begin with `text` (case-sensitive, in set
    // order) and drops the list when there are any, else closes it.
    void Complete(const std::string& text);
    // Adds the text to the symbol history and, with a selection callback,
    // makes it the last committed text and reports it.
    void Commit(const std::string& text);

    // The most characters the box takes; symbols (kMaxSymbolLength) unless set.
    void SetTextLimit(int limit);

    const std::string& GetLastCommitted() const { return m_lastCommitted; }
    bool IsCompletionOn() const { return m_completionOn; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    std::set<std::string> FreshCandidates() const;
    void FillAll();
    void OnSelEndOk();
    void OnCloseUp();

    Selection m_selection;
    std::string m_lastCommitted;
    bool m_completionOn = true;
    int m_textLimit;
};

// A candidate source over the recent symbols of the symbol history; leaves
// the set empty when there is no history.
void FillFromSymbolHistory(std::set<std::string>& candidates);
