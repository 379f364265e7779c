/*
 * Sharpens 8-bit and 10-bit planes by mixing a 5 x 5 band-pass with a 3 x 3 Laplacian, then
 * applying gain, coring, a ramp and a clip. Each entry point checks the planes, packs a job and
 * hands it to runDetailFilter, whose parts run detailRows over their own rows with constants
 * derived from the job. The row work is vectorRows, eight pixels at a time in NEON, or scalarRows,
 * one at a time. Both compute from src and write dst, so the planes must be distinct. They treat
 * the outer two columns on each side differently.
 */
#include "filters/sharpen/detail_filter.h"

#include <algorithm>
#include <cstdlib>

#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/saturate.h"
#include "base/work_split.h"

namespace {

constexpr int kLanes = 8;

// Rows mirror about the edge row without repeating it.
int mirrorRow(int y, int height) {
  // Folds once only: with height 4, -2 gives 2 and 5 gives 1. The height check in
  // checkDetailPlanes keeps a reach of 2 inside the plane.
  if (y < 0) return -y;
  if (y >= height) return 2 * height - 2 - y;
  return y;
}

// Columns mirror with the edge column repeated.
int mirrorColumn(int x, int width) {
  // -1 gives 0 and -2 gives 1; with width 10, column 10 gives 9 and 11 gives 8.
  if (x < 0) return -x - 1;
  if (x >= width) return 2 * width - 1 - x;
  return x;
}

// The edge columns of the scalar bodies mirror without repeating.
int mirrorColumnWithoutEdge(int x, int width) { return mirrorRow(x, width); }

int16_t saturate16(int32_t value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// What follows the two detail measures of a pixel: mix, gain, coring, ramp, clip. Matches
// zrDetailFinish16 lane for lane.
int32_t finishPixel(int32_t centre, int32_t band, int32_t laplacian,
                    const ZRDetailFilterConstants& k, int32_t maxValue) {
  // The two weights total 256, which the first shift takes out again. With weights of 128, a band
  // of 80 and a Laplacian of 40 mix to 60, and a gain of 218 makes the detail 51.
  const int32_t mixed = k.bandWeight * band + (256 - k.bandWeight) * laplacian;
  const int32_t detail = saturate16(((mixed >> 8) * k.gain) >> 8);
  const int32_t sharpened = saturate16(centre + detail);
  // A detail of -32768 has no positive 16-bit counterpart, so its size is held to 32767, as the
  // saturating absolute value does in zrDetailFinish16.
  const int32_t size = std::min(std::abs(detail), 32767);
  const int32_t t = k.threshold;
  int32_t value;
  // The ramp is tested first, so a detail inside it is not clipped even when clipLimit is below 4
  // T.
  if (size > t && size < 4 * t) {
    // The weights total 3 T and rampScale is 65536 / (3 T), so the shift completes the division.
    // With T = 20, centre 100 and detail 50: (150 x 30 + 100 x 30) x 1092 >> 16 = 124.
    value = (sharpened * (size - t) + centre * (4 * t - size)) * k.rampScale >> 16;
  } else if (size <= t) {
    value = centre;
  } else if (size <= k.clipLimit) {
    value = sharpened;
  } else {
    value = saturate16(detail > 0 ? centre + k.clipLimit : centre - k.clipLimit);
  }
  return std::clamp(value, 0, maxValue);
}

// The edge-column rule of the scalar bodies: the Laplacian alone, with columns mirrored without
// the edge repeated, cored below 2 T.
template <class Sample>
int32_t edgeColumnPixel(const Sample* const rows[5], int x, int width,
                        const ZRDetailFilterConstants& k, int32_t maxValue) {
  const int32_t centre = rows[2][x];
  int32_t laplacian = 9 * centre;
  for (int dy = 1; dy <= 3; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) laplacian -= rows[dy][mirrorColumnWithoutEdge(x + dx, width)];
  }
  const int32_t detail = laplacian * k.gain >> 8;
  const int32_t sharpened = centre + detail;
  const int32_t size = std::abs(detail);
  const int32_t t2 = 2 * k.threshold;
  const int32_t t4 = 4 * k.threshold;
  int32_t value;
  if (size <= t2) {
    value = centre;
  } else if (size < t4) {
    // With T = 20, centre 100 and detail 60 this is (20 x 160 + 20 x 100) / 40 = 130. T is at
    // least 1, so the divisor is not zero.
    value = ((size - t2) * sharpened + (t4 - size) * centre) / t2;
  } else if (size <= k.clipLimit) {
    value = sharpened;
  } else {
    value = detail > 0 ? centre + k.clipLimit : centre - k.clipLimit;
  }
  return std::clamp(value, 0, maxValue);
}

// The band-pass and the Laplacian of one pixel, columns taken through mirrorColumn.
template <class Sample>
void pixelTaps(const Sample* const rows[5], int x, int width, int32_t* band, int32_t* laplacian) {
  // The taps add up to zero, so a flat area gives no response. zrDetailTaps16 builds the same
  // kernel from pairs of columns, so the two must change together.
  static constexpr int kBandPass[5][5] = {{-2, -3, -4, -3, -2},
                                          {-3, 4, 6, 4, -3},
                                          {-4, 6, 8, 6, -4},
                                          {-3, 4, 6, 4, -3},
                                          {-2, -3, -4, -3, -2}};
  int32_t bandSum = 0;
  int32_t laplacianSum = 9 * rows[2][x];
  for (int dy = 0; dy < 5; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const int32_t p = rows[dy][mirrorColumn(x + dx, width)];
      bandSum += kBandPass[dy][dx + 2] * p;
      if (dy >= 1 && dy <= 3 && dx >= -1 && dx <= 1) laplacianSum -= p;
    }
  }
  *band = bandSum;
  *laplacian = laplacianSum;
}

