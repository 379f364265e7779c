/*
 * Joins the version text and the build stamp into one constant.
 */
#include "engine/engine_version.h"

#include "base/version.h"

const char* zrLumenstackVersion() { return "ZRLumenstackAPI v2.5.1 " ZR_BUILD_STAMP; }
