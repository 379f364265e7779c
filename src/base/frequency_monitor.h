// Logs the clock of each of the eight processors of a phone, with running means over the calls.
// Meant for one thread.
#pragma once

#include <cstdint>

inline constexpr int kMonitoredCpus = 8;

// Reads the current and the largest frequency and the load of processors 0 to 7 (-1 where the
// system has no such file), logs them, and logs the means of the current frequencies so far.
void zrLogCpuGpuFrequencies();

// The same, reading the system's files below `root` ("" for the system itself).
void zrLogCpuGpuFrequenciesBelow(const char* root);

// Forgets the means, as before the first call.
void zrResetFrequencyMeans();
