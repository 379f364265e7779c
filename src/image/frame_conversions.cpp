/*
 * Rearranges the bytes of video frames between packed 4:2:2, NV21, NV12 and I420 without changing
 * sample values. Most public functions go through convert, which checks the arguments and runs a
 * band body over rows cut by zrEvenBandSplit. Those cuts fall on even rows because two luma rows
 * share one chroma row, and the I420 bodies halve the row numbers to find their chroma. Packed
 * formats carry chroma on every row, so going to NV21 drops half of it and coming back repeats it.
 * The last two functions run on the calling thread and treat the chroma as one run.
 */
#include "image/frame_conversions.h"

#include <algorithm>
#include <cstring>

#include "base/parallel_for.h"
#include "base/simd.h"
#include "image/pair_rows.h"

namespace {

// Bytes in one vector. A step of kGroup / 2 packed groups covers 16 pixels, or 32 packed bytes.
constexpr int32_t kGroup = 16;
constexpr uint8_t kNeutralChroma = 128;

// Where the bytes of a packed group of four lie, and the order of its chroma.
enum class Packing { kYUYV, kUYVY, kYVYU };

// Byte positions inside a group of four bytes, which holds two pixels and their shared U and V. It
// drives the scalar loops, and lumaFirst and chromaVFirst must describe the same layouts for the
// vector ones.
struct PackedOrder {
  int luma0, luma1, u, v;
};

constexpr PackedOrder order(Packing packing) {
  switch (packing) {
    case Packing::kYUYV:
      return {0, 2, 1, 3};
    case Packing::kUYVY:
      return {1, 3, 0, 2};
    default:
      return {0, 2, 3, 1};
  }
}

// Luma in the even (or odd) bytes, chroma pairs in the others; the pairs are U, V unless YVYU.
constexpr bool lumaFirst(Packing packing) { return packing != Packing::kUYVY; }
// YVYU already has its chroma in NV21's order, so its pairs need no swap.
constexpr bool chromaVFirst(Packing packing) { return packing == Packing::kYVYU; }

template <Packing Kind>
void unpackRow(const uint8_t* src, uint8_t* luma, uint8_t* chroma, int32_t groups) {
  // groups counts pixel pairs. Width 36 has 18: two vector steps take 16 of them and the scalar
  // loop the other 2.
  int32_t k = 0;
  for (; k + kGroup / 2 <= groups; k += kGroup / 2) {
    const uint8x16x2_t lanes = zrLoadPairs(src + 4 * k);
    vst1q_u8(luma + 2 * k, lanes.val[lumaFirst(Kind) ? 0 : 1]);
    // A null chroma pointer means that just the luma of this row is wanted.
    if (chroma) {
      const uint8x16_t pairs = lanes.val[lumaFirst(Kind) ? 1 : 0];
      // Swaps the bytes inside each 16-bit lane, turning U, V into the V, U of NV21.
      vst1q_u8(chroma + 2 * k, chromaVFirst(Kind) ? pairs : vrev16q_u8(pairs));
    }
  }
  constexpr PackedOrder bytes = order(Kind);
  for (; k < groups; ++k) {
    const uint8_t* group = src + 4 * k;
    luma[2 * k] = group[bytes.luma0];
    luma[2 * k + 1] = group[bytes.luma1];
    if (chroma) {
      chroma[2 * k] = group[bytes.v];
      chroma[2 * k + 1] = group[bytes.u];
    }
  }
}

template <Packing Kind>
void packRow(const uint8_t* luma, const uint8_t* chroma, uint8_t* out, int32_t groups) {
  int32_t k = 0;
  for (; k + kGroup / 2 <= groups; k += kGroup / 2) {
    const uint8x16_t y = vld1q_u8(luma + 2 * k);
    // Unlike unpackRow, this needs a chroma row on every call; nv21ToPackedBand supplies a neutral
    // one when the frame has none.
    const uint8x16_t vu = vld1q_u8(chroma + 2 * k);
    const uint8x16_t pairs = chromaVFirst(Kind) ? vu : vrev16q_u8(vu);
    lumaFirst(Kind) ? zrStorePairs(out + 4 * k, y, pairs) : zrStorePairs(out + 4 * k, pairs, y);
  }
  constexpr PackedOrder bytes = order(Kind);
  for (; k < groups; ++k) {
    uint8_t* group = out + 4 * k;
    // Luma 10, 11 with V 50 and U 60 becomes 10, 60, 11, 50 in YUYV and 60, 10, 50, 11 in UYVY.
    group[bytes.luma0] = luma[2 * k];
    group[bytes.luma1] = luma[2 * k + 1];
    group[bytes.v] = chroma[2 * k];
    group[bytes.u] = chroma[2 * k + 1];
  }
}

// Both rows of a pair would write the same chroma row, the lower one last; only the lower row
// writes it here, which gives the same bytes. An odd last row has no chroma row to write.
template <Packing Kind>
void packedToNV21Band(const ZRFrameConvertJob& job) {
  const ptrdiff_t width = job.width;
  uint8_t* chroma = job.dst + width * job.height;
  for (ptrdiff_t row = job.first; row < job.end; ++row) {
    // The test uses the row's number in the frame, not in the band. At height 5, rows 1 and 3
    // write chroma rows 0 and 1, and row 4 writes none.
    uint8_t* chromaRow = row % 2 == 1 ? chroma + row / 2 * width : nullptr;
    unpackRow<Kind>(job.src + row * 2 * width, job.dst + row * width, chromaRow, job.width / 2);
  }
}

template <Packing Kind>
void nv21ToPackedBand(const ZRFrameConvertJob& job) {
  const ptrdiff_t width = job.width;
  const uint8_t* chroma = job.src + width * job.height;
  const int32_t chromaRows = job.height / 2;
  ZRBuffer<uint8_t> neutral;
  // A frame one row high has no chroma to read, so a row of 128 stands in and the output is grey.
  // If that row cannot be allocated, the band writes nothing.
  if (chromaRows == 0) {
    if (!neutral.allocate(width)) return;
    std::memset(neutral.data(), kNeutralChroma, static_cast<size_t>(width));
  }
  for (ptrdiff_t row = job.first; row < job.end; ++row) {
    // Two output rows read the same chroma row, and the limit serves an odd last one: at height 5,
    // row 4 uses chroma row 1, not 2.
    const uint8_t* chromaRow = chromaRows > 0
                                   ? chroma + std::min<ptrdiff_t>(row / 2, chromaRows - 1) * width
                                   : neutral.data();
    packRow<Kind>(job.src + row * width, chromaRow, job.dst + row * 2 * width, job.width / 2);
  }
}

// The planes of an I420 frame behind its luma, or of a planar block on its own.
template <class Byte>
struct PlanarPlanes {
  Byte* u;
  Byte* v;
};

template <class Byte>
PlanarPlanes<Byte> planesAt(Byte* start, int32_t width, int32_t height) {
  // The product is formed before it is halved. For 640 x 480, V starts 76800 bytes after U; for 6
  // x 5 it starts 7 bytes after, although two chroma rows of 3 fill 6 of them.
  return {start, start + static_cast<ptrdiff_t>(height) * (width / 2) / 2};
}

void copyLumaRows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t first, int32_t end) {
  // Empty bands do occur, and a negative row count would turn into a huge size in the cast below.
  if (end <= first) return;
  std::memcpy(dst + static_cast<ptrdiff_t>(first) * width,
              src + static_cast<ptrdiff_t>(first) * width,
              static_cast<size_t>(end - first) * static_cast<size_t>(width));
}

