#include "image/jpeg_encoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <jerror.h>

#include "base/log.h"
#include "base/memory.h"
#include "image/pair_rows.h"
#include "image/yuv_image.h"

static_assert(kJpegMaxSide == JPEG_MAX_DIMENSION, "the sizes refused are the encoder's own");

namespace {

constexpr int64_t kMinOutputBuffer = 3000000;
// The buffer the stream starts in when the first size cannot be had.
constexpr size_t kSmallOutputBuffer = 4096;
constexpr int32_t kLumaRowsPerCall = 16;
constexpr int32_t kChromaRowsPerCall = 8;
constexpr int32_t kRowsPer422Call = 8;
constexpr int32_t kMcuWidth = 16;
constexpr uint8_t kNeutralChroma = 128;

// A destination that keeps the stream in one malloc block, doubling it when it fills, so that the
// block is ours to release on every path.
struct GrowingDestination {
  jpeg_destination_mgr pub;
  JOCTET* buffer;
  size_t capacity;
  size_t length;
};

GrowingDestination* destinationOf(j_compress_ptr compress) {
  return reinterpret_cast<GrowingDestination*>(compress->dest);
}

void startDestination(j_compress_ptr compress) {
  GrowingDestination* destination = destinationOf(compress);
  destination->buffer = static_cast<JOCTET*>(std::malloc(destination->capacity));
  // The first size only guesses the stream's length, so falling short of it is no failure.
  if (!destination->buffer && destination->capacity > kSmallOutputBuffer) {
    destination->capacity = kSmallOutputBuffer;
    destination->buffer = static_cast<JOCTET*>(std::malloc(destination->capacity));
  }
  if (!destination->buffer) ERREXIT1(compress, JERR_OUT_OF_MEMORY, 0);
  destination->pub.next_output_byte = destination->buffer;
  destination->pub.free_in_buffer = destination->capacity;
}

boolean growDestination(j_compress_ptr compress) {
  GrowingDestination* destination = destinationOf(compress);
  const size_t used = destination->capacity;
  if (used > SIZE_MAX / 2) ERREXIT1(compress, JERR_OUT_OF_MEMORY, 1);
  auto* grown = static_cast<JOCTET*>(std::realloc(destination->buffer, 2 * used));
  if (!grown) ERREXIT1(compress, JERR_OUT_OF_MEMORY, 1);
  destination->buffer = grown;
  destination->capacity = 2 * used;
  destination->pub.next_output_byte = grown + used;
  destination->pub.free_in_buffer = used;
  return TRUE;
}

void finishDestination(j_compress_ptr compress) {
  GrowingDestination* destination = destinationOf(compress);
  destination->length = destination->capacity - destination->pub.free_in_buffer;
}

// Where the chroma of the source lies: one block of pairs, or two planes.
struct ChromaSource {
  const uint8_t* first;   // The pairs, or the U plane.
  const uint8_t* second;  // The V plane.
  int32_t rows;
  int32_t columns;
  ptrdiff_t rowStride;
  bool interleaved;
  bool vFirst;
};

// The rows that one write call hands over, and the buffers behind those that are copied.
struct RawRows {
  JSAMPROW luma[kLumaRowsPerCall];
  JSAMPROW cb[kChromaRowsPerCall];
  JSAMPROW cr[kChromaRowsPerCall];
  JSAMPLE* lumaCopies;  // Null when whole source rows can be handed over.
  JSAMPLE* cbCopies;
  JSAMPLE* crCopies;
  int32_t lumaStride;
  int32_t chromaStride;
};

// Everything one call owns, released in one place whichever way the call ends.
struct EncodeState {
  jpeg_compress_struct compress;
  ZRJpegErrorManager errors;
  GrowingDestination destination;
  RawRows rows;
  bool created;
};

void repeatLast(JSAMPLE* row, int32_t filled, int32_t padded) {
  std::fill(row + filled, row + padded, filled > 0 ? row[filled - 1] : kNeutralChroma);
}

// Chroma row `row` (the last one for rows below the image) into the two staging rows.
void stageChroma(const ChromaSource& source, int32_t row, JSAMPLE* cb, JSAMPLE* cr,
                 int32_t padded) {
  if (source.rows < 1 || source.columns < 1) {
    std::memset(cb, kNeutralChroma, static_cast<size_t>(padded));
    std::memset(cr, kNeutralChroma, static_cast<size_t>(padded));
    return;
  }
  const ptrdiff_t r = std::min(row, source.rows - 1);
  const int32_t columns = source.columns;
  if (source.interleaved) {
    const uint8_t* pairs = source.first + r * source.rowStride;
    JSAMPLE* firsts = source.vFirst ? cr : cb;
    JSAMPLE* seconds = source.vFirst ? cb : cr;
    zrSplitPairs(pairs, firsts, seconds, columns);
  } else {
    std::memcpy(cb, source.first + r * source.rowStride, static_cast<size_t>(columns));
    std::memcpy(cr, source.second + r * source.rowStride, static_cast<size_t>(columns));
  }
  repeatLast(cb, columns, padded);
  repeatLast(cr, columns, padded);
}

JSAMPROW lumaRow(RawRows& rows, const uint8_t* src, int32_t width, int32_t height, int32_t row,
                 int32_t slot) {
  const uint8_t* source = src + static_cast<ptrdiff_t>(std::min(row, height - 1)) * width;
  if (!rows.lumaCopies) return const_cast<JSAMPROW>(source);  // The library only reads it.
  JSAMPLE* copy = rows.lumaCopies + static_cast<ptrdiff_t>(slot) * rows.lumaStride;
  std::memcpy(copy, source, static_cast<size_t>(width));
  repeatLast(copy, width, rows.lumaStride);
  return copy;
}

bool allocateRows(RawRows& rows, int32_t width) {
  const int32_t padded = (width + kMcuWidth - 1) / kMcuWidth * kMcuWidth;
  rows.lumaStride = padded;
  rows.chromaStride = padded / 2;
  const uint64_t chromaBytes = uint64_t{kChromaRowsPerCall} * static_cast<uint64_t>(padded / 2);
  // The caller's error exit is the failure's one line.
  rows.cbCopies = static_cast<JSAMPLE*>(zrTryMalloc(chromaBytes));
  rows.crCopies = static_cast<JSAMPLE*>(zrTryMalloc(chromaBytes));
  if (width % kMcuWidth != 0) {
    rows.lumaCopies = static_cast<JSAMPLE*>(
        zrTryMalloc(uint64_t{kLumaRowsPerCall} * static_cast<uint64_t>(padded)));
    if (!rows.lumaCopies) return false;
  }
  if (!rows.cbCopies || !rows.crCopies) return false;
  for (int32_t j = 0; j < kChromaRowsPerCall; ++j) {
    rows.cb[j] = rows.cbCopies + static_cast<ptrdiff_t>(j) * rows.chromaStride;
    rows.cr[j] = rows.crCopies + static_cast<ptrdiff_t>(j) * rows.chromaStride;
  }
  return true;
}

void writeRgb(jpeg_compress_struct& compress, const uint8_t* src, int32_t width) {
  while (compress.next_scanline < compress.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(src + ptrdiff_t{3} * width * compress.next_scanline);
    jpeg_write_scanlines(&compress, &row, 1);
  }
}

void write420(EncodeState& state, const uint8_t* src, int32_t width, int32_t height,
              const ChromaSource& chroma) {
  RawRows& rows = state.rows;
  jpeg_compress_struct& compress = state.compress;
  while (compress.next_scanline < compress.image_height) {
    const auto first = static_cast<int32_t>(compress.next_scanline);
    for (int32_t i = 0; i < kLumaRowsPerCall; ++i) {
      rows.luma[i] = lumaRow(rows, src, width, height, first + i, i);
    }
    for (int32_t j = 0; j < kChromaRowsPerCall; ++j) {
      stageChroma(chroma, first / 2 + j, rows.cb[j], rows.cr[j], rows.chromaStride);
    }
    JSAMPARRAY planes[3] = {rows.luma, rows.cb, rows.cr};
    jpeg_write_raw_data(&compress, planes, kLumaRowsPerCall);
  }
}

// 4:2:0 planes written as 4:2:2: each chroma row serves two rows.
void write422(EncodeState& state, const uint8_t* src, int32_t width, int32_t height,
              const ChromaSource& chroma) {
  RawRows& rows = state.rows;
  jpeg_compress_struct& compress = state.compress;
  JSAMPROW cbRows[kRowsPer422Call];
  JSAMPROW crRows[kRowsPer422Call];
  while (compress.next_scanline < compress.image_height) {
    const auto first = static_cast<int32_t>(compress.next_scanline);
    for (int32_t i = 0; i < kRowsPer422Call; ++i) {
      rows.luma[i] = lumaRow(rows, src, width, height, first + i, i);
    }
    for (int32_t j = 0; j < kRowsPer422Call / 2; ++j) {
      stageChroma(chroma, first / 2 + j, rows.cb[j], rows.cr[j], rows.chromaStride);
      cbRows[2 * j] = cbRows[2 * j + 1] = rows.cb[j];
      crRows[2 * j] = crRows[2 * j + 1] = rows.cr[j];
    }
    JSAMPARRAY planes[3] = {rows.luma, cbRows, crRows};
    jpeg_write_raw_data(&compress, planes, kRowsPer422Call);
  }
}

ChromaSource chromaOf(const uint8_t* src, int32_t width, int32_t height, ZRJpegFormat format) {
  const ptrdiff_t area = ptrdiff_t{width} * height;
  const auto nv21 = static_cast<ZRJpegFormat>(ZRImageType::kNV21);
  const auto nv12 = static_cast<ZRJpegFormat>(ZRImageType::kNV12);
  if (format == nv21 || format == nv12) {
    return {src + area, nullptr, height / 2, width / 2, width, true, format == nv21};
  }
  const uint8_t* u = src + area;
  return {u, u + area / 4, height / 2, width / 2, width / 2, false, false};
}

void setRawSampling(jpeg_compress_struct& compress, int lumaVertical) {
  compress.raw_data_in = TRUE;
  compress.comp_info[0].h_samp_factor = 2;
  compress.comp_info[0].v_samp_factor = lumaVertical;
  for (int c = 1; c < 3; ++c) {
    compress.comp_info[c].h_samp_factor = 1;
    compress.comp_info[c].v_samp_factor = 1;
  }
}

// Whether every byte of the image lies within ptrdiff_t of its start, the type of every offset the
// encoder takes into it. On a 32-bit system the largest sizes the encoder accepts describe an image
// that no buffer there can hold, and their offsets would wrap.
bool addressable(int32_t width, int32_t height, ZRJpegFormat format) {
  if (width < 1 || height < 1) return true;  // Refused by the encoder itself, with its own line.
  const int64_t area = int64_t{width} * height;
  const bool rgb = static_cast<ZRImageType>(format) == ZRImageType::kRgb;
  return (rgb ? 3 * area : area + area / 2) <= PTRDIFF_MAX;
}

// The whole encode. It keeps nothing that needs destroying on its own stack: an error jumps back
// into it, and the caller then releases what `state` holds.
bool encode(EncodeState& state, const uint8_t* src, int32_t width, int32_t height, int32_t quality,
            ZRJpegFormat format) {
  jpeg_compress_struct& compress = state.compress;
  compress.err = zrSetUpJpegErrors(&state.errors);
  if (setjmp(state.errors.jumpBuffer)) return false;
  jpeg_create_compress(&compress);
  state.created = true;
  state.destination.pub.init_destination = startDestination;
  state.destination.pub.empty_output_buffer = growDestination;
  state.destination.pub.term_destination = finishDestination;
  compress.dest = &state.destination.pub;
  compress.image_width = static_cast<JDIMENSION>(std::max(width, 0));
  compress.image_height = static_cast<JDIMENSION>(std::max(height, 0));
  compress.input_components = 3;

  const ChromaSource chroma = chromaOf(src, width, height, format);
  switch (static_cast<ZRImageType>(format)) {
    case ZRImageType::kRgb:
      compress.in_color_space = JCS_RGB;
      jpeg_set_defaults(&compress);
      jpeg_set_quality(&compress, quality, TRUE);
      jpeg_start_compress(&compress, TRUE);
      writeRgb(compress, src, width);
      break;
    case ZRImageType::kNV21:
    case ZRImageType::kNV12:
    case ZRImageType::kI420:
      jpeg_set_defaults(&compress);
      jpeg_set_quality(&compress, quality, TRUE);
      compress.in_color_space = JCS_YCbCr;
      jpeg_set_colorspace(&compress, JCS_YCbCr);
      setRawSampling(compress, 2);
      jpeg_start_compress(&compress, TRUE);
      if (!allocateRows(state.rows, width)) ERREXIT1(&compress, JERR_OUT_OF_MEMORY, 2);
      write420(state, src, width, height, chroma);
      break;
    default:
      // The input colour space is still unset here, so the file keeps an unspecified one.
      jpeg_set_defaults(&compress);
      jpeg_set_quality(&compress, quality, TRUE);
      compress.in_color_space = JCS_YCbCr;
      setRawSampling(compress, 1);
      jpeg_start_compress(&compress, FALSE);
      if (!allocateRows(state.rows, width)) ERREXIT1(&compress, JERR_OUT_OF_MEMORY, 2);
      write422(state, src, width, height, chroma);
      break;
  }
  jpeg_finish_compress(&compress);
  return true;
}

}  // namespace

