/*
 * Narrows a job's row band in place to one part's share and leaves the other fields alone, so a
 * pass run on the job afterwards walks just those rows.
 */
#include "filters/chroma/chroma_pass_job.h"

#include "base/even_row_split.h"

template <class Sample>
void zrChromaSplitRowsEven(int part, int parts, ZRChromaFilterJobOf<Sample>& job) {
  // The band is both input and output: each part must start from a job holding the whole band, as
  // a second call would split the share again.
  const ZRSpan rows = zrEvenRowSplit(part, parts, {job.firstRow, job.endRow});
  job.firstRow = rows.first;
  job.endRow = rows.end;
}

template <class Sample>
void zrChromaSplitRowsGuided(int part, int parts, ZRChromaFilterJobOf<Sample>& job) {
  const ZRSpan rows = zrGuidedEvenRowSplit(part, parts, {job.firstRow, job.endRow});
  job.firstRow = rows.first;
  job.endRow = rows.end;
}

template <class Sample>
void zrChromaSplitRows(int part, int parts, bool pooled, ZRChromaFilterJobOf<Sample>& job) {
  if (pooled) {
    zrChromaSplitRowsGuided(part, parts, job);
  } else {
    zrChromaSplitRowsEven(part, parts, job);
  }
}

// The header only declares these templates, so another sample width will not link until it is
// instantiated here.
template void zrChromaSplitRowsEven(int, int, ZRChromaFilterJob&);
template void zrChromaSplitRowsEven(int, int, ZRChromaFilterJob16&);
template void zrChromaSplitRowsGuided(int, int, ZRChromaFilterJob&);
template void zrChromaSplitRowsGuided(int, int, ZRChromaFilterJob16&);
template void zrChromaSplitRows(int, int, bool, ZRChromaFilterJob&);
template void zrChromaSplitRows(int, int, bool, ZRChromaFilterJob16&);
