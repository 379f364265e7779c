// Work over several frames and their bands at once as one flat loop of items: the pool runs one
// loop at a time, so a per-frame loop cannot hold a per-band loop of its own. Item i is member
// i % members of group i / members; each part of the loop runs a run of consecutive items, cut in
// proportion to the part. Parts run in no fixed order, so each item must write outputs of its own.
#pragma once

#include <cstdint>

#include "base/parallel_for.h"
#include "base/work_split.h"

// One part's run of items, and what every item reads.
template <class Context>
struct ZRItemRun {
  const Context* context;
  int32_t members;  // Per group, at least 1.
  ZRSpan items;     // group x members + member.
};

// Walks the run group by group, so that no item costs a division.
template <auto Item, class Context>
void zrRunItemRun(const ZRItemRun<Context>& run) {
  if (run.items.empty()) return;
  const Context& context = *run.context;
  const int32_t members = run.members;
  int32_t group = run.items.first / members;
  int32_t member = run.items.first % members;
  for (int32_t left = run.items.size(); left > 0; --left) {
    Item(context, group, member);
    if (++member == members) {
      member = 0;
      ++group;
    }
  }
}

template <class Context>
void zrSplitItemRun(int part, int parts, bool, ZRItemRun<Context>& run) {
  run.items = zrProportionalShare(part, parts, run.items);
}

// Calls Item(context, group, member), a `void (const Context&, int32_t, int32_t)`, once for each
// member of each group, on up to `cores` cores as zrParallelFor counts them. A single item runs on
// the caller; no groups or no members run nothing. groups x members must fit in int32_t (frames
// times bands or blocks do by far). The context outlives the call.
template <auto Item, class Context>
void zrRunItems(const Context& context, int32_t groups, int32_t members, int32_t cores) {
  if (groups < 1 || members < 1) return;
  const int32_t items = groups * members;
  zrRunParallel<zrRunItemRun<Item, Context>, zrSplitItemRun<Context>>(
      ZRItemRun<Context>{&context, members, {0, items}}, items > 1 ? cores : 1);
}
