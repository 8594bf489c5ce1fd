/*
 * Runs the oscillator calculation of CQOscStudy and closes the pass only when it reports bars. The
 * constructor adds the band outputs first, then adopts the source and updates the output names.
 */
#include "studies/trend/QuensOsc.h"

#include "studies/framework/StudyDialog.h"
#include "studies/trend/DlgPropQuensOsc.h"

CQuensOsc::CQuensOsc(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CQOscStudy(chartInfo, id, kFirstBand)
{
    AddBandOutputs();
    AdoptSource(sourceStudy);
    UpdateOutputNames();
}

void CQuensOsc::Calculate()
{
    int from = 0;
    const int n = CalculateQOsc(from);
    if (n > 0)
        EndCalculate(n);
}

int CQuensOsc::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditSourcedStudyProperties<CDlgPropQuensOsc, CQuensOscProperties>(*this, *this, parent, choices,
                                                                             isNew);
}