// The sample size selects the job's plane pointer. if constexpr drops the other branch, whose
// pointer type would not fit the return type.
template <class Sample>
const ZRImagePlane<Sample>* sourceOf(const ZRDetailFilterJob& job) {
  if constexpr (sizeof(Sample) == 1) {
    return job.src;
  } else {
    return job.src16;
  }
}

template <class Sample>
ZRImagePlane<Sample>* destinationOf(const ZRDetailFilterJob& job) {
  if constexpr (sizeof(Sample) == 1) {
    return job.dst;
  } else {
    return job.dst16;
  }
}

// Reads eight samples. The 16-bit path reinterprets them as signed, so values must stay below
// 32768.
template <class Sample>
int16x8_t loadSamples(const Sample* samples) {
  if constexpr (sizeof(Sample) == 1) {
    return vreinterpretq_s16_u16(zrLoadWidened(samples));
  } else {
    return vreinterpretq_s16_u16(vld1q_u16(samples));
  }
}

template <class Sample>
void storeSamples(Sample* samples, int16x8_t values) {
  if constexpr (sizeof(Sample) == 1) {
    zrStoreNarrowed(samples, values);
  } else {
    vst1q_u16(samples, vreinterpretq_u16_s16(values));
  }
}

// Columns x - 2 and x - 1 in lanes 6 and 7, mirrored at the left edge.
template <class Sample>
int16x8_t previousColumns(const Sample* row, int x, int width) {
  if (x >= 2) {
    // The load covers x - 2 to x + 5, and the rotation by two moves the wanted pair to lanes 6 and
    // 7. The other lanes hold columns that the taps do not use.
    const int16x8_t loaded = loadSamples(row + x - 2);
    return vextq_s16(loaded, loaded, 2);
  }
  int16_t lanes[kLanes] = {};
  lanes[6] = static_cast<int16_t>(row[mirrorColumn(x - 2, width)]);
  lanes[7] = static_cast<int16_t>(row[mirrorColumn(x - 1, width)]);
  return vld1q_s16(lanes);
}

