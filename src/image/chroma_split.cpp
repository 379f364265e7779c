/*
 * Takes a frame's chroma apart into dense U and V planes, whole, halved, by crop band or from
 * 16-bit pairs, and copies rows free of padding. The whole and halved splits pack their arguments
 * into one job, cut it into bands that start on even rows, and run a body chosen at compile time.
 * zrDeinterleaveUV works serially but doubles as a parallel body, its splitter moving pointers
 * instead of row numbers. Some paths step by yRowStride and others by plane width plus padCols, so
 * the two must not be mixed. Row ends are exclusive in the chroma jobs and inclusive in the copy
 * jobs.
 */
#include "image/chroma_split.h"

#include <algorithm>
#include <cstring>

#include "base/parallel_for.h"
#include "base/simd.h"
#include "image/pair_rows.h"
#include "image/row_compaction.h"

namespace {

// Pairs taken from each row per vector step; two neighbouring pairs make one output, so a step
// yields kGroup / 2 = 8 outputs.
constexpr int32_t kGroup = 16;

// (sum of a 2 x 2 block + 2) >> 2 of each channel of the pairs of two rows: `outputs` samples
// from 2 x outputs pairs.
void halvePairs(const uint8_t* upper, const uint8_t* lower, uint8_t* first, uint8_t* second,
                int32_t outputs) {
  int32_t k = 0;
  // Runs only while 8 whole outputs remain, so the loads stay within the 4 x outputs bytes of each
  // row. With 13 outputs, one step makes 8 and the scalar loop makes 5.
  for (; k + kGroup / 2 <= outputs; k += kGroup / 2) {
    const uint8x16x2_t top = zrLoadPairs(upper + 4 * k);
    const uint8x16x2_t bottom = zrLoadPairs(lower + 4 * k);
    const auto average = [](uint8x16_t a, uint8x16_t b) {
      // The sums are 16 bits wide, as four samples and the rounding term reach 4 x 255 + 2 =
      // 1,022. Samples 10, 11, 12 and 14 give (47 + 2) >> 2 = 12.
      return vshrq_n_u16(vaddq_u16(vaddq_u16(zrAddPairs(a), zrAddPairs(b)), vdupq_n_u16(2)), 2);
    };
    const uint8x16_t both =
        zrNarrowToBytes(average(top.val[0], bottom.val[0]), average(top.val[1], bottom.val[1]));
    // The first channel's averages sit in the low 8 bytes and the second's in the high 8.
    vst1_u8(first + k, vget_low_u8(both));
    vst1_u8(second + k, vget_high_u8(both));
  }
  // Must round exactly as the vector loop does, or the last columns would differ from the rest.
  for (; k < outputs; ++k) {
    // byte is 0 for the first channel and 1 for the second; byte + 2 is the same channel of the
    // next pair.
    const auto sum = [&](int32_t byte) {
      return upper[4 * k + byte] + upper[4 * k + byte + 2] + lower[4 * k + byte] +
             lower[4 * k + byte + 2];
    };
    first[k] = static_cast<uint8_t>((sum(0) + 2) >> 2);
    second[k] = static_cast<uint8_t>((sum(1) + 2) >> 2);
  }
}

// sum of a 2 x 2 block >> 2, truncating, for one plane.
void halveSamples(const uint8_t* upper, const uint8_t* lower, uint8_t* out, int32_t outputs) {
  // There is no rounding term here: 10, 11, 12 and 14 give 47 >> 2 = 11, where halvePairs gives
  // 12.
  for (int32_t k = 0; k < outputs; ++k) {
    out[k] = static_cast<uint8_t>(
        (upper[2 * k] + upper[2 * k + 1] + lower[2 * k] + lower[2 * k + 1]) >> 2);
  }
}

// Where the planar planes of type 11 lie, relative to u.
struct PlanarLayout {
  // Bytes from one row to the next, the same in the U and V planes.
  ptrdiff_t rowStride;
  // Bytes from a U sample to the V sample at the same position.
  ptrdiff_t vOffset;
};

// A 640 x 480 image without pads gives rows 320 apart and V 76,800 bytes after U, which is 240
// rows of 320. The arithmetic is 64-bit because the product of the padded sizes can exceed 32
// bits.
PlanarLayout planarLayout(const ZRYUVMultiPlaneImage& image, int32_t padCols, int32_t padRows) {
  const int64_t paddedWidth = int64_t{image.width} + padCols;
  return {static_cast<ptrdiff_t>(paddedWidth / 2),
          static_cast<ptrdiff_t>((int64_t{image.height} + padRows) * paddedWidth / 4)};
}

// width is the spacing of the rows to be written, which need not be the plane's current width:
// halfBand passes the halved one.
uint8_t* planeRow(ZRGrayImage* plane, int32_t row, int32_t width) {
  return plane->data + static_cast<ptrdiff_t>(row) * width;
}

// Handles plane rows first to last, exclusive. Bands write disjoint plane rows and only read the
// image, so they can run at the same time. An empty band has last = -1 or first = last and skips
// the loop.
void splitBand(const ZRChromaPlanesJob& job) {
  const ZRYUVMultiPlaneImage& image = *job.image;
  const int32_t pairs = job.planeU->width;
  const ptrdiff_t stride = image.yRowStride;
  // Spans two chroma rows of 2 x pairs + padCols bytes, so every other row is skipped: 4 pairs
  // with a pad of 2 give 20. The NV21 and NV12 cases use yRowStride and ignore padCols.
  const ptrdiff_t stride422 = 4 * ptrdiff_t{pairs} + 2 * ptrdiff_t{job.padCols};
  const PlanarLayout planar = planarLayout(image, job.padCols, job.padRows);
  for (int32_t r = std::max(job.first, 0); r < job.last; ++r) {
    uint8_t* u = planeRow(job.planeU, r, pairs);
    uint8_t* v = planeRow(job.planeV, r, pairs);
    switch (image.type) {
      case ZRImageType::kNV21:
        // NV21 stores V first, so the outputs are swapped instead of the data.
        zrSplitPairs(image.u + r * stride, v, u, pairs);
        break;
      case ZRImageType::kNV12:
        zrSplitPairs(image.u + r * stride, u, v, pairs);
        break;
      case ZRImageType::kSemiPlanar422:
        zrSplitPairs(image.u + r * stride422, u, v, pairs);
        break;
      case ZRImageType::kI420:
        std::memcpy(u, image.u + r * planar.rowStride, static_cast<size_t>(pairs));
        std::memcpy(v, image.u + planar.vOffset + r * planar.rowStride, static_cast<size_t>(pairs));
        break;
      default:
        return;
    }
  }
}

// Here the planes' width and height still describe the unhalved chroma, while the output rows are
// already packed at half that width. Layouts without a case write nothing.
void halfBand(const ZRChromaPlanesJob& job) {
  const ZRYUVMultiPlaneImage& image = *job.image;
  const int32_t pairs = job.planeU->width;
  const int32_t outputs = pairs / 2;
  const ptrdiff_t stride = 2 * ptrdiff_t{pairs} + job.padCols;
  const PlanarLayout planar = planarLayout(image, job.padCols, job.padRows);
  // Needs both r and r + 1 inside the band, so an odd last row is dropped: 5 rows give 2 outputs.
  // Bands must start on even rows; otherwise row pairs would be cut at the seams and r / 2 could
  // collide between bands.
  for (int32_t r = std::max(job.first, 0); r + 1 < job.last; r += 2) {
    uint8_t* u = planeRow(job.planeU, r / 2, outputs);
    uint8_t* v = planeRow(job.planeV, r / 2, outputs);
    const uint8_t* upper = image.u + r * stride;
    switch (image.type) {
      case ZRImageType::kNV21:
        halvePairs(upper, upper + stride, v, u, outputs);
        break;
      case ZRImageType::kNV12:
        halvePairs(upper, upper + stride, u, v, outputs);
        break;
      case ZRImageType::kI420: {
        const uint8_t* planeU = image.u + r * planar.rowStride;
        halveSamples(planeU, planeU + planar.rowStride, u, outputs);
        halveSamples(planeU + planar.vOffset, planeU + planar.vOffset + planar.rowStride, v,
                     outputs);
        break;
      }
      default:
        return;
    }
  }
}

template <auto Body>
void runChromaJob(const ZRYUVMultiPlaneImage* image, ZRGrayImage* planeU, ZRGrayImage* planeV,
                  int32_t padCols, int32_t padRows, int32_t cores) {
  // The job's fields put last before first, so planeU's height is the exclusive end and 0 the
  // start.
  const ZRChromaPlanesJob job{image, planeU, planeV, planeU->height, 0, padCols, padRows};
  zrRunParallelOrTemporary<Body, zrEvenRowSplitOf>(job, cores);
}

// Sizes are tested on planeU alone and then used for both planes, so planeV must be at least as
// large.
bool usable(const ZRYUVMultiPlaneImage* image, const ZRGrayImage* planeU,
            const ZRGrayImage* planeV) {
  return image && image->u && planeU && planeV && planeU->data && planeV->data &&
         planeU->width > 0 && planeU->height > 0;
}

// The source rows that feed one plane row of zrDeinterleaveUV, relative to u.
ptrdiff_t deinterleaveStride(const ZRYUVMultiPlaneImage& image, int32_t pairs, int32_t padCols) {
  switch (image.type) {
    case ZRImageType::kNV21:
    case ZRImageType::kNV12:
      return 2 * ptrdiff_t{pairs} + padCols;
    case ZRImageType::kSemiPlanar422:
      return 4 * ptrdiff_t{pairs} + 2 * ptrdiff_t{padCols};
    case ZRImageType::kQuarterChroma:
      return 4 * ptrdiff_t{pairs} + padCols;
    default:
      return (int64_t{image.width} + padCols) / 2;
  }
}

}  // namespace

