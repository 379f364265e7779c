// The phone's side of the platform layer, run against stand-ins for its log and property library.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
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

}  // namespace

extern "C" int __android_log_print(int priority, const char* tag, const char* format, ...) {
  char text[8192];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  gLogged.push_back({priority, tag, text});
  return 1;
}

namespace {

TEST(AndroidPlatform, EveryLineGoesToTheSystemLogAsText) {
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
