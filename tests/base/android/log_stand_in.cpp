// Stands in for the phone's log library where the system has none: formats each line and hands it
// to the logger that the test set, or writes it to standard error.
#include <android/log.h>

#include <cstdarg>
#include <cstdio>

namespace {
__android_logger_function gLogger = nullptr;
}  // namespace

extern "C" [[gnu::visibility("default")]] void __android_log_set_logger(
    __android_logger_function logger) {
  gLogger = logger;
}

extern "C" [[gnu::visibility("default")]] int __android_log_print(int priority, const char* tag,
                                                                  const char* format, ...) {
  char text[4096];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  const __android_logger_data data{sizeof data, -1, priority, tag, nullptr, 0};
  if (gLogger) {
    gLogger(&data, text);
  } else {
    std::fprintf(stderr, "%s: %s\n", tag, text);
  }
  return 1;
}
