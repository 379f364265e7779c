/*
 * Decodes a JPEG into packed RGB, resamples it about its centre into a scene, and renders that
 * scene as noisy, slightly moved NV21 frames. The same bilinear sampler serves both the resampling
 * and the shaking, and it needs a picture of at least 2x2, which readPhoto enforces. The usual
 * path is readPhoto, then scalePhoto or middleOfPhoto, then drawShakenFrame once for each frame.
 * Nothing is kept between calls, so frames can be drawn in any order.
 */
#include "photo_burst.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

// After <cstdio>: the JPEG library's header uses FILE and size_t without declaring them.
#include <jpeglib.h>

#include "support/random.h"

namespace {

// The JPEG library calls error_exit on a fault it cannot go on from; it must not return, so it
// jumps back to readPhoto with the library's message.
struct JpegErrors {
  // Must stay the first member: jpegFault gets a pointer to this manager and casts it to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf resume;
  char message[JMSG_LENGTH_MAX];
};

void jpegFault(j_common_ptr common) {
  auto* errors = reinterpret_cast<JpegErrors*>(common->err);
  (*common->err->format_message)(common, errors->message);
  std::longjmp(errors->resume, 1);
}

struct Color {
  float red;
  float green;
  float blue;
};

// The picture, bilinear between its pixels, the nearest edge pixel outside it.
Color sample(const Photo& photo, float x, float y) {
  x = std::clamp(x, 0.0f, float(photo.width - 1));
  y = std::clamp(y, 0.0f, float(photo.height - 1));
  // The left pixel stops at width - 2 so that its right neighbour exists. With a width of 4, x = 3
  // gives x0 = 2 and fx = 1, which takes pixel 3 whole.
  const int32_t x0 = std::min(int32_t(x), photo.width - 2);
  const int32_t y0 = std::min(int32_t(y), photo.height - 2);
  const float fx = x - float(x0), fy = y - float(y0);
  const uint8_t* top = photo.rgb.data() + (size_t(y0) * photo.width + x0) * 3;
  const uint8_t* bottom = top + size_t(photo.width) * 3;
  float channel[3];
  for (int c = 0; c < 3; ++c) {
    const float upper = float(top[c]) + fx * float(top[c + 3] - top[c]);
    const float lower = float(bottom[c]) + fx * float(bottom[c + 3] - bottom[c]);
    channel[c] = upper + fy * (lower - upper);
  }
  return {channel[0], channel[1], channel[2]};
}

// Noise can push a value below 0 or above 255, so it is clamped before the narrowing, which would
// otherwise wrap.
uint8_t toByte(float value) { return uint8_t(std::clamp(std::lround(value), 0L, 255L)); }

// The photograph sampled at `step` photograph pixels per scene pixel about its centre.
Photo resample(const Photo& photo, int32_t width, int32_t height, float step) {
  Photo scene;
  scene.width = width;
  scene.height = height;
  scene.rgb.resize(size_t(width) * height * 3);
  uint8_t* out = scene.rgb.data();
  for (int32_t y = 0; y < height; ++y) {
    // Distances are taken between pixel centres, hence the 0.5 here and the 0.5 taken off again at
    // the call to sample. For 8 photograph rows, 4 scene rows and a step of 2, row 0 gives 4 + 2 *
    // (0.5 - 2) = 1, so it samples at 0.5, midway between rows 0 and 1.
    const float photoY = float(photo.height) / 2 + step * (float(y) + 0.5f - float(height) / 2);
    for (int32_t x = 0; x < width; ++x) {
      const float photoX = float(photo.width) / 2 + step * (float(x) + 0.5f - float(width) / 2);
      const Color color = sample(photo, photoX - 0.5f, photoY - 0.5f);
      *out++ = toByte(color.red);
      *out++ = toByte(color.green);
      *out++ = toByte(color.blue);
    }
  }
  return scene;
}

float coveringStep(const Photo& photo, int32_t width, int32_t height) {
  // The smaller ratio keeps the scene inside the photograph. For 4000x3000 into 1600x900 the
  // ratios are 2.5 and 3.33; 2.5 uses the full width and 2250 of the rows.
  return std::min(float(photo.width) / float(width), float(photo.height) / float(height));
}

}  // namespace

