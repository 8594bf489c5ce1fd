#pragma once
// "My Positions": a quote sheet whose tabs live in "MyPositions.def" in the user folder, shared
// by every My Positions window, so the positions outlive pages. The page keeps only the
// display settings. The file is written when the window closes, through a temporary file that
// replaces the old one only when complete; a failed save is reported.

#include "views/quotesheet/QuoteSheetView.h"

#include <string>

class CMyPositionsView : public CQuoteSheetView
{
public:
    static constexpr int kViewKind = 31;

    explicit CMyPositionsView(int linkChannel, QuoteSheetServices services = {});

    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    // A new view (flag 0) reads "MyPositions.def"; a new tab keeps the default columns.
    void LoadDefaultTemplate(int flag) override;

    // "MyPositions.def" in the user folder; empty without one.
    static std::string GetPositionsPath();
    // Replaces the tabs by the file's; false when it does not open or holds no tabs.
    bool ReadPositions(const std::string& path);
    // False (with the reason) when the file could not be written; the old file then stays.
    bool WritePositions(const std::string& path, std::string& error);

protected:
    void OnDestroy() override;
};
