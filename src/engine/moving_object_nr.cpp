/*
 * Smooths a luma plane and blends the smoothed values back into it, only in the blocks to which
 * the mask gives a weight. The 8-bit path works in two phases: the filter phase reads the image
 * and writes workA, then the update phase mixes workA into the image, each phase sharing its rows
 * among the cores. The 10-bit path smooths and blends one block after another on the calling
 * thread. additionalMovingObjectNR picks the strength and the path from the engine's settings.
 */
#include "engine/moving_object_nr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/profile.h"
#include "base/simd.h"
#include "base/work_split.h"

namespace {

// outer weighs the two samples two steps away and inner the two next to the centre. The shifts by
// 7 divide by 128, so a new kernel must keep 2 * outer + 2 * inner + centre at 128, as in 10 + 40
// + 78, or flat areas change brightness.
struct Kernel {
  int32_t outer;
  int32_t inner;
  int32_t centre;
};

// Symmetric taps summing to 128, picked by an exact comparison of the strength.
Kernel kernelFor(float strength) {
  if (strength == 2.0f) return {5, 20, 78};
  if (strength == 4.0f) return {12, 26, 52};
  if (strength == 6.0f) return {19, 27, 36};
  return {5, 11, 96};
}

// The share of the smoothed value per unit of block weight, in 1/2048.
int32_t blendFactor(float strength) {
  // Strength 6 gives 256 / 24 = 10.67, cut to 10. The blends multiply by 16, so one unit of block
  // weight is then worth 160 / 2048 of the smoothed value.
  return static_cast<int32_t>(1.0f / (8.0f - strength + 22.0f) * 256.0f);
}

constexpr int32_t kGroup = 8;

// Row y of the smoothed image. The whole groups of eight columns take the vector form: a
// vertical pass (the first group truncating, the later ones rounding) and a rounding horizontal
// pass with the edge values repeated; the columns after them are smoothed across only, from the
// raw row. vertical holds width + 4 values.
void filterRow(const ZRGrayImage* image, uint8_t* out, int32_t y, const Kernel& k,
               uint16_t* vertical) {
  const int32_t width = image->width;
  const int32_t height = image->height;
  // The rows beyond an edge are replaced by the row itself.
  const uint8_t* rows[5];
  for (int32_t t = 0; t < 5; ++t) {
    const int32_t source = y + t - 2;
    rows[t] = image->row(source < 0 || source >= height ? y : source);
  }
  // Rows 1 and height - 2 still have one real neighbour towards the edge, but it is replaced as
  // well: in the two rows at each edge, both taps on that side read row y.
  if (y < 2) rows[0] = rows[1] = image->row(y);
  if (y > height - 3) rows[3] = rows[4] = image->row(y);
  const auto outer = static_cast<uint16_t>(k.outer);
  const auto inner = static_cast<uint16_t>(k.inner);
  const auto centre = static_cast<uint16_t>(k.centre);
  // A width of 20 gives 16 here: columns 0 to 15 go through the vector passes and 16 to 19 through
  // the scalar loop at the end.
  const int32_t full = width / kGroup * kGroup;
  uint16_t* v = vertical + 2;
  for (int32_t x = 0; x < full; x += kGroup) {
    // The taps sum to 128, so the largest sum is 255 * 128 = 32640 and fits the 16-bit lanes.
    uint16x8_t sum = vmulq_n_u16(zrLoadWidened(rows[2] + x), centre);
    sum =
        vmlaq_n_u16(sum, vaddq_u16(zrLoadWidened(rows[1] + x), zrLoadWidened(rows[3] + x)), inner);
    sum =
        vmlaq_n_u16(sum, vaddq_u16(zrLoadWidened(rows[0] + x), zrLoadWidened(rows[4] + x)), outer);
    vst1q_u16(v + x, x < kGroup ? vshrq_n_u16(sum, 7) : vrshrq_n_u16(sum, 7));
  }
  if (full > 0) {
    // The horizontal pass reads two values beyond each end of the groups. They are filled here,
    // which is why v starts two entries into the buffer and the buffer holds width + 4.
    v[-2] = v[-1] = v[0];
    v[full] = v[full + 1] = v[full - 1];
  }
  for (int32_t x = 0; x < full; x += kGroup) {
    uint16x8_t sum = vmulq_n_u16(vld1q_u16(v + x), centre);
    sum = vmlaq_n_u16(sum, vaddq_u16(vld1q_u16(v + x - 1), vld1q_u16(v + x + 1)), inner);
    sum = vmlaq_n_u16(sum, vaddq_u16(vld1q_u16(v + x - 2), vld1q_u16(v + x + 2)), outer);
    zrStoreNarrowed(out + x, vreinterpretq_s16_u16(vrshrq_n_u16(sum, 7)));
  }
  const uint8_t* raw = rows[2];
  for (int32_t x = full; x < width; ++x) {
    const int32_t left1 = raw[std::max(x - 1, 0)];
    const int32_t left2 = raw[std::max(x - 2, 0)];
    // Both left taps are doubled in place of the right ones, so the weights still sum to 128 and
    // nothing past the end of the row is read.
    out[x] =
        static_cast<uint8_t>((2 * (k.inner * left1 + k.outer * left2) + k.centre * raw[x]) >> 7);
  }
}

// Rounding up gives neighbouring blocks a common border, as one block's end is computed as the
// next one's start, so no pixel is blended twice. An extent of 100 in 13 blocks starts them at 0,
// 8, 16 and so on.
int32_t blockStart(int32_t index, int32_t extent, int32_t blocks) {
  return static_cast<int32_t>(std::ceil(static_cast<float>(index) * static_cast<float>(extent) /
                                        static_cast<float>(blocks)));
}

}  // namespace