bool readPhoto(const std::string& path, Photo& photo, std::string& error) {
  photo = Photo{};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "cannot read " + path;
    return false;
  }
  jpeg_decompress_struct decompress{};
  JpegErrors errors{};
  decompress.err = jpeg_std_error(&errors.manager);
  // Has to follow jpeg_std_error, which fills in the default handler, one that ends the process.
  errors.manager.error_exit = jpegFault;
  // Nothing with a destructor is made between here and the last call that can fault.
  if (setjmp(errors.resume)) {
    // Reached by the jump from jpegFault. The fault may come halfway through the rows, so the
    // partly filled photo is emptied too.
    jpeg_destroy_decompress(&decompress);
    std::fclose(file);
    photo = Photo{};
    error = path + " is not a JPEG picture that can be read: " + errors.message;
    return false;
  }
  jpeg_create_decompress(&decompress);
  jpeg_stdio_src(&decompress, file);
  jpeg_read_header(&decompress, TRUE);
  // Set between reading the header, which picks a default output space, and starting the
  // decompression, which fixes it.
  decompress.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decompress);
  photo.width = int32_t(decompress.output_width);
  photo.height = int32_t(decompress.output_height);
  // A smaller picture is not decoded, which leaves rgb empty for the check below.
  // jpeg_finish_decompress stays inside the branch because it faults when rows are still unread.
  if (photo.width >= 2 && photo.height >= 2) {
    photo.rgb.resize(size_t(photo.width) * photo.height * 3);
    while (decompress.output_scanline < decompress.output_height) {
      JSAMPROW row = photo.rgb.data() + size_t(decompress.output_scanline) * photo.width * 3;
      jpeg_read_scanlines(&decompress, &row, 1);
    }
    jpeg_finish_decompress(&decompress);
  }
  jpeg_destroy_decompress(&decompress);
  std::fclose(file);
  if (photo.rgb.empty()) {
    photo = Photo{};
    error = path + " is smaller than 2x2";
    return false;
  }
  return true;
}

Photo scalePhoto(const Photo& photo, int32_t width, int32_t height) {
  return resample(photo, width, height, coveringStep(photo, width, height));
}

Photo middleOfPhoto(const Photo& photo, int32_t width, int32_t height) {
  // At one photograph pixel a scene pixel, every sample lands on a pixel centre when both sizes
  // have the same parity, and halfway between two otherwise.
  return resample(photo, width, height, std::min(1.0f, coveringStep(photo, width, height)));
}

std::vector<uint8_t> drawShakenFrame(const Photo& scene, const Shake& shake, float lumaNoise,
                                     float chromaNoise, uint32_t seed) {
  const int32_t width = scene.width, height = scene.height;
  const float angle = shake.rollDegrees * 3.14159265f / 180.0f;
  const float cosine = std::cos(angle), sine = std::sin(angle);
  Random random(seed);
  // Width and height must be even, since the loops below take rows and columns two at a time.
  std::vector<uint8_t> nv21(size_t(width) * height * 3 / 2);
  uint8_t* chroma = nv21.data() + size_t(width) * height;
  // Holds the noise-free colours of the current two rows, so that chroma is averaged from them and
  // not from noisy luma.
  std::vector<Color> pair(size_t(width) * 2);
  for (int32_t y = 0; y < height; y += 2) {
    for (int32_t row = 0; row < 2; ++row) {
      for (int32_t x = 0; x < width; ++x) {
        // Works backwards from the frame pixel to the scene point it sees, shifting first and then
        // rolling about the centre. With no roll and dx = 1.37, pixel 10 reads the scene at 11.37.
        const float u = float(x) - float(width) / 2 + 0.5f + shake.dx;
        const float v = float(y + row) - float(height) / 2 + 0.5f + shake.dy;
        const float sceneX = float(width) / 2 + (cosine * u - sine * v) - 0.5f;
        const float sceneY = float(height) / 2 + (sine * u + cosine * v) - 0.5f;
        const Color color = sample(scene, sceneX, sceneY);
        pair[size_t(row) * width + x] = color;
        const float luma = 0.299f * color.red + 0.587f * color.green + 0.114f * color.blue;
        // The noise comes from one sequence: luma for both rows, then V and U for each 2x2 block.
        // Changing the order of the draws changes the frame a seed gives.
        nv21[size_t(y + row) * width + x] = toByte(luma + lumaNoise * random.normal());
      }
    }
    for (int32_t x = 0; x < width; x += 2) {
      Color mean{0, 0, 0};
      // The 2x2 block as indices into pair: for x = 2 and a width of 8 they are 2, 3, 10 and 11.
      for (const size_t at : {size_t(x), size_t(x) + 1, size_t(width) + x, size_t(width) + x + 1}) {
        mean.red += pair[at].red / 4;
        mean.green += pair[at].green / 4;
        mean.blue += pair[at].blue / 4;
      }
      // The three weights add up to zero, here and for cr, so any grey gives 128 before noise.
      const float cb = 128 - 0.168736f * mean.red - 0.331264f * mean.green + 0.5f * mean.blue;
      const float cr = 128 + 0.5f * mean.red - 0.418688f * mean.green - 0.081312f * mean.blue;
      uint8_t* vu = chroma + size_t(y / 2) * width + x;
      vu[0] = toByte(cr + chromaNoise * random.normal());
      vu[1] = toByte(cb + chromaNoise * random.normal());
    }
  }
  return nv21;
}
