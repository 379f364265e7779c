// Closed-form 3 x 3 inverses, minors and determinants, and a general LU solver. Matrices are nine
// values, row after row.
#pragma once

#include <cstdint>

// 1 and the inverse, or 0 and nine zeros when |det| < 0.001. Each cofactor and the determinant are
// rounded to single precision on the way, so the result carries float accuracy only.
int32_t zrInvert3x3Double(const double a[9], double out[9]);

// The same in single precision throughout; 0 and zeros when |det| < 0.01.
int32_t zrInvert3x3Float(const float a[9], float out[9]);

// The 2 x 2 determinant that remains without the given row and column.
float zrMinor3x3Double(int32_t row, int32_t column, const double a[9]);
float zrMinor3x3Float(int32_t row, int32_t column, const float a[9]);

// Expansion along the first row; the double form rounds each of its three brackets to float.
float zrDeterminant3x3Double(const double a[9]);
float zrDeterminant3x3Float(const float a[9]);

// Solves A X = B in place by elimination with partial pivoting: X replaces B (m columns), and A
// keeps its factors. Strides are in bytes. Returns the sign of the row permutation (+1 or -1), 0
// when a pivot is below 2^-52, and 1 at once for n < 1. B may be null to factor A alone.
int32_t zrSolveLU(double* a, int32_t rowStrideA, int32_t n, double* b, int32_t rowStrideB,
                  int32_t m);
