// Planes for tests: seeded contents, guard bytes on both sides, and readable comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "base/gray_image.h"
#include "base/platform/system_memory.h"
#include "support/random.h"

// A plane that owns its samples and goes wherever a view does. Writing outside it fails the test
// when the plane is destroyed; under the address sanitizer, reading outside it fails too. A plane
// of height 1 serves as a guarded buffer.
template <class Sample = uint8_t>
class TestPlane : public ZRImagePlane<Sample> {
 public:
  TestPlane(int32_t columns, int32_t rows, Sample fill = 0)
      : ZRImagePlane<Sample>{columns, rows, nullptr},
        size_(this->area()),
        bytes_(size_ * sizeof(Sample) + 2 * kGuardSize, kGuardByte) {
    this->data = samples();
    std::fill(begin(), end(), fill);
    for (const uint8_t* guard : guards()) zrForbidAccess(guard, kGuardSize);
  }

  TestPlane(int32_t columns, int32_t rows, std::initializer_list<Sample> values)
      : TestPlane(columns, rows) {
    EXPECT_EQ(values.size(), size_);
    std::copy_n(values.begin(), std::min(values.size(), size_), begin());
  }

  TestPlane(const TestPlane& other) : TestPlane(other.width, other.height) {
    std::copy_n(other.data, size_, begin());
  }
  TestPlane& operator=(const TestPlane&) = delete;

  ~TestPlane() {
    for (const uint8_t* guard : guards()) {
      zrAllowAccess(guard, kGuardSize);
      if (std::count(guard, guard + kGuardSize, kGuardByte) != kGuardSize) {
        ADD_FAILURE() << "written " << (guard == bytes_.data() ? "before" : "behind") << " a "
                      << this->width << " x " << this->height << " plane";
      }
    }
  }

  Sample& at(int32_t x, int32_t y) { return this->row(y)[x]; }
  Sample at(int32_t x, int32_t y) const { return this->row(y)[x]; }

  // The nearest sample inside the plane.
  Sample clamped(int32_t x, int32_t y) const {
    return at(std::clamp(x, 0, this->width - 1), std::clamp(y, 0, this->height - 1));
  }

  Sample* begin() { return samples(); }
  Sample* end() { return samples() + size_; }
  const Sample* begin() const { return this->data; }
  const Sample* end() const { return this->data + size_; }
  std::vector<Sample> values() const { return {begin(), end()}; }

 private:
  static constexpr ptrdiff_t kGuardSize = 64;
  static constexpr uint8_t kGuardByte = 0xA5;

  Sample* samples() { return reinterpret_cast<Sample*>(bytes_.data() + kGuardSize); }
  std::array<const uint8_t*, 2> guards() const {
    return {bytes_.data(), bytes_.data() + bytes_.size() - kGuardSize};
  }

  size_t size_;
  std::vector<uint8_t> bytes_;
};

// A plane of valueAt(x, y), asked row after row.
template <class Sample = uint8_t, class ValueAt>
TestPlane<Sample> makePlane(int32_t width, int32_t height, ValueAt valueAt) {
  TestPlane<Sample> plane(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) plane.at(x, y) = static_cast<Sample>(valueAt(x, y));
  }
  return plane;
}

// Uniform noise from low to high, both included.
template <class Sample = uint8_t>
TestPlane<Sample> randomPlane(int32_t width, int32_t height, uint32_t seed, int32_t low = 0,
                              int32_t high = 255) {
  Random random(seed);
  return makePlane<Sample>(width, height, [&](int, int) { return random.between(low, high); });
}

// Use as EXPECT_TRUE(samePixels(actual, expected)); a failure names the first pixel that differs.
template <class Sample>
testing::AssertionResult samePixels(const ZRImagePlane<Sample>& actual,
                                    const ZRImagePlane<Sample>& expected, int64_t tolerance = 0) {
  if (actual.width != expected.width || actual.height != expected.height) {
    return testing::AssertionFailure() << "the size is " << actual.width << " x " << actual.height
                                       << ", not " << expected.width << " x " << expected.height;
  }
  size_t differing = 0;
  size_t first = 0;
  for (size_t i = 0; i < actual.area(); ++i) {
    const int64_t difference = int64_t{actual.data[i]} - int64_t{expected.data[i]};
    if (std::abs(difference) > tolerance && differing++ == 0) first = i;
  }
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << differing << " of " << actual.width << " x " << actual.height
         << " pixels differ; the first, (" << first % actual.width << ", " << first / actual.width
         << "), is " << +actual.data[first] << ", not " << +expected.data[first];
}

// The samples of planes, the values of vectors and plain values, one after the other: all that a
// call wrote or returned, to be compared at once.
template <class... Parts>
std::vector<uint8_t> bytesOf(const Parts&... parts) {
  std::vector<uint8_t> bytes;
  const auto add = [&bytes](const void* data, size_t size) {
    if (size == 0) return;
    const size_t end = bytes.size();
    bytes.resize(end + size);
    std::memcpy(bytes.data() + end, data, size);
  };
  const auto addPart = [&]<class Part>(const Part& part) {
    if constexpr (requires { part.area(); }) {
      add(part.data, part.area() * sizeof(*part.data));
    } else if constexpr (requires { part.size(); }) {
      add(part.data(), part.size() * sizeof(part[0]));
    } else {
      static_assert(std::is_trivially_copyable_v<Part>);
      add(&part, sizeof part);
    }
  };
  (addPart(parts), ...);
  return bytes;
}

// The mean absolute Laplacian of a luma plane of `width` columns over the pixels that lie inside
// columns x0 to x1 - 1 and rows y0 to y1 - 1 with all four neighbours: it grows as a picture
// sharpens.
inline double meanLaplacian(const std::vector<uint8_t>& luma, int32_t width, int32_t x0, int32_t y0,
                            int32_t x1, int32_t y1) {
  double sum = 0;
  int64_t count = 0;
  for (int32_t y = y0 + 1; y + 1 < y1; ++y) {
    for (int32_t x = x0 + 1; x + 1 < x1; ++x) {
      const auto at = [&](int32_t dx, int32_t dy) {
        return int32_t{luma[size_t(y + dy) * width + x + dx]};
      };
      sum += std::abs(4 * at(0, 0) - at(-1, 0) - at(1, 0) - at(0, -1) - at(0, 1));
      ++count;
    }
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}
