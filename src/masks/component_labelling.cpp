// The labelling members of the run-based components, their statistics and the per-component
// operations. The burst's road uses none of them; it only fills holes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/log.h"
#include "base/memory.h"
#include "base/plane_checks.h"
#include "base/saturate.h"
#include "masks/connected_components.h"
#include "masks/run_collector.h"

namespace {

// Both tables, handed to the caller only when the labelling succeeds.
template <class Run>
struct LabelTables {
  ZRBuffer<ZRBlob> blobs;
  ZRBuffer<Run> runs;

  // The runs are requested only once the blobs have been obtained, and a failure of either is
  // logged under the caller's name. Blob slots at or above the returned component count must not
  // be read, since a slot gets its content when a component is opened in it.
  bool allocate(const char* caller) {
    if (blobs.tryAllocate(kComponentBlobs) && runs.tryAllocateZeroed(kComponentRuns)) return true;
    zrLogError("Memory allocation failed: %s", caller);
    return false;
  }
};

// Passes ownership of both tables to the caller. The count arrives as an argument, so the
// labelling that computes it has finished with the tables before they are released.
template <class Run>
int32_t handOver(LabelTables<Run>& tables, int32_t count, ZRBlob** outBlobs, Run** outRuns) {
  *outBlobs = tables.blobs.release();
  *outRuns = tables.runs.release();
  return count;
}

// Cuts row y into maximal stretches of non-zero samples, whatever their values: 0 5 7 0 9 gives
// the runs 1..2 and 4..4.
void addNonZeroRuns(ZRRunCollector<ZRRun>& collector, const ZRGrayImage& img, int32_t y) {
  const uint8_t* row = img.row(y);
  int32_t x = 0;
  while (x < img.width) {
    if (row[x] == 0) {
      ++x;
      continue;
    }
    const int32_t start = x;
    while (x < img.width && row[x] != 0) ++x;
    // Here x is one past the stretch, so x - 1 is the inclusive end, also when the run reaches the
    // right edge.
    collector.add(ZRRun{start, x - 1, y, 0, nullptr, nullptr});
  }
}

// The labelling of the non-zero pixels into tables that the caller owns.
int32_t labelNonZero(const ZRGrayImage& img, LabelTables<ZRRun>& tables) {
  ZRRunCollector<ZRRun> collector(tables.blobs.data(), tables.runs.data());
  for (int32_t y = 0; y < img.height; ++y) {
    addNonZeroRuns(collector, img, y);
    // Every row is closed, even one that added no run, so that the collector keeps in step with
    // the image rows.
    collector.endRow();
  }
  if (collector.overflowed()) zrLogWarning("Component tables full; some pixels are unlabelled");
  // The count is of slots, including those that merges emptied, so callers have to test each head.
  return collector.count();
}

// 8-bit samples: 0 is missing, and a row starts after a 0.
struct ByteSamples {
  using Sample = uint8_t;
  static constexpr int32_t kRowStart = 0;
  // The tolerance is ignored, but the parameter stays so that both sample types fit
  // labelByTolerance.
  static bool missing(int32_t value, int32_t) { return value == 0; }
  static int32_t read(uint8_t sample) { return sample; }
};

// 16-bit samples are signed, and -999 marks a missing one.
struct SignedWordSamples {
  using Sample = uint16_t;
  static constexpr int32_t kRowStart = -999;
  // With a tolerance of 5, the values -1004 to -994 are missing.
  static bool missing(int32_t value, int32_t tolerance) {
    return std::abs(value + 999) <= tolerance;
  }
  // The plane stores unsigned words, so the sign has to be restored before any comparison: 64537
  // becomes -999.
  static int32_t read(uint16_t sample) { return static_cast<int16_t>(sample); }
};

// Builds runs by comparing each pixel with its left neighbour, then lets the collector join them
// to the row above through `touch`. Steps are limited but the total range is not: with tolerance
// 3, the row 10 13 16 30 gives one run with range 10..16 and another holding 30. Both output
// pointers are cleared before anything can fail, so an early return leaves them null.
template <class Samples>
int32_t labelByTolerance(const ZRImagePlane<typename Samples::Sample>* img, ZRBlob** outBlobs,
                         ZRRangeRun** outRuns, int32_t tolerance, const char* caller) {
  if (!outBlobs || !outRuns) return 0;
  *outBlobs = nullptr;
  *outRuns = nullptr;
  if (!img || !img->data || img->width < 1 || img->height < 1) {
    zrLogError("%s: bad image", caller);
    return 0;
  }
  LabelTables<ZRRangeRun> tables;
  if (!tables.allocate(caller)) return 0;
  // The ranges touch when the gap between them is at most the tolerance. With tolerance 3, a run
  // of 10..12 touches one of 15..20 because 12 + 3 reaches 15, but not one of 16..20.
  const auto touch = [tolerance](const ZRRangeRun& run, const ZRRangeRun& above) {
    return run.maximum + tolerance >= above.minimum && run.minimum - tolerance <= above.maximum;
  };
  ZRRunCollector<ZRRangeRun> collector(tables.blobs.data(), tables.runs.data());
  for (int32_t y = 0; y < img->height; ++y) {
    const auto* row = img->row(y);
    int32_t previous = Samples::kRowStart;
    bool open = false;
    ZRRangeRun run{};
    for (int32_t x = 0; x < img->width; ++x) {
      const int32_t value = Samples::read(row[x]);
      const bool missing = Samples::missing(value, tolerance);
      // The previous value counts only while a run is open, so the comparison is between two
      // present neighbours.
      if (open && !missing && std::abs(value - previous) <= tolerance) {
        run.x1 = x;
        run.minimum = std::min(run.minimum, value);
        run.maximum = std::max(run.maximum, value);
        ++run.count;
      } else {
        // A missing pixel or too large a step ends the open run, which must reach the collector
        // before its fields are reused for the next one.
        if (open) collector.add(run, touch);
        open = !missing;
        if (open) {
          // Resetting the whole run clears the flag and the links to a component and a next run,
          // which must not carry over from the run before.
          run = ZRRangeRun{};
          run.x0 = x;
          run.x1 = x;
          run.y = y;
          run.minimum = value;
          run.maximum = value;
          run.count = 1;
        }
      }
      previous = value;
    }
    // The loop closes a run when it sees the pixel after it, so a run that reaches the right edge
    // is closed here.
    if (open) collector.add(run, touch);
    collector.endRow();
  }
  if (collector.overflowed()) zrLogWarning("%s: tables full; some pixels are unlabelled", caller);
  return handOver(tables, collector.count(), outBlobs, outRuns);
}

// Works in two walks over the component: the first finds the pixel count and the mean position,
// the second sums squared distances from that mean while writing the label. The component must
// have at least one pixel, because the sums are divided by the count; zrLabelComponentStats skips
// empty slots for that reason.
ZRBlobStats measure(const ZRGrayImage& mask, ZRGrayImage& labels, const ZRBlob& blob,
                    int32_t label) {
  int64_t pixels = 0;
  double rowSum = 0.0;
  double columnSum = 0.0;
  zrForEachBlobPixel(&blob, [&](int32_t x, int32_t y) {
    ++pixels;
    rowSum += y;
    columnSum += x;
  });
  const double meanRow = rowSum / static_cast<double>(pixels);
  const double meanColumn = columnSum / static_cast<double>(pixels);
  double sxx = 0.0;
  // Whole-number moments, each term truncated; 64 bits hold them for any image.
  int64_t sxy = 0;
  int64_t syy = 0;
  uint64_t valueSum = 0;
  zrForEachBlobPixel(&blob, [&](int32_t x, int32_t y) {
    labels.row(y)[x] = static_cast<uint8_t>(label);
    const double dx = x - meanColumn;
    const double dy = y - meanRow;
    sxx += dx * dx;
    // Truncating each term drops products smaller than 1 in size, so an offset of 0.5 by 0.5 adds
    // nothing here, while sxx keeps its fractions.
    sxy += static_cast<int64_t>(dy * dx);
    syy += static_cast<int64_t>(dy * dy);
    valueSum += mask.row(y)[x];
  });
  const auto n = static_cast<double>(pixels);
  // One twelfth is the variance of a pixel one unit wide, so a single column still has some width.
  // The row variance c gets the same term but is then cut to a whole number.
  const double a = sxx / n + 1.0 / 12.0;
  const auto c =
      static_cast<double>(static_cast<int64_t>(static_cast<double>(syy) / n + 1.0 / 12.0));
  const auto b = static_cast<int64_t>(static_cast<double>(sxy) / n);
  // The eigenvalues of the covariance matrix are (a + c + d) / 2 and (a + c - d) / 2. A full
  // ellipse axis is four times the root of one, which equals 2 sqrt(2) times the root of a + c + d
  // or a + c - d. A horizontal run of 9 pixels has a = 6.75 and b = c = 0, so its major axis is
  // trunc(10.39) = 10 and its minor axis 0.
  const double d = std::sqrt(static_cast<double>(4 * b * b) + (a - c) * (a - c));
  const double scale = 2.0 * std::sqrt(2.0);
  const int32_t major = zrTruncToInt(scale * std::sqrt(std::max(a + c + d, 0.0)));
  // Truncated moments can push a + c - d below zero, and the limit keeps the root from becoming
  // NaN.
  const int32_t minor = zrTruncToInt(scale * std::sqrt(std::max(a + c - d, 0.0)));
  // The halves are whole numbers too, so an axis of 9 counts as 4 in the eccentricity.
  const int64_t halfMajor = major / 2;
  const int64_t halfMinor = minor / 2;
  const int64_t radicand = std::max<int64_t>(halfMajor * halfMajor - halfMinor * halfMinor, 0);
  // A component too small to have a major axis is taken as round.
  const float eccentricity =
      major > 0 ? static_cast<float>(2.0 * std::sqrt(static_cast<double>(radicand)) / major) : 0.0f;

  ZRBlobStats stats{};
  stats.x0 = blob.x0;
  stats.y0 = blob.y0;
  stats.x1 = blob.x1;
  stats.y1 = blob.y1;
  stats.pixelCount = static_cast<int32_t>(pixels);
  stats.majorAxis = major;
  stats.minorAxis = minor;
  // The box is inclusive on both sides: columns 3..5 of a single row give an area of 3.
  stats.boxArea = (blob.y1 - blob.y0 + 1) * (blob.x1 - blob.x0 + 1);
  stats.valueSum = static_cast<uint32_t>(std::min<uint64_t>(valueSum, UINT32_MAX));
  // The mean uses the full 64-bit sum, not the limited one stored above, and drops its fraction.
  stats.meanValue = zrTruncToInt(static_cast<double>(valueSum) / n);
  stats.label = label;
  stats.eccentricity = eccentricity;
  return stats;
}

// The sampled pixels of a component on a scaled image: every step-th pixel of each run.
template <class Image, class Visit>
void forEachScaledSample(Image& img, const ZRBlob& blob, float scale, Visit visit) {
  // The lower limit of 1 keeps the column loop advancing when the scale exceeds 1. At scale 0.4
  // the step is 2, so a run 0..5 samples columns 0, 2 and 4, which land on 0, 0 and 1. A target
  // pixel can therefore be visited twice, and visitors must tolerate that.
  const int32_t step = std::max(zrTruncToInt(1.0f / scale), 1);
  for (const ZRRun* run = blob.head; run; run = run->next) {
    const int32_t y = zrTruncToInt(scale * static_cast<float>(run->y));
    if (y < 0 || y >= img.height) continue;
    for (int32_t x = run->x0; x <= run->x1; x += step) {
      const int32_t scaledX = zrTruncToInt(scale * static_cast<float>(x));
      if (scaledX >= 0 && scaledX < img.width) visit(img.row(y) + scaledX);
    }
  }
}

// Visits the component's pixels that lie inside img, so a component found on a larger mask can be
// applied to it. A visitor that also reads a second image has to check that image's bounds itself.
template <class Visit>
void forEachPixelIn(const ZRGrayImage* img, const ZRBlob* blob, Visit visit) {
  if (!zrIsUsablePlane(img) || !blob) return;
  zrForEachBlobPixel(blob, [&](int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < img->width && y < img->height) visit(x, y);
  });
}

