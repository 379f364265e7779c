/*
 * Doubles two small chroma planes in both directions and writes them into an image's chroma, two
 * output rows for one source row. zrSetUVDataFromHalf picks the path by image type: interleaved
 * chroma is done in row bands through zrRunParallel, separate planes on the calling thread. Both
 * paths meet in interpolateRows, which takes the averaging rule as a template argument and the
 * byte distance between samples as a number. The last source row has no row below it and is
 * repeated. An odd extra chroma row is copied at the end, because it needs the finished row above.
 */
#include "image/chroma_upsampling.h"

#include <algorithm>
#include <cstring>

#include "base/parallel_for.h"
#include "base/profile.h"
#include "image/chroma_split.h"

namespace {

// 128 is zero colour difference, so padded bytes read as grey.
constexpr uint8_t kPad = 128;
constexpr int32_t kUpsampleTimer = 24;

// Adds half the divisor before the shift: two(1, 2) is 2 and four(1, 1, 2, 2) is 2. The sums are
// 32-bit and four samples of 255 still give 255, so the cast loses nothing.
struct Rounding {
  static uint8_t two(int32_t a, int32_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); }
  static uint8_t four(int32_t a, int32_t b, int32_t c, int32_t d) {
    return static_cast<uint8_t>((a + b + c + d + 2) >> 2);
  }
};

// Drops the fraction: two(1, 2) is 1 and four(1, 1, 2, 2) is 1. Exchanging it with Rounding
// changes output bytes.
struct Truncating {
  static uint8_t two(int32_t a, int32_t b) { return static_cast<uint8_t>((a + b) >> 1); }
  static uint8_t four(int32_t a, int32_t b, int32_t c, int32_t d) {
    return static_cast<uint8_t>((a + b + c + d) >> 2);
  }
};

// Output rows 2r and 2r + 1 of one channel from source rows `row` and `below` of n samples,
// `outputs` samples per row, `step` bytes apart (2 in pairs, 1 in a plane). With below null the row
// is repeated without interpolation.
template <class Average>
void interpolateRows(const uint8_t* row, const uint8_t* below, uint8_t* upperOut, uint8_t* lowerOut,
                     int32_t n, int32_t outputs, int32_t step) {
  // Handles the samples that have a right neighbour. With rounding, 10, 20 above 30, 40 gives 10,
  // 15 in the upper output and 20, 25 in the lower.
  for (int32_t k = 0; k + 1 < n && below; ++k) {
    const int32_t a = row[k], right = row[k + 1], b = below[k], belowRight = below[k + 1];
    upperOut[2 * k * step] = static_cast<uint8_t>(a);
    upperOut[(2 * k + 1) * step] = Average::two(a, right);
    lowerOut[2 * k * step] = Average::two(a, b);
    lowerOut[(2 * k + 1) * step] = Average::four(a, right, b, belowRight);
  }
  // The last sample (every sample of an uninterpolated row) is repeated to the row's end.
  for (int32_t k = below ? std::max(n - 1, 0) : 0; k < n; ++k) {
    // There are 2n or 2n + 1 outputs, so the last sample may fill three places: width 10 has n = 2
    // and 5 outputs, and sample 1 goes to places 2, 3 and 4.
    const int32_t end = k == n - 1 ? outputs : 2 * k + 2;
    for (int32_t i = 2 * k; i < end; ++i) {
      upperOut[i * step] = row[k];
      // With a row below, the lower output takes that row's last sample as it is, not a mean with
      // the one above.
      lowerOut[i * step] = below ? below[k] : row[k];
    }
  }
}

struct SemiPlanarLayout {
  const ZRGrayImage* first;  // The plane whose samples lead each pair.
  const ZRGrayImage* second;
  uint8_t* block;
  // Samples in a source row, and also the distance between source rows, which are dense.
  int32_t n;
  int32_t pairs;
  // Bytes from one chroma row to the next, padding included.
  ptrdiff_t stride;
  int32_t pad;
};

SemiPlanarLayout semiPlanarLayout(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                                  const ZRYUVMultiPlaneImage& image, int32_t padCols) {
  // NV21 stores V before U, so the planes trade places here and the row code needs no knowledge of
  // the type.
  const bool vFirst = image.type == ZRImageType::kNV21;
  return {vFirst ? planeV : planeU, vFirst ? planeU : planeV,         image.u, image.width / 4,
          image.width / 2,          ptrdiff_t{image.width} + padCols, padCols};
}

// Writes chroma rows 2r and 2r + 1 and no others, so different source rows can be done in
// parallel. With interpolate set, source row r + 1 must exist.
void semiPlanarRow(const SemiPlanarLayout& layout, int32_t r, bool interpolate) {
  const auto source = [&](const ZRGrayImage* plane, int32_t row) {
    return plane->data + static_cast<ptrdiff_t>(row) * layout.n;
  };
  uint8_t* upper = layout.block + 2 * ptrdiff_t{r} * layout.stride;
  uint8_t* lower = upper + layout.stride;
  for (int channel = 0; channel < 2; ++channel) {
    const ZRGrayImage* plane = channel == 0 ? layout.first : layout.second;
    interpolateRows<Rounding>(source(plane, r), interpolate ? source(plane, r + 1) : nullptr,
                              upper + channel, lower + channel, layout.n, layout.pairs, 2);
  }
  // The rest of the row is neutral: the pad, and the odd byte of an odd width, which no pair fills.
  const auto rest = static_cast<size_t>(layout.stride - 2 * layout.pairs);
  // Width 11 with 4 bytes of padding has 5 pairs and a stride of 15, so 5 bytes are filled: the
  // odd one and the padding.
  std::memset(upper + 2 * layout.pairs, kPad, rest);
  std::memset(lower + 2 * layout.pairs, kPad, rest);
}