int64_t zrJpegInitialBufferSize(int32_t quality, int32_t width, int32_t height) {
  const double scale = std::pow(std::clamp(quality, 0, 100) / 100.0, 5);
  const double area = static_cast<double>(std::max(width, 0)) * std::max(height, 0);
  return std::max(static_cast<int64_t>(scale * area), kMinOutputBuffer);
}

uint8_t* zrEncodeJpeg(const uint8_t* src, int32_t width, int32_t height, int32_t* outSize,
                      int32_t quality, ZRJpegFormat format) {
  if (outSize) *outSize = 0;
  if (!src || !outSize) return nullptr;
  if (!addressable(width, height, format)) {
    zrLogError("jpeg error: a %d x %d image is larger than this system's address space", width,
               height);
    return nullptr;
  }
  auto* state = static_cast<EncodeState*>(std::calloc(1, sizeof(EncodeState)));
  if (!state) {
    zrLogError("jpeg error: memory allocation failed");
    return nullptr;
  }
  state->destination.capacity =
      static_cast<size_t>(zrJpegInitialBufferSize(quality, width, height));
  bool ok = encode(*state, src, width, height, quality, format);
  if (state->created) jpeg_destroy_compress(&state->compress);
  zrFree(state->rows.lumaCopies);
  zrFree(state->rows.cbCopies);
  zrFree(state->rows.crCopies);
  // The host reads the length as 32 bits.
  if (ok && state->destination.length > INT32_MAX) {
    zrLogError("jpeg error: a stream of %zu bytes is longer than its length can say",
               state->destination.length);
    ok = false;
  }
  uint8_t* stream = state->destination.buffer;
  if (ok) {
    *outSize = static_cast<int32_t>(state->destination.length);
  } else {
    std::free(stream);
    stream = nullptr;
  }
  std::free(state);
  return stream;
}

int32_t zrWriteJpegFile(const char* path, const uint8_t* src, int32_t width, int32_t height,
                        int32_t quality, ZRJpegFormat format) {
  int32_t size = 0;
  uint8_t* stream = zrEncodeJpeg(src, width, height, &size, quality, format);
  if (!stream) return -1;
  FILE* file = path ? std::fopen(path, "wb") : nullptr;
  if (!file) {
    std::free(stream);
    return -1;
  }
  const bool written = std::fwrite(stream, static_cast<size_t>(size), 1, file) == 1;
  std::free(stream);
  const bool closed = std::fclose(file) == 0;
  return written && closed ? 0 : -1;
}
