/*
 * Turns 8-bit grey pixels into corner points: gradients, their three products, a 9-tap Gaussian
 * over each product, a Harris response computed in doubles, then a pick of local maxima per grid
 * cell. The row workers at the top take a row range and the full plane height, so the same code
 * serves a whole image, an overlapping band or one part of a parallel stage. Three routes use
 * them: one call over one image, bands that each run the whole chain and share a response plane,
 * and stages that are split over rows one after another. Each stage reads neighbours produced by
 * the stage before, so the stages cannot be reordered or overlapped.
 */
#include "motion/corner_detection_full.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "base/work_split.h"
#include "motion/corner_detection.h"

namespace {

// The weights sum to 1023. A pass across divides by 512 and a pass down does not divide, so a
// smoothed value is about 2046 times the local mean of the product.
constexpr int32_t kGaussian9[9] = {28, 68, 127, 184, 209, 184, 127, 68, 28};
// The 9-tap window reaches 4 pixels to each side, so the outer 4 rows and columns have no full
// window and are written as 0.
constexpr int32_t kBorder = 4;
constexpr int32_t kBandOverlap = 13;

// Rows are clipped against h, the height of the plane, not against the range, so a part may read
// the pixel rows just outside its own range. The first and last row and column stay 0. Three
// pixels of 255 against three of 0 give the extreme value of 765, which fits int16.
void gradientRows(const uint8_t* pixels, int16_t* gx, int16_t* gy, int32_t w, int32_t h,
                  int32_t firstRow, int32_t endRow) {
  for (int32_t r = firstRow; r < endRow; ++r) {
    int16_t* outX = gx + int64_t{r} * w;
    int16_t* outY = gy + int64_t{r} * w;
    std::memset(outX, 0, sizeof(int16_t) * static_cast<size_t>(w));
    std::memset(outY, 0, sizeof(int16_t) * static_cast<size_t>(w));
    if (r == 0 || r == h - 1) continue;
    const uint8_t* up = pixels + int64_t{r - 1} * w;
    const uint8_t* centre = up + w;
    const uint8_t* down = centre + w;
    for (int32_t c = 1; c < w - 1; ++c) {
      outX[c] = static_cast<int16_t>((up[c + 1] + centre[c + 1] + down[c + 1]) -
                                     (up[c - 1] + centre[c - 1] + down[c - 1]));
      outY[c] = static_cast<int16_t>((down[c - 1] + down[c] + down[c + 1]) -
                                     (up[c - 1] + up[c] + up[c + 1]));
    }
  }
}

// The largest square is 765 x 765 = 585225, which is why the products need int32 planes. The row
// index is widened first so that the plane offset is computed in 64 bits.
void productRows(const int16_t* gx, const int16_t* gy, int32_t* xx, int32_t* yy, int32_t* xy,
                 int32_t w, int32_t firstRow, int32_t endRow) {
  for (int64_t i = int64_t{firstRow} * w; i < int64_t{endRow} * w; ++i) {
    xx[i] = gx[i] * gx[i];
    yy[i] = gy[i] * gy[i];
    xy[i] = gx[i] * gy[i];
  }
}

void acrossRows(const int32_t* source, int32_t* across, int32_t w, int32_t firstRow,
                int32_t endRow) {
  for (int32_t r = firstRow; r < endRow; ++r) {
    const int32_t* in = source + int64_t{r} * w;
    int32_t* out = across + int64_t{r} * w;
    for (int32_t c = 0; c < w; ++c) {
      if (c < kBorder || c >= w - kBorder) {
        out[c] = 0;
        continue;
      }
      int64_t sum = 0;
      for (int k = 0; k < 9; ++k) sum += int64_t{kGaussian9[k]} * in[c - kBorder + k];
      // The shift here keeps the later pass down within int32. For a constant product of 585225
      // the sum is 598685175, which becomes 1169306; the pass down then gives 1169306 x 1023 =
      // 1196200038, below 2147483647.
      out[c] = static_cast<int32_t>(sum >> 9);
    }
  }
}

// Reads the across plane from 4 rows above to 4 rows below each target row, so those rows must be
// finished first, including the ones that belong to another part.
void downRows(const int32_t* across, int32_t* target, int32_t w, int32_t h, int32_t firstRow,
              int32_t endRow) {
  for (int32_t r = firstRow; r < endRow; ++r) {
    int32_t* out = target + int64_t{r} * w;
    if (r < kBorder || r >= h - kBorder) {
      std::memset(out, 0, sizeof(int32_t) * static_cast<size_t>(w));
      continue;
    }
    for (int32_t c = 0; c < w; ++c) {
      int64_t sum = 0;
      for (int k = 0; k < 9; ++k)
        sum += int64_t{kGaussian9[k]} * across[int64_t{r - kBorder + k} * w + c];
      out[c] = static_cast<int32_t>(sum);
    }
  }
}

void responseRows(const int32_t* a, const int32_t* b, const int32_t* c, int32_t* response,
                  int32_t w, int32_t h, int32_t firstRow, int32_t endRow) {
  for (int32_t r = firstRow; r < endRow; ++r) {
    int32_t* out = response + int64_t{r} * w;
    for (int32_t x = 0; x < w; ++x) {
      const int64_t i = int64_t{r} * w + x;
      if (r < kBorder || r >= h - kBorder || x < kBorder || x >= w - kBorder) {
        out[x] = 0;
        continue;
      }
      // The products are formed in doubles because smoothed values reach about 1.2e9 and their
      // squares overflow int32. The factor is close to 1 / 2^31 and brings the result back into
      // int32 range. With sa = sb = 1000000 and sc = 0 the response is (1e12 - 0.16e12) x
      // 4.65661e-10, stored as 391. A plain edge, with sb = sc = 0, comes out negative and never
      // passes a positive threshold.
      const double sa = a[i], sb = b[i], sc = c[i];
      const double trace = sa + sb;
      out[x] = zrTruncToInt((sa * sb - sc * sc - 0.04 * (trace * trace)) * 4.65661e-10);
    }
  }
}

// 8 for the first bound and trunc(k (n - 8) / 8) for the others, never below 8.
void cellBounds(int32_t n, int32_t* bounds) {
  bounds[0] = 8;
  for (int32_t k = 1; k <= kCornerCellsPerAxis; ++k) {
    // For n = 480 the bounds are 8, 59, 118 and so on to 472. For n = 40 the raw steps are 4, 8,
    // 12 up to 32, so the first three bounds are all 8 and the first two cells are empty. The last
    // bound is n - 8, which keeps the cells 8 pixels from both edges, more than the 3 that the
    // selection needs.
    bounds[k] = std::max(8, zrTruncToInt(static_cast<float>(k * (n - 8)) * 0.125f));
  }
}

// Writes count unconditionally, so it must not be null here. The points array needs room for 64
// times the cap per cell, which is 128 points even when maxPoints is smaller. rowOffset is added
// to each stored y.
void selectFull(const int32_t* response, int32_t w, int32_t h, int32_t threshold, int32_t maxPoints,
                int32_t rowOffset, ZRPoint2f* points, int32_t* count) {
  // At 17 the last bound is 9 and one row or column, number 8, can be searched; at 16 all bounds
  // are 8 and no cell has a pixel.
  if (w < 17 || h < 17) {
    *count = 0;
    return;
  }
  ZRCellGrid grid;
  cellBounds(h, grid.rows);
  cellBounds(w, grid.columns);
  zrSelectCornersInGrid(response, w, grid, 0, kCornerCellsPerAxis, threshold,
                        zrCornersPerCell(maxPoints), static_cast<float>(rowOffset), points, count);
}

// The planes of one single call inside 16 w h bytes.
struct FullPlanes {
  int16_t* gx;
  int16_t* gy;
  int32_t* products[3];
  int32_t* smoothed[3];
  int32_t* response;