void splitChromaRows(const uint8_t* chroma, PlanarPlanes<uint8_t> planes, int32_t width,
                     int32_t first, int32_t end) {
  const int32_t pairs = width / 2;
  // Relies on first being even. Bands 0..6 and 6..11 take chroma rows 0..3 and 3..5, so none is
  // missed or done twice, and the odd luma row at the end adds none.
  for (ptrdiff_t row = first / 2; row < end / 2; ++row) {
    // The first output receives the leading byte of each pair, which is V in NV21.
    zrSplitPairs(chroma + row * width, planes.v + row * pairs, planes.u + row * pairs, pairs);
  }
}

void joinChromaRows(PlanarPlanes<const uint8_t> planes, uint8_t* chroma, int32_t width,
                    int32_t first, int32_t end) {
  const int32_t pairs = width / 2;
  for (ptrdiff_t row = first / 2; row < end / 2; ++row) {
    zrJoinPairs(planes.v + row * pairs, planes.u + row * pairs, chroma + row * width, pairs);
  }
}

void nv21ToI420Band(const ZRFrameConvertJob& job) {
  const ptrdiff_t area = ptrdiff_t{job.width} * job.height;
  copyLumaRows(job.src, job.dst, job.width, job.first, job.end);
  splitChromaRows(job.src + area, planesAt(job.dst + area, job.width, job.height), job.width,
                  job.first, job.end);
}

void nv21ToPlanarImageBand(const ZRFrameConvertJob& job) {
  copyLumaRows(job.srcImage->y, job.dstImage->y, job.width, job.first, job.end);
  // V is placed behind U in the block at dstImage->u, so that block must hold both planes;
  // dstImage->v is not read.
  splitChromaRows(job.srcImage->u, planesAt(job.dstImage->u, job.width, job.height), job.width,
                  job.first, job.end);
}

void nv21ChromaToPlanarBand(const ZRFrameConvertJob& job) {
  // src and dst point straight at chroma here, but width and height are still those of the luma,
  // since the row range is halved on the way.
  splitChromaRows(job.src, planesAt(job.dst, job.width, job.height), job.width, job.first, job.end);
}

void i420ToNV21Band(const ZRFrameConvertJob& job) {
  const ptrdiff_t area = ptrdiff_t{job.width} * job.height;
  copyLumaRows(job.src, job.dst, job.width, job.first, job.end);
  joinChromaRows(planesAt(job.src + area, job.width, job.height), job.dst + area, job.width,
                 job.first, job.end);
}

void splitEvenBands(int part, int parts, bool, ZRFrameConvertJob& copy) {
  zrEvenBandSplit(part, parts, 0, &copy);
}

