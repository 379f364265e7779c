// The fuzzers drop the library's log lines: millions of inputs would bury a finding in them.

extern "C" void __wrap_zrSystemWriteLog(int, const char*, const char*, bool) {}