  // The planes overlap on purpose. In units of 4 x area bytes, the gradients fill block 0 and the
  // products blocks 1 to 3, while smoothed plane k takes block k and the response takes block 3.
  // Smoothing plane 0 overwrites the gradients, and plane k overwrites product k - 1, so the
  // planes must be smoothed in the order 0, 1, 2 and the response written last. scratch must be
  // aligned for int32.
  FullPlanes(uint8_t* scratch, int64_t area) {
    gx = reinterpret_cast<int16_t*>(scratch);
    gy = reinterpret_cast<int16_t*>(scratch + 2 * area);
    for (int k = 0; k < 3; ++k) {
      products[k] = reinterpret_cast<int32_t*>(scratch + 4 * (k + 1) * area);
      smoothed[k] = reinterpret_cast<int32_t*>(scratch + 4 * k * area);
    }
    response = reinterpret_cast<int32_t*>(scratch + 12 * area);
  }
};

}  // namespace

int64_t zrFindPointsFullImageScratchSize(int32_t width, int32_t height) {
  // Four int32 planes' worth. The work plane of the smoothing, another 4 bytes per pixel, is
  // allocated separately and is not counted here.
  return int64_t{16} * width * height;
}

int64_t zrFindPointsBandedScratchSize(int32_t width, int32_t height) {
  // Bands hold at least 100 rows, so at most height / 100 + 1 of them overlap by 13 rows.
  return int64_t{4} * width * height +
         int64_t{16} * width * (height + kBandOverlap * (height / 100 + 1));
}

