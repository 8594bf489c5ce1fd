#pragma once
// Gives the line property controls of the control library the chart's colour
// picker (CColorComboBox) as their colour drop-down. The application calls
// it once at start-up, before any property dialog opens. UI thread only.

void InstallLineColorCombo();