// Narrows the job to one part's share of its rows, whether they count image rows or mask rows. An
// empty share becomes firstRow == endRow, so the body's loop does nothing.
void zrSplitMoNrRows(int32_t part, int32_t parts, int32_t, ZRMoNrJob* job) {
  const ZRSpan rows = zrProportionalShare(part, parts, {job->firstRow, job->endRow});
  job->firstRow = rows.first;
  job->endRow = rows.empty() ? rows.first : rows.end;
}

// Each part allocates its own row buffer and writes only its own rows of workA. It may read up to
// two rows of a neighbouring part's share, which is sound because the image is not written during
// this phase.
void zrMoNrFilterRows(ZRMoNrJob* job) {
  const Kernel k = kernelFor(job->strength);
  ZRBuffer<uint16_t> vertical;
  if (!vertical.tryAllocate(job->image->width + 4)) {
    // Without room the rows stay as they are, so that the blend leaves them unchanged. Of the
    // bands that find no room, the first says so.
    if (!job->outOfMemory || !job->outOfMemory->exchange(true, std::memory_order_relaxed)) {
      zrLogError("Memory allocation failed: zrMoNrFilterRows");
    }
    // With the raw pixel p in workA the blend computes a * p + (2048 - a) * p = 2048 * p, which
    // the shift by 11 turns back into exactly p.
    for (int32_t y = job->firstRow; y < job->endRow; ++y) {
      std::memcpy(job->workA->row(y), job->image->row(y), static_cast<size_t>(job->image->width));
    }
    return;
  }
  for (int32_t y = job->firstRow; y < job->endRow; ++y) {
    filterRow(job->image, job->workA->row(y), y, k, vertical.data());
  }
}