// Columns x + 8 and x + 9 in lanes 0 and 1, mirrored at the right edge.
template <class Sample>
int16x8_t nextColumns(const Sample* row, int x, int width) {
  if (x + 9 < width) {
    // Loads x + 2 to x + 9 and rotates by six. Loading from x + 8 instead would read up to x + 15,
    // past the end of the row near the right edge.
    const int16x8_t loaded = loadSamples(row + x + 2);
    return vextq_s16(loaded, loaded, 6);
  }
  int16_t lanes[kLanes] = {};
  lanes[0] = static_cast<int16_t>(row[mirrorColumn(x + 8, width)]);
  lanes[1] = static_cast<int16_t>(row[mirrorColumn(x + 9, width)]);
  return vld1q_s16(lanes);
}

template <class Sample>
void vectorGroup(const Sample* const rows[5], Sample* out, int x, int width,
                 const ZRDetailFilterConstants& k, int32_t maxValue) {
  int16x8_t previous[5], current[5], next[5];
  for (int r = 0; r < 5; ++r) {
    previous[r] = previousColumns(rows[r], x, width);
    current[r] = loadSamples(rows[r] + x);
    next[r] = nextColumns(rows[r], x, width);
  }
  int32x4_t bandHigh, bandLow;
  // zrDetailTaps16 adds to the Laplacian it is given, so it has to start at zero.
  int16x8_t laplacian = vdupq_n_s16(0);
  zrDetailTaps16(previous[0], previous[1], previous[2], previous[3], previous[4], current[0],
                 current[1], current[2], current[3], current[4], next[0], next[1], next[2], next[3],
                 next[4], vdupq_n_s16(2), vdupq_n_s16(3), vdupq_n_s16(4), vdupq_n_s16(6),
                 vdupq_n_s16(8), nullptr, &bandHigh, &bandLow, &laplacian);
  int16x8_t result;
  // The casts to 16 bits keep their values: T is at most 2047, so 4 T is at most 8188, clipLimit
  // lies within +-32767, and rampScale is at most 65536 / 3 = 21845.
  zrDetailFinish16(&current[2], &bandHigh, &bandLow, &laplacian,
                   vdupq_n_s16(static_cast<int16_t>(k.bandWeight)), vdupq_n_s32(k.bandWeight),
                   vdupq_n_s32(k.gain), vdupq_n_s16(static_cast<int16_t>(k.threshold)),
                   vdupq_n_s16(static_cast<int16_t>(4 * k.threshold)),
                   vdupq_n_s16(static_cast<int16_t>(k.clipLimit)), vdupq_n_s16(-1),
                   vdupq_n_s16(static_cast<int16_t>(maxValue)), vdupq_n_s16(0),
                   vdup_n_s16(static_cast<int16_t>(k.rampScale)), &result);
  storeSamples(out + x, result);
}

template <class Sample>
void fiveRows(const ZRImagePlane<Sample>* src, int y, const Sample* rows[5]) {
  for (int r = 0; r < 5; ++r) rows[r] = src->row(mirrorRow(y + r - 2, src->height));
}

// The part's rows, each handed with its five mirrored source rows to rowWork(rows, out, width, k).
template <class Sample, class RowWork>
void detailRows(const ZRDetailFilterJob& job, RowWork rowWork) {
  const ZRImagePlane<Sample>* src = sourceOf<Sample>(job);
  ZRImagePlane<Sample>* dst = destinationOf<Sample>(job);
  const ZRDetailFilterConstants k = zrDetailFilterConstants(job);
  // An empty part arrives with endRow = -1 and does nothing here.
  for (int y = std::max(job.firstRow, 0); y < std::min(job.endRow, src->height); ++y) {
    const Sample* rows[5];
    fiveRows(src, y, rows);
    rowWork(rows, dst->row(y), src->width, k);
  }
}

// Eight pixels a step: the first group at 0, groups of eight while they start below w - 8, and
// a last group at w - 8 that may overlap the one before it.
template <class Sample>
void vectorRows(const ZRDetailFilterJob& job, int32_t maxValue) {
  detailRows<Sample>(job, [maxValue](const Sample* const rows[5], Sample* out, int width,
                                     const ZRDetailFilterConstants& k) {
    // With width 20 the groups start at 0, 8 and 12, so columns 12 to 15 are written twice. Both
    // writes agree because they are computed from src, not dst. The width must be at least 8.
    for (int x = 0; x < width - kLanes; x += kLanes) vectorGroup(rows, out, x, width, k, maxValue);
    vectorGroup(rows, out, width - kLanes, width, k, maxValue);
  });
}

