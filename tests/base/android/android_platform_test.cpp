// The phone's side of the platform layer, run against the phone's own log library where the
// system ships one, and against a stand-in for its property library.
#include <android/log.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"

extern "C" void standInSetProperty(const char* name, const char* value);

namespace {

struct LoggedLine {
  int priority;
  std::string tag;
  std::string text;
};
std::vector<LoggedLine> gLogged;

// What the log library hands on, after its own formatting.
void keepLine(const __android_logger_data* data, const char* message) {
  gLogged.push_back({data->priority, data->tag ? data->tag : "", message});
}

std::string realPath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? resolved : path;
}

// The layer's lines must reach the library that the build linked (the system's where it has one),
// not a definition inside the test.
TEST(AndroidPlatform, TheLogFunctionComesFromTheLinkedLibrary) {
  Dl_info where{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&__android_log_print), &where), 0);
  EXPECT_EQ(realPath(where.dli_fname), realPath(LUMENSTACK_LOG_LIBRARY));
}

TEST(AndroidPlatform, EveryLineGoesToTheSystemLogAsText) {
  __android_log_set_logger(keepLine);
  gLogged.clear();
  zrLogInfo("progress %d%%", 50);
  zrLogError("%s", "a %s that must not be expanded again");
  ASSERT_EQ(gLogged.size(), 2u);
  EXPECT_EQ(gLogged[0].priority, 4);
  EXPECT_EQ(gLogged[0].tag, "Tamvero");
  EXPECT_EQ(gLogged[0].text, "progress 50%");
  EXPECT_EQ(gLogged[1].priority, 6);
  EXPECT_EQ(gLogged[1].text, "a %s that must not be expanded again");
}

TEST(AndroidPlatform, VerboseComesFromThePropertyLibrary) {
  ASSERT_EQ(zrLoadPropertyGet(), 0);
  const struct {
    const char* value;
    int verbose;
  } cases[] = {{"1", 1}, {"0", 0}, {"-1", 1}, {nullptr, 0}, {"on", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    standInSetProperty("persist.camera.lumenstack.log", c.value);
    zrReadLogProperty("persist.camera.lumenstack.log");
    EXPECT_EQ(zrVerboseLogEnabled.load(), c.verbose);
  }
}

}  // namespace
