/*
 * Sends libjpeg's messages to the log and turns its errors into a jump: the error handler marks
 * the state, logs through the output hook, then leaves by longjmp, so it never returns to the
 * library.
 */
#include "image/jpeg_errors.h"

#include "base/log.h"

namespace {

constexpr int32_t kStateWarning = 1;
constexpr int32_t kStateError = 2;

ZRJpegErrorManager* managerOf(j_common_ptr common) {
  return reinterpret_cast<ZRJpegErrorManager*>(common->err);
}

}  // namespace

jpeg_error_mgr* zrSetUpJpegErrors(ZRJpegErrorManager* manager) {
  jpeg_error_mgr* errors = jpeg_std_error(&manager->pub);
  errors->error_exit = zrJpegErrorExit;
  errors->output_message = zrJpegOutputMessage;
  manager->state = 0;
  manager->reported = 0;
  return errors;
}

void zrJpegErrorExit(j_common_ptr common) {
  ZRJpegErrorManager* manager = managerOf(common);
  // Set before the output hook runs, because the hook chooses between the error and the warning
  // wording by this value.
  manager->state = kStateError;
  (*manager->pub.output_message)(common);
  longjmp(manager->jumpBuffer, 1);
}

void zrJpegOutputMessage(j_common_ptr common) {
  ZRJpegErrorManager* manager = managerOf(common);
  if (manager->reported) return;
  char message[JMSG_LENGTH_MAX];
  (*manager->pub.format_message)(common, message);
  if (manager->state == kStateError) {
    zrLogError("jpeg error: %s", message);
  } else {
    zrLogWarning("jpeg warning: %s", message);
    manager->state = kStateWarning;
  }
  manager->reported = 1;
}
