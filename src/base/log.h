// The library's log, and the system property that makes it verbose.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "base/platform/system_log.h"

inline constexpr char kLogTag[] = "Tamvero";
inline constexpr char kLogProperty[] = "persist.camera.lumenstack.log";

// 1 while progress messages are wanted. Written by zrReadLogProperty alone.
extern std::atomic<int32_t> zrVerboseLogEnabled;

// The platform's property reader; null until zrLoadPropertyGet has found it.
extern std::atomic<ZRPropertyGet> Link_property_get;

// Writes one message, cut to 4,095 characters, to the platform's log. The stream is not used.
// Any thread may call this and the four short forms below.
[[gnu::format(printf, 4, 5)]] void zrLog(FILE*, int priority, const char* tag, const char* format,
                                         ...);

// zrLog with the library's tag.
[[gnu::format(printf, 1, 2)]] void zrLogInfo(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void zrLogWarning(const char* format, ...);
[[gnu::format(printf, 1, 2), gnu::cold]] void zrLogError(const char* format, ...);

// zrLogInfo, but only while zrVerboseLogEnabled is set.
[[gnu::format(printf, 1, 2)]] void zrLogVerbose(const char* format, ...);

// Looks up the platform's property reader. Returns 0 when it was found, else logs why and
// returns 1; the library then works normally, and never turns verbose.
int zrLoadPropertyGet();

// Sets zrVerboseLogEnabled when the property's value starts with a non-zero decimal integer and
// clears it otherwise. Does nothing without a property reader.
void zrReadLogProperty(const char* name);
