/*
 * Reads and writes uncompressed BMP files through C streams, and creates and frees images of three
 * 32-bit samples per pixel. Reading is sequential: readHeader consumes the 54 header bytes and
 * checks the size, then readPixels, which does not seek, takes the rows from where the stream
 * stands, so the two must run in that order on one handle. BmpHeader carries the fields between
 * them and supplies the row sizes for reading and writing alike. Pixel rows are dense in memory;
 * the pads exist only in the file.
 */
#include "image/bmp_files.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/memory.h"
#include "base/open_file.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kHeaderSize = kFileHeaderSize + kInfoHeaderSize;
constexpr int32_t kRgbBits = 24;

struct BmpHeader {
  int32_t width;
  int32_t height;
  int32_t bits;
  uint32_t compression;
  uint32_t dataOffset;

  // A depth below 8 bits makes this 0, and readHeader then refuses the file because pixelBytes()
  // is below 1.
  int64_t rowBytes() const { return int64_t{width} * (bits >> 3); }
  // Five pixels at 24 bits take 15 bytes, padded to (15 + 3) / 4 * 4 = 16.
  int64_t paddedRowBytes() const { return (rowBytes() + 3) / 4 * 4; }
  int64_t pixelBytes() const { return rowBytes() * height; }
};

uint32_t readLittle(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  // Starts at the most significant byte: 0x2C, 0x01 gives 0x01 first, then 0x01 << 8 | 0x2C = 300.
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

void writeLittle(uint8_t* bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads and checks the header; the messages name the caller.
enum class Reader { kCheck, kRead };

// Judges only the signature and the size. Compression and data offset are stored but left to
// readPixels, so CheckBmpImageInfo can accept a file that ReadBmpImage then refuses.
bool readHeader(std::FILE* file, Reader reader, const char* path, BmpHeader* header) {
  uint8_t bytes[kHeaderSize];
  if (std::fread(bytes, 1, kHeaderSize, file) != kHeaderSize) {
    if (reader == Reader::kCheck) {
      std::fprintf(stderr, "ERROR: CheckBmpImageInfo() fread(\"%s\") header failed\n", path);
    } else {
      std::fprintf(stderr, "ERROR: ReadBmpImage() fread(\"%s\") header failed\n", path);
    }
    return false;
  }
  header->width = static_cast<int32_t>(readLittle(bytes + 18, 4));
  // The BMP format marks top-down files with a negative height; those fail the height test below.
  header->height = static_cast<int32_t>(readLittle(bytes + 22, 4));
  // Through int16_t a depth of 32768 or more turns negative and is refused.
  header->bits = static_cast<int16_t>(readLittle(bytes + 28, 2));
  header->compression = readLittle(bytes + 30, 4);
  header->dataOffset = readLittle(bytes + 10, 4);
  const bool signed_ = bytes[0] == 'B' && bytes[1] == 'M';
  // The row is checked first, so that the product of a huge width, depth and height cannot
  // overflow.
  if (!signed_ || header->width < 1 || header->height < 1 || header->bits < 1 ||
      header->rowBytes() > INT32_MAX || header->pixelBytes() < 1 ||
      header->pixelBytes() > INT32_MAX) {
    std::fprintf(stderr, "ERROR: GetBmpImageHeader() failed\n");
    return false;
  }
  return true;
}

// Top-down for bottom-up, and at 24 bits R, G, B for B, G, R, in place.
void flipPixels(uint8_t* pixels, const BmpHeader& header) {
  const auto rowBytes = static_cast<size_t>(header.rowBytes());
  // Rows are swapped in pairs from the outside in; with an odd height the middle row stays where
  // it is.
  for (int32_t i = 0; i < header.height / 2; ++i) {
    std::swap_ranges(pixels + i * rowBytes, pixels + (i + 1) * rowBytes,
                     pixels + (header.height - 1 - i) * rowBytes);
  }
  if (header.bits != kRgbBits) return;
  for (size_t i = 0; i + 2 < rowBytes * header.height; i += 3) std::swap(pixels[i], pixels[i + 2]);
}

bool readPixels(std::FILE* file, const char* path, const BmpHeader& header, uint8_t* buf,
                int32_t flip) {
  // Pixels are taken straight from the current position, so anything between header and pixels,
  // such as a palette, would be read as pixel data.
  if (header.compression != 0 || header.dataOffset != kHeaderSize) {
    std::fprintf(stderr, "ERROR: GetBmpImageHeader() failed\n");
    return false;
  }
  const auto rowBytes = static_cast<size_t>(header.rowBytes());
  const auto padBytes = static_cast<size_t>(header.paddedRowBytes()) - rowBytes;
  for (int32_t row = 0; row < header.height; ++row) {
    uint8_t pad[4];
    // padBytes is 0 to 3, and a read of 0 bytes passes. The last row needs its pad too. When the
    // data run short, the rows read so far remain in buf.
    if (std::fread(buf + row * rowBytes, 1, rowBytes, file) != rowBytes ||
        std::fread(pad, 1, padBytes, file) != padBytes) {
      std::fprintf(stderr, "ERROR: ReadBmpImage() fread(\"%s\") data failed\n", path);
      return false;
    }
  }
  if (flip == 1) flipPixels(buf, header);
  return true;
}

// Looks at the last three characters only and needs no dot, so a path of just those letters
// passes. A null path counts as length 0 and fails.
bool endsWithBmp(const char* path) {
  const size_t length = path ? std::strlen(path) : 0;
  if (length < 3) return false;
  const char* end = path + length - 3;
  return std::tolower(end[0]) == 'b' && std::tolower(end[1]) == 'm' && std::tolower(end[2]) == 'p';
}

}  // namespace

int32_t CheckBmpImageInfo(const char* path, int32_t* width, int32_t* height,
                          int32_t* bitsPerPixel) {
  ZROpenFile file(path ? std::fopen(path, "rb") : nullptr);
  if (!file.handle) {
    std::fprintf(stderr, "ERROR: CheckBmpImageInfo() fopen(\"%s\") failed \n", path ? path : "");
    return 0;
  }
  BmpHeader header{};
  if (!readHeader(file.handle, Reader::kCheck, path, &header)) return 0;
  *width = header.width;
  *height = header.height;
  *bitsPerPixel = header.bits;
  return static_cast<int32_t>(header.pixelBytes());
}

int32_t ReadBmpImage(const char* path, uint8_t* buf, int32_t* width, int32_t* height,
                     int32_t* bitsPerPixel, int32_t flip) {
  ZROpenFile file(path ? std::fopen(path, "rb") : nullptr);
  if (!file.handle) {
    std::fprintf(stderr, "ERROR: ReadBmpImage() fopen(\"%s\") failed \n", path ? path : "");
    return 0;
  }
  BmpHeader header{};
  if (!readHeader(file.handle, Reader::kRead, path, &header)) return 0;
  *width = header.width;
  *height = header.height;
  *bitsPerPixel = header.bits;
  // The size is already stored here, so the caller has it even when the result is 0 because buf is
  // null or the pixels could not be read.
  return buf && readPixels(file.handle, path, header, buf, flip) ? 1 : 0;
}

int32_t WriteBmpImage(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                      int32_t bytesPerPixel, int32_t flip) {
  if (!path || !pixels || width < 1 || height < 1 || bytesPerPixel < 1) return 0;
  const BmpHeader header{width, height, 8 * bytesPerPixel, 0, kHeaderSize};
  const int64_t fileSize = int64_t{kHeaderSize} + header.paddedRowBytes() * height;
  if (fileSize > INT32_MAX) return 0;
  // Opening truncates an existing file, so the argument and size checks come first and a refused
  // call leaves that file as it was. A write that fails later leaves a partial file behind.
  ZROpenFile file(std::fopen(path, "wb+"));
  if (!file.handle) return 0;
  // Bytes not set below stay 0, among them the compression field at offset 30, which readPixels
  // requires to be 0.
  uint8_t bytes[kHeaderSize] = {'B', 'M'};
  writeLittle(bytes + 2, static_cast<uint32_t>(fileSize), 4);
  writeLittle(bytes + 10, kHeaderSize, 4);
  writeLittle(bytes + 14, kInfoHeaderSize, 4);
  writeLittle(bytes + 18, static_cast<uint32_t>(width), 4);
  writeLittle(bytes + 22, static_cast<uint32_t>(height), 4);
  writeLittle(bytes + 26, 1, 2);
  writeLittle(bytes + 28, static_cast<uint32_t>(header.bits), 2);
  if (std::fwrite(bytes, 1, kFileHeaderSize, file.handle) != kFileHeaderSize ||
      std::fwrite(bytes + kFileHeaderSize, 1, kInfoHeaderSize, file.handle) != kInfoHeaderSize) {
    return 0;
  }
  const auto rowBytes = static_cast<size_t>(header.rowBytes());
  const auto padBytes = static_cast<size_t>(header.paddedRowBytes()) - rowBytes;
  // At other pixel sizes flip 1 still reverses the row order but leaves the bytes within a pixel
  // alone.
  const bool swapRedBlue = flip == 1 && bytesPerPixel == 3;
  const uint8_t zeros[4] = {};
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* in = pixels + (flip == 1 ? height - 1 - row : row) * rowBytes;
    if (swapRedBlue) {
      // In chunks of whole pixels, so that the caller's pixels stay as they are.
      uint8_t chunk[3 * 256];
      for (size_t done = 0; done < rowBytes; done += sizeof chunk) {
        // Chunk size and rowBytes are both multiples of 3, so no pixel is split: a row of 300
        // pixels, 900 bytes, goes out as 768 and then 132.
        const size_t count = std::min(sizeof chunk, rowBytes - done);
        for (size_t i = 0; i < count; i += 3) {
          chunk[i] = in[done + i + 2];
          chunk[i + 1] = in[done + i + 1];
          chunk[i + 2] = in[done + i];
        }
        if (std::fwrite(chunk, 1, count, file.handle) != count) return 0;
      }
    } else if (std::fwrite(in, 1, rowBytes, file.handle) != rowBytes) {
      return 0;
    }
    if (std::fwrite(zeros, 1, padBytes, file.handle) != padBytes) return 0;
  }
  // Buffered bytes may fail only when they are flushed, so success is not known before the close.
  return file.close() ? 1 : 0;
}

