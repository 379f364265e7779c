// The base library's version, with the build's date, time and source revision.
#pragma once

// A constant of the build, such as "ZRBase v1.12.0 (Linux/64-bit, Dec 28 2026 17:55:22, <40
// hexadecimal digits>)".
const char* zrBaseVersion();
