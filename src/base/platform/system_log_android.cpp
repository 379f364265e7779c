#include <dlfcn.h>

#include "base/platform/system_log.h"

// Declared here so that this file also builds, and is tested, away from Android.
extern "C" [[gnu::visibility("default")]] int __android_log_print(int priority, const char* tag,
                                                                  const char* format, ...);

namespace {

const char* loaderError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

}  // namespace

ZRPropertyLookup zrSystemFindPropertyGet() {
  // Never closed: the function is used for the life of the process.
  void* library = dlopen("libcutils.so", RTLD_LAZY);
  if (!library) return {false, nullptr, loaderError()};
  const auto function = reinterpret_cast<ZRPropertyGet>(dlsym(library, "property_get"));
  return {true, function, function ? nullptr : loaderError()};
}

void zrSystemWriteLog(int priority, const char* tag, const char* text, bool) {
  __android_log_print(priority, tag, "%s", text);
}
