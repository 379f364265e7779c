/*
 * Interleaves or copies two dense chroma planes into an image's chroma memory, in a row layout
 * chosen by the image's type. Each entry point checks pointers and plane sizes against the rows
 * and columns it is about to read, so a refused call writes nothing. The 8-bit semi-planar layouts
 * share one row loop, run either directly or in bands through a job whose last row is inclusive.
 * The 16-bit entry points share a template; they pick the order of the planes, the shift and the
 * destination pointer. Pads become memset sizes, so they must not be negative.
 */
#include "image/chroma_set.h"

#include <cstring>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/simd.h"
#include "image/chroma_split.h"
#include "image/pair_rows.h"

namespace {

// 128 is the midpoint of 8-bit chroma and stands for no colour, so padding stays neutral if it is
// read as pixels.
constexpr uint8_t kPad8 = 128;

// Pair k fills bytes 4k to 4k + 3. The cast keeps the low 16 bits of the shifted value: with Shift
// 6, 1,023 becomes 65,472 but 1,024 becomes 0. Going through memcpy means out need not be aligned
// for 16-bit stores.
template <int Shift>
void interleave16(const uint16_t* first, const uint16_t* second, uint8_t* out, int32_t pairs) {
  for (int32_t k = 0; k < pairs; ++k) {
    const uint16_t pair[2] = {static_cast<uint16_t>(first[k] << Shift),
                              static_cast<uint16_t>(second[k] << Shift)};
    std::memcpy(out + 4 * static_cast<ptrdiff_t>(k), pair, sizeof pair);
  }
}

// When there are no rows to read the plane's size does not matter, but the plane and its data must
// still be non-null.
template <class Plane>
bool holds(const Plane* plane, int32_t columns, int32_t rows) {
  return plane && plane->data && (rows < 1 || (plane->width >= columns && plane->height >= rows));
}

// Requires a non-null u whatever the layout, even for zrSetUVData16NV21, which writes at v.
template <class Plane>
bool usable(const Plane* planeU, const Plane* planeV, const ZRYUVMultiPlaneImage* image,
            int32_t columns, int32_t rows) {
  return image && image->u && holds(planeU, columns, rows) && holds(planeV, columns, rows);
}

// Rows lie width samples apart, where width is the count the caller derived from the image and not
// the plane's own field.
template <class Plane>
auto planeRow(const Plane* plane, int32_t row, int32_t width) {
  return plane->data + static_cast<ptrdiff_t>(row) * width;
}

// Rows first to last (inclusive) of the semi-planar layouts, rows `stride` apart.
void setSemiPlanarRows(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                       const ZRYUVMultiPlaneImage& image, int32_t pad, int32_t first,
                       int32_t last) {
  const int32_t pairs = image.width / 2;
  // An odd last column has no chroma pair. Width 7 with a pad of 2 gives 3 pairs in 6 bytes and
  // rows 8 apart, so pairs and pad fill the stride exactly.
  const ptrdiff_t stride = (image.width & ~1) + pad;
  const bool vFirst = image.type == ZRImageType::kNV21;
  for (int32_t row = first; row <= last; ++row) {
    uint8_t* out = image.u + row * stride;
    const uint8_t* u = planeRow(planeU, row, pairs);
    const uint8_t* v = planeRow(planeV, row, pairs);
    vFirst ? zrJoinPairs(v, u, out, pairs) : zrJoinPairs(u, v, out, pairs);
    std::memset(out + 2 * pairs, kPad8, static_cast<size_t>(pad));
  }
}

// Passes padCols on unrounded, whereas zrSetUVData rounds it down to even before calling the same
// loop.
void semiPlanarBand(const ZRChromaPlanesJob& job) {
  setSemiPlanarRows(job.planeU, job.planeV, *job.image, job.padCols, job.first, job.last);
}

// The set body's range is inclusive: rows 0 to last split as the exclusive range 0 to last + 1.
void splitInclusiveEvenRows(int part, int parts, bool, ZRChromaPlanesJob& copy) {
  // Ten rows in 3 parts: last goes from 9 to 10, the split yields [0, 2), [2, 4) and [4, 10), and
  // the bands leave as 0 to 1, 2 to 3 and 4 to 9.
  copy.last += 1;
  zrEvenRowSplit(part, parts, 0, &copy);
  // An end of 0 or -1 both become -1, which lies below first, so the row loop of an empty band
  // does not run.
  copy.last = copy.last < 0 ? -1 : copy.last - 1;
}

// False for a null image, which zrSetUVDataParallel then hands to zrSetUVData, where it is
// ignored.
bool semiPlanar(const ZRYUVMultiPlaneImage* image) { return image && zrIsNV21OrNV12(image->type); }

template <int Shift>
void set16(const ZRGray16Image* first, const ZRGray16Image* second, uint8_t* out,
           const ZRYUVMultiPlaneImage& image, int32_t padCols) {
  const int32_t pairs = image.width / 2;
  const int32_t pad = padCols & ~1;
  // Widths and pads count samples and out counts bytes, hence the factor 2. Width 6 with padCols 3
  // gives a pad of 2 and a stride of 16 bytes: 12 of pairs and 4 of zeros.
  const ptrdiff_t strideBytes = 2 * static_cast<ptrdiff_t>((image.width & ~1) + pad);
  for (int32_t row = 0; row < image.height / 2; ++row, out += strideBytes) {
    interleave16<Shift>(planeRow(first, row, pairs), planeRow(second, row, pairs), out, pairs);
    std::memset(out + 4 * static_cast<ptrdiff_t>(pairs), 0, 2 * static_cast<size_t>(pad));
  }
}

}  // namespace

