/*
 * Hands each parallel part its share of the chroma rows and checks that three planes fit together,
 * so that row loops can index whole blocks without testing bounds per pixel.
 */
#include "tone/curve_apply_job.h"

#include "base/log.h"
#include "base/work_split.h"

int zrSplitCurveRows(int part, int parts, bool, ZRCurveApplyJob& job) {
  // Reads endRow as the total and then overwrites it, so each part must start from its own copy of
  // the caller's job.
  const ZRSpan rows = zrEvenShare(part, parts, {0, job.endRow});
  job.firstRow = rows.first;
  job.endRow = rows.end;
  return parts - 1;
}

bool zrCheckChromaBlocks(const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                         const char* caller) {
  if (!y || !u || !v || !y->data || !u->data || !v->data) {
    zrLogError("%s: missing plane", caller);
    return false;
  }
  if (u->width < 0 || u->height < 0 || v->width != u->width || v->height != u->height) {
    zrLogError("%s: chroma planes %d x %d and %d x %d differ", caller, u->width, u->height,
               v->width, v->height);
    return false;
  }
  // Must come before zrChromaBlockSize, which divides by u->width.
  if (u->width == 0) return true;
  const int64_t block = zrChromaBlockSize(*y, *u);
  if (y->width < block * u->width || y->height < block * u->height) {
    zrLogError("%s: luma %d x %d does not cover chroma %d x %d", caller, y->width, y->height,
               u->width, u->height);
    return false;
  }
  return true;
}