void zrEvenRowSplit(int32_t part, int32_t parts, int32_t /*pooled*/, ZRChromaPlanesJob* copy) {
  // The incoming last is the total row count and has to be read before it is overwritten; the
  // incoming first is ignored.
  const int32_t total = copy->last;
  // Ten rows in 4 parts give a chunk of 2 and bands [0, 2), [2, 4), [4, 6) and [6, 10), the last
  // taking the remainder. The floor of 2 keeps row pairs whole when there are more parts than
  // pairs. parts must not be 0.
  const int32_t chunk = std::max(total / parts / 2 * 2, 2);
  const int64_t first = part >= 0 ? int64_t{chunk} * part : 0;
  const int64_t end = part < 0            ? 0
                      : part == parts - 1 ? total
                                          : std::min<int64_t>(first + chunk, total);
  // With 3 rows in 4 parts, part 2 would start at 4; its first is held at 3 and its last becomes
  // -1, leaving it empty. A negative part gets the empty range 0 to 0.
  copy->first = static_cast<int32_t>(std::min<int64_t>(first, total));
  copy->last = first > total ? -1 : static_cast<int32_t>(end);
}

void zrSplitUV(const ZRYUVMultiPlaneImage* image, ZRGrayImage* planeU, ZRGrayImage* planeV,
               int32_t padCols, int32_t padRows, int32_t cores) {
  if (!usable(image, planeU, planeV)) return;
  runChromaJob<splitBand>(image, planeU, planeV, padCols, padRows, cores);
}