void zrSetUVData(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                 const ZRYUVMultiPlaneImage* image, int32_t, int32_t padCols) {
  if (!image) return;
  const int32_t w = image->width;
  const int32_t h = image->height;
  const int32_t pairs = w / 2;
  const int32_t evenPad = padCols & ~1;
  switch (image->type) {
    case ZRImageType::kNV21:
    case ZRImageType::kNV12:
      if (!usable(planeU, planeV, image, pairs, h / 2)) return;
      setSemiPlanarRows(planeU, planeV, *image, evenPad, 0, h / 2 - 1);
      return;
    case ZRImageType::kSemiPlanar422: {
      if (!usable(planeU, planeV, image, pairs, h / 2)) return;
      const ptrdiff_t stride = ptrdiff_t{w} + padCols;
      for (int32_t row = 0; row < h / 2; ++row) {
        // This layout has twice as many chroma rows as the planes, so plane row r is repeated in
        // chroma rows 2r and 2r + 1.
        for (int32_t copy = 0; copy < 2; ++copy) {
          uint8_t* out = image->u + (2 * row + copy) * stride;
          zrJoinPairs(planeRow(planeU, row, pairs), planeRow(planeV, row, pairs), out, pairs);
          std::memset(out + 2 * pairs, kPad8, static_cast<size_t>(padCols));
        }
      }
      return;
    }
    case ZRImageType::kI420: {
      if (h < 2 || !image->v || !usable(planeU, planeV, image, pairs, h / 2)) return;
      // A plane's row is half a luma row, so it takes half the pad: w = 8 and padCols = 6 give 4
      // samples, 3 pad bytes and a stride of 7.
      const int32_t pad = padCols / 2;
      const ptrdiff_t stride = ptrdiff_t{pairs} + pad;
      for (int32_t row = 0; row < h / 2; ++row) {
        for (const auto& [plane, out] :
             {std::pair(planeU, image->u), std::pair(planeV, image->v)}) {
          std::memcpy(out + row * stride, planeRow(plane, row, pairs), static_cast<size_t>(pairs));
          std::memset(out + row * stride + pairs, kPad8, static_cast<size_t>(pad));
        }
      }
      return;
    }
    case ZRImageType::kQuarterChroma: {
      const int32_t quarter = w / 4;
      if (!usable(planeU, planeV, image, quarter, h / 4)) return;
      const ptrdiff_t stride = 4 * ptrdiff_t{quarter} + evenPad;
      // Equals 2 x quarter, so pairs, zeros and pad fill the stride without a gap. For w = 14,
      // quarter is 3: 6 bytes of pairs and 6 of zeros, then the pad.
      const auto zeros = static_cast<size_t>(pairs & ~1);
      uint8_t* out = image->u;
      for (int32_t row = 0; row < h / 4; ++row, out += stride) {
        zrJoinPairs(planeRow(planeV, row, quarter), planeRow(planeU, row, quarter), out, quarter);
        std::memset(out + 2 * quarter, 0, zeros);
        std::memset(out + 2 * quarter + zeros, kPad8, static_cast<size_t>(evenPad));
      }
      // The loop has left out just past the last quarter row. With w = 16, h = 8 and no pad it
      // wrote 32 bytes, and these 32 zeros bring the block to w x h / 2 = 64. The product is
      // 64-bit so that large frames do not overflow it.
      std::memset(out, 0, static_cast<size_t>((int64_t{w} + padCols) * h / 4));
      return;
    }
    default:
      return;
  }
}

