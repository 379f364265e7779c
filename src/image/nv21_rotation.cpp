/*
 * Rotates and mirrors NV21 images by moving whole elements, one byte for luma and two for a chroma
 * pair, through the same templates. Quarter turns compute each element's landing place and write
 * it into a separate buffer, while half turns and flips swap elements in place. The entry points
 * differ in where a quarter turn ends up: in a destination given by the caller, copied back from
 * scratch, or in a new buffer that replaces the old one.
 */
#include "image/nv21_rotation.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "base/profile.h"

namespace {

constexpr int32_t kTile = 16;
constexpr int32_t kRotateTimer = 15;

// A luma sample or a chroma pair.
template <int Size>
struct Element {
  uint8_t bytes[Size];
};

// The copy goes through memcpy, so a two-byte element may start at any address.
template <int Size>
Element<Size> load(const uint8_t* at) {
  Element<Size> element;
  std::memcpy(&element, at, Size);
  return element;
}

template <int Size>
void store(uint8_t* at, Element<Size> element) {
  std::memcpy(at, &element, Size);
}

template <int Size>
void swapElements(uint8_t* a, uint8_t* b) {
  const Element<Size> kept = load<Size>(a);
  store(a, load<Size>(b));
  store(b, kept);
}

enum class Turn { k90, kMirror90, k270, kMirror270 };

// Where source element (x, y) of a columns x rows plane lands in the rows x columns destination.
template <Turn Kind>
struct Landing {
  int32_t x;
  int32_t y;
};

// With 4 columns and 2 rows, element (1, 0) lands at (1, 1) for k90, (1, 2) for kMirror90, (0, 2)
// for k270 and (0, 1) for kMirror270, the x of the destination given first.
template <Turn Kind>
Landing<Kind> land(int32_t x, int32_t y, int32_t columns, int32_t rows) {
  switch (Kind) {
    case Turn::k90:
      return {rows - 1 - y, x};
    case Turn::kMirror90:
      return {rows - 1 - y, columns - 1 - x};
    case Turn::k270:
      return {y, columns - 1 - x};
    default:
      return {y, x};
  }
}

// Moves a plane of elements tile by tile, so that reads and writes both stay within 16 rows.
// Rows of the source are srcStride bytes apart, rows of the destination dstStride.
template <int Size, Turn Kind>
void turnPlane(const uint8_t* src, ptrdiff_t srcStride, int32_t columns, int32_t rows, uint8_t* dst,
               ptrdiff_t dstStride) {
  // Each element goes straight to its final place, so src and dst must not overlap: a write could
  // destroy an element that is still to be read.
  for (int32_t tileY = 0; tileY < rows; tileY += kTile) {
    for (int32_t tileX = 0; tileX < columns; tileX += kTile) {
      // Tiles at the edges are cut short: in a plane 40 columns wide the tile at 32 ends at 40,
      // not 48.
      const int32_t endY = std::min(tileY + kTile, rows);
      const int32_t endX = std::min(tileX + kTile, columns);
      for (int32_t y = tileY; y < endY; ++y) {
        const uint8_t* in = src + y * srcStride;
        for (int32_t x = tileX; x < endX; ++x) {
          const Landing<Kind> to = land<Kind>(x, y, columns, rows);
          store(dst + to.y * dstStride + to.x * Size, load<Size>(in + x * Size));
        }
      }
    }
  }
}

template <Turn Kind>
void turnLuma(const ZRGrayImage* src, ZRGrayImage* dst) {
  // A turned row is src->height bytes long, which gives the destination stride; dst's own width
  // and height are not read here.
  turnPlane<1, Kind>(src->data, src->width, src->width, src->height, dst->data, src->height);
}

// Chroma of a w x h image: h / 2 rows of w / 2 pairs, rows w bytes apart.
template <Turn Kind>
void turnChroma(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst) {
  // A turned row holds height / 2 pairs, hence height bytes when height is even. At 640 x 480, 240
  // rows of 320 pairs become 320 rows of 240 pairs, 480 bytes each.
  turnPlane<2, Kind>(src, width, width / 2, height / 2, dst, height);
}

template <Turn Kind>
void turnChromaOf(const ZRYUVImage* src, ZRYUVImage* dst) {
  turnChroma<Kind>(src->data + ptrdiff_t{src->width} * src->height, src->width, src->height,
                   dst->data + ptrdiff_t{dst->width} * dst->height);
}

// Reverses the elements of one row in place.
template <int Size>
void reverseRow(uint8_t* row, int32_t count) {
  // Stopping at half the count keeps the swaps from being undone. With 5 elements, 0 and 4 then 1
  // and 3 change places, and 2 stays.
  for (int32_t i = 0; i < count / 2; ++i) {
    swapElements<Size>(row + i * Size, row + (count - 1 - i) * Size);
  }
}

// Swaps each element of the upper half with the one diagonally opposite: in a 4 x 3 plane, (0, 0)
// with (3, 2).
template <int Size>
void turn180InPlace(uint8_t* plane, ptrdiff_t stride, int32_t columns, int32_t rows) {
  for (int32_t y = 0; y < rows / 2; ++y) {
    uint8_t* top = plane + y * stride;
    uint8_t* bottom = plane + (rows - 1 - y) * stride;
    for (int32_t x = 0; x < columns; ++x) {
      swapElements<Size>(top + x * Size, bottom + (columns - 1 - x) * Size);
    }
  }
  // The middle row of an odd count is its own opposite, so it is only reversed. An image of height
  // 6 has such a row in its 3 chroma rows.
  if (rows % 2 == 1) reverseRow<Size>(plane + (rows / 2) * stride, columns);
}

// Turns by 90 (or 270) degrees, mirrored first when asked, from the two source planes into dst.
void turnImage(bool quarterClockwise, bool mirror, const uint8_t* luma, const uint8_t* chroma,
               int32_t width, int32_t height, uint8_t* dstLuma, uint8_t* dstChroma) {
  // The turn is a template argument, so it is chosen once per image and is a constant inside the
  // pixel loops.
  const auto both = [&]<Turn Kind>() {
    turnPlane<1, Kind>(luma, width, width, height, dstLuma, height);
    turnChroma<Kind>(chroma, width, height, dstChroma);
  };
  if (quarterClockwise) {
    mirror ? both.template operator()<Turn::kMirror90>() : both.template operator()<Turn::k90>();
  } else {
    mirror ? both.template operator()<Turn::kMirror270>() : both.template operator()<Turn::k270>();
  }
}

size_t frameSize(int32_t width, int32_t height) {
  // Working in double avoids a 32-bit product, and the cast drops the half byte of an odd area: 3
  // x 3 gives 13.5, kept as 13.
  return static_cast<size_t>(static_cast<double>(width) * height * 1.5);
}

void turn180(uint8_t* luma, uint8_t* chroma, int32_t width, int32_t height) {
  turn180InPlace<1>(luma, width, width, height);
  turn180InPlace<2>(chroma, width, width / 2, height / 2);
}

}  // namespace

