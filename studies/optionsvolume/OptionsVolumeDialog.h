#pragma once
// What the property dialogs of the options-volume studies share: the
// strike-count combo ("1" to "10", "15", "20", "25", "All"), whose field the
// dialog holds as the combo index while the study and the files hold the
// count, and the "Expiration:" combo over the study's option list, read only
// by OK. UI thread only.

#include "chart/ColorComboBox.h"
#include "core/data/OptionList.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/ThemedDialog.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

// The stored count of "All".
constexpr int kAllStrikes = 0x7FFFFFFF;

// The combo index of a strike count (the largest entry not above it; the
// first for counts below 1) and the count of an index (clamped to the list).
int StrikeCountChoiceIndexOf(int count);
int StrikeCountChoiceFromIndex(int index);

// The expirations of a loaded list with their texts, weeklies included.
std::vector<OptionExpirationText> ListExpirations(const COptionList& list);

class COptionsVolumeDialog : public CStudyDialog
{
public:
    static constexpr int kExpirationComboId = 4048;
    static constexpr int kStrikeCountComboId = 4049;

    COptionsVolumeDialog(UINT templateId, CWnd* parent) : CStudyDialog(templateId, parent) {}
    ~COptionsVolumeDialog() override;

    // The dialog of this family that is open now, else null (one runs at a time).
    static COptionsVolumeDialog* GetOpenDialog();

    // The strike-count field of the dialog's block, null for a dialog without one.
    virtual int* StrikeCountField() { return nullptr; }
    void BlockToFileForm() override;
    void BlockToDialogForm() override;

    // In and out: the expiration chosen; the list (null without a loaded one).
    std::int32_t selectedExpiration = -1;
    const std::vector<OptionExpirationText>* expirations = nullptr;

protected:
    struct ColorBinding
    {
        int id;
        COLORREF* field;
    };
    struct CheckBinding
    {
        int id;
        int* field;
    };
    // One colour combo per binding, attached on the first exchange.
    void ExchangeColors(CDataExchange* dx, std::initializer_list<ColorBinding> bindings);
    static void ExchangeChecks(CDataExchange* dx, std::initializer_list<CheckBinding> bindings);
    struct RangedInt
    {
        int id;
        int* field;
        int low;
        int high;
    };
    // Integer edits, each checked against its range.
    static void ExchangeRangedInts(CDataExchange* dx, std::initializer_list<RangedInt> bindings);
    // Fills a combo box with its items, when the template has it.
    void FillCombo(int id, std::initializer_list<const char*> items);

    // Fills the two combos (those the template has) before the first
    // exchange, and marks the dialog as the open one.
    void FillCombos();
    void OnOK() override;

    // What the two options volume map dialogs share: their combos and spin
    // ranges (their OnInitDialog), and every field but the colours (a block
    // of either map).
    BOOL InitVolumeMapDialog(std::initializer_list<const char*> models);
    template <class Block> void ExchangeVolumeMapFields(CDataExchange* dx, Block& block)
    {
        DDX_CBIndex(dx, 4050, block.model);
        DDX_CBIndex(dx, kStrikeCountComboId, block.strikeCount);
        ExchangeChecks(dx, {{1574, &block.skipMonthly},
                            {2142, &block.useWeeklies},
                            {1575, &block.skipWeekly},
                            {1021, &block.expirationsOnActualDate},
                            {1020, &block.expirationBackground},
                            {1714, &block.displayLabels},
                            {1038, &block.historicVolume}});
        DDX_Radio(dx, 2150, block.labelKind);
        DDX_Radio(dx, 2153, block.historicDisplay);
        DDX_DoubleText(dx, 2113, block.fontSize);
        ExchangeRangedInts(dx, {{1067, &block.monthsOut, 1, 24},
                                {2090, &block.monthlySkipDays, 1, 90},
                                {1074, &block.weeksOut, 1, 12},
                                {2091, &block.weeklySkipDays, 1, 90},
                                {1972, &block.widthFactor, 1, 15},
                                {1076, &block.historicHeightFactor, 1, 10},
                                {1193, &block.futureBars, 0, 100}});
    }

private:
    std::vector<std::unique_ptr<CColorComboBox>> m_colorCombos;
};

// A block edited by an options-volume dialog holds the strike count as the
// combo index; any other block holds the count.
int StrikeCountOfBlock(const CStudyProperties& block, int field);
// The expiration chosen in a dialog, else `current`.
std::int32_t ExpirationOfBlock(const CStudyProperties& block, std::int32_t current);

// How an options-volume study opens its dialog: as EditStudyProperties, with
// the expiration list and the strike count turned into its index.
template <class Dialog, class Block>
int EditOptionsVolumeProperties(CStudy& study, Block& studyBlock, CWnd* parent,
                                const StudyInputChoices& choices, bool isNew,
                                const std::vector<OptionExpirationText>* expirations,
                                std::int32_t selectedExpiration)
{
    Dialog dialog(parent);
    study.ApplyDefaultFiles(studyBlock, dialog.files, isNew);
    static_cast<Block&>(dialog) = studyBlock;
    dialog.BlockToDialogForm();
    dialog.expirations = expirations;
    dialog.selectedExpiration = selectedExpiration;
    dialog.study = &study;
    dialog.inputChoices = choices;
    dialog.chartBackground = study.ChartBackground();
    const int result = static_cast<int>(dialog.DoModal());
    if (result == kStudyDialogOk)
        study.ApplyProperties(static_cast<const Block&>(dialog));
    return result;
}
