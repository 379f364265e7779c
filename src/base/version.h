// The base library's version, with the build's date, time and source revision.
#pragma once

// The source revision, given by the build; forty zeros when it is not known.
#ifndef LUMENSTACK_REVISION
#define LUMENSTACK_REVISION "0000000000000000000000000000000000000000"
#endif

// The system and word size the code is built for, as the version strings name them.
#if defined(__ANDROID__) && !defined(__LP64__)
#define ZR_BUILD_PLATFORM "Android/32-bit"
#elif defined(__ANDROID__)
#define ZR_BUILD_PLATFORM "Android/64-bit"
#elif defined(__LP64__)
#define ZR_BUILD_PLATFORM "Linux/64-bit"
#else
#define ZR_BUILD_PLATFORM "Linux/32-bit"
#endif

// What every version string of the library ends with: "(<platform>, <build date> <build time>,
// <source revision>)". A macro, so that each string stays one literal; the date and time are
// those of the file that uses it.
#define ZR_BUILD_STAMP "(" ZR_BUILD_PLATFORM ", " __DATE__ " " __TIME__ ", " LUMENSTACK_REVISION ")"

// A constant of the build, such as "ZRBase v1.12.0 (Linux/64-bit, Dec 28 2026 17:55:22, <40
// hexadecimal digits>)".
const char* zrBaseVersion();