template <class Image, class Visit>
void forEachHalfPixel(Image* half, const ZRBlob* blob, Visit visit) {
  if (!zrIsUsablePlane(half) || !blob) return;
  for (const ZRRun* run = blob->head; run; run = run->next) {
    // Two mask rows share one half-size row, and taking the even one alone keeps pixels from being
    // visited once for each. A run 3..8 on row 4 visits pixels 1..4 of row 2.
    if (run->y % 2 != 0 || run->y / 2 >= half->height) continue;
    const int32_t last = std::min(run->x1 / 2, half->width - 1);
    for (int32_t x = run->x0 / 2; x <= last; ++x) visit(half->row(run->y / 2) + x);
  }
}

}  // namespace

int32_t zrLabelBinaryComponents(const ZRGrayImage* img, ZRBlob** outBlobs, ZRRun** outRuns) {
  if (!outBlobs || !outRuns) return 0;
  *outBlobs = nullptr;
  *outRuns = nullptr;
  if (!zrIsUsablePlane(img)) {
    zrLogError("zrLabelBinaryComponents: bad image");
    return 0;
  }
  // On an early return the tables are still owned here and the caller's pointers stay null.
  LabelTables<ZRRun> tables;
  if (!tables.allocate("zrLabelBinaryComponents")) return 0;
  return handOver(tables, labelNonZero(*img, tables), outBlobs, outRuns);
}

