#pragma once
// Least-squares regression over a stretch of a series, used by the turning-point
// setups and the regression-line drawing tool.

#include "core/data/Field.h"

// Fits a line to the present values of bars a .. b, numbered 0, 1, 2, ... in bar
// order (a missing bar takes no number): the intercept is the fitted value at the first
// present point, the slope the change per point, and the standard error
// sqrt(sum of squared residuals / n) over the n points. One point gives a flat line
// through it; none leaves all three cells at DBL_MIN.
void CalcLinearRegression(const COperator& series, int a, int b, double& intercept, double& slope,
                          double& standardError);
