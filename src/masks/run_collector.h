// The run walker behind every run-based labelling: rows are cut into runs by the caller, and each
// finished run joins the components of the previous row's runs that it touches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "masks/component_runs.h"

// Joins `run` to the components of the previous row's runs that it touches, searching that row's
// list from *search (the list ends with a run whose x0 is INT32_MAX). Runs touch when they overlap
// or meet diagonally and `touch` agrees. The first touching component takes the run; every other
// one that differs is merged with it, and its slot goes into `empty`. A run that touches nothing
// opens a component in the table of `slots` slots. Returns false when that needed a slot and none
// was free.
template <class Run, class Touch>
bool zrAttachRun(Run* run, ZRRun* const* previousRow, int32_t* search, ZRBlob* blobs, int32_t slots,
                 int32_t* count, ZREmptySlots* empty, Touch touch) {
  int32_t i = *search;
  for (;; ++i) {
    ZRRun* above = previousRow[i];
    if (above->x0 > run->x1 + 1) break;
    // Runs refused a component, and runs of other ranges, are passed over.
    if (!above->blob || above->x1 < run->x0 - 1 || !touch(*run, *static_cast<Run*>(above))) {
      continue;
    }
    ZRBlob* blob = above->blob;
    if (!run->blob) {
      run->blob = blob;
      blob->x0 = std::min(blob->x0, run->x0);
      blob->x1 = std::max(blob->x1, run->x1);
      blob->y1 = run->y;
      if (run->flag == 1) blob->flag = 1;
      blob->tail->next = run;
      blob->tail = run;
    } else if (blob != run->blob) {
      ZRBlob* merged = run->blob;
      zrMergeBlobs(merged, blob);
      empty->add(merged->index);
    }
  }
  // The last run looked at may reach past this one; the next run of the row must meet it too.
  if (i >= 1 && previousRow[i - 1]->x1 > run->x1) --i;
  *search = i;
  return run->blob || zrNewBlob(count, blobs, slots, run, empty) == 0;
}

// Collects the runs of one image into a component table and a run table, of the fixed sizes of
// component_runs.h unless `capacity` says otherwise. The tables need not be cleared.
template <class Run>
class ZRRunCollector {
 public:
  ZRRunCollector(ZRBlob* blobs, Run* runs, ZRComponentCapacity capacity = {})
      : blobs_(blobs), runs_(runs), capacity_(capacity) {
    endMarker_ = &runs_[capacity_.runs - 1];
    *endMarker_ = Run{};
    endMarker_->x0 = INT32_MAX;
    endMarker_->x1 = INT32_MAX;
    rows_[0][0] = endMarker_;
    rows_[1][0] = endMarker_;
  }
  ZRRunCollector(const ZRRunCollector&) = delete;
  ZRRunCollector& operator=(const ZRRunCollector&) = delete;

  // Adds a run with the fields of `prototype` (its component and next run are ignored) to the
  // current row and joins it. Refused, marking the collection as overflowed, when a table is full.
  template <class Touch>
  void add(const Run& prototype, Touch touch) {
    if (runCount_ == capacity_.runs - 1 || currentCount_ == kComponentRowRuns - 1) {
      runsRefused_ = true;
      return;
    }
    Run* run = &runs_[runCount_++];
    *run = prototype;
    run->blob = nullptr;
    run->next = nullptr;
    current()[currentCount_++] = run;
    if (!zrAttachRun(run, previous(), &search_, blobs_, capacity_.blobs, &blobCount_, &empty_,
                     touch)) {
      componentsRefused_ = true;
    }
  }

  void add(const Run& prototype) {
    add(prototype, [](const Run&, const Run&) { return true; });
  }

  void endRow() {
    current()[currentCount_] = endMarker_;
    currentRow_ ^= 1;
    currentCount_ = 0;
    search_ = 0;
  }

  int32_t count() const { return blobCount_; }
  bool overflowed() const { return runsRefused_ || componentsRefused_; }
  // Runs were left out of the tables, so components may lack some of theirs.
  bool runsRefused() const { return runsRefused_; }
  // Runs found no component slot, and belong to none.
  bool componentsRefused() const { return componentsRefused_; }

 private:
  ZRRun** current() { return rows_[currentRow_]; }
  ZRRun** previous() { return rows_[currentRow_ ^ 1]; }

  ZRBlob* blobs_;
  Run* runs_;
  ZRComponentCapacity capacity_;
  Run* endMarker_;
  int32_t runCount_ = 0;
  int32_t blobCount_ = 0;
  ZRRun* rows_[2][kComponentRowRuns];
  int32_t currentRow_ = 0;
  int32_t currentCount_ = 0;
  int32_t search_ = 0;
  ZREmptySlots empty_;
  bool runsRefused_ = false;
  bool componentsRefused_ = false;
};

// Calls visit(x, y) for each pixel of the component, run by run.
template <class Visit>
void zrForEachBlobPixel(const ZRBlob* blob, Visit visit) {
  if (!blob) return;
  for (const ZRRun* run = blob->head; run; run = run->next) {
    for (int32_t x = run->x0; x <= run->x1; ++x) visit(x, run->y);
  }
}