void zrRotateY90(const ZRGrayImage* src, ZRGrayImage* dst) { turnLuma<Turn::k90>(src, dst); }
void zrRotateMirrorY90(const ZRGrayImage* src, ZRGrayImage* dst) {
  turnLuma<Turn::kMirror90>(src, dst);
}
void zrRotateY270(const ZRGrayImage* src, ZRGrayImage* dst) { turnLuma<Turn::k270>(src, dst); }
void zrRotateMirrorY270(const ZRGrayImage* src, ZRGrayImage* dst) {
  turnLuma<Turn::kMirror270>(src, dst);
}

void zrRotateVU90(const ZRYUVImage* src, ZRYUVImage* dst) { turnChromaOf<Turn::k90>(src, dst); }
void zrRotateMirrorVU90(const ZRYUVImage* src, ZRYUVImage* dst) {
  turnChromaOf<Turn::kMirror90>(src, dst);
}
void zrRotateVU270(const ZRYUVImage* src, ZRYUVImage* dst) { turnChromaOf<Turn::k270>(src, dst); }
void zrRotateMirrorVU270(const ZRYUVImage* src, ZRYUVImage* dst) {
  turnChromaOf<Turn::kMirror270>(src, dst);
}

void zrRotateNV21By90(const ZRYUVImage* src, ZRYUVImage* dst, int32_t mirror) {
  const ZRGrayImage srcLuma{src->width, src->height, src->data};
  // The luma pass takes its swapped sides from src, but the chroma pass finds its plane through
  // dst's own width and height, so these must be set before the call.
  ZRGrayImage dstLuma{src->height, src->width, dst->data};
  zrProfileStart(kRotateTimer);
  mirror ? zrRotateMirrorY90(&srcLuma, &dstLuma) : zrRotateY90(&srcLuma, &dstLuma);
  zrProfileStop("rotate y", kRotateTimer);
  zrProfileStart(kRotateTimer);
  mirror ? zrRotateMirrorVU90(src, dst) : zrRotateVU90(src, dst);
  zrProfileStop("rotate uv", kRotateTimer);
}