template <class Sample>
void scalarRows(const ZRDetailFilterJob& job, int32_t maxValue) {
  detailRows<Sample>(job, [maxValue](const Sample* const rows[5], Sample* out, int width,
                                     const ZRDetailFilterConstants& k) {
    // The entry points ask for 5 columns or more, so these four are distinct. From 2 to width - 3
    // the 5 x 5 window stays inside the row, so pixelTaps has nothing to mirror there.
    for (int x : {0, 1, width - 2, width - 1}) {
      out[x] = static_cast<Sample>(edgeColumnPixel(rows, x, width, k, maxValue));
    }
    for (int x = 2; x < width - 2; ++x) {
      int32_t band, laplacian;
      pixelTaps(rows, x, width, &band, &laplacian);
      out[x] = static_cast<Sample>(finishPixel(rows[2][x], band, laplacian, k, maxValue));
    }
  });
}

// False means the caller has nothing left to do: either the planes were refused, or they were too
// small and have been copied.
template <class Sample>
bool checkDetailPlanes(const ZRImagePlane<Sample>* src, ZRImagePlane<Sample>* dst, int minWidth,
                       const char* caller) {
  if (!zrCheckPlanePair(src, dst, caller)) return false;
  // A row is computed from two rows on either side, so in place the rows already sharpened would
  // feed into the ones after them.
  if (src->data == dst->data) {
    zrLogError("%s: source and destination are one plane", caller);
    return false;
  }
  if (src->width >= minWidth && src->height >= 4) return true;
  zrCopyPlane(src, dst);
  return false;
}

// Exactly `threads` parts; a count below 1 runs as one.
template <auto Body>
void runDetailFilter(ZRDetailFilterJob job, int threads) {
  zrRunJob<Body, zrSplitDetailFilterRows, zrParallelForStatic>(job, std::max(threads, 1));
}

}  // namespace

// With strength 50 and noiseLevel 20: T = max(1, 10, 20) = 20, rampScale = 65536 / 60 = 1092, gain
// = 218 and clipLimit = 385.
ZRDetailFilterConstants zrDetailFilterConstants(const ZRDetailFilterJob& job) {
  ZRDetailFilterConstants k;
  // Levels up to 256 use the Laplacian alone, 384 mixes the two evenly, and 512 and above use the
  // band-pass alone.
  k.bandWeight = job.level > 512 ? 256 : std::max(job.level - 256, 0);
  // The noise level is rounded, then halved and cut: 7.4 becomes 7, then 3.
  const int32_t noise =
      zrTruncToInt(static_cast<float>(zrTruncToInt(job.noiseLevel + 0.5f)) * 0.5f);
  const int32_t strengthPart = zrTruncToInt(static_cast<double>(job.strength) * 0.4);
  // The floor of 1 keeps the division for rampScale defined.
  k.threshold = std::min(std::max({1, noise, strengthPart}), 2047);
  k.rampScale = 65536 / (3 * k.threshold);
  // The gain counts in steps of 1/256, so the clamp allows at most 16 times. A 10-bit band-pass
  // reaches 48 x 1023 = 49104, and 49104 x 4096 still fits 32 bits.
  k.gain = std::clamp(zrTruncToInt(job.strength * 1120.0f * (1.0f / 256.0f)), -4096, 4096);
  k.clipLimit = std::clamp(zrTruncToInt(job.strength * 7.0f) + 35, -32767, 32767);
  return k;
}

