#include "image/int_and_rgb_images.h"

#include <algorithm>

#include "base/memory.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "base/work_split.h"

namespace {

template <int Planes>
uint8_t sumToByte(const ZRIntSumJob& job, int64_t i, float reciprocal) {
  int64_t sum = int64_t{job.a->data[i]} + job.b->data[i];
  if constexpr (Planes == 3) sum += job.c->data[i];
  return zrClampToByte(zrTruncToInt(static_cast<float>(sum) * reciprocal));
}

template <int Planes>
void sumBand(const ZRIntSumJob& job) {
  const float reciprocal = 1.0f / static_cast<float>(job.divisor);
  for (int64_t i = std::max(job.first, 0); i <= job.last; ++i) {
    job.dst->data[i] = sumToByte<Planes>(job, i, reciprocal);
  }
}

void splitPixels(int part, int parts, bool, ZRIntSumJob& copy) {
  zrSplitPixelRange(part, parts, 0, &copy);
}

template <int Planes>
void sumPlanes(const ZRIntImage* a, const ZRIntImage* b, const ZRIntImage* c, ZRGrayImage* dst,
               int32_t divisor, int32_t cores, bool serial) {
  if (!a || !b || !dst || (Planes == 3 && !c)) return;
  const int64_t count = int64_t{a->width} * a->height;
  if (count < 1 || count > INT32_MAX) return;
  const auto last = static_cast<int32_t>(count - 1);
  const ZRIntSumJob job{0, last, last, a, b, c, dst, divisor};
  if (serial) {
    sumBand<Planes>(job);
  } else {
    zrRunParallel<sumBand<Planes>, splitPixels>(job, cores);
  }
}

}  // namespace

ZRIntImage* zrCreateIntImage(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  ZROwned<ZRIntImage> image = zrMakeOwned<ZRIntImage>();
  ZRBuffer<int32_t> samples;
  if (!image || !samples.allocate(int64_t{width} * height)) return nullptr;
  *image = {width, height, samples.release()};
  return image.release();
}

ZRIntImage3* zrCreateIntImage3(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  ZROwned<ZRIntImage3> image = zrMakeOwned<ZRIntImage3>();
  ZRBuffer<int32_t> planes[3];
  if (!image) return nullptr;
  for (ZRBuffer<int32_t>& plane : planes) {
    if (!plane.allocate(int64_t{width} * height)) return nullptr;
  }
  *image = {width, height, {planes[0].release(), planes[1].release(), planes[2].release()}};
  return image.release();
}

ZRRgbImage* zrCreateRgbImage(int32_t width, int32_t height, ZRRgbFormat format) {
  if (width < 1 || height < 1) return nullptr;
  int32_t samplesPerPixel = 0;
  int32_t bytesPerSample = 1;
  switch (format) {
    case ZRRgbFormat::kRgb8:
      samplesPerPixel = 3;
      break;
    case ZRRgbFormat::kFourBytes:
      samplesPerPixel = 4;
      break;
    case ZRRgbFormat::kRgb16:
      samplesPerPixel = 3;
      bytesPerSample = 2;
      break;
    default:
      return nullptr;
  }
  const int64_t stride = int64_t{samplesPerPixel} * width;
  if (stride > INT32_MAX) return nullptr;
  ZROwned<ZRRgbImage> image = zrMakeOwned<ZRRgbImage>();
  ZRBuffer<uint8_t> data;
  if (!image || !data.allocate(stride * height * bytesPerSample)) return nullptr;
  *image = {width, height, static_cast<int32_t>(stride), format, data.release()};
  return image.release();
}

void zrReleaseIntImage(ZRIntImage** image) {
  if (!image || !*image) return;
  zrFree((*image)->data);
  zrFree(*image);
  *image = nullptr;
}

void zrReleaseIntImage3(ZRIntImage3** image) {
  if (!image || !*image) return;
  for (int32_t* plane : (*image)->planes) zrFree(plane);
  zrFree(*image);
  *image = nullptr;
}

void zrReleaseRgbImage(ZRRgbImage** image) {
  if (!image || !*image) return;
  zrFree((*image)->data);
  zrFree(*image);
  *image = nullptr;
}

void zrTransposeIntImage(const ZRIntImage* src, ZRIntImage* dst) {
  for (int32_t y = 0; y < src->height; ++y) {
    for (int32_t x = 0; x < src->width; ++x) {
      dst->data[static_cast<ptrdiff_t>(x) * dst->width + y] = src->row(y)[x];
    }
  }
}

int32_t zrResizeIntNearest(const ZRIntImage* src, ZRIntImage* dst) {
  if (dst->width < 1 || dst->height < 1) return 0;
  zrResizeNearest(*src, *dst);
  return src->width / dst->width;
}

void zrSplitPixelRange(int32_t part, int32_t parts, int32_t /*pooled*/, ZRIntSumJob* copy) {
  const ZRSpan span = zrFloatShare(part, parts, copy->first,
                                   static_cast<float>(copy->last - copy->first), copy->total + 1);
  copy->first = span.first;
  copy->last = span.end - 1;
}

void zrSumTwoIntImagesToGrayBody(ZRIntSumJob* copy) { sumBand<2>(*copy); }
void zrSumThreeIntImagesToGrayBody(ZRIntSumJob* copy) { sumBand<3>(*copy); }

void zrSumTwoIntImagesToGray(const ZRIntImage* a, const ZRIntImage* b, ZRGrayImage* dst,
                             int32_t divisor, int32_t cores) {
  sumPlanes<2>(a, b, nullptr, dst, divisor, cores, false);
}

void zrSumThreeIntImagesToGray(const ZRIntImage* a, const ZRIntImage* b, const ZRIntImage* c,
                               ZRGrayImage* dst, int32_t divisor, int32_t cores) {
  sumPlanes<3>(a, b, c, dst, divisor, cores, false);
}

void zrSumTwoIntImagesToGraySerial(const ZRIntImage* a, const ZRIntImage* b, ZRGrayImage* dst,
                                   int32_t divisor) {
  sumPlanes<2>(a, b, nullptr, dst, divisor, 1, true);
}

void zrSumThreeIntImagesToGraySerial(const ZRIntImage* a, const ZRIntImage* b, const ZRIntImage* c,
                                     ZRGrayImage* dst, int32_t divisor) {
  sumPlanes<3>(a, b, c, dst, divisor, 1, true);
}
