// The error handling that every JPEG call of the image module installs: messages go to the log,
// and an error returns to the call through a jump.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// A layout code of the JPEG layer, in the numbering of ZRImageType.
using ZRJpegFormat = int32_t;

// One lives on the stack of each encode or decode call. pub comes first: the library reaches the
// manager through its own pointer.
struct ZRJpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jumpBuffer;
  int32_t state;     // 0 nothing reported, 1 a warning, 2 an error.
  int32_t reported;  // 1 once a message has reached the log.
};

// Installs the manager as the library's error handler and returns what the object's err field
// takes. The caller sets the jump target before the first call that can fail.
jpeg_error_mgr* zrSetUpJpegErrors(ZRJpegErrorManager* manager);

// Marks the error, logs it and jumps back to jumpBuffer with the value 1.
[[noreturn]] void zrJpegErrorExit(j_common_ptr common);

// Logs the first message of a call only: "jpeg error: %s" at priority 6 for an error,
// "jpeg warning: %s" at priority 5 otherwise.
void zrJpegOutputMessage(j_common_ptr common);