template <auto Body>
void convert(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t cores) {
  if (!src || !dst || width < 1 || height < 1) return;
  // The image pointers stay null; nv21ToPlanarImageBand is the one body that reads them, and it
  // gets its job elsewhere.
  zrRunParallel<Body, splitEvenBands>(
      ZRFrameConvertJob{0, height, src, dst, width, height, nullptr, nullptr}, cores);
}

}  // namespace

// Cuts height into bands that start on even rows. 22 rows in 4 parts have a chunk of 5, and the
// cuts at 5 and 15 move down to 4 and 14, giving 0..4, 4..10, 10..14 and 14..22. With more parts
// than rows the chunk is 0, and the last part takes everything.
void zrEvenBandSplit(int32_t part, int32_t parts, int32_t /*pooled*/, ZRFrameConvertJob* copy) {
  const int32_t height = copy->height;
  // parts must not be 0, even for a negative part, because the division comes first.
  const int64_t chunk = height / parts;
  const auto even = [](int64_t row) { return static_cast<int32_t>(row / 2 * 2); };
  if (part < 0) {
    copy->first = copy->end = 0;
    return;
  }
  copy->first = even(chunk * part);
  // A band's end is computed just like the next one's start, so there is no gap or overlap. The
  // last band runs to height and picks up the remainder and any odd row.
  copy->end = part == parts - 1 ? height : even(chunk * (part + 1));
}

void zrConvertYUYVToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores) {
  convert<packedToNV21Band<Packing::kYUYV>>(src, dst, width, height, cores);
}

void zrConvertUYVYToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores) {
  convert<packedToNV21Band<Packing::kUYVY>>(src, dst, width, height, cores);
}

void zrConvertYVYUToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores) {
  convert<packedToNV21Band<Packing::kYVYU>>(src, dst, width, height, cores);
}

void zrConvertYUYVRowsToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                             int32_t firstRow, int32_t endRow) {
  // Runs on the calling thread without checking its arguments. height must be that of the whole
  // frame, as it locates the chroma. A range that stops between an even row and the odd one after
  // it leaves their chroma to the call that covers the odd row.
  packedToNV21Band<Packing::kYUYV>({firstRow, endRow, src, dst, width, height, nullptr, nullptr});
}

void zrConvertUYVYRowsToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                             int32_t firstRow, int32_t endRow) {
  packedToNV21Band<Packing::kUYVY>({firstRow, endRow, src, dst, width, height, nullptr, nullptr});
}

void zrConvertNV21ToYUYV(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores) {
  convert<nv21ToPackedBand<Packing::kYUYV>>(src, dst, width, height, cores);
}

void zrConvertNV21ToUYVY(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores) {
  convert<nv21ToPackedBand<Packing::kUYVY>>(src, dst, width, height, cores);
}

void zrConvertNV21ToYVYU(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores) {
  convert<nv21ToPackedBand<Packing::kYVYU>>(src, dst, width, height, cores);
}

void zrConvertNV21ToI420(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores) {
  convert<nv21ToI420Band>(src, dst, width, height, cores);
}

void zrConvertI420ToNV21(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores) {
  convert<i420ToNV21Band>(src, dst, width, height, cores);
}

void zrConvertNV21ChromaToPlanar(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                 int32_t cores) {
  convert<nv21ChromaToPlanarBand>(src, dst, width, height, cores);
}

void zrConvertNV21ToPlanarYUV(const ZRYUVMultiPlaneImage* src, const ZRYUVMultiPlaneImage* dst,
                              int32_t cores) {
  // The v pointers are not tested because the band never uses them. The size comes from src, so
  // dst must have room for it.
  if (!src || !dst || !src->y || !src->u || !dst->y || !dst->u || src->width < 1 ||
      src->height < 1) {
    return;
  }
  zrRunParallel<nv21ToPlanarImageBand, splitEvenBands>(
      ZRFrameConvertJob{0, src->height, nullptr, nullptr, src->width, src->height, src, dst},
      cores);
}

void zrConvertI420ToNV12(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  if (!src || !dst || width < 1 || height < 1) return;
  const ptrdiff_t area = ptrdiff_t{width} * height;
  std::memcpy(dst, src, static_cast<size_t>(area));
  if (area < 4) return;
  const ptrdiff_t pairs = area / 4;
  // U is given first, which makes the pairs NV12. Both layouts are dense, so the chroma can be
  // joined in one run: 76800 pairs for 640 x 480.
  zrJoinPairs(src + area, src + area + pairs, dst + area, pairs);
}

void zrConvertSemiPlanarToI420(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  if (!src || !dst || width < 1 || height < 1) return;
  const ptrdiff_t area = ptrdiff_t{width} * height;
  std::memcpy(dst, src, static_cast<size_t>(area));
  const ptrdiff_t pairs = area / 4;
  // The leading byte of each pair goes to the first plane, so NV12 input gives U then V, while
  // NV21 input gives V then U.
  zrSplitPairs(src + area, dst + area, dst + area + pairs, pairs);
}
