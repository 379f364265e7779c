/*
 * Checks timing, dump files and frequency logging by their visible effects: elapsed nanoseconds,
 * file sizes, return codes and captured log lines. Tests that need files build them in a temporary
 * folder that goes away with the test. The frequency means carry over from one logging call to the
 * next, so that test resets them between its stages and once more at the end.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/debug_dump.h"
#include "base/frequency_monitor.h"
#include "base/memory.h"
#include "support/intercept.h"

namespace {

namespace fs = std::filesystem;

// Owns a folder for one test and deletes it with its contents on destruction. The process id and
// the clock go into the name to keep concurrent runs apart.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    path_ = fs::temp_directory_path() /
            ("lumenstack-" + std::to_string(getpid()) + "-" + std::to_string(zrNowNs()));
    fs::create_directories(path_);
  }
  ~TemporaryFolder() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // The name may contain subfolders, which are created first. The temporary stream closes at the
  // end of the statement, so the text is in the file before the code under test reads it.
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name) << text;
  }

 private:
  fs::path path_;
};

TEST(Clock, TimerGrowsWhileRunningAndStaysWhenStopped) {
  ZRTimer timer;
  zrTimerReset(&timer);
  EXPECT_EQ(timer.startNs, 0u);
  zrTimerStart(&timer);
  const uint64_t early = zrTimerElapsedNs(&timer);
  zrSleepNs(2000000);
  const uint64_t later = zrTimerElapsedNs(&timer);
  // The sleep may run long but not short, so only a lower bound is checked.
  EXPECT_GE(later, early + 2000000);
  zrTimerStop(&timer);
  const uint64_t stopped = zrTimerElapsedNs(&timer);
  zrSleepNs(1000000);
  EXPECT_EQ(zrTimerElapsedNs(&timer), stopped);
  // Both orders are tried because a plain unsigned 3 - 10 would wrap to a huge value.
  EXPECT_EQ(zrAbsDiffU64(3, 10), 7u);
  EXPECT_EQ(zrAbsDiffU64(10, 3), 7u);
  EXPECT_GT(zrWallClockNs(), uint64_t{1600000000} * 1000000000);
  const int32_t offset = zrLocalUtcOffsetSeconds();
  // Local time runs at most 14 hours from UTC, and the offset may have either sign.
  EXPECT_LE(std::abs(offset), 14 * 3600);
}

// Signals that interrupt the sleep do not shorten it: it sleeps on to the same deadline.
TEST(Clock, SleepOutlastsInterruptingSignals) {
  struct sigaction handler {};
  struct sigaction previous {};
  handler.sa_handler = [](int) {};  // No SA_RESTART: each signal interrupts the sleep.
  sigemptyset(&handler.sa_mask);
  // The handler must be in place before the thread starts, since the default action of SIGUSR1
  // ends the process.
  ASSERT_EQ(sigaction(SIGUSR1, &handler, &previous), 0);
  const pthread_t sleeper = pthread_self();
  std::atomic<bool> awake{false};
  std::thread interrupter([&] {
    // A signal about every 3 ms interrupts the 60 ms sleep many times over, aimed at the sleeping
    // thread itself.
    while (!awake) {
      pthread_kill(sleeper, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  const uint64_t start = zrNowNs();
  zrSleepNs(60000000);
  const uint64_t slept = zrNowNs() - start;
  awake = true;
  // Joining comes before the old handler returns; a signal sent after that could end the process.
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_GE(slept, 60000000u);
}

TEST(DebugDump, WritesThreeWordsThenTheSamples) {
  const TemporaryFolder folder;
  const std::string path = folder.file("plane.dump");
  const float plane[6] = {1, 2, 3, 4, 5, 6.5f};
  const LogCapture log;
  ASSERT_EQ(zrSaveFloatDump(path.c_str(), plane, 3, 2), 1);
  EXPECT_TRUE(log.contains("SAVE FLOAT: " + path));
  // Three 4-byte header words and six 4-byte floats: 12 + 24 = 36.
  EXPECT_EQ(fs::file_size(path), 36u);
  uint32_t dims[3] = {};
  ASSERT_EQ(zrReadDumpHeader(path.c_str(), &dims[0], &dims[1], &dims[2]), 1);
  EXPECT_EQ(dims[0], 3u);
  EXPECT_EQ(dims[1], 2u);
  EXPECT_EQ(dims[2], 1u);

  float* loaded = nullptr;
  // With a null pointer and a capacity of 0 the loader allocates the samples, and the caller frees
  // them with zrFree.
  ASSERT_EQ(zrLoadFloatDump(path.c_str(), &loaded, 0, &dims[0], &dims[1], &dims[2]), 1);
  EXPECT_EQ(std::vector<float>(loaded, loaded + 6), std::vector<float>(plane, plane + 6));
  zrFree(loaded);

  float small[4];
  float* into = small;
  // The capacity counts samples: 4 are offered and the file holds 6.
  EXPECT_EQ(zrLoadFloatDump(path.c_str(), &into, 4, &dims[0], &dims[1], &dims[2]), -1)
      << "larger than the caller's buffer";

  const uint8_t bytes[4] = {1, 2, 3, 4};
  const std::string bytePath = folder.file("bytes.dump");
  ASSERT_EQ(zrSaveByteDump(bytePath.c_str(), bytes, 2, 2), 1);
  EXPECT_EQ(fs::file_size(bytePath), 16u);
  // The header still promises four bytes, but only three are left after it. The load must fail,
  // leave the pointer null and keep no block allocated.
  fs::resize_file(bytePath, 15);
  uint8_t* shortRead = nullptr;
  {
    const AllocationWatch watch;
    EXPECT_EQ(zrLoadByteDump(bytePath.c_str(), &shortRead, 0, &dims[0], &dims[1], &dims[2]), -1);
    EXPECT_EQ(shortRead, nullptr);
    EXPECT_EQ(watch.liveBlocks(), 0);
  }
  const int32_t ints[2] = {-1, 7};
  const uint16_t shorts[2] = {1023, 0};
  EXPECT_EQ(zrSaveIntDump(folder.file("ints.dump").c_str(), ints, 2, 1), 1);
  EXPECT_EQ(zrSaveUint16Dump(folder.file("shorts.dump").c_str(), shorts, 1, 2), 1);
  // The header's 12 bytes and two 2-byte samples make 16.
  EXPECT_EQ(fs::file_size(folder.file("shorts.dump")), 16u);
  // Saving does not create the missing folder; it fails with -1.
  EXPECT_EQ(zrSaveIntDump(folder.file("missing/x.dump").c_str(), ints, 2, 1), -1);
  EXPECT_EQ(zrReadDumpHeader(folder.file("missing.dump").c_str(), &dims[0], &dims[1], &dims[2]),
            -1);
}

TEST(FrequencyMonitor, LogsEachProcessorAndRunningMeans) {
  const TemporaryFolder folder;
  // Joining an empty name leaves the folder's path with a trailing separator.
  const std::string root = folder.file("");
  zrResetFrequencyMeans();
  {
    const LogCapture log;
    // Nothing exists below this root, so readings and maximum appear as -1 while the mean stays 0.
    zrLogCpuGpuFrequenciesBelow(root.c_str());
    EXPECT_TRUE(log.contains("CPU0 FREQ: -1/-1 utilization: -1"));
    EXPECT_TRUE(log.contains("MEAN CPU7 FREQ: 0/-1"));
  }
  zrResetFrequencyMeans();
  // The path has no leading slash, because joining an absolute path would drop the temporary
  // folder and aim at the real one.
  const std::string cpu1 = "sys/devices/system/cpu/cpu1/cpufreq/";
  folder.write(cpu1 + "cpuinfo_max_freq", "3000\n");
  folder.write(cpu1 + "cpu_utilization", "42\n");
  for (const char* current : {"1000", "2500"}) {
    folder.write(cpu1 + "scaling_cur_freq", current);
    const LogCapture log;
    zrLogCpuGpuFrequenciesBelow(root.c_str());
    // The second mean, 1500, lies a third of the way from 1000 to 2500; a plain average would be
    // 1750. It depends on the first pass, so there is no reset inside the loop.
    EXPECT_TRUE(log.contains(std::string("CPU1 FREQ: ") + current + "/3000 utilization: 42"));
    EXPECT_TRUE(log.contains(current[0] == '1' ? "MEAN CPU1 FREQ: 1000/3000"
                                               : "MEAN CPU1 FREQ: 1500/3000"));
  }
  zrResetFrequencyMeans();
  {
    // The system's own files: one reading and one mean for each of the eight processors.
    const LogCapture log;
    zrLogCpuGpuFrequencies();
    int32_t readings = 0;
    int32_t means = 0;
    for (const auto& line : log.lines()) {
      // Mean lines contain the same " FREQ: " text, so a reading must also begin with "CPU" to
      // count.
      readings += line.text.find(" FREQ: ") != std::string::npos && line.text.rfind("CPU", 0) == 0;
      means += line.text.rfind("MEAN CPU", 0) == 0;
    }
    EXPECT_EQ(readings, 8);
    EXPECT_EQ(means, 8);
  }
  zrResetFrequencyMeans();
}

}  // namespace
