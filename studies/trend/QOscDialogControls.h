#pragma once
// The controls every QOsc family dialog shows at the same ids: the two
// lengths, average type, source, histogram check, the QOsc line, the StdDev
// length and the four band rows (check, multiplier, line). A dialog owns one
// and calls it from its opening, exchange and factory-settings reload.

#include "studies/trend/QOscStudy.h"
#include "ui/controls/LineEdit.h"

#include <array>

class CDataExchange;
class CDialog;

class QOscDialogControls
{
public:
    static constexpr int kLineId = 1016;
    static constexpr int kSourceId = 1066;
    static constexpr int kStdDevLengthId = 1067;
    static constexpr int kStdDevLengthSpinId = 1068;
    static constexpr int kLength1Id = 1072;
    static constexpr int kLength1SpinId = 1073;
    static constexpr int kLength2Id = 1074;
    static constexpr int kLength2SpinId = 1075;
    static constexpr int kTypeId = 1080;
    static constexpr int kHistogramId = 1137;

    struct BandIds
    {
        int check;
        int multiplier;
        int line;
    };
    static constexpr std::array<BandIds, CQuensOscProperties::kBandCount> kBandIds = {
        BandIds{1035, 1036, 2167}, BandIds{1038, 1039, 1017}, BandIds{1041, 1042, 1018},
        BandIds{1044, 1045, 1021}};

    // Before the base dialog's opening: lists and line controls.
    void Prepare(CDialog* dialog);
    // After it: spin ranges and the line controls bound to the block's pens.
    void Bind(CDialog* dialog, CQuensOscProperties& block, COLORREF background);
    void Exchange(CDataExchange* dx, CQuensOscProperties& block);
    // The block was reloaded: the line controls follow its pens again.
    void Rebind(CDialog* dialog, CQuensOscProperties& block);

    CLineEdit& Line() { return m_line; }

private:
    CLineEdit m_line;
    std::array<CLineEdit, CQuensOscProperties::kBandCount> m_bandLines;
};
