// Temporary threads that live for one loop, one part each.
#pragma once

#include <cstdint>

#include "base/parallel_body.h"

struct ZRThreadTeam;

// Splits the loop into n parts (1 to 32) and starts a thread, named `name` unless that is null, on
// each. A part whose thread does not start is run by the caller before this returns. Returns 0, or
// -1 with a null team and nothing run when there is no memory for the team; that logs nothing, for
// the caller then runs the loop itself.
int32_t zrStartThreadTeam(ZRThreadTeam** team, int32_t n, ZRParallelBody body,
                          ZRParallelSplitter splitter, void* args, int32_t argSize,
                          const char* name);

// Waits for every part, releases the team and nulls the pointer. Returns 0.
int32_t zrJoinThreadTeam(ZRThreadTeam** team);
