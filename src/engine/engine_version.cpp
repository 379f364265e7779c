#include "engine/engine_version.h"

#ifndef LUMENSTACK_REVISION
#define LUMENSTACK_REVISION "0000000000000000000000000000000000000000"
#endif

#if defined(__ANDROID__) && !defined(__LP64__)
#define ZR_API_PREFIX "ZRLumenstackAPI v2.5.1 (Android/32-bit, "
#elif defined(__ANDROID__)
#define ZR_API_PREFIX "ZRLumenstackAPI v2.5.1 (Android/64-bit, "
#elif defined(__LP64__)
#define ZR_API_PREFIX "ZRLumenstackAPI v2.5.1 (Linux/64-bit, "
#else
#define ZR_API_PREFIX "ZRLumenstackAPI v2.5.1 (Linux/32-bit, "
#endif

const char* zrLumenstackVersion() {
  return ZR_API_PREFIX __DATE__ " " __TIME__ ", " LUMENSTACK_REVISION ")";
}
