#include "image/jpeg_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "image/yuv_image.h"

namespace {

constexpr uint8_t kNeutralChroma = 128;

// Everything one call owns, released in one place whichever way the call ends.
struct DecodeState {
  jpeg_decompress_struct decompress;
  ZRJpegErrorManager errors;
  bool created;
  std::FILE* file;
  uint8_t* result;
  int32_t width;
  int32_t height;
};

// Null, having said so, without memory.
DecodeState* newState() {
  auto* state = static_cast<DecodeState*>(std::calloc(1, sizeof(DecodeState)));
  if (!state) zrLogError("jpeg error: memory allocation failed");
  return state;
}

// Destroys the library's object and frees the state, handing back the result.
uint8_t* endDecode(DecodeState* state) {
  if (state->created) jpeg_destroy_decompress(&state->decompress);
  if (state->file) std::fclose(state->file);
  uint8_t* result = state->result;
  std::free(state);
  return result;
}

// Everything up to the header. It keeps nothing that needs destroying on its own stack, since an
// error jumps back into its caller.
void beginDecode(DecodeState& state, const uint8_t* data, uint32_t size, boolean requireImage) {
  jpeg_create_decompress(&state.decompress);
  state.created = true;
  if (state.file) {
    jpeg_stdio_src(&state.decompress, state.file);
  } else {
    jpeg_mem_src(&state.decompress, data, size);
  }
  jpeg_read_header(&state.decompress, requireImage);
}

int32_t readSize(DecodeState* state, const uint8_t* data, uint32_t size, int32_t* width,
                 int32_t* height) {
  state->decompress.err = zrSetUpJpegErrors(&state->errors);
  if (setjmp(state->errors.jumpBuffer)) return 1;
  beginDecode(*state, data, size, FALSE);
  jpeg_start_decompress(&state->decompress);
  *width = static_cast<int32_t>(state->decompress.output_width);
  *height = static_cast<int32_t>(state->decompress.output_height);
  return 0;
}

bool colourFile(const jpeg_decompress_struct& decompress) {
  return decompress.jpeg_color_space != JCS_GRAYSCALE;
}

bool cmykFile(const jpeg_decompress_struct& decompress) {
  return decompress.jpeg_color_space == JCS_CMYK || decompress.jpeg_color_space == JCS_YCCK;
}

JSAMPARRAY rows(jpeg_decompress_struct& decompress, int64_t bytes, int count) {
  return (*decompress.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decompress), JPOOL_IMAGE,
                                         static_cast<JDIMENSION>(bytes),
                                         static_cast<JDIMENSION>(count));
}

void readRow(jpeg_decompress_struct& decompress, JSAMPROW row) {
  jpeg_read_scanlines(&decompress, &row, 1);
}

// Pixel pairs of Y, Cb, Cr rows into the pairs of an NV21, NV12 or planar picture.
void fill420(DecodeState& state, ZRImageType type, int32_t w, int32_t evenWidth,
             int32_t evenHeight) {
  jpeg_decompress_struct& decompress = state.decompress;
  const JSAMPARRAY pair = rows(decompress, int64_t{3} * w, 2);
  uint8_t* luma = state.result;
  uint8_t* chroma = luma + ptrdiff_t{evenWidth} * evenHeight;
  const ptrdiff_t planeSize = ptrdiff_t{evenWidth} * evenHeight / 4;
  for (int32_t k = 0; k < evenHeight / 2; ++k) {
    readRow(decompress, pair[0]);
    readRow(decompress, pair[1]);
    for (int32_t r = 0; r < 2; ++r) {
      uint8_t* out = luma + (2 * ptrdiff_t{k} + r) * evenWidth;
      for (int32_t x = 0; x < evenWidth; ++x) out[x] = pair[r][3 * x];
    }
    for (int32_t j = 0; j < evenWidth / 2; ++j) {
      const auto mean = [&](int channel) {
        return static_cast<uint8_t>((pair[0][6 * j + channel] + pair[0][6 * j + 3 + channel] +
                                     pair[1][6 * j + channel] + pair[1][6 * j + 3 + channel]) >>
                                    2);
      };
      const uint8_t cb = mean(1), cr = mean(2);
      if (type == ZRImageType::kI420) {
        chroma[ptrdiff_t{k} * (evenWidth / 2) + j] = cb;
        chroma[planeSize + ptrdiff_t{k} * (evenWidth / 2) + j] = cr;
      } else {
        uint8_t* out = chroma + ptrdiff_t{k} * evenWidth + 2 * j;
        out[0] = type == ZRImageType::kNV21 ? cr : cb;
        out[1] = type == ZRImageType::kNV21 ? cb : cr;
      }
    }
  }
}

