/*
 * Runs lists of many shapes through zrRunItems, with and without a thread pool, and counts the
 * visits to each item. The counters are atomic and reached through pointers, so parts on different
 * threads share them through one constant Visits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "base/item_list.h"
#include "base/parallel_for.h"
#include "support/pool.h"

namespace {

// Each item counts its own visit, and notes a visit outside the list or off the caller's thread.
struct Visits {
  std::atomic<int32_t>* marks;
  int32_t groups;
  int32_t members;
  std::thread::id caller;
  std::atomic<int32_t>* strays;
  std::atomic<int32_t>* elsewhere;
};

void visit(const Visits& visits, int32_t group, int32_t member) {
  // A stray visit returns before marking, since its index could fall outside the marks.
  if (group < 0 || group >= visits.groups || member < 0 || member >= visits.members) {
    ++*visits.strays;
    return;
  }
  ++visits.marks[group * visits.members + member];
  if (std::this_thread::get_id() != visits.caller) ++*visits.elsewhere;
}

TEST(ItemList, RunsEveryItemOnceForCountsAroundThePartCount) {
  for (const bool pooled : {false, true}) {
    for (const int32_t cores : {1, 3, 8}) {
      std::optional<ScopedPool> pool;
      if (pooled) pool.emplace(8);
      // Without the pool each core takes one part.
      const int32_t parts = cores <= 1 ? 1 : pooled ? zrPartsForCores(cores) : cores;
      for (const int32_t members : {1, 3, 7}) {
        // Starts at an empty list and ends with the first item count above parts + 1. With 3 parts
        // and 3 members that means 0, 3 and 6 items.
        for (int32_t groups = 0; (groups - 1) * members <= parts + 1; ++groups) {
          SCOPED_TRACE(testing::Message() << (pooled ? "pool, " : "no pool, ") << cores
                                          << " cores, " << groups << " x " << members);
          const int32_t items = groups * members;
          std::vector<std::atomic<int32_t>> marks(static_cast<size_t>(items));
          std::atomic<int32_t> strays{0};
          std::atomic<int32_t> elsewhere{0};
          const Visits visits = {marks.data(), groups,    members, std::this_thread::get_id(),
                                 &strays,      &elsewhere};
          zrRunItems<visit>(visits, groups, members, cores);
          EXPECT_EQ(strays, 0);
          int32_t once = 0;
          // Only a count of exactly one adds up, so a skipped item and a repeated one both lower
          // the total.
          for (const auto& mark : marks) once += mark == 1;
          EXPECT_EQ(once, items);
          // A single item or a single core must stay on the calling thread.
          if (items <= 1 || cores <= 1) {
            EXPECT_EQ(elsewhere, 0);
          }
        }
      }
    }
  }
}

}  // namespace