void semiPlanarBand(const ZRChromaPlanesJob& job) {
  zrUpsampleHalfUVRows(job.planeU, job.planeV, job.image, job.padCols, 0, job.first, job.last);
}

// Below 4 x 4 there is no quarter-resolution sample, and nothing is written.
bool holdsQuarter(const ZRGrayImage* plane, const ZRYUVMultiPlaneImage& image) {
  return image.width >= 4 && image.height >= 4 && plane && plane->data &&
         plane->width >= image.width / 4 && plane->height >= image.height / 4;
}

void upsamplePlanar(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                    const ZRYUVMultiPlaneImage& image, int32_t padCols) {
  const int32_t n = image.width / 4, sourceRows = image.height / 4, outputs = image.width / 2;
  const ptrdiff_t stride = ptrdiff_t{outputs} + padCols;
  for (const auto& [plane, out] : {std::pair(planeU, image.u), std::pair(planeV, image.v)}) {
    for (int32_t r = 0; r < sourceRows; ++r) {
      const uint8_t* row = plane->data + static_cast<ptrdiff_t>(r) * n;
      // Null on the last source row makes interpolateRows repeat it in both output rows.
      const uint8_t* below = r + 1 < sourceRows ? row + n : nullptr;
      uint8_t* upper = out + 2 * r * stride;
      interpolateRows<Truncating>(row, below, upper, upper + stride, n, outputs, 1);
      std::memset(upper + outputs, kPad, static_cast<size_t>(padCols));
      std::memset(upper + stride + outputs, kPad, static_cast<size_t>(padCols));
    }
    // An odd number of chroma rows: the last repeats the one above.
    if ((image.height / 2) % 2 == 1 && sourceRows > 0) {
      // Height 6 has one source row and three chroma rows: rows 0 and 1 come from the loop, row 2
      // is copied from row 1 with its padding.
      std::memcpy(out + 2 * sourceRows * stride, out + (2 * sourceRows - 1) * stride,
                  static_cast<size_t>(stride));
    }
  }
}

}  // namespace

void zrUpsampleHalfUVRows(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                          const ZRYUVMultiPlaneImage* image, int32_t padCols, int32_t,
                          int32_t first, int32_t last) {
  if (!zrIsNV21OrNV12(image->type)) return;
  const SemiPlanarLayout layout = semiPlanarLayout(planeU, planeV, *image, padCols);
  // A negative first is raised to 0, but last is taken as given. Interpolation reads source row
  // last, so the caller has to stop one short of the final row.
  for (int32_t r = std::max(first, 0); r < last; ++r) semiPlanarRow(layout, r, true);
}

void zrUpsampleHalfUVSemiPlanar(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                                const ZRYUVMultiPlaneImage* image, int32_t padCols, int32_t padRows,
                                int32_t cores) {
  if (!image || !image->u || !zrIsNV21OrNV12(image->type) || !holdsQuarter(planeU, *image) ||
      !holdsQuarter(planeV, *image)) {
    return;
  }
  const int32_t sourceRows = image->height / 4;
  if (sourceRows < 1) return;
  // The job covers the rows that have one below them; with a single source row it is empty. The
  // casts only fit the job's field types, as the band passes the planes on as const.
  const ZRChromaPlanesJob job{image,
                              const_cast<ZRGrayImage*>(planeU),
                              const_cast<ZRGrayImage*>(planeV),
                              sourceRows - 1,
                              0,
                              padCols,
                              padRows};
  zrRunParallel<semiPlanarBand, zrEvenRowSplitOf>(job, cores);
  const SemiPlanarLayout layout = semiPlanarLayout(planeU, planeV, *image, padCols);
  semiPlanarRow(layout, sourceRows - 1, false);
  const int32_t chromaRows = image->height / 2;
  if (chromaRows % 2 == 1) {
    // Reads the row that the semiPlanarRow call above has just written on this thread. Height 10
    // gives 5 chroma rows, so row 4 repeats row 3.
    std::memcpy(image->u + (chromaRows - 1) * layout.stride,
                image->u + (chromaRows - 2) * layout.stride, static_cast<size_t>(layout.stride));
  }
}

void zrSetUVDataFromHalf(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                         const ZRYUVMultiPlaneImage* image, int32_t padRows, int32_t padCols,
                         int32_t cores) {
  if (!image) return;
  if (zrIsNV21OrNV12(image->type)) {
    // The two pad arguments change places here: this function takes padRows first, the called one
    // padCols.
    zrUpsampleHalfUVSemiPlanar(planeU, planeV, image, padCols, padRows, cores);
    return;
  }
  if (image->type == ZRImageType::kI420 && image->u && image->v && holdsQuarter(planeU, *image) &&
      holdsQuarter(planeV, *image)) {
    upsamplePlanar(planeU, planeV, *image, padCols);
  }
  zrProfileStop("setUVData from half", kUpsampleTimer);
}
