/*
 * Checks a rectangle of rows and columns, packs it into a job and runs that job in parts over the
 * parallel-for. The splitter narrows each part's rows, and the body hands them to the merge kernel
 * as the area to write. The full rectangle travels beside them unchanged, so a part computes
 * positions from the same origin wherever its rows begin.
 */
#include "warp/warp_single_rows.h"

#include <algorithm>

#include "base/log.h"
#include "base/parallel_for.h"
#include "warp/warp_dispatch.h"

namespace {

bool planeUsable(const ZRGrayImage* plane) {
  return plane != nullptr && plane->data != nullptr && plane->width > 0 && plane->height > 0;
}

}  // namespace

int32_t zrWarpSingleRows(const ZRGrayImage* input, const ZRGrayImage* output,
                         const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                         int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow,
                         int32_t samplingCode, int32_t cores) {
  if (!planeUsable(input) || !planeUsable(output) || sampleMaps == nullptr) {
    zrLogError("zrWarpSingleRows: a plane or the transform is missing");
    return 1;
  }
  // Both ends are inclusive, so x1 equal to the width already lies one column outside.
  if (x0 < 0 || firstRow < 0 || x1 >= output->width || lastRow >= output->height) {
    zrLogError("zrWarpSingleRows: columns %d to %d, rows %d to %d leave the %d x %d output", x0, x1,
               firstRow, lastRow, output->width, output->height);
    return 1;
  }
  // The row range goes in twice: the splitter cuts the first pair, while the last pair keeps the
  // whole rectangle.
  const ZRWarpSingleRowsJob job{firstRow, lastRow, input,        output,   forwardMaps, sampleMaps,
                                x0,       x1,      samplingCode, firstRow, lastRow};
  zrRunParallel<zrWarpSingleRowsBody, zrWarpSingleSplit>(job, cores);
  return 0;
}

void zrWarpSingleRowsBody(ZRWarpSingleRowsJob& job) {
  // The splitter marks a part without rows by a first row past its last.
  if (job.firstRow > job.lastRow) return;
  const ZRWarpPlaneTable planes[2] = {*job.input, *job.output};
  const ZRRect rect{job.x0, job.rectFirstRow, job.x1, job.rectLastRow};
  const ZRRect written{job.x0, job.firstRow, job.x1, job.lastRow};
  if (job.samplingCode == 1) {
    zrWarpMergePlane<1, kWarpMapWeights, 1, 1>(planes, nullptr, &rect, job.sampleMaps,
                                               job.forwardMaps, 1, 1, 0, 0, nullptr, &written);
  } else {
    zrWarpMergePlane<1, kWarpMapWeights, 0, 1>(planes, nullptr, &rect, job.sampleMaps,
                                               job.forwardMaps, 1, 1, 0, 0, nullptr, &written);
  }
}

// On entry the job must still hold the whole range, since every part walks the cuts again from the
// first row.
void zrWarpSingleSplit(int part, int parts, bool, ZRWarpSingleRowsJob& job) {
  const int32_t first = job.firstRow;
  const int32_t last = job.lastRow;
  if (part < 0 || parts < 1) {
    job.firstRow = last + 1;
    return;
  }
  // Rows 0 to 9 in 3 parts: perPart is 3, run is 4, giving 0-3, 4-7 and 8-9. An even perPart grows
  // by 2, so 8 rows in 4 parts use runs of 4 and leave the last two parts empty, with first row 8
  // and last row 7.
  const int32_t perPart = (last - first + 1) / parts;
  const int32_t run = perPart % 2 != 0 ? perPart + 1 : perPart + 2;
  int32_t start = first;
  int32_t end = first - 1;
  for (int index = 0; index <= part; ++index) {
    start = end + 1;
    end = index < parts - 1 ? std::min(start + run - 1, last) : last;
  }
  job.firstRow = start;
  job.lastRow = end;
}