void fillPacked(DecodeState& state, bool lumaFirst, int32_t w, int32_t evenWidth) {
  jpeg_decompress_struct& decompress = state.decompress;
  const bool colour = colourFile(decompress);
  const JSAMPARRAY row = rows(decompress, int64_t{colour ? 3 : 1} * w, 1);
  const int luma0 = lumaFirst ? 0 : 1, luma1 = lumaFirst ? 2 : 3;
  const int u = lumaFirst ? 1 : 0, v = lumaFirst ? 3 : 2;
  for (int32_t y = 0; y < state.height; ++y) {
    readRow(decompress, row[0]);
    uint8_t* out = state.result + ptrdiff_t{y} * 2 * evenWidth;
    const JSAMPLE* in = row[0];
    for (int32_t j = 0; j < evenWidth / 2; ++j) {
      uint8_t* group = out + 4 * j;
      if (colour) {
        group[luma0] = in[6 * j];
        group[luma1] = in[6 * j + 3];
        group[u] = static_cast<uint8_t>((in[6 * j + 1] + in[6 * j + 4]) >> 1);
        group[v] = static_cast<uint8_t>((in[6 * j + 2] + in[6 * j + 5]) >> 1);
      } else {
        group[luma0] = in[2 * j];
        group[luma1] = in[2 * j + 1];
        group[u] = group[v] = kNeutralChroma;
      }
    }
  }
}

bool allocateResult(DecodeState& state, int64_t bytes) {
  if (bytes < 1 || bytes > INT32_MAX) {
    zrLogError("jpeg error: image of %lld bytes refused", static_cast<long long>(bytes));
    return false;
  }
  state.result = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (!state.result) zrLogError("jpeg error: memory allocation failed");
  return state.result != nullptr;
}

// Reads the rest of the scanlines, which the layout drops, so that the decode ends cleanly.
void skipRemainingRows(jpeg_decompress_struct& decompress, int64_t rowBytes) {
  if (decompress.output_scanline >= decompress.output_height) return;
  const JSAMPARRAY spare = rows(decompress, rowBytes, 1);
  while (decompress.output_scanline < decompress.output_height) readRow(decompress, spare[0]);
}

