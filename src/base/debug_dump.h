// Raw dumps of planes and arrays, for looking at intermediate results on a desk. A dump file is
// three 32-bit words in the machine's byte order, dim1, dim2 and dim3 (the writers store 1), then
// dim1 x dim2 x dim3 samples row after row.
#pragma once

#include <cstdint>

// Write dim1 x dim2 samples with the header {dim1, dim2, 1} and log the path. 1 when the whole
// file was written and closed, else -1.
int32_t zrSaveFloatDump(const char* path, const float* data, uint32_t dim1, uint32_t dim2);
int32_t zrSaveByteDump(const char* path, const uint8_t* data, uint32_t dim1, uint32_t dim2);
int32_t zrSaveIntDump(const char* path, const int32_t* data, uint32_t dim1, uint32_t dim2);
int32_t zrSaveUint16Dump(const char* path, const uint16_t* data, uint32_t dim1, uint32_t dim2);

// Reads the header. 1, or -1 when the file cannot be opened or is shorter than the header.
int32_t zrReadDumpHeader(const char* path, uint32_t* dim1, uint32_t* dim2, uint32_t* dim3);

// Read a whole dump. With *buffer null they allocate it (zrMalloc; the caller releases it with
// zrFree) and ignore `capacity`; otherwise the samples go into *buffer, which holds `capacity`
// samples. 1 on success; -1 when the file cannot be opened or is short, when its size does not fit
// 32 bits or the buffer, and when the buffer cannot be allocated (nothing is then allocated).
int32_t zrLoadByteDump(const char* path, uint8_t** buffer, uint32_t capacity, uint32_t* dim1,
                       uint32_t* dim2, uint32_t* dim3);
int32_t zrLoadFloatDump(const char* path, float** buffer, uint32_t capacity, uint32_t* dim1,
                        uint32_t* dim2, uint32_t* dim3);