void zrSplitUVHalf(const ZRYUVMultiPlaneImage* image, ZRGrayImage* planeU, ZRGrayImage* planeV,
                   int32_t padCols, int32_t padRows, int32_t cores) {
  if (!usable(image, planeU, planeV)) return;
  runChromaJob<halfBand>(image, planeU, planeV, padCols, padRows, cores);
  // The records shrink only after the run, because halfBand reads planeU's width as the number of
  // source pairs. Since they stay halved, a caller that reuses them for another frame must restore
  // the full size first; 320 x 240 would otherwise go on to 80 x 60.
  for (ZRGrayImage* plane : {planeU, planeV}) {
    plane->width /= 2;
    plane->height /= 2;
  }
}

// Reads image without a null test, so callers check it first, as zrSplitUVRows does through
// usable.
ZRChromaSourceRows zrChromaSourceRows(const ZRYUVMultiPlaneImage* image, int32_t cropX,
                                      int32_t cropY) {
  const ptrdiff_t stride = image->yRowStride;
  // A pair starts on an even byte, so an odd cropX is rounded down; an odd offset would swap the
  // two channels.
  const ptrdiff_t evenX = cropX & ~1;
  switch (image->type) {
    case ZRImageType::kNV21:
    case ZRImageType::kNV12:
      return {image->u + (cropY / 2) * stride + evenX, stride};
    case ZRImageType::kSemiPlanar422:
      // This layout has one chroma row per luma row, so cropY is not halved, and the doubled step
      // takes alternate rows: cropY = 10 reads rows 10, 12, 14 and so on.
      return {image->u + cropY * stride + evenX, 2 * stride};
    case ZRImageType::kI420:
      // Each plane's rows are half a luma row apart.
      return {image->u + (stride / 2) * (cropY / 2) + cropX / 2, stride / 2};
    default:
      return {nullptr, 0};
  }
}