void zrPrewittGradients(const uint8_t* pixels, int16_t* gx, int16_t* gy, int32_t width,
                        int32_t height, int32_t* xx, int32_t* yy, int32_t* xy) {
  gradientRows(pixels, gx, gy, width, height, 0, height);
  productRows(gx, gy, xx, yy, xy, width, 0, height);
}

namespace {

// Without its work plane it logs nothing when the caller names the failure.
bool smoothProductPlane9(const int32_t* source, int32_t* target, int32_t width, int32_t height,
                         bool quiet) {
  ZRBuffer<int32_t> across;
  const int64_t area = int64_t{width} * height;
  if (!(quiet ? across.tryAllocate(area) : across.allocate(area))) return false;
  // The whole source is consumed into the work plane before the first write to target, so the two
  // may share memory.
  acrossRows(source, across.data(), width, 0, height);
  downRows(across.data(), target, width, height, 0, height);
  return true;
}

}  // namespace

bool zrSmoothProductPlane9(const int32_t* source, int32_t* target, int32_t width, int32_t height) {
  return smoothProductPlane9(source, target, width, height, false);
}

void zrCornerResponseDouble(const int32_t* a, const int32_t* b, const int32_t* c, int32_t* response,
                            int32_t width, int32_t height) {
  responseRows(a, b, c, response, width, height, 0, height);
}

