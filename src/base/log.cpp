/*
 * Formats messages into a fixed stack buffer and passes them to the platform's log together with
 * the verbose flag. The flag comes from a system property: zrLoadPropertyGet must find the reader
 * first, then zrReadLogProperty can use it. Both shared values are atomic, so logging threads may
 * run meanwhile.
 */
#include "base/log.h"

#include <cstdarg>
#include <cstdlib>

std::atomic<int32_t> zrVerboseLogEnabled{0};
std::atomic<ZRPropertyGet> Link_property_get{nullptr};

namespace {

constexpr size_t kMessageSize = 4096;
constexpr size_t kPropertyValueSize = 256;

void writeMessage(int priority, const char* tag, const char* format, va_list arguments) {
  char text[kMessageSize];
  vsnprintf(text, sizeof text, format, arguments);
  zrSystemWriteLog(priority, tag, text, zrVerboseLogEnabled != 0);
}

}  // namespace

void zrLog(FILE*, int priority, const char* tag, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  writeMessage(priority, tag, format, arguments);
  va_end(arguments);
}

void zrLogInfo(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  writeMessage(kLogInfo, kLogTag, format, arguments);
  va_end(arguments);
}

void zrLogWarning(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  writeMessage(kLogWarning, kLogTag, format, arguments);
  va_end(arguments);
}

void zrLogError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  writeMessage(kLogError, kLogTag, format, arguments);
  va_end(arguments);
}

void zrLogVerbose(const char* format, ...) {
  // Tested before any formatting, so a silent call costs only one atomic load.
  if (zrVerboseLogEnabled == 0) return;
  va_list arguments;
  va_start(arguments, format);
  writeMessage(kLogInfo, kLogTag, format, arguments);
  va_end(arguments);
}

int zrLoadPropertyGet() {
  const ZRPropertyLookup lookup = zrSystemFindPropertyGet();
  if (!lookup.libraryFound) {
    zrLogInfo("ERROR: could not dlopen libcutils.so: %s", lookup.error);
    return 1;
  }
  // Stored even when null, which later makes zrReadLogProperty return early.
  Link_property_get = lookup.function;
  if (!lookup.function) {
    zrLogInfo("ERROR: could not dlsym Link_property_get: %s", lookup.error);
    return 1;
  }
  return 0;
}

void zrReadLogProperty(const char* name) {
  // Loaded once, so that the pointer tested is the pointer called.
  const ZRPropertyGet propertyGet = Link_property_get;
  if (!propertyGet) return;
  char value[kPropertyValueSize] = {};
  propertyGet(name, value, "0");
  // Text without leading digits parses as 0 and clears the flag; "12x" parses as 12 and sets it to
  // 1.
  zrVerboseLogEnabled = std::strtol(value, nullptr, 10) != 0;
}
