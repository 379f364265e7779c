// Smooth curves through a handful of points. Results come from zrMalloc; the caller frees them
// with zrFree.
#pragma once

#include <cstdint>

// An iteratively re-weighted smoothing spline through n values on increasing knots x. p in 0..1:
// 1 passes through the values, smaller smooths more. While the fit strays more than maxDeviation
// from a value, the weights around the worst point drop by up to 2 % and the fit is made again,
// at most 1000 times; the final weights are part of the result. Logs the number of re-weightings.
// Null for n < 4 or without memory.
float* zrFitSmoothingSpline(const float* y, const float* x, float* weights, int32_t n, float p,
                            float maxDeviation);

// The same with the knots spaced evenly at 1 / n.
float* zrFitSmoothingSplineUniform(const float* y, float* weights, int32_t n, float p,
                                   float maxDeviation);

// A shape-preserving piecewise cubic through n integer knots (x increasing from 0 or above),
// sampled at every integer: a table of x[n - 1] + 1 floats, y[0] below x[0]. Two knots give a
// straight line. Null for n < 1, x[0] < 0, or without memory.
float* zrMonotoneCubicTable(const int32_t* x, const int32_t* y, int32_t n);
