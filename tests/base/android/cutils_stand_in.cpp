// Stands in for the phone's system-property library: one property, set by the test.
#include <cstdio>
#include <cstring>

namespace {
char gName[92];
char gValue[92];
bool gSet = false;
}  // namespace

extern "C" [[gnu::visibility("default")]] void standInSetProperty(const char* name,
                                                                  const char* value) {
  // A null value unsets the property, so a lookup by its own name falls back to the default too.
  gSet = value != nullptr;
  std::snprintf(gName, sizeof gName, "%s", name);
  std::snprintf(gValue, sizeof gValue, "%s", value ? value : "");
}

extern "C" [[gnu::visibility("default")]] int property_get(const char* name, char* value,
                                                           const char* defaultValue) {
  const char* found = gSet && std::strcmp(name, gName) == 0 ? gValue : defaultValue;
  // Writes at most 92 bytes with the ending null, so the caller's buffer needs that room; the
  // returned length is that of the text after any cut.
  std::snprintf(value, 92, "%s", found);
  return static_cast<int>(std::strlen(value));
}
