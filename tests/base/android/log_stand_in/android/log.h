// The part of the phone's log library that the platform layer and its test use, for systems that
// do not ship the library itself. Laid out as the library's own header.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct __android_logger_data {
  size_t struct_size;
  int buffer_id;
  int priority;
  const char* tag;
  const char* file;
  unsigned int line;
};

typedef void (*__android_logger_function)(const struct __android_logger_data* logger_data,
                                          const char* message);

int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((__format__(printf, 3, 4)));
void __android_log_set_logger(__android_logger_function logger);

#ifdef __cplusplus
}
#endif