// The rows here are mask rows. Blocks do not overlap, so parts with different mask rows write
// different pixel rows.
void zrMoNrUpdateRows(ZRMoNrJob* job) {
  const ZRGrayImage* mask = job->blockWeightMask;
  const int32_t width = job->image->width;
  const int32_t height = job->image->height;
  const int32_t factor = blendFactor(job->strength);
  for (int32_t by = job->firstRow; by < job->endRow; ++by) {
    const int32_t top = blockStart(by, height, mask->height);
    const int32_t bottom = std::min(blockStart(by + 1, height, mask->height), height);
    for (int32_t bx = 0; bx < mask->width; ++bx) {
      const int32_t weight = mask->row(by)[bx];
      if (weight == 0) continue;
      const int32_t a = 16 * factor * weight;
      // With factor 10 and weight 8, a is 1280 and b 768: a smoothed 100 and a pixel of 120 give
      // 220160 >> 11 = 107. From weight 13 on b is negative and the blend goes past the smoothed
      // value, so the clamp is needed.
      const int32_t b = 2048 - a;
      const int32_t left = blockStart(bx, width, mask->width);
      const int32_t right = std::min(blockStart(bx + 1, width, mask->width), width);
      for (int32_t y = top; y < bottom; ++y) {
        uint8_t* pixels = job->image->row(y);
        const uint8_t* smoothed = job->workA->row(y);
        for (int32_t x = left; x < right; ++x) {
          pixels[x] =
              static_cast<uint8_t>(std::clamp((a * smoothed[x] + b * pixels[x]) >> 11, 0, 255));
        }
      }
    }
  }
}

bool MO_NR(ZRGrayImage* image, ZRGrayImage* blockWeightMask, ZRGrayImage* workA, ZRGrayImage* workB,
           float strength, int32_t cores) {
  // The job is taken by value, so each phase starts from its full row range and narrowing it for
  // one part does not touch the caller's values.
  const auto run = [cores](ZRMoNrJob job, ZRParallelBody body) {
    const ZRParallelSplitter splitter = [](int part, int parts, int pooled, void* copy) {
      zrSplitMoNrRows(part, parts, pooled, static_cast<ZRMoNrJob*>(copy));
      return 0;
    };
    if (cores > 1) {
      zrParallelFor(body, splitter, &job, sizeof job, cores);
    } else {
      body(&job);
    }
  };
  // Every copy of the filter job points to this one flag, so a failure in any part reaches the
  // return value.
  std::atomic<bool> outOfMemory{false};
  {
    const ZRProfileScope timer("MO_NR Filter phase");
    run({0, image->height, strength, image, workA, workB, blockWeightMask, &outOfMemory},
        [](void* job) { zrMoNrFilterRows(static_cast<ZRMoNrJob*>(job)); });
  }
  const ZRProfileScope timer("MO_NR Update phase");
  // The filter phase must have finished: its rows read raw neighbours from the image, which this
  // phase overwrites. The range now counts mask rows, and outOfMemory stays null because this body
  // allocates nothing.
  run({0, blockWeightMask->height, strength, image, workA, workB, blockWeightMask},
      [](void* job) { zrMoNrUpdateRows(static_cast<ZRMoNrJob*>(job)); });
  return !outOfMemory.load();
}

bool zrMovingObjectNR(const ZRGrayImage* plane, ZRGrayImage* blockWeightMask, float strength,
                      int32_t cores, uint8_t* workA, uint8_t* workB) {
  ZRGrayImage image = *plane;
  ZRGrayImage smoothed = {plane->width, plane->height, workA};
  ZRGrayImage carried = {plane->width, plane->height, workB};
  return MO_NR(&image, blockWeightMask, &smoothed, &carried, strength, cores);
}

namespace {

// The 16-bit kernels: those of 8 bits, but a wider one for strength 6.
std::vector<int32_t> kernel16For(float strength) {
  // Seven taps, again summing to 128: 2 * (10 + 16 + 20) + 36. The caller derives the radius from
  // the size, here 3 instead of 2.
  if (strength == 6.0f) return {10, 16, 20, 36, 20, 16, 10};
  const Kernel k = kernelFor(strength);
  return {k.outer, k.inner, k.centre, k.inner, k.outer};
}

}  // namespace