// With a responsePlane the call only fills rows of that plane, and points and count may be null.
// Without one it selects points itself, and count must be set. A failed allocation is logged and
// leaves count at 0.
void zrFindPointsFullImage(const uint8_t* pixels, int32_t width, int32_t height, ZRPoint2f* points,
                           int32_t* count, int32_t threshold, int32_t maxPoints, uint8_t* scratch,
                           int32_t rowOffset, int32_t* responsePlane, bool lastBand) {
  if (count) *count = 0;
  if (height < 1 || width < 1 || !pixels) return;
  const int64_t area = int64_t{width} * height;
  ZRBuffer<uint8_t> own;
  if (!scratch) {
    if (!own.tryAllocate(zrFindPointsFullImageScratchSize(width, height))) {
      zrLogError("Memory allocation failed: zrFindPointsFullImage");
      return;
    }
    scratch = own.data();
  }
  FullPlanes planes(scratch, area);
  zrPrewittGradients(pixels, planes.gx, planes.gy, width, height, planes.products[0],
                     planes.products[1], planes.products[2]);
  // Ascending order is required by the overlapping planes: target k lies on product k - 1, which
  // has been used by then.
  for (int k = 0; k < 3; ++k) {
    if (!smoothProductPlane9(planes.products[k], planes.smoothed[k], width, height, true)) {
      zrLogError("Memory allocation failed: zrFindPointsFullImage");
      return;
    }
  }
  zrCornerResponseDouble(planes.smoothed[0], planes.smoothed[1], planes.smoothed[2],
                         planes.response, width, height);
  if (responsePlane) {
    // The gradient of a band's outermost row is 0, unlike in the whole image, so at an inner seam
    // the first row with correct input is 5, not 4. The end is cut at height - 9 to meet the next
    // band: if one band ends before row 113, the next starts at row 100, the first copies up to
    // row 104 and the second goes on from 105. No row is written twice, so bands can run at once.
    const int32_t first = rowOffset == 0 ? kBorder : 5;
    const int32_t last = lastBand ? height - 5 : height - 9;
    for (int32_t r = first; r <= last; ++r) {
      std::memcpy(responsePlane + int64_t{rowOffset + r} * width,
                  planes.response + int64_t{r} * width,
                  sizeof(int32_t) * static_cast<size_t>(width));
    }
    return;
  }
  selectFull(planes.response, width, height, threshold, maxPoints, rowOffset, points, count);
}

void zrSplitFindPointsBands(int part, int parts, bool, ZRFindPointsBandJob& job) {
  const ZRSpan rows = zrCornerBandRows(part, parts, job.height);
  job.part = part;
  job.bandStart = rows.first;
  job.bandEnd = rows.end;
  // Counts the rows held by all earlier bands: each seam repeats 13 rows, so the start row falls
  // short of that total by 13 per earlier band. At 16 bytes per pixel this places each band's
  // scratch directly behind the previous one, after the shared response plane.
  const int64_t before = int64_t{rows.first} + int64_t{kBandOverlap} * std::max(part, 0);
  job.bandScratch =
      job.scratch + int64_t{4} * job.width * job.height + int64_t{16} * job.width * before;
}

void zrFindPointsBandBody(const ZRFindPointsBandJob& job) {
  const int32_t rows = job.bandEnd - job.bandStart;
  // Parts beyond the last band have no rows and must leave before their scratch pointer is used.
  if (rows < 1 || job.bandStart >= job.height) return;
  zrFindPointsFullImage(job.pixels + int64_t{job.bandStart} * job.width, job.width, rows, nullptr,
                        nullptr, 0, 0, job.bandScratch, job.bandStart, job.response,
                        job.bandEnd == job.height);
}

// lowThreshold is a switch here, not a threshold: above 0 it selects 200, otherwise 3000. A given
// scratch must hold zrFindPointsBandedScratchSize bytes and be aligned for int32, as its start
// serves as the response plane.
void zrFindPointsBanded(const uint8_t* pixels, int32_t width, int32_t height, ZRPoint2f* points,
                        int32_t maxPoints, int32_t lowThreshold, uint8_t* scratch, int32_t* count,
                        int32_t cores) {
  *count = 0;
  if (width < 1 || height < 1 || !pixels) return;
  const int32_t threshold = lowThreshold > 0 ? 200 : 3000;
  ZRBuffer<uint8_t> own;
  if (!scratch) {
    if (!own.tryAllocate(zrFindPointsBandedScratchSize(width, height))) {
      zrLogError("Memory allocation failed: zrFindPointsBanded");
      return;
    }
    scratch = own.data();
  }
  auto* response = reinterpret_cast<int32_t*>(scratch);
  // Rows that no band produces read as flat.
  std::memset(response, 0, sizeof(int32_t) * static_cast<size_t>(int64_t{width} * height));
  zrRunParallel<zrFindPointsBandBody, zrSplitFindPointsBands>(
      ZRFindPointsBandJob{pixels, width, height, response, scratch, 0, 0, height, nullptr},
      std::max(cores, 1));
  // Selection waits for all bands and runs once over the joined plane, so the 7 x 7 comparison
  // sees both sides of a seam and the grid spans the whole image.
  selectFull(response, width, height, threshold, maxPoints, 0, points, count);
}

