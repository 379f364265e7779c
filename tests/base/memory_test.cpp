/*
 * Checks allocation, the arena, logging and the version string through return values and two
 * scoped observers. AllocationWatch counts requests, mappings and live blocks and can make
 * requests fail; LogCapture collects logged lines. Inner braces end a refusal before the checks
 * that need memory again. The verbose flag and the environment outlive a test, so the log tests
 * put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/arena.h"
#include "base/gray_image.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/version.h"
#include "support/intercept.h"

namespace {

// The limit lies between 1048575 bytes, served without a mapping, and 1048576, which takes one.
// zrFree gets just the pointer in both cases and must leave no live block; it must also accept
// null.
TEST(Memory, SizesFromOneMebibyteComeFromMappings) {
  const struct {
    uint64_t size;
    int64_t mappings;
  } cases[] = {{1, 0}, {1048575, 0}, {1048576, 1}, {5000000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const AllocationWatch watch;
    auto* bytes = static_cast<uint8_t*>(zrMalloc(c.size));
    ASSERT_NE(bytes, nullptr);
    // Writing to both ends needs the whole size to be usable; for a size of 1 both writes hit the
    // same byte.
    bytes[0] = 1;
    bytes[c.size - 1] = 2;
    EXPECT_EQ(watch.mappings(), c.mappings);
    zrFree(bytes);
    EXPECT_EQ(watch.liveBlocks(), 0);
  }
  zrFree(nullptr);
}

TEST(Memory, RefusedRequestsAreLoggedAndGiveNull) {
  const LogCapture log;
  EXPECT_EQ(zrMalloc(0), nullptr);
  EXPECT_TRUE(log.contains("malloc(0) called with zero size"));
  EXPECT_EQ(zrCalloc(0, 4), nullptr);
  EXPECT_TRUE(log.contains("calloc(0, 4) failed"));
  // Sizes beyond 32 bits, and products that overflow them, never reach the system.
  const AllocationWatch watch;
  // Both 1 << 32 and 65536 * 65536 become 0 when cut to 32 bits, so the size has to be judged
  // before it is narrowed. UINT32_MAX - 8 still fits 32 bits and is refused too.
  EXPECT_EQ(zrMalloc(uint64_t{1} << 32), nullptr);
  EXPECT_EQ(zrCalloc(65536, 65536), nullptr);
  EXPECT_EQ(zrMalloc(UINT32_MAX - 8), nullptr);
  EXPECT_EQ(watch.requests(), 0);
  {
    const AllocationWatch refused(AllocationWatch::kRefuseAll);
    EXPECT_EQ(zrMalloc(100), nullptr);
    // 2 << 20 is 2097152 bytes, past the mapping limit, so this failure is reported as mmap and
    // the 100-byte one as malloc.
    EXPECT_EQ(zrMalloc(2 << 20), nullptr);
  }
  EXPECT_TRUE(log.contains("malloc(100) failed ("));
  EXPECT_TRUE(log.contains("mmap(2097152) failed ("));
}

// A zeroed block that cannot be had is one failure, told in one line whatever served it.
TEST(Memory, RefusedCallocLogsOneLine) {
  // At 4 bytes each, these ask for nothing, for 100 bytes from the heap and for 12000000 bytes
  // from a mapping.
  for (const uint64_t count : {0u, 25u, 3000000u}) {
    SCOPED_TRACE(count);
    const LogCapture log;
    const AllocationWatch refused(AllocationWatch::kRefuseAll);
    EXPECT_EQ(zrCalloc(count, 4), nullptr);
    ASSERT_EQ(log.errorCount(), 1);
    // A search with rfind from position 0 can match only at the start, so 0 means the line begins
    // with this text.
    EXPECT_EQ(log.lines()[0].text.rfind("calloc(" + std::to_string(count) + ", 4) failed (", 0),
              0u);
  }
}

// The quiet forms, for callers with another road or a line of their own, refuse what the logging
// ones refuse and log nothing.
TEST(Memory, RefusedTriesLogNothing) {
  const LogCapture log;
  EXPECT_EQ(zrTryMalloc(0), nullptr);
  EXPECT_EQ(zrTryMalloc(uint64_t{1} << 32), nullptr);
  {
    const AllocationWatch refused(AllocationWatch::kRefuseAll);
    EXPECT_EQ(zrTryMalloc(100), nullptr);
    EXPECT_EQ(zrTryMalloc(2 << 20), nullptr);
    EXPECT_EQ(zrTryCalloc(25, 4), nullptr);
    EXPECT_EQ(zrTryCalloc(3000000, 4), nullptr);
    ZRBuffer<int32_t> buffer;
    EXPECT_FALSE(buffer.tryAllocate(25));
    EXPECT_FALSE(buffer.tryAllocateZeroed(25));
    EXPECT_EQ(zrTryMakeOwned<int64_t>(), nullptr);
    ZROwnedPlane<uint16_t> plane;
    EXPECT_FALSE(plane.tryAllocate(5, 5));
  }
  EXPECT_EQ(log.lines().size(), 0u);
  ZRBuffer<int32_t> buffer;
  ASSERT_TRUE(buffer.tryAllocate(25));
  EXPECT_EQ(buffer.size(), 25u);
  // The buffer already holds 25 values and must give them up for 300000. Those take 1200000 bytes,
  // past the mapping limit, so zeroing is checked on mapped memory.
  ASSERT_TRUE(buffer.tryAllocateZeroed(300000));
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 300000);
}

TEST(Memory, CallocGivesZeros) {
  // 28 bytes stay below the mapping limit and 1200000 lie above it, so both sources must give
  // zeros.
  for (const uint32_t count : {7u, 300000u}) {
    auto* values = static_cast<uint32_t*>(zrCalloc(count, 4));
    ASSERT_NE(values, nullptr);
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(values[i], 0u);
    zrFree(values);
  }
}

// The first block has 64 bytes and later ones 32. After 40 and 20, a request for the remaining 4
// moves on, because a request must leave room over in a block already in use. A fresh block may be
// filled to its last byte, as the 32-byte requests show.
TEST(Arena, OpensABlockWhenARequestFitsNoMoreOrExactly) {
  ZRArena arena;
  const AllocationWatch watch;
  auto* first = static_cast<uint8_t*>(zrArenaInit(&arena, 64, 32));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(zrArenaAlloc(&arena, 40), first);
  EXPECT_EQ(zrArenaAlloc(&arena, 20), first + 40);
  // Four bytes are left; four more open block 1.
  auto* second = static_cast<uint8_t*>(zrArenaAlloc(&arena, 4));
  EXPECT_EQ(arena.blockIndex, 1);
  EXPECT_EQ(second, arena.blocks[1]);
  EXPECT_EQ(zrArenaAlloc(&arena, 33), nullptr) << "larger than a block";
  EXPECT_EQ(zrArenaAlloc(&arena, 0), nullptr);
  for (int i = 2; i < kArenaBlocks; ++i) ASSERT_NE(zrArenaAlloc(&arena, 32), nullptr);
  EXPECT_EQ(arena.blockIndex, kArenaBlocks - 1);
  EXPECT_EQ(zrArenaAlloc(&arena, 32), nullptr) << "after the last block";
  // Refused requests count as well: the 33 bytes, and the last of the nineteen 32-byte requests.
  // The request for 0 adds nothing.
  EXPECT_EQ(arena.totalRequested, 40u + 20 + 4 + 33 + 32 * 19);
  zrArenaFree(&arena);
  EXPECT_EQ(watch.liveBlocks(), 0);
}

// Sixteen bytes would fill block 0 exactly, so the arena tries to open block 1 and is refused. The
// index must then stay at 0 and the arena must go on serving requests.
TEST(Arena, ABlockThatCannotBeHadGivesNull) {
  ZRArena arena;
  ASSERT_NE(zrArenaInit(&arena, 16, 16), nullptr);
  {
    const LogCapture quiet;
    const AllocationWatch refused(AllocationWatch::kRefuseAll);
    EXPECT_EQ(zrArenaAlloc(&arena, 16), nullptr);
  }
  EXPECT_EQ(arena.blockIndex, 0);
  EXPECT_NE(zrArenaAlloc(&arena, 8), nullptr);
  zrArenaFree(&arena);
}

// The environment variable supplies the property's value here. Any nonzero leading integer,
// negative ones included, turns the flag to 1; text without one, such as "true", counts as 0.
TEST(Log, VerboseFollowsTheLeadingIntegerOfTheProperty) {
  ASSERT_EQ(zrLoadPropertyGet(), 0);
  const struct {
    const char* value;  // Null: the property is not set.
    int verbose;
  } cases[] = {{"1", 1}, {"7", 1}, {"-1", 1}, {"12abc", 1}, {"0", 0}, {nullptr, 0}, {"true", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) {
      setenv("PERSIST_CAMERA_LUMENSTACK_LOG", c.value, 1);
    } else {
      unsetenv("PERSIST_CAMERA_LUMENSTACK_LOG");
    }
    zrReadLogProperty(kLogProperty);
    EXPECT_EQ(zrVerboseLogEnabled.load(), c.verbose);
  }
  // Reading the property once more after unsetting it returns the flag to 0, which the next test
  // relies on for its quiet line.
  unsetenv("PERSIST_CAMERA_LUMENSTACK_LOG");
  zrReadLogProperty(kLogProperty);
}

TEST(Log, LinesCarryTagAndPriorityAndLongOnesAreCut) {
  const LogCapture log;
  zrLog(stderr, kLogError, kLogTag, "%s %d", "frame", 3);
  zrLogVerbose("not shown while quiet");
  const std::string longText(10000, 'x');
  zrLogWarning("%s", longText.c_str());
  // This is a copy of the lines so far; the line logged later needs a second call. The verbose
  // line was dropped, so there are two.
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].priority, kLogError);
  EXPECT_EQ(lines[0].tag, "Tamvero");
  EXPECT_EQ(lines[0].text, "frame 3");
  EXPECT_EQ(lines[1].priority, kLogWarning);
  EXPECT_EQ(lines[1].text, longText.substr(0, 4095));

  // With the flag set, a progress line is written as information.
  zrVerboseLogEnabled = 1;
  zrLogVerbose("frames kept: %d", 5);
  // The flag is shared by the whole process, so it is cleared before other tests log.
  zrVerboseLogEnabled = 0;
  const auto verbose = log.lines();
  ASSERT_EQ(verbose.size(), 3u);
  EXPECT_EQ(verbose[2].priority, kLogInfo);
  EXPECT_EQ(verbose[2].text, "frames kept: 5");
}

TEST(Version, NamesTheBuildAndItsRevision) {
  const std::string version = zrBaseVersion();
  EXPECT_EQ(version.rfind("ZRBase v1.12.0 (", 0), 0u) << version;
  // "... Mmm dd yyyy hh:mm:ss, <40 hexadecimal digits>)"
  const size_t comma = version.rfind(", ");
  ASSERT_NE(comma, std::string::npos);
  // Skipping the comma and space leaves 40 lowercase digits and the closing bracket, 41
  // characters, with the first other character at index 40.
  const std::string revision = version.substr(comma + 2);
  EXPECT_EQ(revision.size(), 41u);
  EXPECT_EQ(revision.find_first_not_of("0123456789abcdef"), 40u);
  EXPECT_EQ(revision.back(), ')');
  // The time takes the 8 characters before the comma, so the space ahead of it is at comma - 9 and
  // its first colon at comma - 6.
  EXPECT_EQ(version.substr(comma - 9, 1), " ");
  EXPECT_EQ(version.substr(comma - 6, 1), ":");
}

}  // namespace