void zrSplitUVRows(const ZRYUVMultiPlaneImage* image, ZRGrayImage* planeU, ZRGrayImage* planeV,
                   int32_t cropY, int32_t firstRow, int32_t chromaRows, int32_t cropX) {
  if (!usable(image, planeU, planeV) || chromaRows < 1) return;
  const int32_t pairs = planeU->width;
  const ptrdiff_t stride = image->yRowStride;
  // Serves as the row index in both source and planes, because the crop origin is already part of
  // rows.base.
  const int32_t outRow = firstRow / 2;
  const ZRChromaSourceRows rows = zrChromaSourceRows(image, cropX, cropY);
  switch (image->type) {
    case ZRImageType::kNV21:
    case ZRImageType::kNV12:
    case ZRImageType::kSemiPlanar422: {
      const bool nv21 = image->type == ZRImageType::kNV21;
      for (int32_t r = 0; r < chromaRows; ++r) {
        const uint8_t* src = rows.base + (outRow + r) * rows.step;
        uint8_t* u = planeRow(planeU, outRow + r, pairs);
        uint8_t* v = planeRow(planeV, outRow + r, pairs);
        nv21 ? zrSplitPairs(src, v, u, pairs) : zrSplitPairs(src, u, v, pairs);
      }
      break;
    }
    case ZRImageType::kI420: {
      if (!image->v) return;
      // V is located through the image's own pointer, not through planarLayout as in zrSplitUV, so
      // this path needs a non-null v.
      const ptrdiff_t toV = image->v - image->u;
      for (int32_t r = 0; r < chromaRows; ++r) {
        const uint8_t* src = rows.base + (outRow + r) * rows.step;
        std::memcpy(planeRow(planeU, outRow + r, pairs), src, static_cast<size_t>(pairs));
        std::memcpy(planeRow(planeV, outRow + r, pairs), src + toV, static_cast<size_t>(pairs));
      }
      break;
    }
    case ZRImageType::kQuarterChroma: {
      // Quarter row q belongs to the band that holds chroma row 2q.
      const int32_t firstChroma = firstRow / 2;
      // One pair takes 2 bytes and covers 4 luma columns, so cropX = 12 gives byte 6, the start of
      // pair 3; the mask keeps the offset on a pair.
      const ptrdiff_t quarterX = (cropX / 2) & ~1;
      // Rounding up at both ends gives each quarter row to one band. Chroma rows 0 to 2 yield q =
      // 0 and 1, and the following rows 3 to 5 yield q = 2, whose chroma row is 4.
      for (int32_t q = (firstChroma + 1) / 2; q < (firstChroma + chromaRows + 1) / 2; ++q) {
        const uint8_t* src = image->u + (cropY / 4 + q) * stride + quarterX;
        zrSplitPairs(src, planeRow(planeV, q, pairs), planeRow(planeU, q, pairs), pairs);
      }
      break;
    }
    default:
      break;
  }
}

// srcRowStride counts 16-bit samples, not bytes, and the planes are packed at pairsPerRow.
// Pointers are not tested.
void zrSplitUV16(const uint16_t* src, uint16_t* planeU, uint16_t* planeV, int32_t pairsPerRow,
                 int32_t rows, int32_t srcRowStride) {
  for (int32_t row = 0; row < rows; ++row) {
    const uint16_t* in = src + static_cast<ptrdiff_t>(row) * srcRowStride;
    uint16_t* u = planeU + static_cast<ptrdiff_t>(row) * pairsPerRow;
    uint16_t* v = planeV + static_cast<ptrdiff_t>(row) * pairsPerRow;
    int32_t k = 0;
    // Each step separates 16 samples into 8 of V and 8 of U; with 20 pairs, two steps leave 4 for
    // the scalar loop.
    for (; k + 8 <= pairsPerRow; k += 8) {
      const uint16x8x2_t lanes = vld2q_u16(in + 2 * k);
      vst1q_u16(v + k, lanes.val[0]);
      vst1q_u16(u + k, lanes.val[1]);
    }
    for (; k < pairsPerRow; ++k) {
      v[k] = in[2 * k];
      u[k] = in[2 * k + 1];
    }
  }
}

