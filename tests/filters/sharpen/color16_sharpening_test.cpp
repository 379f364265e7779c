/*
 * Checks the 16-bit three-channel sharpening against a plain per-sample formula, for one thread
 * and for four. Samples go through a rounded horizontal five-tap pass and then a vertical one that
 * keeps its extra precision; the two rows at the top and bottom take a linear unsharp step, while
 * inner rows take a gain that depends on the noise limits. Further checks cover inputs that must
 * come back unchanged and the division of columns among parts.
 */
#include "filters/sharpen/color16_sharpening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/planes.h"
#include "support/pool.h"

namespace {

// `image` borrows `samples.data`, so `samples` has to be declared first for the pointer to exist
// when `image` is initialised. `image` counts its width in pixels, `samples` in single channel
// values, three to a pixel.
struct ColorPlane {
  TestPlane<uint16_t> samples;
  ZRColor16Image image;

  ColorPlane(int width, int height, int type = 99)
      : samples(3 * width, height), image{width, height, 0, type, samples.data} {}
};

// The table's gain, as its formula states it.
int tableGain(float detail, float strength, float noise) {
  // Noise 4 puts the limits at 6 and 12. With strength 1.3, a detail of 10 lies between them: 10 x
  // 1.3 / 1.1 = 11.8, truncated to 11. The sign returns after the truncation, so -10 gives -11 and
  // not -12.
  const float size = std::abs(detail);
  const float low = 2.0f * static_cast<int>(0.75f * noise),
              high = 2.0f * static_cast<int>(1.5f * noise);
  const float divisor = size <= low ? 1.25f : size <= high ? 1.1f : 1.0f;
  const int t = static_cast<int>(std::min(size * strength / divisor, 1023.0f));
  return detail < 0 ? -t : t;
}

TEST(Color16Sharpening, EqualsItsFormulaOnEveryChannelAndCoreCount) {
  ScopedPool pool(4);
  const int width = 29, height = 9;
  const float strength = 1.3f, noise = 4.0f;
  ColorPlane src(width, height);
  Random random(5);
  for (auto& v : src.samples) v = static_cast<uint16_t>(random.between(0, 1023));
  // The taps sum to 1024, hence the 512 for rounding and the shift by 10 in the row pass.
  const int taps[5] = {56, 250, 412, 250, 56};
  const auto s = [&](int x, int y, int c) {
    return int{src.samples.at(3 * std::clamp(x, 0, width - 1) + c, std::clamp(y, 0, height - 1))};
  };
  const auto rowPass = [&](int x, int y, int c) {
    int sum = 512;
    for (int j = -2; j <= 2; ++j) sum += taps[j + 2] * s(x + j, y, c);
    return sum >> 10;
  };
  const int g = static_cast<int>(strength * 256.0f);
  for (int threads : {1, 4}) {
    ColorPlane img(width, height), work(width, height);
    std::copy(src.samples.begin(), src.samples.end(), img.samples.begin());
    zrSharpenColor16(&img.image, &work.image, strength, noise, threads);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          for (int j = -2; j <= 2; ++j)
            sum += taps[j + 2] * rowPass(x, std::clamp(y + j, 0, height - 1), c);
          const int sample = s(x, y, c);
          // `sum` is still 1024 times the blur and `g` 256 times the strength, so their product is
          // shifted by 18. On inner rows `sum >> 8` is four times the blur, which gives the detail
          // in quarter levels. A flat 777 with g = 332 yields 1784 - 1007 = 777.
          const int expected =
              y < 2 || y >= height - 2
                  ? std::clamp(((g + 256) * sample >> 8) - (sum * g >> 18), 0, 1023)
                  : std::clamp(
                        sample + tableGain((4 * sample - (sum >> 8)) * 0.25f, strength, noise), 0,
                        1023);
          ASSERT_EQ(img.samples.at(3 * x + c, y), expected) << x << ", " << y << ", " << c;
        }
      }
    }
  }
}

TEST(Color16Sharpening, OtherTypesFlatImagesAndSilentChannelsStay) {
  ColorPlane other(10, 6, 98), work(10, 6);
  for (auto& v : other.samples) v = 300;
  other.samples.at(5, 2) = 900;
  const auto before = other.samples.values();
  zrSharpenColor16(&other.image, &work.image, 2.0f, 3.0f, 1);
  EXPECT_EQ(other.samples.values(), before);

  ColorPlane flat(10, 6);
  std::fill(flat.samples.begin(), flat.samples.end(), 777);
  zrSharpenColor16(&flat.image, &work.image, 5.0f, 3.0f, 2);
  EXPECT_TRUE(
      std::all_of(flat.samples.begin(), flat.samples.end(), [](int v) { return v == 777; }));

  ColorPlane mixed(10, 6);
  Random random(2);
  for (int i = 0; i < 180; ++i) mixed.samples.data[i] = i % 3 == 1 ? 0 : random.between(0, 1023);
  const auto original = mixed.samples.values();
  // At strength 0 the column pass must hand `mixed` back whatever the row pass left in `work`. A
  // zero channel also stays zero in between, because the rounding term alone, 512 >> 10, is 0.
  zrSmoothColor16Rows(&mixed.image, &work.image, -2);
  for (int i = 1; i < 180; i += 3) ASSERT_EQ(work.samples.data[i], 0) << i;
  zrTableUnsharpColor16Columns(&work.image, &mixed.image, 0.0f, 3.0f, 4);
  EXPECT_EQ(mixed.samples.values(), original);
}

TEST(Color16Sharpening, NamedColumnSplitsGiveEveryColumnToOnePart) {
  // Both tile the columns; the decreasing one gives the first quarter of the parts about 60 % of a
  // wide plane, so that the parts handed out last are short.
  for (const int columns : {1, 7, 300, 4000}) {
    for (const int parts : {1, 4, 32}) {
      for (const bool decreasing : {false, true}) {
        std::vector<int> owners(columns, 0);
        for (int part = 0; part < parts; ++part) {
          // With null images, the column range in the job is the splitter's only source for the
          // width. Its answer is inclusive at both ends, so a part without work, as with 1 column
          // and 32 parts, must come back with `last` below `first`.
          ZRColor16Job job{nullptr, nullptr, nullptr, columns - 1, 0, 0.0f, 0.0f};
          (decreasing ? zrSplitColor16ColumnsDecreasing : zrSplitColor16ColumnsEven)(part, parts,
                                                                                     &job);
          for (int x = job.first; x <= job.last; ++x) ++owners[x];
        }
        SCOPED_TRACE(testing::Message() << columns << " columns, " << parts << " parts, "
                                        << (decreasing ? "decreasing" : "even"));
        ASSERT_EQ(std::count(owners.begin(), owners.end(), 1), columns);
      }
    }
  }
  // Part 7 of 32 closes the first quarter of the parts, so its last column marks their whole
  // share: about 2400 of 4000.
  ZRColor16Job job{nullptr, nullptr, nullptr, 3999, 0, 0.0f, 0.0f};
  zrSplitColor16ColumnsDecreasing(7, 32, &job);
  EXPECT_NEAR(job.last, 0.6 * 4000, 10);
}

}  // namespace