bool decode(DecodeState& state, const uint8_t* data, uint32_t size, uint32_t scaleNum,
            uint32_t scaleDenom, ZRJpegFormat format) {
  jpeg_decompress_struct& decompress = state.decompress;
  decompress.err = zrSetUpJpegErrors(&state.errors);
  if (setjmp(state.errors.jumpBuffer)) return false;
  beginDecode(state, data, size, TRUE);
  decompress.scale_num = scaleNum;
  decompress.scale_denom = scaleDenom;
  const auto type = static_cast<ZRImageType>(format);
  const bool colour = colourFile(decompress);
  switch (type) {
    case ZRImageType::kGray:
      decompress.out_color_space = cmykFile(decompress) ? JCS_YCCK : JCS_GRAYSCALE;
      break;
    case ZRImageType::kRgb:
      decompress.out_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
      break;
    case ZRImageType::kNV21:
    case ZRImageType::kNV12:
    case ZRImageType::kI420:
    case ZRImageType::kYUYV:
    case ZRImageType::kUYVY:
      decompress.out_color_space = colour ? JCS_YCbCr : JCS_GRAYSCALE;
      break;
    default:
      zrLogError("jpeg error: unsupported format (%d)", format);
      return false;
  }
  if (!jpeg_start_decompress(&decompress)) return false;
  const auto w = static_cast<int32_t>(decompress.output_width);
  const auto h = static_cast<int32_t>(decompress.output_height);
  const int64_t area = int64_t{w} * h;
  const int32_t evenWidth = w / 2 * 2, evenHeight = h / 2 * 2;
  const int64_t libraryRow = int64_t{decompress.output_components} * w;
  state.width = w;
  state.height = h;
  switch (type) {
    case ZRImageType::kGray:
      if (!allocateResult(state, area)) return false;
      if (decompress.out_color_space == JCS_YCCK) {
        const JSAMPARRAY row = rows(decompress, libraryRow, 1);
        for (int32_t y = 0; y < h; ++y) {
          readRow(decompress, row[0]);
          for (int32_t x = 0; x < w; ++x) {
            state.result[ptrdiff_t{y} * w + x] = static_cast<uint8_t>(255 - row[0][4 * x]);
          }
        }
      } else {
        for (int32_t y = 0; y < h; ++y) readRow(decompress, state.result + ptrdiff_t{y} * w);
      }
      break;
    case ZRImageType::kRgb:
      if (!allocateResult(state, 3 * area)) return false;
      if (colour) {
        for (int32_t y = 0; y < h; ++y) readRow(decompress, state.result + ptrdiff_t{y} * 3 * w);
      } else {
        const JSAMPARRAY row = rows(decompress, libraryRow, 1);
        for (int32_t y = 0; y < h; ++y) {
          readRow(decompress, row[0]);
          uint8_t* out = state.result + ptrdiff_t{y} * 3 * w;
          for (int32_t x = 0; x < w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = row[0][x];
        }
      }
      break;
    case ZRImageType::kYUYV:
    case ZRImageType::kUYVY:
      if (!allocateResult(state, 2 * int64_t{evenWidth} * h)) return false;
      fillPacked(state, type == ZRImageType::kYUYV, w, evenWidth);
      state.width = evenWidth;
      break;
    default:
      if (!colour) {
        if (!allocateResult(state, area + area / 2)) return false;
        for (int32_t y = 0; y < h; ++y) readRow(decompress, state.result + ptrdiff_t{y} * w);
        std::memset(state.result + area, kNeutralChroma, static_cast<size_t>(area / 2));
        break;
      }
      if (!allocateResult(state, int64_t{evenWidth} * evenHeight > 0 ? area * 3 / 2 : 0)) {
        return false;
      }
      fill420(state, type, w, evenWidth, evenHeight);
      state.width = evenWidth;
      state.height = evenHeight;
      break;
  }
  skipRemainingRows(decompress, libraryRow);
  // Here, where the jump target is live: the end of the stream can still hold an error.
  jpeg_finish_decompress(&decompress);
  return true;
}

}  // namespace

int32_t zrReadJpegSizeFromMemory(const uint8_t* data, uint32_t size, int32_t* width,
                                 int32_t* height) {
  *width = *height = 0;
  if (!data) return 1;
  DecodeState* state = newState();
  if (!state) return 1;
  const int32_t result = readSize(state, data, size, width, height);
  if (result != 0) *width = *height = 0;
  endDecode(state);
  return result;
}

int32_t zrReadJpegSizeFromFile(const char* path, int32_t* width, int32_t* height) {
  *width = *height = 0;
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return 1;
  DecodeState* state = newState();
  if (!state) {
    std::fclose(file);
    return 1;
  }
  state->file = file;
  const int32_t result = readSize(state, nullptr, 0, width, height);
  if (result != 0) *width = *height = 0;
  endDecode(state);
  return result;
}

uint8_t* zrDecodeJpegScaled(const uint8_t* data, uint32_t size, uint32_t scaleNum,
                            uint32_t scaleDenom, int32_t* width, int32_t* height,
                            ZRJpegFormat format) {
  *width = *height = 0;
  if (!data) return nullptr;
  DecodeState* state = newState();
  if (!state) return nullptr;
  if (!decode(*state, data, size, scaleNum, scaleDenom, format)) {
    std::free(state->result);
    state->result = nullptr;
  }
  if (state->result) {
    *width = state->width;
    *height = state->height;
  }
  return endDecode(state);
}

uint8_t* zrDecodeJpeg(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                      ZRJpegFormat format) {
  return zrDecodeJpegScaled(data, size, 8, 8, width, height, format);
}

uint8_t* zrReadJpegFile(const char* path, int32_t* width, int32_t* height, ZRJpegFormat format) {
  *width = *height = 0;
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return nullptr;
  uint8_t* stream = nullptr;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  const int64_t bytes = size;
  constexpr int64_t kLargestStream = UINT32_MAX;
  const bool rewound = bytes > 0 && bytes <= kLargestStream && std::fseek(file, 0, SEEK_SET) == 0;
  if (rewound) stream = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  const bool read = stream && std::fread(stream, static_cast<size_t>(size), 1, file) == 1;
  std::fclose(file);
  uint8_t* image =
      read ? zrDecodeJpeg(stream, static_cast<uint32_t>(size), width, height, format) : nullptr;
  std::free(stream);
  return image;
}
