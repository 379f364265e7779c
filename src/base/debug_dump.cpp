#include "base/debug_dump.h"

#include <cstdio>

#include "base/log.h"
#include "base/memory.h"
#include "base/open_file.h"

namespace {

struct DumpHeader {
  uint32_t dim1;
  uint32_t dim2;
  uint32_t dim3;
};

template <class Sample>
int32_t saveDump(const char* message, const char* path, const Sample* data, uint32_t dim1,
                 uint32_t dim2) {
  if (!path) return -1;
  ZROpenFile file(std::fopen(path, "wb+"));
  if (!file) return -1;
  zrLogInfo(message, path);
  const DumpHeader header{dim1, dim2, 1};
  const size_t count = static_cast<size_t>(dim1) * dim2;
  bool complete = std::fwrite(&header, sizeof header, 1, file.get()) == 1;
  complete =
      complete && (count == 0 || std::fwrite(data, sizeof(Sample), count, file.get()) == count);
  complete = file.close() && complete;
  return complete ? 1 : -1;
}

bool readHeader(FILE* file, uint32_t* dim1, uint32_t* dim2, uint32_t* dim3) {
  DumpHeader header{};
  if (std::fread(&header, sizeof header, 1, file) != 1) return false;
  *dim1 = header.dim1;
  *dim2 = header.dim2;
  *dim3 = header.dim3;
  return true;
}

template <class Sample>
int32_t loadDump(const char* path, Sample** buffer, uint32_t capacity, uint32_t* dim1,
                 uint32_t* dim2, uint32_t* dim3) {
  if (!path) return -1;
  const ZROpenFile file(std::fopen(path, "rb"));
  if (!file || !readHeader(file.get(), dim1, dim2, dim3)) return -1;
  const uint64_t count = uint64_t{*dim1} * *dim2 * *dim3;
  if (count * sizeof(Sample) > UINT32_MAX) return -1;
  ZRBuffer<Sample> allocated;
  Sample* samples = *buffer;
  if (!samples) {
    if (count > 0 && !allocated.allocate(static_cast<int64_t>(count))) return -1;
    samples = allocated.data();
  } else if (count > capacity) {
    return -1;
  }
  if (count > 0 && std::fread(samples, sizeof(Sample), count, file.get()) != count) return -1;
  if (allocated) *buffer = allocated.release();
  return 1;
}

}  // namespace

int32_t zrSaveFloatDump(const char* path, const float* data, uint32_t dim1, uint32_t dim2) {
  return saveDump("SAVE FLOAT: %s", path, data, dim1, dim2);
}
int32_t zrSaveByteDump(const char* path, const uint8_t* data, uint32_t dim1, uint32_t dim2) {
  return saveDump("SAVE UCHAR: %s", path, data, dim1, dim2);
}
int32_t zrSaveIntDump(const char* path, const int32_t* data, uint32_t dim1, uint32_t dim2) {
  return saveDump("SAVE INT: %s", path, data, dim1, dim2);
}
int32_t zrSaveUint16Dump(const char* path, const uint16_t* data, uint32_t dim1, uint32_t dim2) {
  return saveDump("SAVE unsigned short: %s", path, data, dim1, dim2);
}

int32_t zrReadDumpHeader(const char* path, uint32_t* dim1, uint32_t* dim2, uint32_t* dim3) {
  if (!path) return -1;
  const ZROpenFile file(std::fopen(path, "rb"));
  return file && readHeader(file.get(), dim1, dim2, dim3) ? 1 : -1;
}

int32_t zrLoadByteDump(const char* path, uint8_t** buffer, uint32_t capacity, uint32_t* dim1,
                       uint32_t* dim2, uint32_t* dim3) {
  return loadDump(path, buffer, capacity, dim1, dim2, dim3);
}
int32_t zrLoadFloatDump(const char* path, float** buffer, uint32_t capacity, uint32_t* dim1,
                        uint32_t* dim2, uint32_t* dim3) {
  return loadDump(path, buffer, capacity, dim1, dim2, dim3);
}
