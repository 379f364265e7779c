/*
 * Serves properties from environment variables and writes log lines to standard error. The lookup
 * needs no library, so it hands out a local function that cannot be missing.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/platform/system_log.h"

namespace {

constexpr size_t kValueSize = 92;

// The property a.b.c is the environment variable A_B_C.
int getFromEnvironment(const char* name, char* value, const char* defaultValue) {
  char variable[128] = {};
  // The last byte stays zero, so a longer name is cut to 127 characters.
  for (size_t i = 0; name[i] != '\0' && i + 1 < sizeof variable; ++i) {
    const auto letter = static_cast<unsigned char>(name[i]);
    variable[i] = letter == '.' ? '_' : static_cast<char>(std::toupper(letter));
  }
  const char* found = std::getenv(variable);
  // Cuts the text to 91 characters; the length returned is that of the cut text.
  std::snprintf(value, kValueSize, "%s", found ? found : defaultValue);
  return static_cast<int>(std::strlen(value));
}

char priorityLetter(int priority) {
  if (priority >= kLogError) return 'E';
  return priority == kLogWarning ? 'W' : 'I';
}

}  // namespace

ZRPropertyLookup zrSystemFindPropertyGet() { return {true, getFromEnvironment, nullptr}; }

void zrSystemWriteLog(int priority, const char* tag, const char* text, bool verbose) {
  if (priority < kLogWarning && !verbose) return;
  std::fprintf(stderr, "%c/%s: %s\n", priorityLetter(priority), tag, text);
}
