/*
 * Double and float entry points share one template per closed form for 3 x 3 matrices, differing
 * in element type and, for the inverse, in the limit below which a determinant counts as zero.
 * zrSolveLU stands apart: it reduces A to an upper triangle column by column, applies the same row
 * steps to B, then substitutes back from the last row. No state is kept between calls.
 */
#include "motion/linear_algebra.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

// Rounds a cofactor or determinant to single precision while keeping its type: the double inverse
// deliberately carries float accuracy in these terms.
template <class Real>
Real asFloat(Real value) {
  return static_cast<Real>(static_cast<float>(value));
}

// out must not overlap a: out[1] is stored before a[1] is read for out[2].
template <class Real>
int32_t invert3x3(const Real a[9], Real out[9], double limit) {
  const Real c00 = asFloat(a[4] * a[8] - a[5] * a[7]);
  const Real c10 = asFloat(a[8] * a[3] - a[5] * a[6]);
  const Real c20 = asFloat(a[7] * a[3] - a[4] * a[6]);
  const Real det = asFloat(a[0] * c00 - a[1] * c10 + a[2] * c20);
  // The limit is absolute, so the scale of the matrix matters: a diagonal of three 0.05 has
  // determinant 0.000125 and counts as singular under the double form's 0.001.
  if (static_cast<double>(det) > -limit && static_cast<double>(det) < limit) {
    for (int i = 0; i < 9; ++i) out[i] = 0;
    return 0;
  }
  const Real r = 1 / det;
  out[0] = r * c00;
  out[1] = -r * asFloat(a[1] * a[8] - a[2] * a[7]);
  out[2] = r * asFloat(a[1] * a[5] - a[2] * a[4]);
  out[3] = -r * asFloat(a[3] * a[8] - a[5] * a[6]);
  out[4] = r * asFloat(a[0] * a[8] - a[2] * a[6]);
  out[5] = -r * asFloat(a[0] * a[5] - a[2] * a[3]);
  out[6] = r * asFloat(a[3] * a[7] - a[4] * a[6]);
  out[7] = -r * asFloat(a[0] * a[7] - a[1] * a[6]);
  out[8] = r * asFloat(a[0] * a[4] - a[1] * a[3]);
  return 1;
}

template <class Real>
float minor3x3(int32_t row, int32_t column, const Real a[9]) {
  // Picks the two remaining rows and columns in ascending order: row 1, column 1 leaves 0 and 2 on
  // both axes, hence a[0] a[8] - a[2] a[6]. The checkerboard sign of a cofactor is not applied.
  const int r1 = row != 0 ? 0 : 1;
  const int r2 = row == 2 ? 1 : 2;
  const int c1 = column == 0 ? 1 : 0;
  const int c2 = column == 2 ? 1 : 2;
  return static_cast<float>(a[r1 * 3 + c1] * a[r2 * 3 + c2] - a[r1 * 3 + c2] * a[r2 * 3 + c1]);
}

template <class Real>
float determinant3x3(const Real a[9]) {
  return static_cast<float>(a[0] * asFloat(a[4] * a[8] - a[5] * a[7]) -
                            a[1] * asFloat(a[8] * a[3] - a[5] * a[6]) +
                            a[2] * asFloat(a[7] * a[3] - a[4] * a[6]));
}

double* rowAt(double* base, int32_t strideBytes, int32_t row) {
  return reinterpret_cast<double*>(reinterpret_cast<char*>(base) +
                                   static_cast<ptrdiff_t>(strideBytes) * row);
}

}  // namespace

int32_t zrInvert3x3Double(const double a[9], double out[9]) { return invert3x3(a, out, 0.001); }
int32_t zrInvert3x3Float(const float a[9], float out[9]) { return invert3x3(a, out, 0.01); }

float zrMinor3x3Double(int32_t row, int32_t column, const double a[9]) {
  return minor3x3(row, column, a);
}
float zrMinor3x3Float(int32_t row, int32_t column, const float a[9]) {
  return minor3x3(row, column, a);
}

float zrDeterminant3x3Double(const double a[9]) { return determinant3x3(a); }
float zrDeterminant3x3Float(const float a[9]) { return determinant3x3(a); }

int32_t zrSolveLU(double* a, int32_t rowStrideA, int32_t n, double* b, int32_t rowStrideB,
                  int32_t m) {
  if (n < 1) return 1;
  int32_t sign = 1;
  for (int32_t i = 0; i < n; ++i) {
    int32_t pivotRow = i;
    for (int32_t k = i + 1; k < n; ++k) {
      if (std::fabs(rowAt(a, rowStrideA, k)[i]) > std::fabs(rowAt(a, rowStrideA, pivotRow)[i])) {
        pivotRow = k;
      }
    }
    // Written as a negated >= so that a NaN pivot is refused too. On this exit A and B stay partly
    // eliminated.
    if (!(std::fabs(rowAt(a, rowStrideA, pivotRow)[i]) >= DBL_EPSILON)) return 0;
    if (pivotRow != i) {
      for (int32_t c = i; c < n; ++c) {
        std::swap(rowAt(a, rowStrideA, i)[c], rowAt(a, rowStrideA, pivotRow)[c]);
      }
      if (b) {
        for (int32_t c = 0; c < m; ++c) {
          std::swap(rowAt(b, rowStrideB, i)[c], rowAt(b, rowStrideB, pivotRow)[c]);
        }
      }
      sign = -sign;
    }
    double* pivot = rowAt(a, rowStrideA, i);
    // Row j gains alpha times the pivot row, which cancels its column i. That entry is not
    // rewritten, since later steps read only the diagonal and what lies right of it.
    const double negativeReciprocal = -1.0 / pivot[i];
    for (int32_t j = i + 1; j < n; ++j) {
      double* target = rowAt(a, rowStrideA, j);
      const double alpha = target[i] * negativeReciprocal;
      for (int32_t c = i + 1; c < n; ++c) target[c] += alpha * pivot[c];
      if (b) {
        for (int32_t c = 0; c < m; ++c) {
          rowAt(b, rowStrideB, j)[c] += alpha * rowAt(b, rowStrideB, i)[c];
        }
      }
    }
    // The diagonal keeps the reciprocal, so back substitution multiplies instead of dividing.
    pivot[i] = -negativeReciprocal;
  }
  if (b) {
    // With A = [0 2; 4 8] and B = [2; 12] the rows swap, the diagonal becomes 0.25 and 0.5, then
    // x1 = 2 * 0.5 = 1 and x0 = (12 - 8 * 1) * 0.25 = 1; the result is -1.
    for (int32_t i = n - 1; i >= 0; --i) {
      for (int32_t c = 0; c < m; ++c) {
        double sum = rowAt(b, rowStrideB, i)[c];
        for (int32_t k = i + 1; k < n; ++k) {
          sum -= rowAt(a, rowStrideA, i)[k] * rowAt(b, rowStrideB, k)[c];
        }
        rowAt(b, rowStrideB, i)[c] = sum * rowAt(a, rowStrideA, i)[i];
      }
    }
  }
  return sign;
}