// Computes both measures for eight neighbouring pixels. Of the previous registers only lanes 6 and
// 7 count, and of the next ones only lanes 0 and 1, which is what previousColumns and nextColumns
// supply.
void zrDetailTaps16(int16x8_t previous0, int16x8_t previous1, int16x8_t previous2,
                    int16x8_t previous3, int16x8_t previous4, int16x8_t current0,
                    int16x8_t current1, int16x8_t current2, int16x8_t current3, int16x8_t current4,
                    int16x8_t next0, int16x8_t next1, int16x8_t next2, int16x8_t next3,
                    int16x8_t next4, int16x8_t two, int16x8_t three, int16x8_t four, int16x8_t six,
                    int16x8_t eight, const void*, int32x4_t* bandHigh, int32x4_t* bandLow,
                    int16x8_t* laplacian) {
  // Rows two apart from the centre share their taps, and so do rows one apart.
  const int16x8_t outerPrevious = vaddq_s16(previous0, previous4);
  const int16x8_t outer = vaddq_s16(current0, current4);
  const int16x8_t outerNext = vaddq_s16(next0, next4);
  const int16x8_t innerPrevious = vaddq_s16(previous1, previous3);
  const int16x8_t inner = vaddq_s16(current1, current3);
  const int16x8_t innerNext = vaddq_s16(next1, next3);

  // Joining two registers and shifting by one lane lines up the columns left and right of each
  // pixel: p7 c0 to c6, and c1 to c7 n0. farPair does the same two columns away.
  const auto nearPair = [](int16x8_t p, int16x8_t c, int16x8_t n) {
    return std::pair{vextq_s16(p, c, 7), vextq_s16(c, n, 1)};
  };
  const auto farPair = [](int16x8_t p, int16x8_t c, int16x8_t n) {
    return std::pair{vextq_s16(p, c, 6), vextq_s16(c, n, 2)};
  };

  // The band-pass in 32 bits, as sum of magnitude x (columns), signs from the kernel.
  int32x4_t high = vdupq_n_s32(0);
  int32x4_t low = vdupq_n_s32(0);
  const auto add = [&](int16x8_t a, int16x8_t b, int16x8_t magnitude, bool negative) {
    // Four 10-bit samples total at most 4092, so the pair sum fits 16 bits. The finished band-pass
    // can reach 49104 and does not, hence the widening before the multiply.
    const int16x8_t pairSum = vaddq_s16(a, b);
    const int32x4_t productLow = vmulq_s32(zrWidenLow(pairSum), zrWidenLow(magnitude));
    const int32x4_t productHigh = vmulq_s32(zrWidenHigh(pairSum), zrWidenHigh(magnitude));
    low = negative ? vsubq_s32(low, productLow) : vaddq_s32(low, productLow);
    high = negative ? vsubq_s32(high, productHigh) : vaddq_s32(high, productHigh);
  };
  const int16x8_t zero = vdupq_n_s16(0);
  {
    // Rows 0 and 4, with taps -2 -3 -4 -3 -2. The centre column has no partner and is paired with
    // zero.
    const auto [farLeft, farRight] = farPair(outerPrevious, outer, outerNext);
    const auto [nearLeft, nearRight] = nearPair(outerPrevious, outer, outerNext);
    add(farLeft, farRight, two, true);
    add(nearLeft, nearRight, three, true);
    add(outer, zero, four, true);
  }
  {
    const auto [farLeft, farRight] = farPair(innerPrevious, inner, innerNext);
    const auto [nearLeft, nearRight] = nearPair(innerPrevious, inner, innerNext);
    add(farLeft, farRight, three, true);
    add(nearLeft, nearRight, four, false);
    add(inner, zero, six, false);
  }
  const auto [farLeft, farRight] = farPair(previous2, current2, next2);
  const auto [nearLeft, nearRight] = nearPair(previous2, current2, next2);
  add(farLeft, farRight, four, true);
  add(nearLeft, nearRight, six, false);
  add(current2, zero, eight, false);
  *bandHigh = high;
  *bandLow = low;

  // 8 c less the eight neighbours: 9 c less the 3 x 3 sum.
  const int16x8_t middle = vaddq_s16(inner, current2);
  // The registers hold column sums over three rows, so left, middle and right together give the 3
  // x 3 sum. For 10-bit samples it is at most 9 x 1023 = 9207, within 16 bits.
  const auto [middleLeft, middleRight] =
      nearPair(vaddq_s16(innerPrevious, previous2), middle, vaddq_s16(innerNext, next2));
  const int16x8_t windowSum = vaddq_s16(vaddq_s16(middleLeft, middleRight), middle);
  // 9 is made from the caller's 8 and 2, so those two arguments must hold exactly these values.
  const int16x8_t nine = vaddq_s16(eight, vshrq_n_s16(two, 1));
  *laplacian = vaddq_s16(*laplacian, vsubq_s16(vmulq_s16(current2, nine), windowSum));
}