int32_t zrLabelGrayComponents(const ZRGrayImage* img, ZRBlob** outBlobs, ZRRangeRun** outRuns,
                              int32_t tolerance) {
  // With tolerance 0, a run holds equal non-zero values.
  return labelByTolerance<ByteSamples>(img, outBlobs, outRuns, tolerance, "zrLabelGrayComponents");
}

int32_t zrLabelGray16Components(const ZRGray16Image* img, ZRBlob** outBlobs, ZRRangeRun** outRuns,
                                int32_t tolerance) {
  return labelByTolerance<SignedWordSamples>(img, outBlobs, outRuns, tolerance,
                                             "zrLabelGray16Components");
}

int32_t zrLabelComponentStats(const ZRGrayImage* mask, ZRGrayImage* labels, ZRBlobStats* stats,
                              int32_t) {
  // All checks and the allocation come before the first write, which is what leaves labels
  // unchanged on failure.
  if (!zrIsUsablePlane(mask) || !zrIsUsablePlane(labels) || labels->width != mask->width ||
      labels->height != mask->height || !stats) {
    zrLogError("zrLabelComponentStats: bad images");
    return 0;
  }
  LabelTables<ZRRun> tables;
  if (!tables.allocate("zrLabelComponentStats")) return 0;
  const int32_t slots = labelNonZero(*mask, tables);
  // The clearing precedes measure, which still reads the mask's values, so mask and labels must
  // not share their pixels.
  std::fill_n(labels->data, labels->area(), uint8_t{0});
  int32_t records = 0;
  int32_t label = 1;
  for (int32_t i = 0; i < slots; ++i) {
    const ZRBlob& blob = tables.blobs[i];
    // Merged slots are skipped without using up a label or a record, so a record's position can
    // differ from its component's slot.
    if (!blob.head) continue;
    stats[records++] = measure(*mask, *labels, blob, label);
    // Label 0 stays reserved for the background. The 255th record has label 255 and the 256th has
    // label 1 again.
    label = label == 255 ? 1 : label + 1;
  }
  return records;
}

