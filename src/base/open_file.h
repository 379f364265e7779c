// An open C stream that is closed whichever way its scope ends.
#pragma once

#include <cstdio>
#include <utility>

struct ZROpenFile {
  explicit ZROpenFile(std::FILE* opened) : handle(opened) {}
  ZROpenFile(const ZROpenFile&) = delete;
  ZROpenFile& operator=(const ZROpenFile&) = delete;
  ~ZROpenFile() {
    if (handle) std::fclose(handle);
  }

  explicit operator bool() const { return handle != nullptr; }
  std::FILE* get() const { return handle; }

  // Closes now, so that a writer can tell whether its bytes reached the file; false when the close
  // fails.
  bool close() { return std::fclose(std::exchange(handle, nullptr)) == 0; }

  std::FILE* handle;
};