bool zrMovingObjectNR16(ZRGray16Image* image, const ZRGrayImage* mask, float strength) {
  const int32_t width = image->width;
  const int32_t height = image->height;
  ZROwnedPlane<int32_t> vertical;
  ZROwnedPlane<int32_t> smoothed;
  if (!vertical.tryAllocate(width, height) || !smoothed.tryAllocate(width, height)) {
    zrLogError("Memory allocation failed: zrMovingObjectNR16");
    return false;
  }
  const std::vector<int32_t> taps = kernel16For(strength);
  const int32_t radius = static_cast<int32_t>(taps.size()) / 2;
  const int32_t factor = blendFactor(strength);
  // Positions outside the image read the nearest edge sample, unlike the 8-bit path, which repeats
  // the row being filtered.
  const auto at = [&](int32_t x, int32_t y) {
    return int32_t{image->row(std::clamp(y, 0, height - 1))[std::clamp(x, 0, width - 1)]};
  };
  // Blocks are finished one at a time in place, so a block's smoothing reads neighbours that
  // earlier blocks have already blended. The result depends on this order, and running blocks in
  // parallel would change it.
  for (int32_t by = 0; by < mask->height; ++by) {
    const int32_t top = blockStart(by, height, mask->height);
    const int32_t bottom = std::min(blockStart(by + 1, height, mask->height), height);
    for (int32_t bx = 0; bx < mask->width; ++bx) {
      const int32_t weight = mask->row(by)[bx];
      if (weight == 0) continue;
      const int32_t left = blockStart(bx, width, mask->width);
      const int32_t right = std::min(blockStart(bx + 1, width, mask->width), width);
      // The vertical pass covers the block widened by the radius, so the horizontal one can read.
      for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = std::max(left - radius, 0); x < std::min(right + radius, width); ++x) {
          int32_t sum = 0;
          for (int32_t t = 0; t < 2 * radius + 1; ++t) sum += taps[t] * at(x, y + t - radius);
          vertical.row(y)[x] = (sum + 64) >> 7;
        }
        for (int32_t x = left; x < right; ++x) {
          int32_t sum = 0;
          for (int32_t t = 0; t < 2 * radius + 1; ++t) {
            // Limits the read to the columns that the vertical pass has just filled for this
            // block. It takes effect only at the left and right sides of the image.
            sum += taps[t] * vertical.row(y)[std::clamp(x + t - radius, std::max(left - radius, 0),
                                                        std::min(right + radius, width) - 1)];
          }
          smoothed.row(y)[x] = (sum + 64) >> 7;
        }
      }
      const int32_t a = 16 * factor * weight;
      // Blending starts only when the whole block is smoothed, since the vertical pass reads raw
      // samples from rows below.
      for (int32_t y = top; y < bottom; ++y) {
        uint16_t* pixels = image->row(y);
        for (int32_t x = left; x < right; ++x) {
          pixels[x] = static_cast<uint16_t>(
              std::clamp((a * smoothed.row(y)[x] + (2048 - a) * pixels[x]) >> 11, 0, 1023));
        }
      }
    }
  }
  return true;
}

bool additionalMovingObjectNR(ZRLumenstackEngine* e) {
  if (e->alignedFrameCount == 0 || e->filterIterations < 3) return true;
  const ZRProfileScope timer("additionalMovingObjectNR");
  float strength = 0.0f;
  // Three iterations give strength 1, which has no kernel of its own and takes the weakest. Counts
  // above 6 reach the default, where the measured luma noise decides between 4 and 6.
  switch (e->filterIterations) {
    case 3:
      strength = 1.0f;
      break;
    case 4:
      strength = 2.0f;
      break;
    case 5:
      strength = 4.0f;
      break;
    case 6:
      strength = 6.0f;
      break;
    default:
      strength = std::clamp(e->lumaNoiseFactor, 4.0f, 6.0f);
      break;
  }
  // With 3 aligned frames n is 4: the merged plane lies behind the entries of the aligned frames
  // and the base.
  const int32_t n = e->alignedFrameCount + 1;
  const int32_t type = e->processingInputType;
  if ((type == 17 || type == 18 || type == 19) && e->warpPlanes16Y) {
    return zrMovingObjectNR16(&e->warpPlanes16Y[n], e->blockWeightMask, strength);
  }
  const ZRGrayImage& merged = e->burst.warpPlanesY[n];
  // The smoothed image overwrites the first merged.area() bytes of the work buffer, so nothing
  // still needed may be there.
  return zrMovingObjectNR(&merged, e->blockWeightMask, strength, e->cores, e->workBuffer,
                          e->workBuffer + merged.area());
}
