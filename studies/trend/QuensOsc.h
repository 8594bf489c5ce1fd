#pragma once
// The QOsc study: the QOsc line as a histogram or a line in a study pane of
// its own, with up to four pairs of standard-deviation bands around zero.

#include "studies/trend/QOscStudy.h"

class CQuensOsc : public CQOscStudy, public CQuensOscProperties
{
public:
    static constexpr int kFirstBand = 4;

    CQuensOsc(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;

protected:
    CQuensOscProperties& Settings() override { return *this; }
    const CQuensOscProperties& Settings() const override { return *this; }
};
