#pragma once
// Numbers and quote fields into window texts, and numbers back out of them. UI thread only.

#include <string>

class CWnd;
class CSnapshot;

void SetWindowInt(CWnd* window, int value);        // "%d"
void SetWindowDouble(CWnd* window, double value);  // "%.2f"
void SetWindowDouble4(CWnd* window, double value); // "%.4f"
void SetWindowCString(CWnd* window, const std::string& text);

// The leading number of the text; 0 when there is none.
int GetWindowInt(CWnd* window);
double GetWindowDouble(CWnd* window);

// Without a handle the text empties. Otherwise, when force is set or the field came with
// the last update, and the quote has the field: "%.2f" of it; else the text stays.
void SetWindowQuoteField(CWnd* window, const CSnapshot* quote, bool force, int fieldId);
// Without a handle the text empties. When force is set or the field came with the last
// update: the field's text (at most 64 characters) when the quote has it. Otherwise an
// empty window takes the field's text (at most 31 characters).
void SetWindowQuoteText(CWnd* window, const CSnapshot* quote, bool force, int fieldId);
