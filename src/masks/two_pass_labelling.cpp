// The two-pass 4-connected labelling. Nothing in the burst's road calls it.
#include <algorithm>
#include <cstdlib>

#include "base/log.h"
#include "base/memory.h"
#include "base/profile.h"
#include "masks/connected_components.h"

namespace {

// Halves the path on the way, which keeps every chain pointing at the same root.
uint32_t rootOf(uint32_t* parents, uint32_t label) {
  // A parent of 0 marks a root. That is free to use because label 0 is the background and is never
  // joined to anything, so parents[0] stays 0 and rootOf(0) returns 0.
  while (parents[label] != 0) {
    // With the chain 7, 5, 2 the entry of 7 is set to 2 and the walk goes on from 2. The test
    // matters when the parent is already a root: copying its 0 would turn this label into a root
    // and cut it from its class.
    if (parents[parents[label]] != 0) parents[label] = parents[parents[label]];
    label = parents[label];
  }
  return label;
}

// Joins the classes of two labels under the smaller root, so that every chain runs towards smaller
// labels and an equivalence once recorded is never lost.
void unite(uint32_t* parents, uint32_t a, uint32_t b) {
  const uint32_t rootA = rootOf(parents, a);
  const uint32_t rootB = rootOf(parents, b);
  // Equal roots match neither test, so no label becomes its own parent, which would make rootOf
  // loop for ever.
  if (rootA < rootB) parents[rootB] = rootA;
  if (rootB < rootA) parents[rootA] = rootB;
}

struct TwoPassTables {
  uint32_t* parents = nullptr;
  uint32_t* counts = nullptr;
  uint32_t* finals = nullptr;
  ZRBuffer<uint32_t> ownParents;
  ZRBuffer<uint32_t> ownCounts;
  ZRBuffer<uint32_t> ownFinals;

  // The caller's work memory must hold 3 * entries values, laid out as parents, counts, finals.
  // Only the first two are cleared, since finals is filled up to the last label before it is read.
  bool prepare(int64_t entries, uint32_t* work) {
    if (work) {
      parents = work;
      counts = work + entries;
      finals = work + 2 * entries;
    } else {
      if (!ownParents.tryAllocate(entries) || !ownCounts.tryAllocate(entries) ||
          !ownFinals.tryAllocate(entries)) {
        zrLogError("Memory allocation failed: zrTwoPass4ConnectedComponentsGray");
        return false;
      }
      parents = ownParents.data();
      counts = ownCounts.data();
      finals = ownFinals.data();
    }
    // New labels are handed out without touching this table, so the zeros here are what makes each
    // of them a root.
    std::fill_n(parents, entries, 0u);
    std::fill_n(counts, entries, 0u);
    return true;
  }
};

}  // namespace

// Final labels are the smallest first-pass label of their component and may have gaps. For the
// rows 5 0 5 and 5 5 5 the first pass uses labels 1 and 2 and joins them, so the function returns
// 2 with counts[1] = 5 and counts[2] = 0. The counts point into work when it is given; otherwise
// the buffer is released to the caller.
int32_t zrTwoPass4ConnectedComponentsGray(const ZRGrayImage* img, ZRIntImage* labels,
                                          uint32_t** outCounts, int32_t tolerance, uint32_t* work) {
  if (!outCounts) return 0;
  *outCounts = nullptr;
  if (!img || !img->data || img->width < 1 || img->height < 1 || !labels || !labels->data ||
      labels->width != img->width || labels->height != img->height) {
    zrLogError("zrTwoPass4ConnectedComponentsGray: bad images");
    return 0;
  }
  ZRProfileScope timing("zrTwoPass4ConnectedComponentsGray");
  // Every pixel may start a label of its own, and label 0 is the background.
  const int64_t entries = static_cast<int64_t>(img->area()) + 1;
  TwoPassTables tables;
  if (!tables.prepare(entries, work)) return 0;

  // Only neighbours are compared, so a slow ramp stays one component: 10, 12, 14 join at tolerance
  // 2 although the ends differ by 4.
  const auto close = [tolerance](uint8_t a, uint8_t b) { return std::abs(a - b) <= tolerance; };
  uint32_t next = 0;
  for (int32_t y = 0; y < img->height; ++y) {
    const uint8_t* row = img->row(y);
    const uint8_t* rowAbove = y > 0 ? img->row(y - 1) : nullptr;
    int32_t* rowLabels = labels->row(y);
    const int32_t* labelsAbove = y > 0 ? labels->row(y - 1) : nullptr;
    for (int32_t x = 0; x < img->width; ++x) {
      if (row[x] == 0) {
        rowLabels[x] = 0;
        continue;
      }
      // The label test keeps the background out even when the tolerance would admit it, such as a
      // pixel of 3 beside a 0 at tolerance 5.
      const bool left = x > 0 && rowLabels[x - 1] != 0 && close(row[x], row[x - 1]);
      const bool up = y > 0 && labelsAbove[x] != 0 && close(row[x], rowAbove[x]);
      const uint32_t leftLabel = left ? static_cast<uint32_t>(rowLabels[x - 1]) : 0;
      const uint32_t upLabel = up ? static_cast<uint32_t>(labelsAbove[x]) : 0;
      uint32_t label = 0;
      if (left && up) {
        label = std::min(leftLabel, upLabel);
        if (leftLabel != upLabel) unite(tables.parents, leftLabel, upLabel);
      } else if (left || up) {
        label = left ? leftLabel : upLabel;
      } else {
        label = ++next;
      }
      rowLabels[x] = static_cast<int32_t>(label);
    }
  }

  for (uint32_t label = 0; label <= next; ++label) {
    tables.finals[label] = rootOf(tables.parents, label);
  }
  for (size_t i = 0; i < labels->area(); ++i) {
    if (labels->data[i] < 1) continue;
    const uint32_t final = tables.finals[labels->data[i]];
    labels->data[i] = static_cast<int32_t>(final);
    ++tables.counts[final];
  }
  *outCounts = work ? tables.counts : tables.ownCounts.release();
  return static_cast<int32_t>(next);
}
