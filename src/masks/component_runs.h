// The runs and components that every run-based labelling builds, and the table sizes they live
// in: a component is a list of horizontal runs with its bounding box.
#pragma once

#include <bit>
#include <cstdint>

inline constexpr int32_t kComponentBlobs = 50'000;
inline constexpr int32_t kComponentRuns = 200'000;
inline constexpr int32_t kComponentRowRuns = 2'000;

struct ZRBlob;

// One horizontal run, columns x0 .. x1 of row y.
struct ZRRun {
  int32_t x0;
  int32_t x1;
  int32_t y;
  int32_t flag;  // A component's flag becomes 1 when a run with flag 1 joins it.
  ZRBlob* blob;  // Null for a run that belongs to no component.
  ZRRun* next;   // The component's next run; null at its end.
};

// A run of the labelling by value tolerance, with the range of its samples.
struct ZRRangeRun : ZRRun {
  int32_t minimum;
  int32_t maximum;
  int32_t count;
};

// One component. A slot whose head is null is empty: never used, or merged into another.
struct ZRBlob {
  int32_t x0;  // The bounding box, inclusive.
  int32_t x1;
  int32_t y0;
  int32_t y1;
  int32_t index;  // Its slot.
  int32_t flag;
  int32_t work[5];  // Cleared by the final passes; nothing reads them.
  ZRRun* tail;
  ZRRun* head;
};

// The slots of a component table that merges have emptied, with the lowest of them found in a few
// dozen word tests at most: one bit per slot, and one summary bit per word of slots. Words are 32
// bits, whose lowest set bit every target finds in an instruction or two.
class ZREmptySlots {
 public:
  void add(int32_t slot) {
    slots_[slot / kBits] |= bit(slot);
    summary_[slot / kBits / kBits] |= bit(slot / kBits);
  }
  void remove(int32_t slot) {
    uint32_t& word = slots_[slot / kBits];
    word &= ~bit(slot);
    if (!word) summary_[slot / kBits / kBits] &= ~bit(slot / kBits);
  }
  // The lowest slot held, or -1 when there is none.
  int32_t lowest() const {
    for (int32_t i = 0; i < kSummaryWords; ++i) {
      if (!summary_[i]) continue;
      const int32_t word = i * kBits + std::countr_zero(summary_[i]);
      return word * kBits + std::countr_zero(slots_[word]);
    }
    return -1;
  }

 private:
  static constexpr int32_t kBits = 32;
  static constexpr int32_t kSlotWords = (kComponentBlobs + kBits - 1) / kBits;
  static constexpr int32_t kSummaryWords = (kSlotWords + kBits - 1) / kBits;
  static uint32_t bit(int32_t index) { return uint32_t{1} << (index % kBits); }
  uint32_t slots_[kSlotWords] = {};
  uint32_t summary_[kSummaryWords] = {};
};

// How many slots the two tables of one labelling hold. Tables smaller than the full ones serve an
// image that cannot fill them: one with fewer runs than that in all (see zrHoleFillCapacity).
struct ZRComponentCapacity {
  int32_t blobs = kComponentBlobs;
  int32_t runs = kComponentRuns;  // The last run slot is the end marker of every row list.
};

// Opens a component for `run` in a table of `slots` slots, `*count` of them in use: the next slot
// while there is one, then the lowest of the empty slots, which it takes out of `empty`. Returns 0,
// or 1 when no slot is free (the run then belongs to no component).
int32_t zrNewBlob(int32_t* count, ZRBlob* blobs, int32_t slots, ZRRun* run, ZREmptySlots* empty);

// Moves every run of `from` into `into`, whose box and flag grow to cover both; `from` is emptied.
void zrMergeBlobs(ZRBlob* from, ZRBlob* into);