// Lanes cannot branch, so each outcome of finishPixel is computed for all eight pixels and masks
// then pick one per lane.
void zrDetailFinish16(const int16x8_t* centre, const int32x4_t* bandHigh, const int32x4_t* bandLow,
                      const int16x8_t* laplacian, int16x8_t bandWeight, int32x4_t bandWeight32,
                      int32x4_t gain, int16x8_t threshold, int16x8_t fourThresholds,
                      int16x8_t clipLimit, int16x8_t minusOne, int16x8_t upper, int16x8_t lower,
                      int16x4_t rampScale, int16x8_t* result) {
  // M = W B + (256 - W) L, then E = ((M >> 8) G) >> 8.
  const int16x8_t laplacianWeight = vsubq_s16(vdupq_n_s16(256), bandWeight);
  const auto detailHalf = [&](int32x4_t band, int32x4_t lap, int32x4_t lapWeight) {
    const int32x4_t mixed = vaddq_s32(vmulq_s32(bandWeight32, band), vmulq_s32(lapWeight, lap));
    return vshrq_n_s32(vmulq_s32(vshrq_n_s32(mixed, 8), gain), 8);
  };
  const int16x8_t detail =
      zrNarrowToInt16(detailHalf(*bandLow, zrWidenLow(*laplacian), zrWidenLow(laplacianWeight)),
                      detailHalf(*bandHigh, zrWidenHigh(*laplacian), zrWidenHigh(laplacianWeight)));
  const int16x8_t c = *centre;
  const int16x8_t sharpened = vqaddq_s16(c, detail);
  const int16x8_t size = vqabsq_s16(detail);

  // The ramp from c at T to S at 4 T, its numerator in 32 bits. Lanes outside the ramp take its
  // ends, which keeps their unused products inside 32 bits.
  const int16x8_t rampPosition = vminq_s16(vmaxq_s16(size, threshold), fourThresholds);
  const int16x8_t aboveThreshold = vsubq_s16(rampPosition, threshold);
  const int16x8_t belowFour = vsubq_s16(fourThresholds, rampPosition);
  // rampScale arrives in a 64-bit register and is doubled up so that zrWidenLow can take it.
  const int32x4_t scale = zrWidenLow(vcombine_s16(rampScale, rampScale));
  const auto rampHalf = [&](int32x4_t s, int32x4_t up, int32x4_t cc, int32x4_t down) {
    return vshrq_n_s32(vmulq_s32(vaddq_s32(vmulq_s32(s, up), vmulq_s32(cc, down)), scale), 16);
  };
  const int16x8_t ramp =
      zrNarrowToInt16(rampHalf(zrWidenLow(sharpened), zrWidenLow(aboveThreshold), zrWidenLow(c),
                               zrWidenLow(belowFour)),
                      rampHalf(zrWidenHigh(sharpened), zrWidenHigh(aboveThreshold), zrWidenHigh(c),
                               zrWidenHigh(belowFour)));

  // c +- K by the sign of E.
  const uint16x8_t negative = vcltq_s16(detail, vdupq_n_s16(0));
  const int16x8_t signedLimit = vbslq_s16(negative, vmulq_s16(clipLimit, minusOne), clipLimit);
  const int16x8_t clipped = vqaddq_s16(c, signedLimit);

  const uint16x8_t inRamp = vandq_u16(vcgtq_s16(size, threshold), vcltq_s16(size, fourThresholds));
  const uint16x8_t cored = vcleq_s16(size, threshold);
  const uint16x8_t withinLimit = vcleq_s16(size, clipLimit);
  // Later selections override earlier ones, so the ramp wins over coring and clipping, as in
  // finishPixel. With T = 20 and clipLimit 385, sizes 15, 50, 200 and 500 take c, the ramp, S and
  // c +- 385.
  int16x8_t value = vbslq_s16(withinLimit, sharpened, clipped);
  value = vbslq_s16(cored, c, value);
  value = vbslq_s16(inRamp, ramp, value);
  *result = vmaxq_s16(lower, vminq_s16(upper, value));
}