void zrRotateNV21By270(const ZRYUVImage* src, ZRYUVImage* dst, int32_t mirror) {
  const ZRGrayImage srcLuma{src->width, src->height, src->data};
  ZRGrayImage dstLuma{src->height, src->width, dst->data};
  mirror ? zrRotateMirrorY270(&srcLuma, &dstLuma) : zrRotateY270(&srcLuma, &dstLuma);
  mirror ? zrRotateMirrorVU270(src, dst) : zrRotateVU270(src, dst);
}

void zrRotateNV21By180InPlace(ZRYUVImage* image) {
  turn180(image->data, image->data + ptrdiff_t{image->width} * image->height, image->width,
          image->height);
}

void zrRotateVU180InPlace(ZRGrayImage* plane) {
  // The plane's height already counts rows of pairs and is not halved, whereas its width counts
  // bytes, two to a pair.
  turn180InPlace<2>(plane->data, plane->width, plane->width / 2, plane->height);
}

void zrRotateYUVNV21ImageDoNotChangeDataPointer(int32_t width, int32_t height, uint8_t* luma,
                                                uint8_t* chroma, int32_t angle, int32_t* outWidth,
                                                int32_t* outHeight, uint8_t* scratch,
                                                int32_t mirror) {
  *outWidth = width;
  *outHeight = height;
  // The unrotated size is stored before this check, so the early returns below report it too.
  if (!luma || width < 1 || height < 1) return;
  if (!chroma) chroma = luma + ptrdiff_t{width} * height;
  if (angle == 180) {
    turn180(luma, chroma, width, height);
    return;
  }
  if (angle != 90 && angle != 270) return;
  if (!scratch) {
    zrLogError("zrRotateYUVNV21ImageDoNotChangeDataPointer: no scratch buffer");
    return;
  }
  const size_t lumaSize = static_cast<size_t>(width) * static_cast<size_t>(height);
  uint8_t* scratchChroma = scratch + lumaSize;
  turnImage(angle == 90, mirror != 0, luma, chroma, width, height, scratch, scratchChroma);
  // The two planes are copied back separately because chroma need not follow luma in memory, as it
  // does in scratch.
  std::memcpy(luma, scratch, lumaSize);
  std::memcpy(chroma, scratchChroma, frameSize(width, height) - lumaSize);
  *outWidth = height;
  *outHeight = width;
}

void zrRotateYUVNV21Image(int32_t width, int32_t height, uint8_t** data, int32_t angle,
                          int32_t* outWidth, int32_t* outHeight, int32_t mirror) {
  *outWidth = width;
  *outHeight = height;
  if (!data || !*data || width < 1 || height < 1) return;
  const ptrdiff_t lumaSize = ptrdiff_t{width} * height;
  if (angle == 180) {
    turn180(*data, *data + lumaSize, width, height);
    return;
  }
  if (angle != 90 && angle != 270) return;
  ZRBuffer<uint8_t> rotated;
  if (!rotated.allocate(static_cast<int64_t>(frameSize(width, height)))) return;
  turnImage(angle == 90, mirror != 0, *data, *data + lumaSize, width, height, rotated.data(),
            rotated.data() + lumaSize);
  // The old buffer is the source of the turn, so it can be released only once turnImage has
  // finished.
  zrFree(*data);
  *data = rotated.release();
  *outWidth = height;
  *outHeight = width;
}

void ZRYUVImageFlip(ZRYUVMultiPlaneImage* image) {
  if (!image || image->height < 1 || !image->y) return;
  const int32_t width = image->width;
  for (int32_t y = 0; y < image->height; ++y) reverseRow<1>(image->y + ptrdiff_t{y} * width, width);
  // Luma is already mirrored at this point, so an image without a u plane still gets that half of
  // the work.
  if (image->height < 2 || !image->u) return;
  for (int32_t r = 0; r < image->height / 2; ++r) {
    // Swapping whole pairs keeps the byte order within each. At width 6, bytes 0-1 trade places
    // with 4-5 and the middle pair stays.
    reverseRow<2>(image->u + ptrdiff_t{r} * width, width / 2);
  }
}