void zrFindPointsImageBody(const ZRFindPointsImageJob& job) {
  // The part number picks the image, its list and its count, so parts write to separate places.
  // The null scratch makes each call allocate its own.
  const ZRGrayImage& image = job.images[job.part];
  zrFindPointsFullImage(image.data, image.width, image.height, job.lists[job.part],
                        &job.counts[job.part], job.threshold, job.maxPoints, nullptr, 0, nullptr);
}

namespace {

// One stage of the stage-parallel detector over a band of rows.
struct StageJob {
  // A stage sets just the pointers it uses and leaves the others null; splitStageRows fills in the
  // row range.
  const uint8_t* pixels;
  const int16_t* gxIn;
  const int16_t* gyIn;
  int16_t* gx;
  int16_t* gy;
  const int32_t* planes[3];
  int32_t* outputs[3];
  int32_t width;
  int32_t height;
  int32_t firstRow;
  int32_t endRow;
};

void splitStageRows(int part, int parts, bool, StageJob& job) {
  const ZRSpan rows = zrProportionalShare(part, parts, {0, job.height});
  job.firstRow = rows.first;
  job.endRow = rows.end;
}

void gradientBand(const StageJob& job) {
  gradientRows(job.pixels, job.gx, job.gy, job.width, job.height, job.firstRow, job.endRow);
}
void productBand(const StageJob& job) {
  productRows(job.gxIn, job.gyIn, job.outputs[0], job.outputs[1], job.outputs[2], job.width,
              job.firstRow, job.endRow);
}
void acrossBand(const StageJob& job) {
  acrossRows(job.planes[0], job.outputs[0], job.width, job.firstRow, job.endRow);
}
void downBand(const StageJob& job) {
  downRows(job.planes[0], job.outputs[0], job.width, job.height, job.firstRow, job.endRow);
}
void responseBand(const StageJob& job) {
  responseRows(job.planes[0], job.planes[1], job.planes[2], job.outputs[0], job.width, job.height,
               job.firstRow, job.endRow);
}

// The pointer arrays and failures belong to the caller and must outlive the run. Each plane has
// its own failure slot, so parts never write the same one.
struct PlaneTrioJob {
  int32_t* const* sources;
  int32_t* const* targets;
  int32_t width;
  int32_t height;
  int32_t plane;
  int32_t* failures;
};

// Plane k is handled only by part k, so the run needs three parts; a higher part gets -1 and does
// nothing.
void splitPlanes(int part, int, bool, PlaneTrioJob& job) { job.plane = part < 3 ? part : -1; }

void smoothOnePlane(const PlaneTrioJob& job) {
  if (job.plane < 0) return;
  if (!zrSmoothProductPlane9(job.sources[job.plane], job.targets[job.plane], job.width,
                             job.height)) {
    job.failures[job.plane] = 1;
  }
}

}  // namespace

void zrPrewittGradientsParallel(const uint8_t* pixels, int16_t* gx, int16_t* gy, int32_t width,
                                int32_t height, int32_t cores) {
  StageJob job = {};
  job.pixels = pixels;
  job.gx = gx;
  job.gy = gy;
  job.width = width;
  job.height = height;
  zrRunParallel<gradientBand, splitStageRows>(job, std::max(cores, 1));
}

