#pragma once
// Hands the options replay studies the strategy builder of the trading layer
// and the spread editor of the spread widgets. Called once at start-up.

void InstallOptionsReplayServices();
