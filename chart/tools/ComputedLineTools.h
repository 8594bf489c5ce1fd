#pragma once
// Registers the drawing tools computed from prices (regression line, magic
// lines and magic lines B, speed bumps, supply and demand zone, curve) with
// their built-in prototypes.

class LineStudyPrototypes;

void RegisterComputedLineTools(LineStudyPrototypes& prototypes);