void zrDeinterleaveUV(const ZRYUVMultiPlaneImage* image, ZRGrayImage* planeU, ZRGrayImage* planeV,
                      int32_t padCols, int32_t padRows) {
  if (!usable(image, planeU, planeV)) return;
  const int32_t pairs = planeU->width;
  // Derived from the plane width and padCols rather than from yRowStride, so padCols must describe
  // the real row spacing. The planar case ignores this value and uses planarLayout.
  const ptrdiff_t stride = deinterleaveStride(*image, pairs, padCols);
  switch (image->type) {
    case ZRImageType::kNV21:
    case ZRImageType::kNV12:
    case ZRImageType::kSemiPlanar422:
    case ZRImageType::kQuarterChroma: {
      const bool vFirst =
          image->type == ZRImageType::kNV21 || image->type == ZRImageType::kQuarterChroma;
      for (int32_t r = 0; r < planeU->height; ++r) {
        uint8_t* u = planeRow(planeU, r, pairs);
        uint8_t* v = planeRow(planeV, r, pairs);
        vFirst ? zrSplitPairs(image->u + r * stride, v, u, pairs)
               : zrSplitPairs(image->u + r * stride, u, v, pairs);
      }
      break;
    }
    case ZRImageType::kI420: {
      const PlanarLayout planar = planarLayout(*image, padCols, padRows);
      // Clamping to the smaller of image and plane keeps the copies inside both; plane samples
      // beyond the image's half size keep their old values.
      const int32_t rows = std::min(image->height / 2, planeU->height);
      const int32_t columns = std::min(image->width / 2, pairs);
      for (int32_t r = 0; r < rows; ++r) {
        std::memcpy(planeRow(planeU, r, pairs), image->u + r * planar.rowStride,
                    static_cast<size_t>(columns));
        std::memcpy(planeRow(planeV, r, pairs), image->u + planar.vOffset + r * planar.rowStride,
                    static_cast<size_t>(columns));
      }
      break;
    }
    default:
      break;
  }
}

// The job holds its records by value, so a part can move its own pointers without disturbing the
// caller's or another part's.
void zrDeinterleaveUVBody(ZRDeinterleaveJob* copy) {
  zrDeinterleaveUV(&copy->image, &copy->planeU, &copy->planeV, copy->padCols, copy->padRows);
}

void zrDeinterleaveUVSplit(int32_t part, int32_t parts, int32_t /*pooled*/,
                           ZRDeinterleaveJob* copy) {
  const ZRSpan band = zrEvenShare(part, parts, {0, std::max(copy->planeU.height, 0)});
  const ptrdiff_t stride = deinterleaveStride(copy->image, copy->planeU.width, copy->padCols);
  // Moving u is enough for the planar layout too: its V offset is counted from u, so both planes
  // advance by the same rows.
  if (copy->image.u) copy->image.u += band.first * stride;
  for (ZRGrayImage* plane : {&copy->planeU, &copy->planeV}) {
    plane->data += static_cast<ptrdiff_t>(band.first) * plane->width;
    // An empty band ends with height 0, which usable rejects, so the body returns without reading.
    plane->height = std::max(band.size(), 0);
  }
}

void zrCopyRowsBody(ZRRowCopyJob* copy) {
  // An empty part arrives as last = first - 1 from zrRowRangeSplit and stops here, before the row
  // count is turned into a size.
  if (copy->last < copy->first || copy->width < 1) return;
  const auto width = static_cast<ptrdiff_t>(copy->width);
  // Without a pad both sides have the same stride, so the rows are contiguous and one copy
  // replaces the loop.
  if (copy->pad == 0) {
    std::memcpy(copy->dst + copy->first * width, copy->src + copy->first * width,
                static_cast<size_t>((copy->last - copy->first + 1) * width));
    return;
  }
  // Row numbers are absolute, so src and dst point at row 0 for each part. With width 100 and pad
  // 28, row 3 goes from byte 384 to byte 300.
  for (ptrdiff_t row = copy->first; row <= copy->last; ++row) {
    std::memcpy(copy->dst + row * width, copy->src + row * (width + copy->pad),
                static_cast<size_t>(width));
  }
}

void zrCopyCropRowsBody(ZRCropRowCopyJob* copy) {
  // pad has to cover the rest of the source row, including columns outside the crop: a 640-wide
  // window in rows 1,920 bytes apart needs a pad of 1,280.
  const ptrdiff_t sourceStride = ptrdiff_t{copy->width} + copy->pad;
  // The crop origin moves only the source, so destination rows still count from the top of the
  // window. The inclusive last becomes the exclusive end of the span.
  zrCopyRows(copy->dst, copy->width, copy->src + copy->colOffset + copy->rowOffset * sourceStride,
             sourceStride, copy->width, {copy->first, copy->last + 1});
}
