// The detail filter: a mix of the 3 x 3 Laplacian and a 5 x 5 band-pass, gained by the strength,
// cored below a threshold that follows the noise, ramped in up to four times that threshold and
// clipped above a limit that follows the strength. Four members: 8-bit and 10-bit samples, eight
// pixels a step or one at a time.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "base/simd.h"

struct ZRDetailFilterJob {
  int32_t firstRow;
  int32_t endRow;  // One past the part's last row; -1 for an empty part.
  union {          // The 16-bit members fill the second of each pair.
    const ZRGrayImage* src;
    const ZRGray16Image* src16;
  };
  union {
    ZRGrayImage* dst;
    ZRGray16Image* dst16;
  };
  int32_t level;
  float strength;
  int32_t reserved;
  float noiseLevel;
};

// The constants of one job, derived as every body derives them.
struct ZRDetailFilterConstants {
  int32_t bandWeight;  // W: the band-pass's share out of 256, from the level.
  int32_t threshold;   // T: max(1, noise rounded and halved, 0.4 x strength)
  int32_t rampScale;   // R: 65536 / (3 T)
  int32_t gain;        // G: strength x 1120 / 256
  int32_t clipLimit;   // K: 7 x strength + 35
};

// Out of the callers' range (strength above 15, noise above 59) the threshold stops at 2047, the
// gain at 4096 and the clip limit at 32767, which keeps every term exact.
ZRDetailFilterConstants zrDetailFilterConstants(const ZRDetailFilterJob& job);

// dst = src plus the cored, ramped and clipped detail. W = 256 above level 512, else
// max(level - 256, 0). Rows mirror about the edge row (row -1 reads row 1), columns with the edge
// repeated (column -1 reads column 0). src and dst are different planes of one size; below 10 x 4
// dst becomes a copy. Exactly `threads` parts, on the pool when there is one.
void zrDetailFilterParallel(const ZRGrayImage* src, ZRGrayImage* dst, int level, float strength,
                            int reserved, float noiseLevel, int threads);

// The same for samples of 0 to 1023; larger samples are outside its range.
void zrDetailFilterParallel16(const ZRGray16Image* src, ZRGray16Image* dst, int level,
                              float strength, int reserved, float noiseLevel, int threads);

// One pixel at a time. Columns 0, 1, w - 2 and w - 1 use the Laplacian alone, cored below 2 T,
// ramped up to 4 T, with columns mirrored without the edge repeated. Below 5 x 4 a copy.
void zrDetailFilterParallelScalar(const ZRGrayImage* src, ZRGrayImage* dst, int level,
                                  float strength, int reserved, float noiseLevel, int threads);
void zrDetailFilterParallelScalar16(const ZRGray16Image* src, ZRGray16Image* dst, int level,
                                    float strength, int reserved, float noiseLevel, int threads);

// The bodies: rows firstRow to endRow - 1 of the job, every column.
void zrDetailFilterRows(ZRDetailFilterJob* job);
void zrDetailFilterRows16(ZRDetailFilterJob* job);
void zrDetailFilterRowsScalar(ZRDetailFilterJob* job);
void zrDetailFilterRowsScalar16(ZRDetailFilterJob* job);

// endRow / parts rows a part, the last part taking the rest. Returns the part's endRow.
int zrSplitDetailFilterRows(int part, int parts, int flag, ZRDetailFilterJob* copy);

// The two stages of eight pixels x to x + 7. The taps stage takes the samples of columns x - 8 to
// x - 1, x to x + 7 and x + 8 to x + 15 of the rows two above to two below (only x - 2, x - 1,
// x + 8 and x + 9 of the outer groups are read) and the band-pass magnitudes 2, 3, 4, 6 and 8. It
// writes the band-pass of lanes 4 to 7 and 0 to 3 and adds the Laplacian to `laplacian`.
void zrDetailTaps16(int16x8_t previous0, int16x8_t previous1, int16x8_t previous2,
                    int16x8_t previous3, int16x8_t previous4, int16x8_t current0,
                    int16x8_t current1, int16x8_t current2, int16x8_t current3, int16x8_t current4,
                    int16x8_t next0, int16x8_t next1, int16x8_t next2, int16x8_t next3,
                    int16x8_t next4, int16x8_t two, int16x8_t three, int16x8_t four, int16x8_t six,
                    int16x8_t eight, const void*, int32x4_t* bandHigh, int32x4_t* bandLow,
                    int16x8_t* laplacian);

// The mix, gain, coring, ramp and clip of eight pixels, the results limited to lower..upper.
void zrDetailFinish16(const int16x8_t* centre, const int32x4_t* bandHigh, const int32x4_t* bandLow,
                      const int16x8_t* laplacian, int16x8_t bandWeight, int32x4_t bandWeight32,
                      int32x4_t gain, int16x8_t threshold, int16x8_t fourThresholds,
                      int16x8_t clipLimit, int16x8_t minusOne, int16x8_t upper, int16x8_t lower,
                      int16x4_t rampScale, int16x8_t* result);
