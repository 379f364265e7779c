/*
 * Joins the version and the build stamp into one literal.
 */
#include "base/version.h"

const char* zrBaseVersion() { return "ZRBase v1.12.0 " ZR_BUILD_STAMP; }
