// The library's version string.
#pragma once

// "ZRLumenstackAPI v2.5.1 (<platform>, <build date> <build time>, <source revision>)", a constant.
const char* zrLumenstackVersion();