void zrSetUVDataSemiPlanar(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                           const ZRYUVMultiPlaneImage* image, int32_t padCols, int32_t,
                           int32_t cores) {
  if (!semiPlanar(image) || image->height < 2 ||
      !usable(planeU, planeV, image, image->width / 2, image->height / 2)) {
    return;
  }
  // The job is shared with the split bodies, which write its planes; this one only reads them.
  const ZRChromaPlanesJob job{image,
                              const_cast<ZRGrayImage*>(planeU),
                              const_cast<ZRGrayImage*>(planeV),
                              image->height / 2 - 1,
                              0,
                              padCols,
                              0};
  zrRunParallel<semiPlanarBand, splitInclusiveEvenRows>(job, cores);
}

void zrSetUVDataParallel(const ZRGrayImage* planeU, const ZRGrayImage* planeV,
                         const ZRYUVMultiPlaneImage* image, int32_t padRows, int32_t padCols,
                         int32_t cores) {
  if (semiPlanar(image)) {
    // The two callees take the pads in opposite orders: padCols comes first here and padRows first
    // in zrSetUVData.
    zrSetUVDataSemiPlanar(planeU, planeV, image, padCols, padRows, cores);
  } else {
    zrSetUVData(planeU, planeV, image, padRows, padCols);
  }
}

void zrSetUVData16NV21(const ZRGray16Image* planeU, const ZRGray16Image* planeV,
                       const ZRYUVMultiPlaneImage* image, int32_t padCols) {
  // The image must be tested first, because the sizes passed to usable are read from it.
  if (!image || !image->v || !usable(planeU, planeV, image, image->width / 2, image->height / 2)) {
    return;
  }
  set16<0>(planeV, planeU, image->v, *image, padCols);
}

void zrSetUVData16NV12(const ZRGray16Image* planeU, const ZRGray16Image* planeV,
                       const ZRYUVMultiPlaneImage* image, int32_t padCols) {
  // Arguments are evaluated before usable can reject a null image, so the sizes need their own
  // null tests.
  if (!usable(planeU, planeV, image, image ? image->width / 2 : 0, image ? image->height / 2 : 0)) {
    return;
  }
  set16<0>(planeU, planeV, image->u, *image, padCols);
}

void zrSetUVDataP010(const ZRGray16Image* planeU, const ZRGray16Image* planeV,
                     const ZRYUVMultiPlaneImage* image, int32_t padCols) {
  if (!usable(planeU, planeV, image, image ? image->width / 2 : 0, image ? image->height / 2 : 0)) {
    return;
  }
  // P010 keeps its 10 significant bits at the top of each 16-bit word, hence the shift by 6: 512
  // is stored as 32,768.
  set16<6>(planeU, planeV, image->u, *image, padCols);
}
