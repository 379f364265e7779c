#include "base/version.h"

#ifndef LUMENSTACK_REVISION
#define LUMENSTACK_REVISION "0000000000000000000000000000000000000000"
#endif

#if defined(__ANDROID__) && !defined(__LP64__)
#define ZR_PLATFORM_PREFIX "ZRBase v1.12.0 (Android/32-bit, "
#elif defined(__ANDROID__)
#define ZR_PLATFORM_PREFIX "ZRBase v1.12.0 (Android/64-bit, "
#elif defined(__LP64__)
#define ZR_PLATFORM_PREFIX "ZRBase v1.12.0 (Linux/64-bit, "
#else
#define ZR_PLATFORM_PREFIX "ZRBase v1.12.0 (Linux/32-bit, "
#endif

const char* zrBaseVersion() {
  return ZR_PLATFORM_PREFIX __DATE__ " " __TIME__ ", " LUMENSTACK_REVISION ")";
}