// No stride is passed on, so the image's rows must be dense, 3 x width bytes each.
int32_t zrSaveRgbImageAsBmp(const ZRRgbImage* image, const char* path) {
  if (!image || !image->data || image->format != ZRRgbFormat::kRgb8 || !endsWithBmp(path)) {
    return 0;
  }
  return WriteBmpImage(path, image->data, image->width, image->height, 3, 1);
}

ZRRgbImage* zrLoadBmpAsRgbImage(const char* path) {
  if (!endsWithBmp(path)) return nullptr;
  ZROpenFile file(std::fopen(path, "rb"));
  if (!file.handle) {
    std::fprintf(stderr, "ERROR: CheckBmpImageInfo() fopen(\"%s\") failed \n", path);
    return nullptr;
  }
  BmpHeader header{};
  if (!readHeader(file.handle, Reader::kCheck, path, &header) || header.bits / 8 != 3) {
    return nullptr;
  }
  ZRRgbImage* image = zrCreateRgbImage(header.width, header.height, ZRRgbFormat::kRgb8);
  if (!image) return nullptr;
  // The return below relies on the release setting image to null after a failed read.
  if (!readPixels(file.handle, path, header, image->data, 1)) zrReleaseRgbImage(&image);
  return image;
}

ZRTriple32Image* zrCreateTriple32Image(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  ZROwned<ZRTriple32Image> image = zrMakeOwned<ZRTriple32Image>();
  ZRBuffer<int32_t> samples;
  // The 64-bit factor comes first so that the product is not formed in int32_t: 30000 x 30000
  // pixels need 2,700,000,000 samples.
  if (!image || !samples.allocate(int64_t{3} * width * height)) return nullptr;
  *image = {width, height, samples.release()};
  return image.release();
}

void zrReleaseTriple32Image(ZRTriple32Image** image) {
  if (!image || !*image) return;
  // The samples go first, since the pointer to them lives in the record.
  zrFree((*image)->data);
  zrFree(*image);
  *image = nullptr;
}