void zrTensorProductsParallel(const int16_t* gx, const int16_t* gy, int32_t* xx, int32_t* yy,
                              int32_t* xy, int32_t width, int32_t height, int32_t cores) {
  StageJob job = {};
  job.gxIn = gx;
  job.gyIn = gy;
  job.outputs[0] = xx;
  job.outputs[1] = yy;
  job.outputs[2] = xy;
  job.width = width;
  job.height = height;
  zrRunParallel<productBand, splitStageRows>(job, std::max(cores, 1));
}

bool zrSmoothProductsParallel(const int32_t* source, int32_t* target, int32_t width, int32_t height,
                              int32_t cores) {
  ZRBuffer<int32_t> across;
  if (!across.tryAllocate(int64_t{width} * height)) return false;
  StageJob job = {};
  job.planes[0] = source;
  job.outputs[0] = across.data();
  job.width = width;
  job.height = height;
  zrRunParallel<acrossBand, splitStageRows>(job, std::max(cores, 1));
  // The pass down must start after the whole pass across has finished, because the first and last
  // rows of a part read up to 4 rows that other parts wrote.
  job.planes[0] = across.data();
  job.outputs[0] = target;
  zrRunParallel<downBand, splitStageRows>(job, std::max(cores, 1));
  return true;
}

// The three planes are smoothed at the same time, so no target may overlap the source of another
// plane. The packed layout of FullPlanes would not work here. On false, some targets may already
// be written.
bool zrSmoothProductPlanesParallel(int32_t* const sources[3], int32_t* const targets[3],
                                   int32_t width, int32_t height) {
  int32_t failures[3] = {0, 0, 0};
  zrRunParallel<smoothOnePlane, splitPlanes>(
      PlaneTrioJob{sources, targets, width, height, 0, failures}, 3);
  return failures[0] == 0 && failures[1] == 0 && failures[2] == 0;
}

void zrCornerResponseParallel(const int32_t* a, const int32_t* b, const int32_t* c,
                              int32_t* response, int32_t width, int32_t height, int32_t cores) {
  StageJob job = {};
  job.planes[0] = a;
  job.planes[1] = b;
  job.planes[2] = c;
  job.outputs[0] = response;
  job.width = width;
  job.height = height;
  zrRunParallel<responseBand, splitStageRows>(job, std::max(cores, 1));
}

// Unlike the banded route, threshold is used as given, and no overlap between parts is needed
// because each stage sees full planes.
void zrFindPointsParallel(const uint8_t* pixels, int32_t width, int32_t height, ZRPoint2f* points,
                          int32_t* count, int32_t threshold, int32_t maxPoints, int32_t cores) {
  *count = 0;
  if (width < 1 || height < 1 || !pixels) return;
  const int64_t area = int64_t{width} * height;
  ZRBuffer<int16_t> gx, gy;
  ZRBuffer<int32_t> products[3], smoothed[3];
  bool ok = gx.tryAllocate(area) && gy.tryAllocate(area);
  for (int k = 0; k < 3 && ok; ++k) {
    ok = products[k].tryAllocate(area) && smoothed[k].tryAllocate(area);
  }
  // Returning here or from the smoothing below leaves count at 0, and the buffers release what was
  // allocated.
  if (!ok) {
    zrLogError("Memory allocation failed: zrFindPointsParallel");
    return;
  }
  zrPrewittGradientsParallel(pixels, gx.data(), gy.data(), width, height, cores);
  zrTensorProductsParallel(gx.data(), gy.data(), products[0].data(), products[1].data(),
                           products[2].data(), width, height, cores);
  for (int k = 0; k < 3; ++k) {
    if (!zrSmoothProductsParallel(products[k].data(), smoothed[k].data(), width, height, cores)) {
      zrLogError("Memory allocation failed: zrFindPointsParallel");
      return;
    }
  }
  // The products are no longer needed: the first holds the response.
  int32_t* response = products[0].data();
  zrCornerResponseParallel(smoothed[0].data(), smoothed[1].data(), smoothed[2].data(), response,
                           width, height, cores);
  selectFull(response, width, height, threshold, maxPoints, 0, points, count);
}