// On entry the copy holds the whole row range. The step is its end divided by parts, 25 for 100
// rows and 4 parts; runDetailFilter asks for at least one part, so the division is defined.
int zrSplitDetailFilterRows(int part, int parts, int, ZRDetailFilterJob* copy) {
  const ZRSpan rows =
      zrFixedShare(part, parts, {copy->firstRow, copy->endRow}, copy->endRow / parts);
  copy->firstRow = rows.first;
  copy->endRow = rows.empty() ? -1 : rows.end;
  return copy->endRow;
}

// The last argument is the highest output value: 255 for bytes, 1023 for samples held in 16 bits.
void zrDetailFilterRows(ZRDetailFilterJob* job) { vectorRows<uint8_t>(*job, 255); }
void zrDetailFilterRows16(ZRDetailFilterJob* job) { vectorRows<uint16_t>(*job, 1023); }
void zrDetailFilterRowsScalar(ZRDetailFilterJob* job) { scalarRows<uint8_t>(*job, 255); }
void zrDetailFilterRowsScalar16(ZRDetailFilterJob* job) { scalarRows<uint16_t>(*job, 1023); }

void zrDetailFilterParallel(const ZRGrayImage* src, ZRGrayImage* dst, int level, float strength,
                            int reserved, float noiseLevel, int threads) {
  // With at least 10 columns the last group starts at column 2 or later, so only the group at 0
  // mirrors on the left.
  if (!checkDetailPlanes(src, dst, 10, "zrDetailFilterParallel")) return;
  runDetailFilter<zrDetailFilterRows>(
      {0, src->height, {src}, {dst}, level, strength, reserved, noiseLevel}, threads);
}

void zrDetailFilterParallelScalar(const ZRGrayImage* src, ZRGrayImage* dst, int level,
                                  float strength, int reserved, float noiseLevel, int threads) {
  // Planes of 5 to 9 columns are filtered here, whereas zrDetailFilterParallel merely copies them.
  if (!checkDetailPlanes(src, dst, 5, "zrDetailFilterParallelScalar")) return;
  runDetailFilter<zrDetailFilterRowsScalar>(
      {0, src->height, {src}, {dst}, level, strength, reserved, noiseLevel}, threads);
}

namespace {

// The braces start the plane slots at null; the 16-bit pointers, which sourceOf and destinationOf
// read for this sample size, are then set by name.
ZRDetailFilterJob job16(const ZRGray16Image* src, ZRGray16Image* dst, int level, float strength,
                        int reserved, float noiseLevel) {
  ZRDetailFilterJob job{0,     src->height, {nullptr}, {nullptr},
                        level, strength,    reserved,  noiseLevel};
  job.src16 = src;
  job.dst16 = dst;
  return job;
}

}  // namespace

void zrDetailFilterParallel16(const ZRGray16Image* src, ZRGray16Image* dst, int level,
                              float strength, int reserved, float noiseLevel, int threads) {
  if (!checkDetailPlanes(src, dst, 10, "zrDetailFilterParallel16")) return;
  runDetailFilter<zrDetailFilterRows16>(job16(src, dst, level, strength, reserved, noiseLevel),
                                        threads);
}

void zrDetailFilterParallelScalar16(const ZRGray16Image* src, ZRGray16Image* dst, int level,
                                    float strength, int reserved, float noiseLevel, int threads) {
  if (!checkDetailPlanes(src, dst, 5, "zrDetailFilterParallelScalar16")) return;
  runDetailFilter<zrDetailFilterRowsScalar16>(
      job16(src, dst, level, strength, reserved, noiseLevel), threads);
}