void zrPaintTouchedComponents(ZRGrayImage* target, const ZRGrayImage* mask) {
  if (!zrIsUsablePlane(target) || !zrIsUsablePlane(mask)) {
    zrLogError("zrPaintTouchedComponents: bad images");
    return;
  }
  LabelTables<ZRRun> tables;
  if (!tables.allocate("zrPaintTouchedComponents")) return;
  const int32_t slots = labelNonZero(*mask, tables);
  // The ratio of the widths is applied to rows as well, so both images should have the same
  // proportions.
  const float scale = static_cast<float>(target->width) / static_cast<float>(mask->width);
  for (int32_t i = 0; i < slots; ++i) {
    // Components are painted in slot order on the same target, so a pixel painted for one counts
    // as touched for a later one that lands on it.
    if (tables.blobs[i].head) zrBlobPaintIfAnyScaled(target, &tables.blobs[i], scale);
  }
}

// Looks at all samples before painting, since the one touched pixel may lie in the last run. The
// scale test is written so that NaN is refused too.
void zrBlobPaintIfAnyScaled(ZRGrayImage* img, const ZRBlob* blob, float scale) {
  if (!zrIsUsablePlane(img) || !blob || !(scale > 0.0f)) return;
  bool touched = false;
  forEachScaledSample(*img, *blob, scale, [&](uint8_t* pixel) { touched = touched || *pixel; });
  if (touched) forEachScaledSample(*img, *blob, scale, [](uint8_t* pixel) { *pixel = 255; });
}

