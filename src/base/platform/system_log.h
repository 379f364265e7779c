// Where log lines go and where system properties come from. One source file per system.
#pragma once

// Numbered as in Android's log.
enum ZRLogPriority : int { kLogInfo = 4, kLogWarning = 5, kLogError = 6 };

// Copies a property's value, or the default when it is absent, into a buffer of at least 92 bytes.
using ZRPropertyGet = int (*)(const char* name, char* value, const char* defaultValue);

struct ZRPropertyLookup {
  bool libraryFound;
  ZRPropertyGet function;  // Null when the library or the function is missing.
  const char* error;       // The loader's reason then.
};

ZRPropertyLookup zrSystemFindPropertyGet();

// Android's log takes every line. Elsewhere lines go to standard error, and information lines only
// when `verbose` is set. C linkage lets the tests intercept this at link time.
extern "C" void zrSystemWriteLog(int priority, const char* tag, const char* text, bool verbose);
