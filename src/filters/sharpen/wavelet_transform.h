// The tile denoiser of the wavelet filter: the 9/7 biorthogonal wavelet in its four lifting steps,
// in 16-bit fixed point with coefficients in 512ths, so that a tile whose coefficients are left
// alone comes back bit for bit. One decimated level on the whole tile, then undecimated (a trous)
// levels of dilation 1, 2, 4, ... on its low-low band; the coefficients are thresholded between
// the two halves and the result is clamped to 0..1023.
#pragma once

#include <cstdint>

// Three plane indices: (source, low, high) for a split, (low, high, output) for a merge.
struct ZRAtrousPlanes {
  int32_t first;
  int32_t second;
  int32_t third;
};

// The working buffers of one caller, for tiles of n x n and bands of m x m.
struct ZRWaveletScratch {
  int16_t* planes;    // 2 x levelCount planes of m x m, plane p at p x m x m.
  int16_t* workTile;  // n x n: the transposes, and the high branch of a merge.
  int16_t* workBand;  // m x m: the low branch of a merge.
  int32_t* right;     // m row indices each.
  int32_t* left;
};

// The lifting constants, in 512ths and with the signs the steps use.
inline constexpr int32_t kLift97Coefficients[4] = {812, -27, -452, 227};

// Decomposes, thresholds, rebuilds and clamps an n x n tile in place. levels lists the decimated
// levels (entry v standing for a block of 2^(v + 1), which must be n) and then the
// undecimatedLevels undecimated ones from finest to coarsest; it is reversed while the tile is
// rebuilt and restored before returning, so concurrent callers need their own copies. A list that
// does not fit the tile, or bands that are not a multiple of 8, leave the tile as it was.
void zrWaveletDenoiseTile(int16_t* tile, int n, int mode, int threshold, ZRWaveletScratch* scratch,
                          int32_t* levels, int levelCount, const int32_t* coeffs,
                          int undecimatedLevels);

// One decimated lifting pass down the columns of an n x n block, n even. direction 1: forward
// from src into dst, the low rows first. Otherwise the inverse, in place on src and then
// interleaved into dst.
void zrLift97Vertical(int16_t* src, int16_t* dst, int n, int direction, const int32_t* coeffs);

// The tile's top-left m x m quadrant (row stride tileStride) into plane 0, then the undecimated
// levels.
void zrAtrousDecompose(const int16_t* tile, int m, const int32_t* levels, int levelCount,
                       ZRWaveletScratch* scratch, const int32_t* coeffs, int tileStride,
                       int undecimatedLevels);

// Undoes the undecimated levels, the list given reversed, and puts plane 0 back into the tile.
void zrAtrousReconstruct(ZRWaveletScratch* scratch, int16_t* tile, int m, const int32_t* levels,
                         int undecimatedLevels, const int32_t* coeffs, int tileStride);

// One undecimated lifting of a plane into a low and a high plane, rows through the index tables.
void zrAtrousSplit(int16_t* planes, int m, const ZRAtrousPlanes* which, const int32_t* right,
                   const int32_t* left, const int32_t* coeffs);

// The inverse of zrAtrousSplit; the output is the floor of the mean of its two branches.
void zrAtrousMerge(int16_t* planes, int m, const ZRAtrousPlanes* which, const int32_t* right,
                   const int32_t* left, int16_t* workHigh, int16_t* workLow, const int32_t* coeffs);

// In place, count a multiple of 8. Within +-threshold a value becomes 0; beyond it 'H' keeps it,
// 'S' moves it threshold toward 0, 'R' half the threshold toward 0, 'O' half away. Other modes
// change nothing. 16-bit arithmetic throughout.
void zrThresholdCoefficients(int16_t* values, int count, int mode, int16_t threshold);

// block(r, c) and block(c, r) exchanged, through temp.
void zrTransposeBlock16(int16_t* block, int n, int16_t* temp);

// The row indices of dilation d on m rows, mirrored about the first and last row.
void zrAtrousIndexTables(int m, int dilation, int32_t* right, int32_t* left);