// Each sum is zeroed before its image is checked, so an unusable image or a null component gives
// 0. A float holds whole numbers exactly up to 16,777,216, which is 65,793 pixels of value 255.
void zrBlobSumImages(const ZRGrayImage* const* images, const ZRBlob* blob, int32_t count,
                     float* sums) {
  if (!images || !sums) return;
  for (int32_t i = 0; i < count; ++i) {
    sums[i] = 0.0f;
    forEachPixelIn(images[i], blob, [&](int32_t x, int32_t y) { sums[i] += images[i]->row(y)[x]; });
  }
}

void zrBlobHalfSum(const ZRGrayImage* half, const ZRBlob* blob, float* sum, float* inverseSum) {
  if (!sum || !inverseSum) return;
  *sum = 0.0f;
  *inverseSum = 0.0f;
  // The two sums add up to 255 times the number of pixels visited: the values 200 and 55 give 255
  // and 255.
  forEachHalfPixel(half, blob, [&](const uint8_t* pixel) {
    *sum += *pixel;
    *inverseSum += 255 - *pixel;
  });
}

void zrBlobHalfSet(ZRGrayImage* half, const ZRBlob* blob, uint8_t value) {
  forEachHalfPixel(half, blob, [&](uint8_t* pixel) { *pixel = value; });
}

// When `chosen` is outside 0 .. count - 1, every usable image gets 0 under the component.
void zrBlobOneHot(ZRGrayImage* const* images, const ZRBlob* blob, int32_t count, int32_t,
                  int32_t chosen) {
  if (!images) return;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t value = i == chosen ? 60 : 0;
    forEachPixelIn(images[i], blob, [&](int32_t x, int32_t y) { images[i]->row(y)[x] = value; });
  }
}

void zrBlobScaleBy51(ZRGrayImage* dst, const ZRGrayImage* src, const ZRBlob* blob) {
  if (!zrIsUsablePlane(src)) return;
  forEachPixelIn(dst, blob, [&](int32_t x, int32_t y) {
    if (x < src->width && y < src->height) {
      // The product is formed in 32 bits and limited afterwards: 3 becomes 153, 5 becomes 255, and
      // 6 would be 306 but is held at 255.
      dst->row(y)[x] = zrClampToByte(int32_t{src->row(y)[x]} * 51);
    }
  });
}

void zrBlobMax(ZRGrayImage* dst, const ZRGrayImage* src, const ZRBlob* blob) {
  if (!zrIsUsablePlane(src)) return;
  // forEachPixelIn guards dst, and the inner test guards src, so pixels outside either image keep
  // their value in dst.
  forEachPixelIn(dst, blob, [&](int32_t x, int32_t y) {
    if (x < src->width && y < src->height) {
      dst->row(y)[x] = std::max(dst->row(y)[x], src->row(y)[x]);
    }
  });
}

void zrBlobCopy(ZRGrayImage* dst, const ZRGrayImage* src, const ZRBlob* blob) {
  if (!zrIsUsablePlane(src)) return;
  forEachPixelIn(dst, blob, [&](int32_t x, int32_t y) {
    if (x < src->width && y < src->height) dst->row(y)[x] = src->row(y)[x];
  });
}

void zrBlobClear(ZRGrayImage* img, int32_t, const ZRBlob* blob) {
  forEachPixelIn(img, blob, [&](int32_t x, int32_t y) { img->row(y)[x] = 0; });
}
